#pragma once
// A cardiograph of the first family on a virtual serial port: the master side
// of a pseudo-terminal acts as the device, the slave side is the port a
// program opens (115200 8N1 on a real line; a pseudo-terminal ignores the
// rate). Everything is an 18-byte packet. The host sends commands as
// AA 55 and the command byte 16 times: 0x80 wakes the device (no answer),
// 0x82 asks for the parameter block (byte 0 of the answer is the device's
// own, byte 1 the 8-bit sum of bytes 2..17, bytes 14..15 and 16..17 the
// first and the exclusive end block of the range, little-endian), 0x84 has
// the device send one data record per block of that range (record number,
// checksum, 16 payload bytes), 0x88 is followed by a new parameter block and
// AA 55 88 88 88 88. Blocks 0..64510 are the recording ring, 0xFC00..0xFC1F
// the directory (index, start block, end block per entry).
// Fault options spoil checksums, shorten a reply, give a wrong record number
// or make the device fall silent.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::tools {

// One 18-byte packet and one 16-byte block payload.
using FerunPacket = std::array<std::uint8_t, 18>;
using FerunBlock = std::array<std::uint8_t, 16>;

constexpr std::uint16_t kRingBlocks = 64511;  // blocks 0..64510, 0xFBFF
constexpr std::uint16_t kDirectoryFirst = 0xFC00;
constexpr int kDirectoryEntries = 32;

struct CardiographOptions {
  // The device's own parameters (bytes 2..13 of its block) and the range it
  // starts with.
  std::array<std::uint8_t, 12> parameters{0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A, 0xAB, 0xBC};
  std::uint16_t rangeFirst = 0;
  std::uint16_t rangeEnd = 0;
  // Numbers (1-based, counted over the device's life) of the status replies
  // sent with a wrong checksum.
  std::set<long> badStatusReplies;
  // Numbers of the data records (1-based, counted over the device's life,
  // spoiled copies not counted) that the line spoils: `badCopies` copies of
  // the record with a wrong checksum go out before the record itself, so a
  // host that drops them still gets every record.
  std::set<long> badRecords;
  int badCopies = 1;
  // Numbers of the data records sent with a wrong record number.
  std::set<long> wrongNumberRecords;
  // The n-th status reply (1-based; 0: none) comes as its first 9 bytes only.
  long shortStatusReply = 0;
  // The n-th read command (1-based; 0: none) is answered by `shortReadRecords`
  // whole records and half of the next one, then nothing.
  long shortReadCommand = 0;
  long shortReadRecords = 0;
  // After this many packets sent in all (status replies and records; -1:
  // never) the device answers nothing any more.
  long silenceAfterPackets = -1;
};

// What the device saw of one read command: the range it streamed, and
// whether the host later wrote back the parameter block that held before it
// changed the range for this transfer.
struct CardiographTransfer {
  std::uint16_t first = 0;
  std::uint16_t end = 0;
  long recordsSent = 0;
  bool restored = false;
};

class SerialCardiograph {
 public:
  // Opens the pseudo-terminal and starts answering; `log` gets one line per
  // exchange, from the device's own thread.
  explicit SerialCardiograph(CardiographOptions options = {}, std::function<void(const std::string&)> log = {});
  ~SerialCardiograph();
  SerialCardiograph(const SerialCardiograph&) = delete;
  SerialCardiograph& operator=(const SerialCardiograph&) = delete;

  // The slave side: the port to open.
  const std::string& devicePath() const { return m_slavePath; }

  // Stores a recording: its data blocks from `start` on in ring order, then
  // one block that closes it; the entry goes to the next free directory
  // slot with the end block after that closing block. Gives the end block.
  std::uint16_t addRecording(std::uint16_t index, std::uint16_t start, const std::vector<FerunBlock>& blocks);
  // Writes a directory entry as given (any bounds) into slot 0..31.
  void setEntry(int slot, std::uint16_t index, std::uint16_t start, std::uint16_t end);
  // Any block: the ring, the directory or beyond (zeros).
  FerunBlock block(std::uint16_t number) const;

  FerunPacket parameterBlock() const;
  FerunPacket initialBlock() const { return m_initial; }
  std::vector<CardiographTransfer> transfers() const;
  // Every read command was followed by the write of the block that held before it.
  bool restoredAfterEveryTransfer() const;
  int commandCount(std::uint8_t code) const;
  long statusRepliesSent() const { return m_statusSent.load(); }
  long recordsSent() const { return m_recordsSent.load(); }
  // Parameter writes taken (good checksum) and refused (bad checksum).
  int parameterWrites() const;
  int refusedWrites() const;

  // The wire forms.
  static std::uint8_t checksum(const std::uint8_t* packet);  // of bytes 2..17
  static FerunPacket command(std::uint8_t code);
  // A data block from the values of output arrays 0..7 (each −2048..2047),
  // the electrodes off as array bits (bit k: array k) and the mark.
  static FerunBlock dataBlock(const std::array<int, 8>& arrays, std::uint8_t electrodesOff = 0, bool marked = false);
  static FerunBlock wordsBlock(const std::array<std::uint16_t, 8>& words);
  // The nine planar arrays a host reads back from these blocks: arrays 0..7
  // and the status words, each of blocks.size() values.
  static std::vector<std::int16_t> groundTruth(const std::vector<FerunBlock>& blocks);

 private:
  enum class Parse { Idle, Block, Tail };
  void run();
  void feed(const std::uint8_t* bytes, std::size_t n);
  void handleCommand(std::uint8_t code);
  void takeBlock(const FerunPacket& block);
  void queue(const std::uint8_t* bytes, std::size_t n);
  void fillStream();
  bool silent() const;
  void note(const std::string& line);

  CardiographOptions m_options;
  std::function<void(const std::string&)> m_log;
  int m_master = -1;
  int m_slaveKeep = -1;
  std::string m_slavePath;

  mutable std::mutex m_mutex;  // guards what follows up to the thread's own state
  std::vector<FerunBlock> m_ring;
  std::array<FerunBlock, kDirectoryEntries> m_directory{};
  FerunPacket m_block{};
  FerunPacket m_initial{};
  bool m_haveBaseline = false;
  FerunPacket m_baseline{};
  std::vector<CardiographTransfer> m_transfers;
  std::array<int, 256> m_commands{};
  int m_writes = 0;
  int m_refused = 0;

  std::atomic<long> m_statusSent{0};
  std::atomic<long> m_recordsSent{0};
  std::atomic<long> m_packetsSent{0};
  std::atomic<bool> m_stop{false};

  // The device thread's own state.
  Parse m_parse = Parse::Idle;
  std::vector<std::uint8_t> m_in;
  std::size_t m_tailAt = 0;
  std::vector<std::uint8_t> m_out;
  bool m_streaming = false;
  std::uint32_t m_next = 0, m_end = 0;  // blocks still to stream
  long m_streamRecords = 0;
  long m_streamLimit = -1;  // whole records of a short reply
  long m_readCommands = 0;
  std::thread m_thread;
};

// The recording of a real ECG file as data blocks: the file's leads I, II and
// each chest lead against the right arm (V + (I + II) / 3) in arrays 0..7,
// in units of the file divided by `gain` (the host multiplies by it), each
// sample held for `repeat` blocks (2 for a 250 Hz file at the device's 500 Hz),
// limited to the 12 bits. False and a reason when the file cannot be read.
bool ecgRecording(const std::string& csvPath, double gain, int repeat, std::vector<FerunBlock>& blocks, std::string& error);

}  // namespace talvesk::tools
