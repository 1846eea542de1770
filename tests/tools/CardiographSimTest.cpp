// The cardiograph simulator driven through its pseudo-terminal by a host
// written here from the packet link: wake-up, status, the parameter block
// written, verified and put back around every transfer, the directory with a
// recording round the ring's end and one with invalid bounds, range reads
// that give back the stored blocks, and each fault option.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "RealEcg.h"
#include "SerialCardiograph.h"
#include "TestSupport.h"
#include "TimedRead.h"

namespace talvesk::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kRetries = 3;

std::uint8_t sumOf(const std::uint8_t* p) {
  unsigned s = 0;
  for (int i = 2; i < 18; ++i) s += p[i];
  return static_cast<std::uint8_t>(s);
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The workstation's side of the link, as the packet exchange goes.
class Host {
 public:
  explicit Host(const std::string& path, int readTimeoutMs = 400) : m_timeoutMs(readTimeoutMs) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (m_fd < 0) return;
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CRTSCTS);
    ::tcsetattr(m_fd, TCSANOW, &tio);
  }
  ~Host() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool open() const { return m_fd >= 0; }

  bool write(const std::uint8_t* bytes, std::size_t n) { return ::write(m_fd, bytes, n) == static_cast<ssize_t>(n); }
  bool command(std::uint8_t code) {
    Bytes p = {0xAA, 0x55};
    p.insert(p.end(), 16, code);
    return write(p.data(), p.size());
  }
  // On a pseudo-terminal a flush of the output would take back what was just
  // written; letting it out first leaves nothing to clear.
  void purge() {
    ::tcdrain(m_fd);
    ::tcflush(m_fd, TCIFLUSH);
  }
  // Up to n bytes within the read time-out in all.
  Bytes read(std::size_t n) { return readWithin(m_fd, n, m_timeoutMs); }

  void wake() {
    for (int i = 0; i < 3; ++i) {
      command(0x80);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    command(0x80);
    purge();
  }
  bool readStatus(FerunPacket& block) {
    if (!command(0x82)) return false;
    const Bytes got = read(18);
    if (got.size() != 18) return false;
    std::copy(got.begin(), got.end(), block.begin());
    return block[1] == sumOf(block.data());
  }
  bool writeParameters(FerunPacket block) {
    block[0] = 0;
    block[1] = sumOf(block.data());
    const std::uint8_t tail[6] = {0xAA, 0x55, 0x88, 0x88, 0x88, 0x88};
    return command(0x88) && write(block.data(), 18) && write(tail, 6);
  }
  bool writeAndVerify(const FerunPacket& block) {
    FerunPacket fresh{};
    return writeParameters(block) && readStatus(fresh) && std::equal(block.begin() + 14, block.end(), fresh.begin() + 14);
  }
  bool restore(const FerunPacket& saved) {
    for (int i = 0; i < 5 * kRetries + 1; ++i)
      if (writeAndVerify(saved)) return true;
    return false;
  }

  // Saves the block, sets the range, sends the read command, lets `receive`
  // take the records and puts the saved block back.
  template <typename Receive>
  bool transfer(std::uint16_t first, std::uint16_t end, Receive receive) {
    FerunPacket saved{};
    bool ok = false;
    for (int i = 0; i <= kRetries && !ok; ++i) {
      purge();
      ok = readStatus(saved);
    }
    if (!ok) return false;
    FerunPacket work = saved;
    work[14] = static_cast<std::uint8_t>(first & 0xFF);
    work[15] = static_cast<std::uint8_t>(first >> 8);
    work[16] = static_cast<std::uint8_t>(end & 0xFF);
    work[17] = static_cast<std::uint8_t>(end >> 8);
    ok = false;
    for (int i = 0; i <= kRetries && !ok; ++i) {
      purge();
      ok = writeAndVerify(work);
    }
    bool data = false;
    if (ok) {
      purge();
      data = command(0x84) && receive();
    }
    restore(saved);
    return data;
  }

  // The 32 directory records; a wrong record number or checksum ends the
  // read and keeps what came before it.
  bool readDirectory(std::vector<FerunBlock>& entries) {
    entries.clear();
    return transfer(kDirectoryFirst, kDirectoryFirst + kDirectoryEntries, [&] {
      const Bytes got = read(18 * kDirectoryEntries);
      if (got.size() < 18u * kDirectoryEntries) return false;
      for (std::size_t p = 0; p < static_cast<std::size_t>(kDirectoryEntries); ++p) {
        const std::uint8_t* r = got.data() + 18 * p;
        if (r[0] != p + 1 || r[1] != sumOf(r)) return false;
        FerunBlock e{};
        std::copy(r + 2, r + 18, e.begin());
        entries.push_back(e);
      }
      return true;
    });
  }

  // Blocks first..end-1 in reads of at most 16 records; up to three bad
  // records in a row are dropped, the fourth fails the range.
  bool readRange(std::uint16_t first, std::uint16_t end, std::vector<FerunBlock>& out) {
    if (end < first) return false;
    const std::size_t count = end - first;
    out.clear();
    return transfer(first, end, [&] {
      int bad = 0;
      while (out.size() < count) {
        const std::size_t ask = std::min<std::size_t>(16, count - out.size());
        const Bytes got = read(18 * ask);
        if (got.empty()) return false;
        for (std::size_t at = 0; at + 18 <= got.size() && out.size() < count; at += 18) {
          const std::uint8_t* r = got.data() + at;
          if (r[1] != sumOf(r)) {
            if (bad == kRetries) return false;
            ++bad;
            continue;
          }
          FerunBlock b{};
          std::copy(r + 2, r + 18, b.begin());
          out.push_back(b);
          bad = 0;
        }
      }
      return true;
    });
  }

  // Pieces of at most 500 blocks, each tried up to three times.
  bool readBlocks(std::uint16_t first, std::uint16_t end, std::vector<FerunBlock>& out, int* failedPieces = nullptr) {
    out.clear();
    for (std::uint32_t at = first; at < end; at += 500) {
      const auto pieceEnd = static_cast<std::uint16_t>(std::min<std::uint32_t>(at + 500, end));
      std::vector<FerunBlock> piece;
      bool ok = false;
      for (int attempt = 0; attempt < kRetries && !ok; ++attempt) {
        ok = readRange(static_cast<std::uint16_t>(at), pieceEnd, piece);
        if (!ok && failedPieces) ++*failedPieces;
      }
      if (!ok) return false;
      out.insert(out.end(), piece.begin(), piece.end());
    }
    return true;
  }

 private:
  int m_fd = -1;
  int m_timeoutMs;
};

