/*
 * Talks to the cardiograph in 18-byte packets and turns its data records into nine parallel
 * arrays. A transfer saves the device's parameter block, writes the wanted block range into it,
 * reads it back to compare, sends the read command, and restores the saved block at the end.
 * Recordings go in pieces of at most 500 blocks, each with its own transfer and attempts, and a
 * recording that crosses the end of the ring is read in two parts. OpenPort has to succeed first;
 * with the port closed, writes fail and reads give no bytes.
 */
#include "FerunLink.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace talvesk::feruncom {
namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void putLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Array a of the output takes word kWordOf[a]; its electrode-off bit is kOffBit[a].
constexpr std::array<int, 8> kWordOf{1, 0, 7, 6, 5, 4, 3, 2};
constexpr std::array<std::uint16_t, 8> kOffBit{0x0001, 0x0002, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200};
constexpr std::uint16_t kAllOff = 0x0004;
constexpr std::uint16_t kMarked = 0x0008;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

Packet commandPacket(std::uint8_t command) {
  Packet p;
  p.fill(command);
  p[0] = 0xAA;
  p[1] = 0x55;
  return p;
}

// Bytes 0 and 1 stay out of the sum, so a record number in byte 0 is not covered by it and
// ReadDirectory compares that byte separately.
std::uint8_t packetChecksum(std::span<const std::uint8_t, kPacketSize> packet) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < kPacketSize; ++i) sum += packet[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// The words come high byte first, unlike the directory's. Worked values: 0x0002 becomes 1, 0x1FFE
// becomes -1 and 0x1000 becomes -2048; bit 0 is dropped, and the flag bits from 13 up are shifted
// out.
std::array<std::int16_t, 9> ConvertRecord(std::span<const std::uint8_t, kPayloadSize> payload) {
  std::array<std::uint16_t, 8> words{};
  for (std::size_t w = 0; w < 8; ++w)
    words[w] = static_cast<std::uint16_t>((payload[2 * w] << 8) | payload[2 * w + 1]);
  std::uint16_t status = 0;
  for (std::size_t a = 0; a < 8; ++a)
    if (words[static_cast<std::size_t>(kWordOf[a])] & 0x2000) status |= kOffBit[a];
  if (words[0] & 0x4000) status |= kMarked;
  bool allOff = true;
  for (std::uint16_t bit : kOffBit) allOff = allOff && (status & bit);
  if (allOff) status |= kAllOff;
  std::array<std::int16_t, 9> out{};
  // With either flag set all eight channels stay 0, and a single electrode off zeroes just its own
  // channel. The status word is stored in every case, so a reader can tell such a 0 from a
  // measured one.
  const bool none = status & (kMarked | kAllOff);
  for (std::size_t a = 0; a < 8; ++a) {
    if (none || (status & kOffBit[a])) continue;
    const auto w = words[static_cast<std::size_t>(kWordOf[a])];
    // Bits 12..1 as a signed 12-bit number.
    out[a] = static_cast<std::int16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(w << 3)) >> 4);
  }
  out[8] = static_cast<std::int16_t>(status);
  return out;
}

bool boundValid(std::uint16_t block) { return block < 0xFC00 || block == 0xFFFF; }

