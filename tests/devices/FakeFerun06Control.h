#pragma once
// A second-family cardiograph's control object as the workstation sees it:
// a list of stored ECGs (number and recording time), their frames of eight
// int16 samples, and fault options — a refused Open, a failing list, reads
// that fail a given number of times. It counts what it was asked, so tests
// check the call pattern (Close after every Open, the numbers read).

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "devices/IFerun06Control.h"

namespace talvesk::test {

class FakeFerun06Control : public devices::IFerun06Control {
 public:
  struct Stored {
    std::int32_t number;
    double when;                        // days since 30 December 1899
    std::vector<std::int16_t> frames;   // eight samples a frame
  };
  // Shared with the test, which keeps it after the object is gone.
  struct State {
    std::vector<Stored> ecgs;
    std::int32_t openResult = 0;
    std::int32_t listResult = 0;
    bool noArray = false;
    std::map<std::int32_t, int> readFailures;  // read number → failures before it succeeds
    bool failByFlag = false;                    // a failing read returns 0 with the flag 0
    int opens = 0, closes = 0, erases = 0, lists = 0;
    std::vector<std::int32_t> reads;
    std::vector<std::string> classes;  // the classes objects were made of
  };

  explicit FakeFerun06Control(State& s) : m(s) {}

  std::int32_t Open(std::int32_t) override {
    ++m.opens;
    return m.openResult;
  }
  std::int32_t Close() override {
    ++m.closes;
    return 0;
  }
  std::int32_t EraseAll() override {
    ++m.erases;
    m.ecgs.clear();
    return 0;
  }
  std::int32_t GetECGList(std::optional<std::vector<std::uint8_t>>& list) override {
    ++m.lists;
    list.reset();
    if (m.listResult != 0) return m.listResult;
    if (m.noArray) return 0;
    std::vector<std::uint8_t> bytes;
    for (const Stored& e : m.ecgs) {
      std::uint8_t rec[12];
      const auto n = static_cast<std::uint32_t>(e.number);
      for (int b = 0; b < 4; ++b) rec[b] = static_cast<std::uint8_t>(n >> (8 * b));
      std::uint64_t bits = 0;
      std::memcpy(&bits, &e.when, 8);
      for (int b = 0; b < 8; ++b) rec[4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
      bytes.insert(bytes.end(), rec, rec + 12);
    }
    list = std::move(bytes);
    return 0;
  }
  // The numbers a read takes are the model's own: the test decides which
  // stored ECG a number means through `readNumberOf`.
  std::int32_t ReadECG(std::int32_t number, std::vector<std::uint8_t>& data, std::int16_t& ok) override {
    m.reads.push_back(number);
    data.clear();
    ok = 0;
    auto f = m.readFailures.find(number);
    if (f != m.readFailures.end() && f->second > 0) {
      --f->second;
      return m.failByFlag ? 0 : 1;
    }
    for (const Stored& e : m.ecgs)
      if (e.number + offset == number) {
        for (std::int16_t v : e.frames) {
          data.push_back(static_cast<std::uint8_t>(v & 0xFF));
          data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        ok = 1;
        return 0;
      }
    return 1;
  }

  // The read number of listed ECG n is n + offset (1 for Борму-02's numbering).
  std::int32_t offset = 0;

 private:
  State& m;
};

// Frames of a recording whose channels hold the same value throughout.
inline std::vector<std::int16_t> constantFrames(int frames, const std::int16_t (&channels)[8]) {
  std::vector<std::int16_t> out;
  for (int i = 0; i < frames; ++i) out.insert(out.end(), channels, channels + 8);
  return out;
}

}  // namespace talvesk::test