// Blocks of random samples with a few electrodes off and marks among them.
std::vector<FerunBlock> randomBlocks(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-2048, 2047), pick(0, 99);
  std::vector<FerunBlock> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::array<int, 8> v{};
    for (int& x : v) x = value(random);
    const int p = pick(random);
    const auto off = static_cast<std::uint8_t>(p < 3 ? (1u << (p % 8)) : p == 3 ? 0xFF : 0);
    out.push_back(SerialCardiograph::dataBlock(v, off, p == 4));
  }
  return out;
}

std::vector<FerunBlock> concat(std::vector<FerunBlock> a, const std::vector<FerunBlock>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Word values and where they land: words as sent, the expected values of the
// nine arrays for that one sample.
TEST(CardiographSim, RecordWordsBecomeTheNineArraysAsTheLayoutSays) {
  struct Case {
    const char* what;
    std::array<std::uint16_t, 8> words;
    std::array<std::int16_t, 9> arrays;
  };
  const Case cases[] = {
      {"each word to its array", {0x0002, 0x0004, 0x0006, 0x0008, 0x000A, 0x000C, 0x000E, 0x0010}, {2, 1, 8, 7, 6, 5, 4, 3, 0}},
      {"0x0FFE is the largest", {0, 0x0FFE, 0, 0, 0, 0, 0, 0}, {2047, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0x1000 is the smallest", {0, 0x1000, 0, 0, 0, 0, 0, 0}, {-2048, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bits 15, 14 of other words and bit 0 do not count", {0, 0xC003, 0, 0, 0, 0, 0, 0x8001}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"0x2000 alone: electrode off", {0, 0, 0, 0, 0, 0, 0, 0x2000}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0010}},
      {"word 3 off zeroes array 6", {0x0002, 0x0002, 0x0002, 0x2FFE, 0x0002, 0x0002, 0x0002, 0x0002}, {1, 1, 1, 1, 1, 1, 0, 1, 0x0100}},
      {"a marked sample is all 0", {0x4FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE}, {0, 0, 0, 0, 0, 0, 0, 0, 0x0008}},
      {"all electrodes off", {0x2002, 0x2002, 0x2002, 0x2002, 0x2002, 0x2002, 0x2002, 0x2002}, {0, 0, 0, 0, 0, 0, 0, 0, 0x03F7}},
  };
  for (const Case& c : cases) {
    const auto truth = SerialCardiograph::groundTruth({SerialCardiograph::wordsBlock(c.words)});
    ASSERT_EQ(truth.size(), 9u);
    for (std::size_t a = 0; a < 9; ++a) EXPECT_EQ(truth[a], c.arrays[a]) << c.what << ", array " << a;
  }
  // Big-endian words on the wire.
  const FerunBlock b = SerialCardiograph::wordsBlock({0x1234, 0, 0, 0, 0, 0, 0, 0xABCD});
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(b[14], 0xAB);
  EXPECT_EQ(b[15], 0xCD);
}

TEST(CardiographSim, DataBlocksCarryTheArrayValuesBack) {
  const std::vector<FerunBlock> blocks = {
      SerialCardiograph::dataBlock({-2048, 2047, -1, 0, 1, 100, -100, 5}),
      SerialCardiograph::dataBlock({10, 20, 30, 40, 50, 60, 70, 80}, 0x41),
      SerialCardiograph::dataBlock({10, 20, 30, 40, 50, 60, 70, 80}, 0, true),
  };
  const auto truth = SerialCardiograph::groundTruth(blocks);
  const std::size_t n = blocks.size();
  const std::array<int, 8> first = {-2048, 2047, -1, 0, 1, 100, -100, 5};
  for (std::size_t a = 0; a < 8; ++a) EXPECT_EQ(truth[a * n], first[a]) << a;
  EXPECT_EQ(truth[8 * n], 0);
  // Arrays 0 and 6 off: their electrode bits 0x0001 and 0x0100.
  EXPECT_EQ(truth[0 * n + 1], 0);
  EXPECT_EQ(truth[6 * n + 1], 0);
  EXPECT_EQ(truth[1 * n + 1], 20);
  EXPECT_EQ(truth[8 * n + 1], 0x0101);
  for (std::size_t a = 0; a < 8; ++a) EXPECT_EQ(truth[a * n + 2], 0) << a;
  EXPECT_EQ(truth[8 * n + 2], 0x0008);
}

TEST(CardiographSim, WakesAndAnswersTheStatusWithItsParameterBlock) {
  CardiographOptions options;
  options.rangeFirst = 0x1234;
  options.rangeEnd = 0x5678;
  SerialCardiograph device(options);
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  host.wake();
  FerunPacket block{};
  ASSERT_TRUE(host.readStatus(block));
  EXPECT_EQ(block[1], sumOf(block.data()));
  EXPECT_TRUE(std::equal(options.parameters.begin(), options.parameters.end(), block.begin() + 2));
  EXPECT_EQ(le16(block.data() + 14), 0x1234);
  EXPECT_EQ(le16(block.data() + 16), 0x5678);
  EXPECT_EQ(device.commandCount(0x80), 4);
  EXPECT_EQ(device.commandCount(0x82), 1);
  // Nothing came for the wake commands: the status reply was all there was.
  EXPECT_TRUE(host.read(1).empty());
}

TEST(CardiographSim, TakesAWrittenBlockOnlyWithItsChecksumAndEndsTheWrite) {
  SerialCardiograph device;
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  FerunPacket block = device.initialBlock();
  block[14] = 0x10;
  block[17] = 0x02;
  ASSERT_TRUE(host.writeAndVerify(block));
  EXPECT_EQ(le16(device.parameterBlock().data() + 14), le16(block.data() + 14));
  EXPECT_EQ(le16(device.parameterBlock().data() + 16), le16(block.data() + 16));
  // A block whose checksum is wrong changes nothing; the tail after it and
  // the next command are still understood.
  FerunPacket spoiled = block;
  spoiled[14] = 0x77;
  spoiled[1] = static_cast<std::uint8_t>(sumOf(spoiled.data()) + 1);
  const std::uint8_t tail[6] = {0xAA, 0x55, 0x88, 0x88, 0x88, 0x88};
  ASSERT_TRUE(host.command(0x88) && host.write(spoiled.data(), 18) && host.write(tail, 6));
  FerunPacket now{};
  ASSERT_TRUE(host.readStatus(now));
  EXPECT_EQ(now[14], 0x10);
  EXPECT_EQ(device.parameterWrites(), 1);
  EXPECT_EQ(device.refusedWrites(), 1);
}

// A recording round the ring's end (64000..100) and one after it (100..700)
// as the Part's block arithmetic gives them, and an entry with invalid bounds.
struct Stored {
  std::vector<FerunBlock> wrapped = randomBlocks(610, 1);
  std::vector<FerunBlock> plain = randomBlocks(599, 2);
};

void store(SerialCardiograph& device, const Stored& s) {
  ASSERT_EQ(device.addRecording(6, 64000, s.wrapped), 100);
  ASSERT_EQ(device.addRecording(7, 100, s.plain), 700);
  device.setEntry(2, 8, 0xFC00, 0xFFFE);
}

// End blocks: the data, one closing block, then the end, in ring order.
TEST(CardiographSim, PlacesRecordingsInRingOrderWithTheirEndBlock) {
  struct Case {
    std::uint16_t start;
    std::size_t count;
    std::uint16_t end;
  };
  for (const Case c : {Case{100, 599, 700}, Case{64000, 610, 100}, Case{64000, 510, 0}, Case{64509, 0, 64511 - 1}, Case{64510, 1, 1}}) {
    SerialCardiograph device;
    const auto blocks = randomBlocks(c.count, 8);
    EXPECT_EQ(device.addRecording(1, c.start, blocks), c.end) << c.start << "+" << c.count;
    for (std::size_t k = 0; k < c.count; ++k)
      EXPECT_EQ(device.block(static_cast<std::uint16_t>((c.start + k) % kRingBlocks)), blocks[k]) << c.start << " " << k;
  }
}

TEST(CardiographSim, ListsItsDirectoryWithWrapAndInvalidBoundsAndPutsTheBlockBack) {
  SerialCardiograph device;
  const Stored s;
  store(device, s);
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  host.wake();
  std::vector<FerunBlock> entries;
  ASSERT_TRUE(host.readDirectory(entries));
  ASSERT_EQ(entries.size(), 32u);
  struct Entry {
    std::uint16_t index, start, end;
  };
  const Entry expected[] = {{6, 64000, 100}, {7, 100, 700}, {8, 0xFC00, 0xFFFE}, {0xFFFF, 0xFFFF, 0xFFFF}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(le16(entries[i].data()), expected[i].index) << i;
    EXPECT_EQ(le16(entries[i].data() + 2), expected[i].start) << i;
    EXPECT_EQ(le16(entries[i].data() + 4), expected[i].end) << i;
  }
  for (std::size_t i = 3; i < 32; ++i) EXPECT_EQ(le16(entries[i].data()), 0xFFFF) << i;
  const auto t = device.transfers();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].first, 0xFC00);
  EXPECT_EQ(t[0].end, 0xFC20);
  EXPECT_EQ(t[0].recordsSent, 32);
  EXPECT_TRUE(device.restoredAfterEveryTransfer());
  EXPECT_EQ(device.parameterBlock(), device.initialBlock());
}