// From 10 to 15 gives 4 blocks; from 64500 over the wrap to 5 gives 64511 - 64500 + 5 - 1 = 15.
// Equal bounds count as a full turn of 64510 blocks, not as an empty recording.
std::uint32_t blockCount(std::uint16_t s, std::uint16_t e) {
  if (e > s) return static_cast<std::uint32_t>(e - s - 1);
  // A ring wrap; bounds beyond the ring (0xFFFF) would give a negative count.
  const std::int64_t n = std::int64_t{kRingSize} - s + e - 1;
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// For bounds inside the ring this is one more than blockCount, because the block before e takes up
// room too.
std::uint32_t occupancy(std::uint16_t s, std::uint16_t e) {
  if (s < e) return static_cast<std::uint32_t>(e - s);
  const std::int64_t n = std::int64_t{kRingSize} - s + e;
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

void TFerunDirectory::setRecord(int position, std::span<const std::uint8_t, kPayloadSize> payload) {
  std::copy(payload.begin(), payload.end(), m_bytes.begin() + position * static_cast<int>(kPayloadSize));
}

DirectoryEntry TFerunDirectory::entry(int position) const {
  const std::uint8_t* p = m_bytes.data() + position * static_cast<int>(kPayloadSize);
  return {le16(p), le16(p + 2), le16(p + 4)};
}

// A cleared record reads as index 0xFFFF with both bounds 0xFFFF, so a search for 65535 can match
// a blank record, and valid() accepts it.
bool TFerunDirectory::find(std::uint32_t index, DirectoryEntry& out) const {
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const DirectoryEntry e = entry(i);
    if (e.index == index) {
      out = e;
      return true;
    }
  }
  return false;
}

// The first blank record ends the search, so entries behind a gap do not count. An empty directory
// gives 0.
std::uint32_t TFerunDirectory::maxIndex() const {
  std::uint32_t m = 0;
  for (int i = 0; i < kDirectoryEntries; ++i) {
    const DirectoryEntry e = entry(i);
    if (e.index == 0xFFFF) break;
    m = std::max<std::uint32_t>(m, e.index);
  }
  return m;
}

// Walks down from the newest index and adds up the room taken until the ring is full. With index 5
// the newest and 30000 blocks each, 5, 4 and 3 add up to 90000; 3 no longer fits whole, so the
// result is 4. Indexes without a valid entry add nothing. An empty directory gives 0.
std::uint32_t TFerunDirectory::minIndex() const {
  const std::uint32_t m = maxIndex();
  std::uint32_t n = m;
  std::uint64_t sum = 0;
  while (n != 0 && sum < kRingSize) {
    DirectoryEntry e;
    if (find(n, e) && e.valid()) sum += occupancy(e.start, e.end);
    --n;
  }
  std::uint32_t result = n + 1;
  if (sum > kRingSize) ++result;
  return std::min(result, m);
}

TFerunLink::TFerunLink(std::unique_ptr<platform::ISerialLink> port, std::array<std::string, 4> devicePaths,
                       int readTimeoutMs)
    : m_port(std::move(port)), m_devicePaths(std::move(devicePaths)), m_readTimeoutMs(readTimeoutMs) {}

TFerunLink::~TFerunLink() { ReleasePort(); }

bool TFerunLink::OpenPort(int n) {
  // Any number outside 1 to 4 means the first port.
  if (n < 1 || n > 4) n = 1;
  std::string error;
  if (!m_port->open(m_devicePaths[static_cast<std::size_t>(n - 1)], error)) return false;
  // Set before configure, because ReleasePort does nothing while m_open is false and a failed
  // setup would leave the port open.
  m_open = true;
  if (!m_port->configure(115200, m_readTimeoutMs, error)) {
    ReleasePort();
    return false;
  }
  purge();
  WakeLink();
  return true;
}

void TFerunLink::ReleasePort() {
  if (!m_open) return;
  m_open = false;
  sleepMs(10);
  m_port->purge();
  m_port->close();
}

void TFerunLink::purge() { m_port->purge(); }

void TFerunLink::drain() {
  // One read takes 16 records, 288 bytes, and the limit below comes to 2 * (500 / 16 + 1) = 64
  // reads.
  std::array<std::uint8_t, kRecordsPerRead * kPacketSize> scratch{};
  // A read ends early only when nothing more came within the read time-out;
  // a line that never falls quiet is left after twice the largest piece.
  constexpr int kMostReads = 2 * static_cast<int>(kPieceBlocks / kRecordsPerRead + 1);
  for (int i = 0; i < kMostReads; ++i)
    if (readSome(scratch.data(), static_cast<int>(scratch.size())) < static_cast<int>(scratch.size())) break;
  purge();
}

bool TFerunLink::writeAll(std::span<const std::uint8_t> bytes) { return m_open && m_port->write(bytes); }

// A closed port and a read error both come back as 0 bytes, so callers need only compare the count
// with what they asked for.
int TFerunLink::readSome(std::uint8_t* buffer, int count) {
  if (!m_open) return 0;
  const int n = m_port->read(buffer, count);
  return n < 0 ? 0 : n;
}

// The results of the writes are ignored; a device that does not respond is noticed at the first
// ReadStatus. The closing purge drops whatever came in meanwhile, so it is not read as a status
// reply.
void TFerunLink::WakeLink() {
  const Packet wake = commandPacket(kWake);
  for (int i = 0; i < 3; ++i) {
    writeAll(wake);
    sleepMs(100);
  }
  writeAll(wake);
  purge();
}

bool TFerunLink::ReadStatus(Packet& block) {
  if (!m_open) return false;
  if (!writeAll(commandPacket(kStatus))) return false;
  if (readSome(block.data(), static_cast<int>(kPacketSize)) != static_cast<int>(kPacketSize)) return false;
  return block[1] == packetChecksum(block);
}

// Changes the caller's block: byte 0 is zeroed and the checksum renewed. The block goes out
// between the full command packet and a repeat of that packet's first six bytes.
bool TFerunLink::WriteParameters(Packet& block) {
  block[0] = 0;
  block[1] = packetChecksum(block);
  const Packet command = commandPacket(kWriteParameters);
  return writeAll(command) && writeAll(block) && writeAll(std::span<const std::uint8_t>(command.data(), 6));
}

// Works on a copy, so the caller's saved block stays as it was read. Only bytes 14 to 17, the
// block range, are compared with the block read back.
bool TFerunLink::WriteAndVerify(Packet block) {
  if (!WriteParameters(block)) return false;
  Packet fresh{};
  if (!ReadStatus(fresh)) return false;
  return std::equal(block.begin() + 14, block.end(), fresh.begin() + 14);
}

// Up to 5 * 3 + 1 = 16 attempts, ending at the first that verifies. If none does, the caller is
// not told.
void TFerunLink::RestoreStatus(const Packet& saved) {
  for (int attempt = 0; attempt < 5 * kRetries + 1; ++attempt)
    if (WriteAndVerify(saved)) return;
}

// A false result does not mean that the device is unchanged: rangeWritten tells the caller whether
// to restore, and saved is meaningful whenever it is true. Each step gets four attempts, with a
// purge before each so that a late reply to the last one is not taken for the new one.
bool TFerunLink::beginTransfer(std::uint16_t first, std::uint16_t end, Packet& saved, bool& rangeWritten) {
  rangeWritten = false;
  bool haveStatus = false;
  for (int attempt = 0; attempt <= kRetries && !haveStatus; ++attempt) {
    purge();
    haveStatus = ReadStatus(saved);
  }
  if (!haveStatus) return false;
  Packet work = saved;
  // The range goes low byte first, so 0xFC00 is sent as 00 FC. The end block is exclusive, as
  // kDirectoryEnd minus kDirectoryFirst gives the 32 entries.
  putLe16(work.data() + 14, first);
  putLe16(work.data() + 16, end);
  // From here on the device's parameters may have changed: the caller restores them.
  rangeWritten = true;
  bool written = false;
  for (int attempt = 0; attempt <= kRetries && !written; ++attempt) {
    purge();
    written = WriteAndVerify(work);
  }
  if (!written) return false;
  purge();
  return writeAll(commandPacket(kRead));
}

bool TFerunLink::ReadDirectory(TFerunDirectory& copy) {
  Packet saved{};
  bool rangeWritten = false;
  bool ok = beginTransfer(kDirectoryFirst, kDirectoryEnd, saved, rangeWritten);
  if (ok) {
    std::array<std::uint8_t, kDirectoryEntries * kPacketSize> reply{};
    const int got = readSome(reply.data(), static_cast<int>(reply.size()));
    ok = got == static_cast<int>(reply.size());
    // Entries go to the copy as they are checked, so a bad record keeps the ones before it.
    for (int p = 0; p < kDirectoryEntries && got >= (p + 1) * static_cast<int>(kPacketSize); ++p) {
      const std::span<const std::uint8_t, kPacketSize> rec(reply.data() + p * kPacketSize, kPacketSize);
      // Byte 0 numbers the records from 1 to 32, so a lost or shifted record is caught even when
      // its checksum fits.
      if (rec[0] != p + 1 || rec[1] != packetChecksum(rec)) {
        ok = false;
        break;
      }
      copy.setRecord(p, rec.subspan<2, kPayloadSize>());
    }
    // The line has to be quiet before RestoreStatus, which reads status replies from the same
    // port.
    if (!ok) drain();
  }
  if (rangeWritten) RestoreStatus(saved);
  return ok;
}

bool TFerunLink::ReadBlockRange(std::uint32_t first, std::uint32_t end, PlanarArrays arrays, std::size_t offset) {
  if (end < first) return false;
  const std::uint32_t count = end - first;
  Packet saved{};
  bool rangeWritten = false;
  const bool reading =
      beginTransfer(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end), saved, rangeWritten);
  bool ok = reading;
  std::uint32_t stored = 0;
  int bad = 0;
  std::vector<std::uint8_t> buffer(kRecordsPerRead * kPacketSize);
  while (ok && stored < count) {
    const std::uint32_t want = std::min(kRecordsPerRead, count - stored);
    const int got = readSome(buffer.data(), static_cast<int>(want * kPacketSize));
    if (got <= 0) {
      ok = false;
      break;
    }
    const int records = got / static_cast<int>(kPacketSize);
    for (int r = 0; r < records && stored < count; ++r) {
      const std::span<const std::uint8_t, kPacketSize> rec(buffer.data() + r * kPacketSize, kPacketSize);
      // A record with a wrong checksum takes no place in the arrays, so another has to arrive in
      // its stead. Three bad ones in a row are passed over and the fourth ends the piece; a good
      // one starts the count again.
      if (rec[1] != packetChecksum(rec)) {
        if (bad >= kRetries) {
          ok = false;
          break;
        }
        ++bad;
        continue;
      }
      const auto values = ConvertRecord(rec.subspan<2, kPayloadSize>());
      // With a stride of 1000 and an offset of 500, value 3 of array 2 lands at 2 * 1000 + 500 + 3
      // = 2503.
      for (std::size_t a = 0; a < values.size(); ++a) arrays.base[a * arrays.stride + offset + stored] = values[a];
      ++stored;
      bad = 0;
    }
  }
  if (reading && !ok) drain();
  if (rangeWritten) RestoreStatus(saved);
  return ok && stored == count;
}

