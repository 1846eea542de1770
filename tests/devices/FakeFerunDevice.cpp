/*
 * Plays the cardiograph's end of a serial line on a pseudo-terminal, so the module under test
 * opens the other end like a real port. One thread watches the incoming bytes for commands and
 * answers each before it reads the next: it returns the parameter block, takes a new one, or
 * streams records of the block range last written there. A host therefore writes the range first
 * and then asks for the data. Tests set the directory, blocks and faults from their own thread; a
 * mutex guards what both threads touch, and replies are sent with it released.
 */
#include "FakeFerunDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace talvesk::test {
namespace {

// Sums bytes 2 to 17 modulo 256. Byte 0, the record number, is not covered, so a record with a
// wrong number still carries a matching checksum.
std::uint8_t checksum(const std::uint8_t* p) {
  unsigned s = 0;
  for (int i = 2; i < 18; ++i) s += p[i];
  return static_cast<std::uint8_t>(s & 0xFF);
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

FakeFerunDevice::FakeFerunDevice() {
  // Raw mode keeps the terminal layer from echoing or translating bytes, which would damage binary
  // records.
  termios raw{};
  ::cfmakeraw(&raw);
  int slave = -1;
  char name[256] = {};
  // On failure no thread is started, and the destructor's joinable check allows for that.
  if (::openpty(&m_master, &slave, name, &raw, nullptr) != 0) return;
  m_slavePath = name;
  // The module opens the device itself; the device only keeps its own end.
  ::close(slave);
  ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
  for (int i = 2; i < 14; ++i) m_params[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x30 + i);
  // The range starts as 0x1234 to 0x5678, low byte first. The checksum comes after these bytes
  // because it covers them.
  m_params[14] = 0x34;
  m_params[15] = 0x12;
  m_params[16] = 0x78;
  m_params[17] = 0x56;
  m_params[1] = checksum(m_params.data());
  m_directory.fill(0xFF);
  // The thread starts last, since it may read the parameters and directory at once.
  m_thread = std::thread([this] { run(); });
}

FakeFerunDevice::~FakeFerunDevice() {
  // The thread uses the descriptor until it ends, so it is stopped and joined before the close.
  // Its waits are at most some 20 ms each, so it sees the flag soon.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_master >= 0) ::close(m_master);
}

void FakeFerunDevice::setDirectory(const std::vector<FakeEntry>& entries) {
  std::lock_guard lock(m_mutex);
  m_directory.fill(0xFF);
  // Entries past the 32nd are dropped and unused slots stay 0xFF. Index 1, start 100, end 140
  // become 01 00 64 00 8C 00, then ten filler bytes that differ by slot.
  for (std::size_t i = 0; i < entries.size() && i < 32; ++i) {
    std::uint8_t* p = m_directory.data() + i * 16;
    const std::uint16_t v[3] = {entries[i].index, entries[i].start, entries[i].end};
    for (int k = 0; k < 3; ++k) {
      p[2 * k] = static_cast<std::uint8_t>(v[k] & 0xFF);
      p[2 * k + 1] = static_cast<std::uint8_t>(v[k] >> 8);
    }
    for (int k = 6; k < 16; ++k) p[k] = static_cast<std::uint8_t>(i + k);
  }
}

FakeBlock FakeFerunDevice::block(std::uint32_t b) const {
  std::lock_guard lock(m_mutex);
  if (auto it = m_blocks.find(b); it != m_blocks.end()) return it->second;
  FakeBlock k;
  // A block nobody set gets values computed from its number alone, so a test and the device thread
  // see the same data without storing it. They lie in −2048..2047, which fits the twelve bits
  // sent.
  std::uint32_t x = b * 2654435761u + 12345u;
  for (auto& w : k.word) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    w = static_cast<std::int16_t>(static_cast<int>(x % 4096) - 2048);
  }
  return k;
}

void FakeFerunDevice::setBlock(std::uint32_t b, const FakeBlock& block) {
  std::lock_guard lock(m_mutex);
  m_blocks[b] = block;
}

void FakeFerunDevice::badRecordsBefore(std::uint32_t block, int count) {
  std::lock_guard lock(m_mutex);
  // Holds for one transmission of the block; handle() erases the entry when it uses it.
  m_badBefore[block] = count;
}

void FakeFerunDevice::badStatusReplies(int count) {
  std::lock_guard lock(m_mutex);
  m_badStatus = count;
}

void FakeFerunDevice::shortDirectoryReply(int bytes) {
  std::lock_guard lock(m_mutex);
  m_shortDirectory = bytes;
}

void FakeFerunDevice::wrongDirectoryNumberAt(int position) {
  std::lock_guard lock(m_mutex);
  m_wrongNumberAt = position;
}

std::array<std::uint8_t, 18> FakeFerunDevice::parameterBlock() const {
  std::lock_guard lock(m_mutex);
  return m_params;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> FakeFerunDevice::readRanges() const {
  std::lock_guard lock(m_mutex);
  return m_readRanges;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> FakeFerunDevice::rangesAfterWrites() const {
  std::lock_guard lock(m_mutex);
  return m_rangesAfterWrites;
}

// Counts directory reads as well as data reads.
int FakeFerunDevice::readCommands() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_readRanges.size());
}

// Gathers partial reads until n bytes are there; false means the device is being stopped.
bool FakeFerunDevice::readExact(std::uint8_t* p, int n) {
  int got = 0;
  while (got < n && !m_stop) {
    const ssize_t r = ::read(m_master, p + got, static_cast<std::size_t>(n - got));
    if (r > 0) {
      got += static_cast<int>(r);
      continue;
    }
    // No opener on the other end (EIO) or nothing yet: wait a little.
    pollfd pf{m_master, POLLIN, 0};
    // With the other end closed, poll returns at once with POLLHUP, so the sleep keeps this loop
    // from spinning.
    if (::poll(&pf, 1, 20) <= 0 || (pf.revents & POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got == n;
}

void FakeFerunDevice::send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !m_stop) {
    // The descriptor does not block, so a long reply goes out in pieces as the host drains the
    // line.
    const ssize_t r = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else {
      pollfd pf{m_master, POLLOUT, 0};
      ::poll(&pf, 1, 20);
    }
  }
}

// Words go high byte first, unlike the directory and the range. For −1 in word 0 of an even block:
// 0xFFF shifted left is 0x1FFE, sent as 1F FE; in word 1 the noise bits make it 9F FF.
std::array<std::uint8_t, 16> FakeFerunDevice::payloadOf(std::uint32_t b) const {
  const FakeBlock k = block(b);
  std::array<std::uint8_t, 16> p{};
  for (int w = 0; w < 8; ++w) {
    // Bits 12..1 carry the value; bit 15 and bit 0 are noise the module ignores.
    auto word = static_cast<std::uint16_t>((static_cast<std::uint16_t>(k.word[w]) & 0x0FFF) << 1);
    word |= static_cast<std::uint16_t>(((b + static_cast<unsigned>(w)) & 1) ? 0x8001 : 0);
    if (k.offMask & (1u << w)) word |= 0x2000;
    if (w == 0 && k.marked) word |= 0x4000;
    p[static_cast<std::size_t>(2 * w)] = static_cast<std::uint8_t>(word >> 8);
    p[static_cast<std::size_t>(2 * w + 1)] = static_cast<std::uint8_t>(word & 0xFF);
  }
  return p;
}

std::vector<std::uint8_t> FakeFerunDevice::record(std::uint8_t number, const std::array<std::uint8_t, 16>& payload,
                                                  bool corrupt) const {
  std::vector<std::uint8_t> r(18);
  r[0] = number;
  std::copy(payload.begin(), payload.end(), r.begin() + 2);
  // The checksum is taken after the payload is in place. One more, modulo 256, never equals the
  // right value, so a corrupt record is sure to mismatch.
  r[1] = static_cast<std::uint8_t>(checksum(r.data()) + (corrupt ? 1 : 0));
  return r;
}

void FakeFerunDevice::handle(std::uint8_t command) {
  if (command == 0x82) {
    std::vector<std::uint8_t> reply;
    {
      std::lock_guard lock(m_mutex);
      reply.assign(m_params.begin(), m_params.end());
      reply[0] = 0x5A;  // ignored by the host
      if (m_badStatus > 0) {
        --m_badStatus;
        reply[1] = static_cast<std::uint8_t>(reply[1] ^ 0xFF);
      }
    }
    send(reply);
    return;
  }
  if (command == 0x88) {
    std::array<std::uint8_t, 18> block{};
    std::array<std::uint8_t, 6> tail{};
    // The six bytes after the block belong to the command and are read off without being examined.
    if (!readExact(block.data(), 18) || !readExact(tail.data(), 6)) return;
    std::lock_guard lock(m_mutex);
    // A block with a wrong checksum leaves the old parameters in force, and the range noted next
    // is then the old one.
    if (block[1] == checksum(block.data())) m_params = block;
    m_rangesAfterWrites.emplace_back(le16(m_params.data() + 14), le16(m_params.data() + 16));
    return;
  }
  if (command != 0x84) return;
  std::uint16_t first = 0, end = 0;
  std::vector<std::uint8_t> out;
  {
    std::lock_guard lock(m_mutex);
    first = le16(m_params.data() + 14);
    end = le16(m_params.data() + 16);
    m_readRanges.emplace_back(first, end);
  }
  // A range starting at 0xFC00 means the directory. The end is exclusive, so 0xFC20 gives all 32
  // records.
  if (first == 0xFC00) {
    std::array<std::uint8_t, 32 * 16> dir{};
    int shortBytes = -1, wrongAt = -1;
    {
      std::lock_guard lock(m_mutex);
      dir = m_directory;
      // Swapping with −1 takes the fault and clears it together, so only this reply is affected
      // and a retry gets a whole directory.
      std::swap(shortBytes, m_shortDirectory);
      std::swap(wrongAt, m_wrongNumberAt);
    }
    for (int p = 0; p < 32 && first + p < end; ++p) {
      std::array<std::uint8_t, 16> payload{};
      std::copy(dir.begin() + p * 16, dir.begin() + (p + 1) * 16, payload.begin());
      // Directory records count from 1; the faulty position carries its successor's number.
      const auto number = static_cast<std::uint8_t>(p == wrongAt ? p + 2 : p + 1);
      const auto r = record(number, payload, false);
      out.insert(out.end(), r.begin(), r.end());
    }
    // The cut is in bytes and may fall inside a record: 20 leaves one record and two bytes of the
    // next.
    if (shortBytes >= 0 && static_cast<std::size_t>(shortBytes) < out.size()) out.resize(static_cast<std::size_t>(shortBytes));
    send(out);
    return;
  }
  for (std::uint32_t b = first; b < end; ++b) {
    int bad = 0;
    {
      // The lock ends before payloadOf(), which takes the same mutex through block().
      std::lock_guard lock(m_mutex);
      if (auto it = m_badBefore.find(b); it != m_badBefore.end()) {
        bad = it->second;
        m_badBefore.erase(it);
      }
    }
    const auto payload = payloadOf(b);
    // With a count of 2, block 7 goes out three times under number 7, twice corrupt and then good.
    // Only the low byte of the number is sent, so block 300 is numbered 44.
    for (int i = 0; i < bad; ++i) {
      const auto r = record(static_cast<std::uint8_t>(b), payload, true);
      out.insert(out.end(), r.begin(), r.end());
    }
    const auto r = record(static_cast<std::uint8_t>(b), payload, false);
    out.insert(out.end(), r.begin(), r.end());
  }
  send(out);
}

void FakeFerunDevice::run() {
  // A command is AA 55 followed by the command byte 16 times; the last 18
  // bytes are matched, so a packet cut short by the host's purge is skipped.
  std::vector<std::uint8_t> window;
  while (!m_stop) {
    std::uint8_t c = 0;
    if (!readExact(&c, 1)) break;
    window.push_back(c);
    if (window.size() > 18) window.erase(window.begin());
    if (window.size() < 18 || window[0] != 0xAA || window[1] != 0x55) continue;
    bool same = true;
    for (std::size_t i = 3; i < 18; ++i) same = same && window[i] == window[2];
    if (!same) continue;
    const std::uint8_t command = window[2];
    // Emptied so that bytes of this command cannot count towards the next; handle() may read
    // further bytes of the packet straight from the line.
    window.clear();
    handle(command);
  }
}

}  // namespace talvesk::test