TEST(CardiographSim, ReadsARecordingRoundTheRingEndAsItsGroundTruth) {
  SerialCardiograph device;
  const Stored s;
  store(device, s);
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  host.wake();
  // 511 blocks from 64000 to the ring's end, then 99 from 0.
  std::vector<FerunBlock> head, rest;
  ASSERT_TRUE(host.readBlocks(64000, kRingBlocks, head));
  ASSERT_TRUE(host.readBlocks(0, 99, rest));
  EXPECT_EQ(head.size(), 511u);
  EXPECT_EQ(rest.size(), 99u);
  const auto read = concat(head, rest);
  EXPECT_EQ(read, s.wrapped);
  EXPECT_EQ(SerialCardiograph::groundTruth(read), SerialCardiograph::groundTruth(s.wrapped));
  // The block before the end block closes the recording and is no data.
  std::vector<FerunBlock> closing;
  ASSERT_TRUE(host.readRange(99, 100, closing));
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_NE(closing[0], s.plain[0]);
  EXPECT_EQ(SerialCardiograph::groundTruth(closing)[0], 2047);
  // Two pieces of the plain recording; every transfer put the block back.
  std::vector<FerunBlock> plain;
  ASSERT_TRUE(host.readBlocks(100, 699, plain));
  EXPECT_EQ(plain, s.plain);
  const auto t = device.transfers();
  // Pieces of at most 500 blocks: 64000..64500, 64500..64511, 0..99, the
  // closing block, 100..600, 600..699.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].end, 64500);
  EXPECT_EQ(t[1].end, kRingBlocks);
  EXPECT_EQ(t[4].first, 100);
  EXPECT_EQ(t[4].end, 600);
  EXPECT_EQ(t[5].end, 699);
  EXPECT_TRUE(device.restoredAfterEveryTransfer());
  EXPECT_EQ(device.parameterBlock(), device.initialBlock());
}

