#pragma once
// What every fuzz target shares: structured values read off the input, a
// property check that stops the run, and a scratch folder of the process for
// the files a target writes. Each target defines LLVMFuzzerTestOneInput; with
// libFuzzer it is fuzzed, otherwise ReplayMain.cpp runs it over files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::fuzz {

// Takes values from the front of the input; past its end every value is 0
// and every text empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
  // A number from lo to hi (both included).
  int inRange(int lo, int hi) { return lo + static_cast<int>(u16() % static_cast<unsigned>(hi - lo + 1)); }
  // The next `n` bytes, or as many as are left.
  std::string bytes(std::size_t n);
  // Bytes up to a zero byte (taken, not kept) or the end, at most `max`.
  std::string text(std::size_t max = 256);
  // Everything not read yet.
  std::span<const std::uint8_t> rest();
  std::size_t left() const { return m_size - m_pos; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// `count` little-endian 16-bit samples from `bytes`, repeated from the start
// when they run out (all 0 when there are none).
std::vector<std::int16_t> tiledSamples(std::span<const std::uint8_t> bytes, std::size_t count);

// A property that does not hold: the message goes to stderr and the process
// aborts, so libFuzzer keeps the input as a finding and a replay fails.
[[noreturn]] void fail(const char* file, int line, const std::string& what);
#define FUZZ_CHECK(cond, what)                                         \
  do {                                                                 \
    if (!(cond)) ::talvesk::fuzz::fail(__FILE__, __LINE__, (what));    \
  } while (0)

// A folder of this process below the system's temporary folder, removed at
// exit. The program folder points here, so Errors.log lands in it.
const std::filesystem::path& scratchDir();
// A fresh, empty sub-folder of the scratch folder.
std::filesystem::path freshDir(const std::string& name);
void writeBytes(const std::filesystem::path& file, std::string_view bytes);
std::string readBytes(const std::filesystem::path& file);

}  // namespace talvesk::fuzz
