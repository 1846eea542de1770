#pragma once
// A first-family cardiograph on a pseudo-terminal, written from the packet
// link the module speaks: it answers the status, write-parameters and read
// commands from its parameter block, a directory and a block memory whose
// samples the tests know, and can be told to spoil replies.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

struct FakeBlock {
  std::array<std::int16_t, 8> word{};  // sample value of stream word 0..7 (−2048..2047)
  std::uint8_t offMask = 0;            // bit w: electrode of word w off
  bool marked = false;
};

struct FakeEntry {
  std::uint16_t index, start, end;
};

class FakeFerunDevice {
 public:
  FakeFerunDevice();
  ~FakeFerunDevice();

  const std::string& devicePath() const { return m_slavePath; }

  void setDirectory(const std::vector<FakeEntry>& entries);
  // The block as the device stores it; blocks never set hold seeded samples.
  FakeBlock block(std::uint32_t b) const;
  void setBlock(std::uint32_t b, const FakeBlock& block);

  // Spoilers, each used up once it has fired.
  void badRecordsBefore(std::uint32_t block, int count);  // that many corrupt records precede the block's
  void badStatusReplies(int count);
  void shortDirectoryReply(int bytes);
  void wrongDirectoryNumberAt(int position);

  std::array<std::uint8_t, 18> parameterBlock() const;
  // The ranges (first, end) of the read commands, in order, and the range
  // the parameter block held after each exchange.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> readRanges() const;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> rangesAfterWrites() const;
  int readCommands() const;

 private:
  void run();
  void handle(std::uint8_t command);
  bool readExact(std::uint8_t* p, int n);
  void send(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> record(std::uint8_t number, const std::array<std::uint8_t, 16>& payload, bool corrupt) const;
  std::array<std::uint8_t, 16> payloadOf(std::uint32_t b) const;

  int m_master = -1;
  std::string m_slavePath;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::array<std::uint8_t, 18> m_params{};
  std::array<std::uint8_t, 32 * 16> m_directory{};
  std::map<std::uint32_t, FakeBlock> m_blocks;
  std::map<std::uint32_t, int> m_badBefore;
  int m_badStatus = 0;
  int m_shortDirectory = -1;
  int m_wrongNumberAt = -1;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> m_readRanges;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> m_rangesAfterWrites;
  std::thread m_thread;
};

}  // namespace talvesk::test