TEST(CardiographSim, SeesATransferWhoseBlockWasNotPutBack) {
  SerialCardiograph device;
  device.addRecording(1, 0, randomBlocks(20, 3));
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  FerunPacket work = device.initialBlock();
  work[14] = 0;
  work[16] = 21;
  ASSERT_TRUE(host.writeAndVerify(work));
  ASSERT_TRUE(host.command(0x84));
  EXPECT_EQ(host.read(18 * 21).size(), 18u * 21);
  EXPECT_FALSE(device.restoredAfterEveryTransfer());
  ASSERT_TRUE(host.restore(device.initialBlock()));
  EXPECT_TRUE(device.restoredAfterEveryTransfer());
}

// Spoiled copies before record 40 of the range read (the directory read
// takes records 1..32): three in a row are dropped and the data is whole,
// four fail the piece, which is then read again.
TEST(CardiographSim, SpoiledRecordsAreDroppedUpToThreeAndTheFourthFailsThePiece) {
  struct Case {
    int copies;
    int failedPieces;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 1}}) {
    CardiographOptions options;
    options.badRecords = {40};
    options.badCopies = c.copies;
    SerialCardiograph device(options);
    const auto blocks = randomBlocks(200, 4);
    device.addRecording(1, 500, blocks);
    Host host(device.devicePath());
    ASSERT_TRUE(host.open());
    std::vector<FerunBlock> entries, read;
    ASSERT_TRUE(host.readDirectory(entries));
    int failed = 0;
    ASSERT_TRUE(host.readBlocks(500, 700, read, &failed)) << c.copies;
    EXPECT_EQ(failed, c.failedPieces) << c.copies;
    EXPECT_EQ(read, blocks) << c.copies;
    EXPECT_TRUE(device.restoredAfterEveryTransfer()) << c.copies;
  }
}

