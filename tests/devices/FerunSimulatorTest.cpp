// The cardiograph module through libFerunCom.so against the cardiograph
// simulator on a pseudo-terminal.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "SerialCardiograph.h"
#include "devices/FerunComModule.h"

namespace talvesk::devices {
namespace {

using tools::CardiographOptions;
using tools::FerunBlock;
using tools::SerialCardiograph;

// The fixed seed makes a failing comparison repeatable. The remainders 5 and 7 come early, so even
// a run of 60 blocks has an electrode off (block 5, bit 5) and a marked sample (block 7).
std::vector<FerunBlock> randomBlocks(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(-2048, 2047);
  std::vector<FerunBlock> blocks;
  for (std::size_t i = 0; i < n; ++i) {
    std::array<int, 8> a{};
    for (int& v : a) v = value(rng);
    // Now and then an electrode off or a marked sample.
    const auto off = static_cast<std::uint8_t>(i % 97 == 5 ? 1u << (i % 8) : 0u);
    blocks.push_back(SerialCardiograph::dataBlock(a, off, i % 131 == 7));
  }
  return blocks;
}

// A failed load is reported but the module is still returned. The module talks to the device
// through its path, so callers declare the device first and it outlives the module.
std::unique_ptr<FerunComModule> moduleOn(const SerialCardiograph& device) {
  auto m = std::make_unique<FerunComModule>();
  std::string error;
  EXPECT_TRUE(m->load(TALVESK_FERUNCOM_PATH, {device.devicePath(), "", "", ""}, error)) << error;
  return m;
}

// The size is in bytes and the samples are 16 bits wide, hence the halving. The result code goes
// out through the reference so that the caller can assert on it before comparing data.
std::vector<std::int16_t> read(IFerunComm& comm, std::int32_t index, std::int32_t& result) {
  const std::uint32_t size = comm.GetInspectionSize(index);
  std::vector<std::int16_t> data(size / 2, 0);
  result = comm.GetInspectionData(index, reinterpret_cast<std::uint8_t*>(data.data()), size);
  return data;
}

TEST(FerunSimulator, ReadsEveryRecordingAsTheDeviceHoldsIt) {
  SerialCardiograph device;
  const auto plain = randomBlocks(1200, 1);
  const auto wrapped = randomBlocks(610, 2);
  device.addRecording(1, 100, plain);
  // 610 blocks take 611 places, so this recording runs over the ring's end at 64511 and stops at
  // 100.
  device.addRecording(2, 64000, wrapped);
  // Entry 3 has a start out of range and entry 4 an end out of range. Both still count for the
  // highest index, but neither can be read.
  device.setEntry(2, 3, 0xFC00, 50);
  device.setEntry(3, 4, 10, 0xFFFE);
  auto module = moduleOn(device);
  IFerunComm& comm = *module->comm();
  // The directory is fetched first; the indexes, sizes and data asked for below rest on it.
  ASSERT_EQ(comm.ReadFerunInfo(1), 0);
  EXPECT_EQ(comm.GetMaxIndex(), 4u);
  EXPECT_EQ(comm.GetMinIndex(), 1u);
  struct Case {
    std::int32_t index;
    const std::vector<FerunBlock>& blocks;
  };
  for (const Case& c : {Case{1, plain}, Case{2, wrapped}}) {
    SCOPED_TRACE(c.index);
    std::int32_t r = -1;
    const auto data = read(comm, c.index, r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(data, SerialCardiograph::groundTruth(c.blocks));
  }
  for (std::int32_t invalid : {3, 4}) {
    EXPECT_EQ(comm.GetInspectionSize(invalid), 0u);
    // The buffer has room, so the result 1 comes from the invalid entry and not from a missing
    // buffer.
    std::uint8_t buffer[36] = {};
    EXPECT_EQ(comm.GetInspectionData(invalid, buffer, sizeof buffer), 1);
  }
  // Reading changes the device's parameter block for a transfer, so it has to be back in its
  // initial state afterwards.
  EXPECT_TRUE(device.restoredAfterEveryTransfer());
  EXPECT_EQ(device.parameterBlock(), device.initialBlock());
}

TEST(FerunSimulator, DropsThreeBadRecordsAndRetriesThePieceAfterTheFourth) {
  struct Case {
    int copies;
    std::size_t transfers;  // directory, then the recording's pieces
  };
  // Three bad copies are skipped within the running transfer, giving the directory plus one piece.
  // A fourth makes the module ask for the piece again, giving three transfers.
  for (const Case c : {Case{3, 2}, Case{4, 3}}) {
    SCOPED_TRACE(c.copies);
    CardiographOptions options;
    options.badRecords = {40};
    options.badCopies = c.copies;
    SerialCardiograph device(options);
    const auto blocks = randomBlocks(60, 3);
    device.addRecording(1, 500, blocks);
    auto module = moduleOn(device);
    ASSERT_EQ(module->comm()->ReadFerunInfo(1), 0);
    std::int32_t r = -1;
    const auto data = read(*module->comm(), 1, r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(data, SerialCardiograph::groundTruth(blocks));
    const auto transfers = device.transfers();
    ASSERT_EQ(transfers.size(), c.transfers);
    // Transfer 0 is the directory. A repeated piece starts at 500 again, not at the bad record,
    // and the data must still hold no block twice.
    for (std::size_t i = 1; i < transfers.size(); ++i) EXPECT_EQ(transfers[i].first, 500);
    EXPECT_TRUE(device.restoredAfterEveryTransfer());
  }
}

}  // namespace
}  // namespace talvesk::devices
