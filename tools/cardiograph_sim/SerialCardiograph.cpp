/*
 * Plays the device end of a pseudo-terminal: a single thread loops over filling an output buffer,
 * polling the master descriptor, parsing what arrived and writing what is queued. Arriving bytes
 * pass through a small state machine that hands on whole commands and parameter blocks; a read
 * command only sets up a stream, which is then topped up between polls. Callers on other threads
 * store recordings and query results, so the ring, directory, parameter block and transfer list
 * sit behind one mutex, while parser and stream state belong to the device thread.
 */
#include "SerialCardiograph.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "SerialCardiomodule.h"

namespace talvesk::tools {

namespace {

constexpr std::uint8_t kWake = 0x80, kStatus = 0x82, kRead = 0x84, kWrite = 0x88;
constexpr std::uint8_t kTail[6] = {0xAA, 0x55, kWrite, kWrite, kWrite, kWrite};
// What the device puts in byte 0 of its parameter block; hosts do not look at it.
constexpr std::uint8_t kStatusByte0 = 0x5A;
// The block that closes a recording is not data; its words hold the largest
// value, so that a host reading it as data shows it.
constexpr std::uint16_t kClosingWord = 0x0FFE;
// Bytes queued ahead of the port at a time while streaming.
constexpr std::size_t kStreamAhead = 4096;

// Directory entries and the parameter block are little-endian, so 0xFC05 is stored as 05 FC; the
// words of a data block are big-endian and go through wordsBlock.
void putLe16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t le16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// Bytes 0 and 1 are left out: the first is the device's own and the second follows from the rest,
// so the parameters and the range alone decide.
bool sameFrom2(const FerunPacket& a, const FerunPacket& b) { return std::equal(a.begin() + 2, a.end(), b.begin() + 2); }

}  // namespace

// Bytes 0 and 1 stay outside the sum, so a record number can be altered without spoiling the
// checksum. Sixteen bytes of 0x11 add up to 0x110 and give 0x10.
std::uint8_t SerialCardiograph::checksum(const std::uint8_t* packet) {
  unsigned sum = 0;
  for (int i = 2; i < 18; ++i) sum += packet[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

FerunPacket SerialCardiograph::command(std::uint8_t code) {
  FerunPacket p{};
  p[0] = 0xAA;
  p[1] = 0x55;
  std::fill(p.begin() + 2, p.end(), code);
  return p;
}

FerunBlock SerialCardiograph::wordsBlock(const std::array<std::uint16_t, 8>& words) {
  FerunBlock b{};
  for (std::size_t w = 0; w < 8; ++w) {
    b[2 * w] = static_cast<std::uint8_t>(words[w] >> 8);
    b[2 * w + 1] = static_cast<std::uint8_t>(words[w] & 0xFF);
  }
  return b;
}

namespace {
// The word each output array comes from, and the array's electrode bit in
// the status word.
constexpr std::array<int, 8> kWordOfArray = {1, 0, 7, 6, 5, 4, 3, 2};
// The gap at 0x0004 and 0x0008 is used by groundTruth for "all electrodes off" and for the mark.
constexpr std::array<std::uint16_t, 8> kOffBitOfArray = {0x0001, 0x0002, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200};
}  // namespace

FerunBlock SerialCardiograph::dataBlock(const std::array<int, 8>& arrays, std::uint8_t electrodesOff, bool marked) {
  std::array<std::uint16_t, 8> words{};
  for (std::size_t a = 0; a < 8; ++a) {
    const int v = std::clamp(arrays[a], -2048, 2047);
    // The value fills bits 12..1 in two's complement, and bit 13 flags the electrode: -1 becomes
    // 0x1FFE, or 0x3FFE with its electrode off. Without the mask, the sign bits of a negative
    // value would run into the flags.
    auto w = static_cast<std::uint16_t>((static_cast<unsigned>(v) & 0x0FFFu) << 1);
    if (electrodesOff & (1u << a)) w |= 0x2000;
    words[static_cast<std::size_t>(kWordOfArray[a])] = w;
  }
  // Set after the loop, because the loop assigns whole words and would wipe the mark out of word
  // 0.
  if (marked) words[0] |= 0x4000;
  return wordsBlock(words);
}

// The arrays lie one after another: with 100 blocks, the value of block 7 in array 3 is at 307 and
// its status word at 807. This is the inverse of dataBlock, so a change of word order or bits
// there has to be made here too.
std::vector<std::int16_t> SerialCardiograph::groundTruth(const std::vector<FerunBlock>& blocks) {
  const std::size_t n = blocks.size();
  std::vector<std::int16_t> out(9 * n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const FerunBlock& b = blocks[k];
    std::array<std::uint16_t, 8> words{};
    for (std::size_t w = 0; w < 8; ++w) words[w] = static_cast<std::uint16_t>((b[2 * w] << 8) | b[2 * w + 1]);
    std::uint16_t status = 0;
    int off = 0;
    // The status needs a pass of its own before values are written, since the mark or eight loose
    // electrodes blank all arrays of the block.
    for (std::size_t a = 0; a < 8; ++a)
      if (words[static_cast<std::size_t>(kWordOfArray[a])] & 0x2000) {
        status |= kOffBitOfArray[a];
        ++off;
      }
    if (words[0] & 0x4000) status |= 0x0008;
    if (off == 8) status |= 0x0004;
    for (std::size_t a = 0; a < 8; ++a) {
      const std::uint16_t w = words[static_cast<std::size_t>(kWordOfArray[a])];
      // Bits 12..1 as a signed 12-bit number.
      int v = (w >> 1) & 0x0FFF;
      // Restores the sign: 0x0FFF is 4095 - 4096 = -1, while 0x07FF stays 2047.
      if (v & 0x0800) v -= 0x1000;
      const bool on = !(w & 0x2000) && !(status & 0x000C);
      out[a * n + k] = static_cast<std::int16_t>(on ? v : 0);
    }
    out[8 * n + k] = static_cast<std::int16_t>(status);
  }
  return out;
}

SerialCardiograph::SerialCardiograph(CardiographOptions options, std::function<void(const std::string&)> log)
    : m_options(std::move(options)), m_log(std::move(log)), m_ring(kRingBlocks, FerunBlock{}) {
  // An index field of 0xFFFF is how addRecording recognises a free slot.
  for (auto& entry : m_directory) entry.fill(0xFF);
  m_block[0] = kStatusByte0;
  std::copy(m_options.parameters.begin(), m_options.parameters.end(), m_block.begin() + 2);
  putLe16(m_block.data() + 14, m_options.rangeFirst);
  putLe16(m_block.data() + 16, m_options.rangeEnd);
  // Parameters and range must be in place before the sum is taken. The copy below is not written
  // again, which is why initialBlock can read it without the lock.
  m_block[1] = checksum(m_block.data());
  m_initial = m_block;

  openDeviceTerminal(B115200, m_master, m_slaveKeep, m_slavePath);
  // Started last, because run uses the descriptor, the ring and the parameter block from its first
  // pass on.
  m_thread = std::thread([this] { run(); });
}

SerialCardiograph::~SerialCardiograph() {
  // run sees the flag after a poll of at most 10 ms, and has to be finished before the descriptor
  // it polls is closed.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  ::close(m_master);
  ::close(m_slaveKeep);
}

// The device thread is already answering while recordings are added, hence the lock. Storage
// wraps: one data block at 64510 puts the closing block at 0 and gives the end 1, below the start.
// Throws std::invalid_argument for a start outside the ring, too many blocks or a full directory.
std::uint16_t SerialCardiograph::addRecording(std::uint16_t index, std::uint16_t start,
                                              const std::vector<FerunBlock>& blocks) {
  std::lock_guard lock(m_mutex);
  if (start >= kRingBlocks) throw std::invalid_argument("a recording starts inside the ring");
  if (blocks.size() + 1 >= kRingBlocks) throw std::invalid_argument("a recording fits the ring");
  std::size_t at = start;
  for (const FerunBlock& b : blocks) {
    m_ring[at] = b;
    at = (at + 1) % kRingBlocks;
  }
  std::array<std::uint16_t, 8> closing{};
  // Decoded by groundTruth, (0x0FFE >> 1) & 0x0FFF is 2047 in each array, with the electrode and
  // mark bits clear.
  closing.fill(kClosingWord);
  m_ring[at] = wordsBlock(closing);
  const auto end = static_cast<std::uint16_t>((at + 1) % kRingBlocks);
  const auto slot = std::find_if(m_directory.begin(), m_directory.end(), [](const FerunBlock& e) { return le16(e.data()) == 0xFFFF; });
  if (slot == m_directory.end()) throw std::invalid_argument("the directory is full");
  FerunBlock& e = *slot;
  e.fill(0);
  putLe16(e.data(), index);
  putLe16(e.data() + 2, start);
  putLe16(e.data() + 4, end);
  return end;
}

// Bounds are not checked, but a slot outside 0..31 throws std::out_of_range. An index of 0xFFFF
// would leave the slot counting as free.
void SerialCardiograph::setEntry(int slot, std::uint16_t index, std::uint16_t start, std::uint16_t end) {
  std::lock_guard lock(m_mutex);
  FerunBlock& e = m_directory.at(static_cast<std::size_t>(slot));
  e.fill(0);
  putLe16(e.data(), index);
  putLe16(e.data() + 2, start);
  putLe16(e.data() + 4, end);
}

// Takes the lock itself, and std::mutex is not recursive: code that already holds m_mutex must not
// call this, nor parameterBlock.
FerunBlock SerialCardiograph::block(std::uint16_t number) const {
  std::lock_guard lock(m_mutex);
  if (number < kRingBlocks) return m_ring[number];
  if (number >= kDirectoryFirst && number < kDirectoryFirst + kDirectoryEntries) return m_directory[number - kDirectoryFirst];
  return FerunBlock{};
}

FerunPacket SerialCardiograph::parameterBlock() const {
  std::lock_guard lock(m_mutex);
  return m_block;
}

std::vector<CardiographTransfer> SerialCardiograph::transfers() const {
  std::lock_guard lock(m_mutex);
  return m_transfers;
}

// Also true when no read command has come; transfers() tells the two cases apart.
bool SerialCardiograph::restoredAfterEveryTransfer() const {
  std::lock_guard lock(m_mutex);
  return std::all_of(m_transfers.begin(), m_transfers.end(), [](const CardiographTransfer& t) { return t.restored; });
}

int SerialCardiograph::commandCount(std::uint8_t code) const {
  std::lock_guard lock(m_mutex);
  return m_commands[code];
}

int SerialCardiograph::parameterWrites() const {
  std::lock_guard lock(m_mutex);
  return m_writes;
}

int SerialCardiograph::refusedWrites() const {
  std::lock_guard lock(m_mutex);
  return m_refused;
}

void SerialCardiograph::note(const std::string& line) {
  if (m_log) m_log(line);
}

// Packets count when they are queued, so bytes already in m_out still go out once the limit is
// reached. A limit of 0 means silence from the start.
bool SerialCardiograph::silent() const {
  return m_options.silenceAfterPackets >= 0 && m_packetsSent.load() >= m_options.silenceAfterPackets;
}

void SerialCardiograph::queue(const std::uint8_t* bytes, std::size_t n) { m_out.insert(m_out.end(), bytes, bytes + n); }

// Takes bytes in whatever pieces the port delivers: `at` moves past what has been dealt with, and
// an incomplete packet stays in m_in for the next call.
void SerialCardiograph::feed(const std::uint8_t* bytes, std::size_t n) {
  m_in.insert(m_in.end(), bytes, bytes + n);
  std::size_t at = 0;
  while (at < m_in.size()) {
    if (m_parse == Parse::Block) {
      if (m_in.size() - at < 18) break;
      FerunPacket block{};
      std::copy_n(m_in.begin() + static_cast<std::ptrdiff_t>(at), 18, block.begin());
      at += 18;
      takeBlock(block);
      m_parse = Parse::Tail;
      m_tailAt = 0;
      continue;
    }
    if (m_parse == Parse::Tail) {
      // The closing bytes are taken as far as they match; anything else is
      // looked at as the start of a new command.
      if (m_in[at] == kTail[m_tailAt]) {
        ++at;
        if (++m_tailAt == sizeof kTail) m_parse = Parse::Idle;
      } else {
        m_parse = Parse::Idle;
      }
      continue;
    }
    if (m_in[at] != 0xAA) {
      ++at;
      continue;
    }
    // A 0xAA is judged only once 18 bytes are there. A false start then costs one byte, so a
    // command that begins inside those 18 is still found.
    if (m_in.size() - at < 18) break;
    if (m_in[at + 1] != 0x55) {
      ++at;
      continue;
    }
    const std::uint8_t code = m_in[at + 2];
    if (!std::all_of(m_in.begin() + static_cast<std::ptrdiff_t>(at) + 2, m_in.begin() + static_cast<std::ptrdiff_t>(at) + 18,
                     [code](std::uint8_t b) { return b == code; })) {
      ++at;
      continue;
    }
    at += 18;
    handleCommand(code);
  }
  m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at));
}

void SerialCardiograph::takeBlock(const FerunPacket& block) {
  std::lock_guard lock(m_mutex);
  if (silent()) return;
  if (checksum(block.data()) != block[1]) {
    ++m_refused;
    note("parameter block refused: wrong checksum");
    return;
  }
  ++m_writes;
  // The first change since the block was last put back opens a transfer;
  // the block that held before it is what the host must write back.
  if (!m_haveBaseline && !sameFrom2(block, m_block)) {
    m_baseline = m_block;
    m_haveBaseline = true;
  }
  // Byte 0 stays the device's own, whatever the host sent there.
  std::copy(block.begin() + 2, block.end(), m_block.begin() + 2);
  m_block[1] = checksum(m_block.data());
  // Example: the block is A, the host writes B (baseline A), reads, then writes A: the transfers
  // so far become restored, and the next change opens a new baseline. A write of C in between
  // leaves A as the baseline.
  if (m_haveBaseline && sameFrom2(m_block, m_baseline)) {
    m_haveBaseline = false;
    for (auto& t : m_transfers) t.restored = true;
  }
  note("parameter block written: range " + std::to_string(le16(m_block.data() + 14)) + ".." +
       std::to_string(le16(m_block.data() + 16)));
}

void SerialCardiograph::handleCommand(std::uint8_t code) {
  {
    std::lock_guard lock(m_mutex);
    ++m_commands[code];
  }
  // A new command ends a stream still going, as the device stops to listen.
  if (m_streaming) {
    m_streaming = false;
    // This can end a record part-way, as the port may have taken only some of its bytes.
    m_out.clear();
    note("stream broken off by a command");
  }
  // Comes before the silence check, so that a silent device still consumes the 18 bytes after a
  // write command as a block and does not search them for commands; takeBlock then drops them.
  if (code == kWrite) {
    m_parse = Parse::Block;
    return;
  }
  if (silent()) return;
  if (code == kWake) {
    note("wake");
  } else if (code == kStatus) {
    FerunPacket reply = parameterBlock();
    const long n = ++m_statusSent;
    // Adding a non-zero amount modulo 256 cannot give the right checksum again.
    if (m_options.badStatusReplies.count(n)) reply[1] = static_cast<std::uint8_t>(reply[1] + 0x5A);
    const std::size_t size = n == m_options.shortStatusReply ? 9 : reply.size();
    queue(reply.data(), size);
    ++m_packetsSent;
    note("status " + std::to_string(n) + (size < reply.size() ? " (short)" : ""));
  } else if (code == kRead) {
    const FerunPacket b = parameterBlock();
    const std::uint16_t first = le16(b.data() + 14), end = le16(b.data() + 16);
    ++m_readCommands;
    {
      std::lock_guard lock(m_mutex);
      // A read of the range the device held anyway changed nothing to put back.
      m_transfers.push_back({first, end, 0, !m_haveBaseline});
    }
    m_next = first;
    // An end below the start gives an empty stream, not a wrapped one: a recording across the
    // ring's end takes two reads, one up to 64511 and one from 0.
    m_end = end < first ? first : end;
    m_streamRecords = 0;
    m_streamLimit = m_readCommands == m_options.shortReadCommand ? m_options.shortReadRecords : -1;
    m_streaming = true;
    note("read " + std::to_string(first) + ".." + std::to_string(end));
  } else {
    note("unknown command " + std::to_string(code));
  }
}

void SerialCardiograph::fillStream() {
  // Only a little is queued at a time, so that run gets back to listening during a long read. From
  // an empty buffer, 228 whole records (4104 bytes) pass the threshold.
  while (m_streaming && m_out.size() < kStreamAhead) {
    if (m_next >= m_end || silent()) {
      m_streaming = false;
      break;
    }
    const FerunBlock payload = block(static_cast<std::uint16_t>(m_next));
    FerunPacket record{};
    ++m_streamRecords;
    const long n = ++m_recordsSent;
    // Numbers start at 1 for each read and wrap at 8 bits: after 255 comes 0.
    record[0] = static_cast<std::uint8_t>(m_streamRecords & 0xFF);
    if (m_options.wrongNumberRecords.count(n)) record[0] = static_cast<std::uint8_t>(record[0] + 1);
    std::copy(payload.begin(), payload.end(), record.begin() + 2);
    record[1] = checksum(record.data());
    if (m_options.badRecords.count(n)) {
      FerunPacket spoiled = record;
      spoiled[1] = static_cast<std::uint8_t>(spoiled[1] + 0x5A);
      for (int i = 0; i < m_options.badCopies; ++i) {
        queue(spoiled.data(), spoiled.size());
        ++m_packetsSent;
      }
    }
    // With a limit of 3, records 1 to 3 go out whole and record 4 as 9 bytes, which ends the
    // stream; a range of three blocks or fewer is not cut.
    const bool cut = m_streamLimit >= 0 && m_streamRecords > m_streamLimit;
    queue(record.data(), cut ? record.size() / 2 : record.size());
    ++m_packetsSent;
    {
      std::lock_guard lock(m_mutex);
      if (!m_transfers.empty()) ++m_transfers.back().recordsSent;
    }
    ++m_next;
    if (cut) {
      m_streaming = false;
      note("read reply cut short after " + std::to_string(m_streamLimit) + " records");
    }
  }
}

void SerialCardiograph::run() {
  std::uint8_t chunk[4096];
  while (!m_stop) {
    fillStream();
    // POLLOUT is asked for only while bytes wait; otherwise a writable port would end each poll at
    // once and the loop would spin.
    pollfd p{m_master, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, 10) < 0 && errno != EINTR) break;
    if (p.revents & POLLIN) {
      const ssize_t got = ::read(m_master, chunk, sizeof chunk);
      if (got > 0) feed(chunk, static_cast<std::size_t>(got));
    }
    if (!m_out.empty() && (p.revents & POLLOUT)) {
      const ssize_t w = ::write(m_master, m_out.data(), m_out.size());
      // The port may take only part of the queue; the rest keeps its order for the next pass.
      if (w > 0) m_out.erase(m_out.begin(), m_out.begin() + w);
    }
  }
}

bool ecgRecording(const std::string& csvPath, double gain, int repeat, std::vector<FerunBlock>& blocks, std::string& error) {
  EcgFile ecg;
  if (!readEcgCsv(csvPath, ecg, error)) return false;
  if (gain <= 0 || repeat < 1) {
    error = "the gain must be positive and the repeat at least 1";
    return false;
  }
  const auto inputs = measuredInputs(ecg);
  blocks.clear();
  blocks.reserve(static_cast<std::size_t>(ecg.samples) * static_cast<std::size_t>(repeat));
  for (std::size_t i = 0; i < static_cast<std::size_t>(ecg.samples); ++i) {
    std::array<int, 8> values{};
    // Limited before the conversion, since a double outside the range of int has no defined
    // result. 100 / 0.26 is 384.6 and becomes 385, which the host turns back into 100.1.
    for (std::size_t ch = 0; ch < 8; ++ch)
      values[ch] = static_cast<int>(std::clamp(std::nearbyint(inputs[ch][i] / gain), -2048.0, 2047.0));
    for (int r = 0; r < repeat; ++r) blocks.push_back(SerialCardiograph::dataBlock(values));
  }
  return true;
}

}  // namespace talvesk::tools