TEST(CardiographSim, ABadStatusChecksumFailsThatStatusReadOnly) {
  CardiographOptions options;
  options.badStatusReplies = {1};
  SerialCardiograph device(options);
  Host host(device.devicePath());
  ASSERT_TRUE(host.open());
  FerunPacket block{};
  EXPECT_FALSE(host.readStatus(block));
  EXPECT_NE(block[1], sumOf(block.data()));
  EXPECT_TRUE(host.readStatus(block));
}

TEST(CardiographSim, DirectoryFaultsEndTheReadAndKeepWhatCameBefore) {
  struct Case {
    const char* what;
    CardiographOptions options;
  };
  CardiographOptions wrongNumber;
  wrongNumber.wrongNumberRecords = {2};  // record number 3 at position 1
  CardiographOptions badChecksum;
  badChecksum.badRecords = {2};
  CardiographOptions shortReply;
  shortReply.shortReadCommand = 1;
  shortReply.shortReadRecords = 1;
  for (const Case& c : {Case{"wrong record number", wrongNumber}, Case{"bad checksum", badChecksum}, Case{"short reply", shortReply}}) {
    SerialCardiograph device(c.options);
    device.addRecording(3, 0, randomBlocks(10, 5));
    device.addRecording(4, 11, randomBlocks(10, 6));
    Host host(device.devicePath());
    ASSERT_TRUE(host.open());
    std::vector<FerunBlock> entries;
    EXPECT_FALSE(host.readDirectory(entries)) << c.what;
    if (c.options.shortReadCommand == 0) {
      ASSERT_EQ(entries.size(), 1u) << c.what;
      EXPECT_EQ(le16(entries[0].data()), 3) << c.what;
    }
    EXPECT_TRUE(device.restoredAfterEveryTransfer()) << c.what;
    EXPECT_EQ(device.parameterBlock(), device.initialBlock()) << c.what;
    // The fault was once: the next read is whole.
    EXPECT_TRUE(host.readDirectory(entries)) << c.what;
    EXPECT_EQ(le16(entries[1].data()), 4) << c.what;
  }
}

