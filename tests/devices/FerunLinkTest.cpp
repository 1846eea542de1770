// The cardiograph module's link against a cardiograph on a pseudo-terminal:
// what it reads equals what the device holds, and it copes with the faults
// the link allows for.

#include <gtest/gtest.h>

#include <vector>

#include "Comm.h"
#include "FakeFerunDevice.h"
#include "FerunLink.h"

namespace talvesk::feruncom {
namespace {

using test::FakeBlock;
using test::FakeFerunDevice;

constexpr int kTestTimeoutMs = 200;

// Only the first of the four paths leads to the device, so tests read through port 1. The Comm
// takes ownership of the link.
std::unique_ptr<Comm> commOn(const FakeFerunDevice& device) {
  auto link = std::make_unique<TFerunLink>(std::make_unique<platform::PosixSerialLink>(),
                                           std::array<std::string, 4>{device.devicePath(), "", "", ""}, kTestTimeoutMs);
  return std::make_unique<Comm>(std::move(link));
}

// What the module must hand over for blocks first.. in ring order: array a
// takes stream word kWord[a], 0 while that electrode is off.
std::vector<std::int16_t> expectedArrays(const FakeFerunDevice& device, std::uint32_t first, std::uint32_t count) {
  // Word 3, for example, goes to array 6.
  constexpr int kWord[8] = {1, 0, 7, 6, 5, 4, 3, 2};
  // Eight channel arrays and a ninth for status, each `count` values long, one after another.
  std::vector<std::int16_t> out(std::size_t{count} * 9, 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    // Blocks past the end of the ring go on from block 0: starting at 64000, k = 510 is block
    // 64510 and k = 511 is block 0.
    const FakeBlock b = device.block((first + k) % kRingSize);
    std::uint16_t status = 0;
    for (int a = 0; a < 8; ++a) {
      const bool off = b.offMask & (1u << kWord[a]);
      // Arrays 0 and 1 use status bits 0 and 1, arrays 2 to 7 use bits 4 to 9. Bits 2 and 3 stay
      // free for the two flags set below. Array 6 gives bit 8, 0x0100.
      if (off) status |= std::uint16_t{1} << (a < 2 ? a : a + 2);
    }
    if (b.marked) status |= 0x0008;
    if (b.offMask == 0xFF) status |= 0x0004;
    for (int a = 0; a < 8; ++a) {
      const bool off = b.offMask & (1u << kWord[a]);
      // One electrode off clears only its own array, while a marked block or one with all
      // electrodes off clears all eight.
      out[std::size_t(a) * count + k] = (off || b.marked || b.offMask == 0xFF) ? 0 : b.word[kWord[a]];
    }
    out[std::size_t{8} * count + k] = static_cast<std::int16_t>(status);
  }
  return out;
}

// The module's own size decides the length, so an invalid index gives an empty vector. Callers
// start the result at -1 to show that it was really set.
std::vector<std::int16_t> readInspection(Comm& comm, std::int32_t index, std::int32_t* result) {
  const std::uint32_t size = comm.GetInspectionSize(index);
  std::vector<std::int16_t> data(size / 2, 0);
  *result = comm.GetInspectionData(index, reinterpret_cast<std::uint8_t*>(data.data()), size);
  return data;
}

TEST(FerunLink, ReadsDirectoryAndRecordingsAsTheDeviceHoldsThem) {
  FakeFerunDevice device;
  FakeBlock off;  // electrode of word 3 off: array 6
  off.word = {100, -200, 300, -400, 500, -600, 700, -800};
  off.offMask = 1u << 3;
  device.setBlock(150, off);
  FakeBlock marked = off;
  marked.offMask = 0;
  marked.marked = true;
  device.setBlock(151, marked);
  // The end block and the one before it are not data: 100 to 700 gives 599 blocks. Recording 2
  // wraps, with 511 blocks up to the ring's end and 99 from its start, 610 in all. The last two
  // entries have a start or an end outside the ring.
  device.setDirectory({{1, 100, 700}, {2, 64000, 100}, {3, 0xFC00, 10}, {4, 5, 0xFFFE}});
  auto comm = commOn(device);
  ASSERT_EQ(comm->ReadFerunInfo(1), 0);
  // The highest index counts entry 4 even though its range is refused below.
  EXPECT_EQ(comm->GetMaxIndex(), 4u);

  struct Case {
    std::int32_t index;
    std::uint32_t first, count;
  };
  for (const Case c : {Case{1, 100, 599}, Case{2, 64000, 610}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(comm->GetInspectionSize(c.index), c.count * 18);
    std::int32_t r = -1;
    const auto data = readInspection(*comm, c.index, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(data, expectedArrays(device, c.first, c.count));
  }
  // The off electrode and the marked sample of recording 1 (positions 50, 51).
  const auto data = expectedArrays(device, 100, 599);
  // Block 150 is position 50 of a recording that starts at 100, and each array is 599 values long.
  // These lines check the expected arrays themselves, which the module's data has already matched.
  EXPECT_EQ(data[6 * 599 + 50], 0);
  EXPECT_EQ(data[8 * 599 + 50], 0x0100);
  EXPECT_EQ(data[8 * 599 + 51], 0x0008);

  // The wrap is read as the ring's end and then its start, in pieces of 500.
  const auto ranges = device.readRanges();
  // Earlier ranges belong to the directory and recording 1. The second number of a range is not
  // read itself: 500 + 11 + 99 = 610 blocks.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> wrap(ranges.end() - 3, ranges.end());
  EXPECT_EQ(wrap, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{64000, 64500}, {64500, 64511}, {0, 99}}));

  // 3 and 4 are in the directory with bad ranges, 9 is not there at all. All three give size 0 and
  // a failed read.
  for (std::int32_t invalid : {3, 4, 9}) {
    EXPECT_EQ(comm->GetInspectionSize(invalid), 0u);
    std::vector<std::uint8_t> buffer(64, 0);
    EXPECT_EQ(comm->GetInspectionData(invalid, buffer.data(), 64), 1);
  }
}

TEST(FerunLink, RestoresTheParameterBlockAfterEveryTransfer) {
  FakeFerunDevice device;
  // 1200 - 10 - 1 = 1,189 blocks, read in pieces of 500, 500 and 189.
  device.setDirectory({{1, 10, 1200}});
  const auto before = device.parameterBlock();
  auto comm = commOn(device);
  ASSERT_EQ(comm->ReadFerunInfo(1), 0);
  std::int32_t r = -1;
  readInspection(*comm, 1, &r);
  ASSERT_EQ(r, 0);
  // Directory and three pieces: each read is followed by the restoring write.
  const auto reads = device.readRanges();
  ASSERT_EQ(reads.size(), 4u);
  const auto writes = device.rangesAfterWrites();
  const std::pair<std::uint16_t, std::uint16_t> original{0x1234, 0x5678};
  // Two writes for each of the four reads, one to set the range and one to put the old range back.
  ASSERT_EQ(writes.size(), 8u);
  // Checking them in pairs proves the order: the range is restored before the next piece is asked
  // for, not once at the end.
  for (std::size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(writes[2 * i], reads[i]);
    EXPECT_EQ(writes[2 * i + 1], original);
  }
  EXPECT_EQ(device.parameterBlock(), before);
}

// Three bad records in a row are skipped within the same read, so one read is enough. A fourth
// gives up the piece, and the second read asks for it again from its first block.
TEST(FerunLink, DropsUpToThreeBadRecordsAndRetriesThePieceAtTheFourth) {
  struct Case {
    int bad;
    std::size_t pieceReads;
  };
  for (const Case c : {Case{3, 1}, Case{4, 2}}) {
    SCOPED_TRACE(c.bad);
    FakeFerunDevice device;
    device.setDirectory({{1, 10, 31}});  // 20 data blocks, 10..29
    auto comm = commOn(device);
    ASSERT_EQ(comm->ReadFerunInfo(1), 0);
    // Block 29 is the last of the piece, so 19 good blocks have come in before the fault and the
    // retry must not leave them doubled or shifted.
    device.badRecordsBefore(29, c.bad);
    std::int32_t r = -1;
    const auto data = readInspection(*comm, 1, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(data, expectedArrays(device, 10, 20));
    const auto reads = device.readRanges();
    // One read command is taken off for the directory.
    EXPECT_EQ(reads.size() - 1, c.pieceReads);
    for (std::size_t i = 1; i < reads.size(); ++i)
      EXPECT_EQ(reads[i], (std::pair<std::uint16_t, std::uint16_t>{10, 30}));
  }
}

// The read reports failure, yet entries received before the fault stay usable.
TEST(FerunLink, AFailedDirectoryReadKeepsTheEntriesBeforeTheFault) {
  struct Case {
    const char* name;
    void (*spoil)(FakeFerunDevice&);
  };
  const Case cases[] = {{"short reply", [](FakeFerunDevice& d) { d.shortDirectoryReply(575); }},
                        {"record number 3 at position 1", [](FakeFerunDevice& d) { d.wrongDirectoryNumberAt(1); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFerunDevice device;
    device.setDirectory({{5, 100, 200}, {6, 300, 400}});
    c.spoil(device);
    auto comm = commOn(device);
    EXPECT_EQ(comm->ReadFerunInfo(1), 1);
    EXPECT_EQ(comm->GetInspectionSize(5), 99u * 18);
    // The short reply still holds the second entry whole, 400 - 300 - 1 = 99 blocks. The wrong
    // number at position 1 stops the read there, so only the entry at position 0 is kept.
    EXPECT_EQ(comm->GetInspectionSize(6), c.spoil == cases[0].spoil ? 99u * 18 : 0u);
    // The port stays open for a later read of what was received.
    std::int32_t r = -1;
    readInspection(*comm, 5, &r);
    EXPECT_EQ(r, 0);
  }
}

// Three bad replies leave a fourth attempt that succeeds. With four, all attempts are used up and
// the transfer fails before any read command is sent.
TEST(FerunLink, ABadStatusChecksumIsRetriedAndFourFailTheTransfer) {
  for (int bad : {3, 4}) {
    SCOPED_TRACE(bad);
    FakeFerunDevice device;
    device.setDirectory({{1, 100, 200}});
    device.badStatusReplies(bad);
    auto comm = commOn(device);
    EXPECT_EQ(comm->ReadFerunInfo(1), bad <= 3 ? 0 : 1);
    // Four failed status reads touch no parameter: nothing was read.
    EXPECT_EQ(device.readCommands(), bad <= 3 ? 1 : 0);
  }
}

TEST(FerunLink, TwoObjectsKeepTheirOwnPortState) {
  FakeFerunDevice first;
  FakeFerunDevice second;
  first.setDirectory({{1, 100, 120}});
  // The recordings differ in place and length, 29 blocks here against 19, so data from the wrong
  // device would not match.
  second.setDirectory({{1, 200, 230}});
  auto a = commOn(first);
  auto b = commOn(second);
  ASSERT_EQ(a->ReadFerunInfo(1), 0);
  ASSERT_EQ(b->ReadFerunInfo(1), 0);
  b.reset();  // releasing one object's port leaves the other's open
  std::int32_t r = -1;
  const auto data = readInspection(*a, 1, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(data, expectedArrays(first, 100, 19));
}

}  // namespace
}  // namespace talvesk::feruncom