// 1200 blocks from 0 are read as 0 to 500, 500 to 1000 and 1000 to 1200. A piece gets three
// attempts, each writing the same places again, so a part left by a failed one is overwritten. One
// lost piece fails the whole read.
bool TFerunLink::ReadBlocks(std::uint32_t first, std::uint32_t end, PlanarArrays arrays, std::size_t offset) {
  for (std::uint32_t from = first; from < end; from += kPieceBlocks) {
    const std::uint32_t to = std::min(end, from + kPieceBlocks);
    bool ok = false;
    for (int attempt = 0; attempt < kRetries && !ok; ++attempt)
      ok = ReadBlockRange(from, to, arrays, offset + (from - first));
    if (!ok) return false;
  }
  return true;
}

bool TFerunLink::ReadRecording(std::uint16_t first, std::uint32_t count, PlanarArrays arrays) {
  purge();
  if (std::uint32_t{first} + count <= kRingSize) return ReadBlocks(first, first + count, arrays, 0);
  // For first 64500 and count 15, head is 11: blocks 64500 to 64510 fill places 0 to 10, and
  // blocks 0 to 3 follow from place 11.
  const std::uint32_t head = kRingSize - first;
  if (!ReadBlocks(first, kRingSize, arrays, 0)) return false;
  return ReadBlocks(0, count - head, arrays, head);
}

}  // namespace talvesk::feruncom