TEST(CardiographSim, AShortReplyOrSilenceFailsTheRange) {
  const auto blocks = randomBlocks(40, 7);
  {
    CardiographOptions options;
    options.shortReadCommand = 1;
    options.shortReadRecords = 20;
    SerialCardiograph device(options);
    device.addRecording(1, 0, blocks);
    Host host(device.devicePath());
    ASSERT_TRUE(host.open());
    std::vector<FerunBlock> read;
    EXPECT_FALSE(host.readRange(0, 40, read));
    EXPECT_EQ(read.size(), 20u);
    ASSERT_EQ(device.transfers().size(), 1u);
    EXPECT_EQ(device.transfers()[0].recordsSent, 21);
    EXPECT_TRUE(host.readRange(0, 40, read));
    EXPECT_EQ(read, blocks);
  }
  {
    // Silent after the status replies of the frame: no record comes, and
    // then no reply at all, so the block cannot be put back.
    CardiographOptions options;
    options.silenceAfterPackets = 2;
    SerialCardiograph device(options);
    device.addRecording(1, 0, blocks);
    Host host(device.devicePath(), 100);
    ASSERT_TRUE(host.open());
    std::vector<FerunBlock> read;
    EXPECT_FALSE(host.readRange(0, 40, read));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(device.recordsSent(), 0);
    FerunPacket block{};
    EXPECT_FALSE(host.readStatus(block));
    EXPECT_EQ(device.statusRepliesSent(), 2);
  }
}

TEST(CardiographSim, ARealEcgBecomesEightChannelsAt500HzThatTheGainTakesBack) {
  const auto csv = test::realEcgDir() / "cinc_E07500.csv";
  const auto ecg = test::loadRealEcgCsv(csv);
  ASSERT_TRUE(ecg);
  std::vector<FerunBlock> blocks;
  std::string error;
  ASSERT_TRUE(ecgRecording(csv.string(), 0.26, 2, blocks, error)) << error;
  ASSERT_EQ(blocks.size(), 2u * static_cast<std::size_t>(ecg->samples));
  const auto truth = SerialCardiograph::groundTruth(blocks);
  const std::size_t m = blocks.size();
  // Two 500 Hz samples make one at 250 Hz; limb leads and the chest leads
  // referred to the limb mean, times the gain, are the file's leads again.
  int compared = 0;
  for (int j = 0; j < ecg->samples; ++j) {
    std::array<int, 8> c{};
    bool clipped = false;
    for (std::size_t k = 0; k < 8; ++k) {
      const int a = truth[k * m + 2 * static_cast<std::size_t>(j)], b = truth[k * m + 2 * static_cast<std::size_t>(j) + 1];
      ASSERT_EQ(a, b);
      clipped = clipped || a == 2047 || a == -2048;
      c[k] = (a + b) / 2;
    }
    if (clipped) continue;
    ++compared;
    EXPECT_NEAR(std::nearbyint(c[0] * 0.26), ecg->sample(1, j + 1), 1) << j;
    EXPECT_NEAR(std::nearbyint(c[1] * 0.26), ecg->sample(2, j + 1), 1) << j;
    for (int v = 0; v < 6; ++v)
      EXPECT_NEAR(std::nearbyint((c[2 + static_cast<std::size_t>(v)] - (c[0] + c[1]) / 3.0) * 0.26), ecg->sample(7 + v, j + 1), 1)
          << "V" << v + 1 << " " << j;
  }
  EXPECT_GT(compared, ecg->samples / 2);
}

// The program: a real ECG as recording 1, listed and read through its port.
TEST(CardiographSim, TheProgramHoldsARealEcgAndPrintsItsPort) {
  const auto csv = test::realEcgDir() / "cinc_E07501.csv";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(CARDIOGRAPH_SIM, CARDIOGRAPH_SIM, "--first-block", "64000", "--invalid-entry", csv.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string path;
  char ch = 0;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') path += ch;
  ::close(out[0]);
  ASSERT_FALSE(path.empty());
  {
    Host host(path, 1000);
    ASSERT_TRUE(host.open());
    host.wake();
    std::vector<FerunBlock> entries;
    ASSERT_TRUE(host.readDirectory(entries));
    EXPECT_EQ(le16(entries[0].data()), 1);
    const std::uint16_t start = le16(entries[0].data() + 2), end = le16(entries[0].data() + 4);
    EXPECT_EQ(start, 64000);
    EXPECT_EQ(le16(entries[1].data()), 2);
    EXPECT_EQ(le16(entries[1].data() + 2), 0xFC00);
    std::vector<FerunBlock> expected;
    std::string error;
    ASSERT_TRUE(ecgRecording(csv.string(), 0.26, 2, expected, error)) << error;
    // 5000 blocks from 64000 on wrap round the ring's end.
    const std::size_t count = kRingBlocks - start + end - 1u;
    ASSERT_EQ(count, expected.size());
    std::vector<FerunBlock> head, rest;
    ASSERT_TRUE(host.readBlocks(start, kRingBlocks, head));
    ASSERT_TRUE(host.readBlocks(0, static_cast<std::uint16_t>(end - 1), rest));
    EXPECT_EQ(concat(head, rest), expected);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CardiographSim, TheProgramGivesItsUsage) {
  const std::string command = std::string(CARDIOGRAPH_SIM) + " --help";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  EXPECT_EQ(std::string(line).rfind("usage: cardiograph_sim", 0), 0u);
  EXPECT_EQ(::pclose(p), 0);
}

}  // namespace
}  // namespace talvesk::tools
