// The simulated USB cardiomodule speaks the device's side of the wire: the
// start sequence, the commands and a stream of 2-byte codes at the rate asked.
// The stream is read back by a small decoder written here from the wire
// format, apart from the simulator's encoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cstdint>
#include <vector>

#include "FtdiDeviceSimulator.h"
#include "RealEcg.h"

namespace talvesk::test {
namespace {

using Selection = std::array<int, 8>;

// Reads codes as the program must: a byte with bit 0 clear waits for its
// second byte; a code of the same channel code as the one before carries the
// status word; channel code 7 closes a selection.
struct CodeReader {
  static constexpr std::array<int, 8> kIndex = {1, 7, 0, 5, 2, 6, 3, 4};
  std::uint8_t pending = 0;
  int last = -1;
  Selection current{};
  std::vector<Selection> selections;
  std::vector<int> statusWords;

  void feed(std::uint8_t b) {
    if ((b & 1) == 0) {
      pending = b;
      return;
    }
    int value = ((b >> 1) & 0x7F) | ((pending << 6) & 0x780);
    if (value & 0x400) value -= 0x800;
    const int channel = pending >> 5;
    if (channel == last) {
      statusWords.push_back(value & 0xFFFF);
      return;
    }
    current[static_cast<std::size_t>(kIndex[static_cast<std::size_t>(channel)])] = value;
    if (channel == 7) selections.push_back(current);
    last = channel;
  }
  void feed(const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) feed(b);
  }
};

SimulatedFtdiDevice cardiomodule() {
  SimulatedFtdiDevice d;
  d.description = "TALVESK-12D";
  d.serial = "KM7";
  d.serialWord = {1, 2, 3, 4, 0xE1, 0x96, 0x3C, 0x5A};
  d.firmware = {13, 0};
  d.mode = {0xAA, 0x21, 0x00};
  // A ramp per channel that makes every channel and every selection distinct.
  for (int ch = 0; ch < 8; ++ch)
    for (int i = 0; i < 400; ++i) d.stream.channels[static_cast<std::size_t>(ch)].push_back((i * 7 + ch * 100) % 2048 - 1024);
  return d;
}

void send(platform::IFtdiPort& port, std::vector<std::uint8_t> bytes) {
  for (auto b : bytes) ASSERT_EQ(port.write(std::span<const std::uint8_t>(&b, 1)), 1);
}

std::vector<std::uint8_t> readBlock(platform::IFtdiPort& port, std::size_t n) {
  std::vector<std::uint8_t> block(n);
  const int got = port.read(block);
  block.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return block;
}

std::unique_ptr<platform::IFtdiPort> startStream(FtdiDeviceSimulator& bus, const std::string& serial = "KM7") {
  auto port = bus.openBySerialNumber(serial);
  if (!port) return port;
  port->setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(0));
  send(*port, {0x55, 0x0A, 0x55, 0x09});
  return port;
}

TEST(FtdiCardiomodule, AnswersTheStartSequenceAndLogsEveryByte) {
  FtdiDeviceSimulator bus({cardiomodule()});
  auto port = bus.openBySerialNumber("KM7");
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->reset());
  EXPECT_TRUE(port->purge());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(port->setBaudRate(230400));
  EXPECT_TRUE(port->setDataCharacteristics8N1());
  EXPECT_TRUE(port->setTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(500)));
  // The identity exchange: stop once, purge, two readings of two requests each.
  send(*port, {0x55, 0x08});
  port->purge();
  std::vector<std::vector<std::uint8_t>> readings;
  for (int r = 0; r < 2; ++r) {
    send(*port, {0x55, 0x07, 0x55, 0x07});
    readings.push_back(readBlock(*port, 8));
  }
  ASSERT_EQ(readings[0].size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(readings[0].begin() + 4, readings[0].end()),
            std::vector<std::uint8_t>(readings[1].begin() + 4, readings[1].end()));
  EXPECT_FALSE(bus.streaming());
  for (int i = 0; i < 3; ++i) send(*port, {0x55, 0x0A});
  for (int i = 0; i < 3; ++i) send(*port, {0x55, 0x09});
  EXPECT_TRUE(bus.streaming());
  EXPECT_EQ(bus.rate(), 500);
  EXPECT_EQ(bus.commands(), (std::vector<int>{8, 7, 7, 7, 7, 10, 10, 10, 9, 9, 9}));

  std::vector<std::string> writes;
  for (const auto& e : bus.logCopy())
    if (e.rfind("write ", 0) == 0 || e.rfind("stray ", 0) == 0) writes.push_back(e);
  EXPECT_EQ(writes, (std::vector<std::string>{"write 55", "write 08", "write 55", "write 07", "write 55", "write 07",
                                              "write 55", "write 07", "write 55", "write 07", "write 55", "write 0A",
                                              "write 55", "write 0A", "write 55", "write 0A", "write 55", "write 09",
                                              "write 55", "write 09", "write 55", "write 09"}));
  const auto log = bus.logCopy();
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), (std::vector<std::string>{"open KM7", "reset", "purge"}));
}

TEST(FtdiCardiomodule, CommandsChangeTheDeviceAndTrailersAreNoStrayBytes) {
  FtdiDeviceSimulator bus({cardiomodule()});
  auto port = bus.openBySerialNumber("KM7");
  ASSERT_TRUE(port);
  struct Step {
    std::vector<std::uint8_t> bytes;
    bool normalizing, calming;
    int rate;
  };
  const std::vector<Step> steps = {
      {{0x55, 0x03}, true, false, 500},        {{0x55, 0x05, 0x00}, true, true, 500},
      {{0x55, 0x04}, false, true, 500},        {{0x55, 0x06, 0x00}, false, false, 500},
      {{0x55, 0x0B}, false, false, 1000},      {{0x55, 0x0C}, false, false, 2000},
      {{0x55, 0x0A}, false, false, 500},       {{0x55, 0x0D, 0x55, 0x0E}, false, false, 500},
      {{0x55, 0x08, 0x00}, false, false, 500},
  };
  for (const auto& s : steps) {
    send(*port, s.bytes);
    EXPECT_EQ(bus.normalizing(), s.normalizing) << int(s.bytes[1]);
    EXPECT_EQ(bus.calming(), s.calming) << int(s.bytes[1]);
    EXPECT_EQ(bus.rate(), s.rate) << int(s.bytes[1]);
  }
  EXPECT_EQ(bus.commands(), (std::vector<int>{3, 5, 4, 6, 11, 12, 10, 13, 14, 8}));
  EXPECT_EQ(bus.count("stray 00"), 0);
  // A byte outside any command is logged as stray.
  send(*port, {0x00});
  EXPECT_EQ(bus.count("stray 00"), 1);
}

TEST(FtdiCardiomodule, RefusedWritesReportNothingTaken) {
  auto d = cardiomodule();
  d.refusedWrites = {2};
  FtdiDeviceSimulator bus({d});
  auto port = bus.openBySerialNumber("KM7");
  ASSERT_TRUE(port);
  const std::uint8_t first = 0x55, second = 0x03;
  EXPECT_EQ(port->write(std::span<const std::uint8_t>(&first, 1)), 1);
  EXPECT_EQ(port->write(std::span<const std::uint8_t>(&second, 1)), 0);
  EXPECT_FALSE(bus.normalizing());
  EXPECT_EQ(bus.count("refused 03"), 1);
}

TEST(FtdiCardiomodule, CodesCarryTheValueAndChannelBitByBit) {
  // The worked example: value bits 10, 9, 8, 7 = 1, 0, 0, 1, bit 0 = 1, channel code 0.
  EXPECT_EQ(cardiomoduleCode(0, -895), (std::array<std::uint8_t, 2>{0x12, 0x03}));
  Selection s{};
  s[1] = -895;  // channel code 0 carries selection index 1
  const auto bytes = cardiomoduleSelectionBytes(s, std::nullopt);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x03);
  CodeReader reader;
  reader.feed(bytes);
  ASSERT_EQ(reader.selections.size(), 1u);
  EXPECT_EQ(reader.selections[0], s);

  struct Case {
    int value, expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{-1, -1}, Case{1023, 1023}, Case{-1024, -1024}, Case{127, 127},
                       Case{128, 128}, Case{2000, 1023}, Case{-5000, -1024}}) {
    CodeReader r;
    for (int ch = 0; ch < 8; ++ch) {
      Selection sel{};
      sel[static_cast<std::size_t>(ch)] = c.value;
      r.feed(cardiomoduleSelectionBytes(sel, std::nullopt));
      ASSERT_EQ(r.selections.size(), static_cast<std::size_t>(ch + 1));
      EXPECT_EQ(r.selections.back()[static_cast<std::size_t>(ch)], c.expected) << c.value << " in " << ch;
    }
  }
}

TEST(FtdiCardiomodule, ElectrodeStatusWordsFollowTheScript) {
  EXPECT_EQ(electrodeStatusWord({0, 4, 5, 6, 3, 1, 7, 2}), 0x00FF);
  EXPECT_EQ(electrodeStatusWord({0}), 0x0001);
  EXPECT_EQ(electrodeStatusWord({1}), 0x0020);
  EXPECT_EQ(electrodeStatusWord({2}), 0x0080);
  EXPECT_EQ(electrodeStatusWord({8}), 0x0100);
  EXPECT_EQ(electrodeStatusWord({9}), 0x0200);
  EXPECT_EQ(electrodeStatusWord({}), 0);

  auto d = cardiomodule();
  d.stream.statusFrom = {{0, 0}, {3, electrodeStatusWord({8})}, {5, electrodeStatusWord({9, 2})}};
  d.stream.statusEvery = 2;
  FtdiDeviceSimulator bus({d}, FtdiDeviceSimulator::Timing::Virtual);
  auto port = startStream(bus);
  ASSERT_TRUE(port);
  CodeReader reader;
  while (reader.selections.size() < 8) reader.feed(readBlock(*port, 2));
  // Status codes after selections 0, 2, 4, 6 carry the word in force then.
  EXPECT_EQ(reader.statusWords, (std::vector<int>{0, 0, 0x100, 0x280}));
  for (std::size_t i = 0; i < reader.selections.size(); ++i)
    for (std::size_t ch = 0; ch < 8; ++ch) EXPECT_EQ(reader.selections[i][ch], d.stream.channels[ch][i]);
}

TEST(FtdiCardiomodule, StreamsAtTheRateAsked) {
  for (const auto& [code, rate] : {std::pair{0x0A, 500}, std::pair{0x0B, 1000}, std::pair{0x0C, 2000}}) {
    FtdiDeviceSimulator bus({cardiomodule()}, FtdiDeviceSimulator::Timing::Virtual);
    auto port = bus.openBySerialNumber("KM7");
    ASSERT_TRUE(port);
    send(*port, {0x55, static_cast<std::uint8_t>(code), 0x55, 0x09});
    CodeReader reader;
    while (bus.clockNs() < 2'000'000'000LL) reader.feed(readBlock(*port, 100));
    // The selections sent are the device clock times the rate, and the
    // reader has all but the last one still in transit.
    const long sent = bus.selectionsSent();
    EXPECT_EQ(sent, bus.clockNs() * rate / 1'000'000'000LL) << rate;
    EXPECT_GE(sent, 2 * rate) << rate;
    EXPECT_LE(sent, 2 * rate + 6) << rate;
    EXPECT_GE(static_cast<long>(reader.selections.size()), sent - 1) << rate;
    EXPECT_LE(static_cast<long>(reader.selections.size()), sent) << rate;
  }
}

TEST(FtdiCardiomodule, StreamsInRealTime) {
  FtdiDeviceSimulator bus({cardiomodule()});
  auto port = startStream(bus);
  ASSERT_TRUE(port);
  const auto start = std::chrono::steady_clock::now();
  CodeReader reader;
  while (reader.selections.size() < 100) reader.feed(readBlock(*port, 100));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // 100 selections at 500 a second take 200 ms of the wall clock.
  EXPECT_GE(ms, 180);
  EXPECT_LT(ms, 1000);
}

TEST(FtdiCardiomodule, TakesCommandsWhileAReadWaits) {
  auto d = cardiomodule();
  d.faults.silenceAfterSelections = 20;
  FtdiDeviceSimulator bus({d});
  auto port = startStream(bus);
  ASSERT_TRUE(port);
  port->setTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(0));
  std::atomic<int> reads{0};
  std::thread reader([&] {
    // The stream falls silent, so the second read waits out its time-out.
    std::vector<std::uint8_t> block(1000);
    for (int i = 0; i < 2; ++i, ++reads) port->read(block);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) send(*port, {0x55, 0x03, 0x55, 0x04});
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 100) << "the writes waited for the read";
  EXPECT_LT(reads.load(), 2);
  reader.join();
  const auto commands = bus.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 3), 5);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 4), 5);
}

TEST(FtdiCardiomodule, StopEndsTheStreamAndPurgeDropsWhatWasSent) {
  FtdiDeviceSimulator bus({cardiomodule()}, FtdiDeviceSimulator::Timing::Virtual);
  auto port = startStream(bus);
  ASSERT_TRUE(port);
  EXPECT_EQ(readBlock(*port, 100).size(), 100u);
  send(*port, {0x55, 0x08, 0x00});
  port->purge();
  const auto before = bus.clockNs();
  // Nothing more comes: the read waits out its 5000 ms time-out.
  EXPECT_TRUE(readBlock(*port, 100).empty());
  EXPECT_EQ(bus.clockNs() - before, 5'000'000'000LL);
}

TEST(FtdiCardiomodule, FaultScripts) {
  {  // Silence after 30 selections: 540 bytes, then reads run into their time-out.
    auto d = cardiomodule();
    d.faults.silenceAfterSelections = 30;
    FtdiDeviceSimulator bus({d}, FtdiDeviceSimulator::Timing::Virtual);
    auto port = startStream(bus);
    CodeReader reader;
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 7; ++i) sizes.push_back(readBlock(*port, 100).size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 100, 100, 100, 40, 0}));
    EXPECT_EQ(bus.selectionsSent(), 30);
  }
  {  // A short block: the third read gives 99 bytes; the byte left over starts the next block.
    auto d = cardiomodule();
    d.faults.shortReads = {{3, 99}};
    FtdiDeviceSimulator bus({d}, FtdiDeviceSimulator::Timing::Virtual);
    auto port = startStream(bus);
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(readBlock(*port, 100));
    EXPECT_EQ(blocks[2].size(), 99u);
    EXPECT_EQ(blocks[3].size(), 100u);
    EXPECT_EQ(blocks[3][0] & 1, 1) << "the block begins with the second byte of a code";
    CodeReader reader;
    for (const auto& b : blocks) reader.feed(b);
    for (std::size_t i = 0; i < reader.selections.size(); ++i)
      for (std::size_t ch = 0; ch < 8; ++ch) ASSERT_EQ(reader.selections[i][ch], d.stream.channels[ch][i]);
  }
  {  // A stray first byte ahead of the stream: every later block boundary splits a code.
    auto d = cardiomodule();
    d.faults.leadIn = {0xE0};
    FtdiDeviceSimulator bus({d}, FtdiDeviceSimulator::Timing::Virtual);
    auto port = startStream(bus);
    CodeReader reader;
    for (int i = 0; i < 20; ++i) {
      const auto block = readBlock(*port, 100);
      ASSERT_EQ(block.size(), 100u);
      if (i > 0) {
        EXPECT_EQ(block[0] & 1, 1) << i;
      }
      EXPECT_EQ(block[99] & 1, 0) << i;
      reader.feed(block);
    }
    ASSERT_GE(reader.selections.size(), 100u);
    for (std::size_t i = 0; i < reader.selections.size(); ++i)
      for (std::size_t ch = 0; ch < 8; ++ch) ASSERT_EQ(reader.selections[i][ch], d.stream.channels[ch][i]);
  }
  {  // A vanishing device: after two reads the link fails and the driver lists it no more.
    auto printer = SimulatedFtdiDevice{"TERMOPRINTER", "TP1", {}, {}, {}};
    auto d = cardiomodule();
    d.faults.vanishAfterReads = 2;
    FtdiDeviceSimulator bus({printer, d}, FtdiDeviceSimulator::Timing::Virtual);
    auto port = startStream(bus);
    EXPECT_EQ(readBlock(*port, 100).size(), 100u);
    EXPECT_EQ(readBlock(*port, 100).size(), 100u);
    EXPECT_EQ(bus.deviceCount(), 2);
    std::vector<std::uint8_t> block(100);
    EXPECT_LT(port->read(block), 0);
    const std::uint8_t b = 0x55;
    EXPECT_LT(port->write(std::span<const std::uint8_t>(&b, 1)), 0);
    EXPECT_FALSE(port->purge());
    EXPECT_EQ(bus.deviceCount(), 1);
    EXPECT_EQ(bus.description(0), "TERMOPRINTER");
    EXPECT_EQ(bus.description(1), std::nullopt);
    EXPECT_EQ(bus.openBySerialNumber("KM7"), nullptr);
  }
}

TEST(FtdiCardiomodule, PlaysARealEcgAsTheMeasuredInputs) {
  const auto files = realEcgFiles();
  ASSERT_FALSE(files.empty());
  const auto ecg = loadRealEcgCsv(files.front());
  ASSERT_TRUE(ecg);
  auto d = cardiomodule();
  d.stream = cardiomoduleStreamOf(*ecg);
  FtdiDeviceSimulator bus({d}, FtdiDeviceSimulator::Timing::Virtual);
  auto port = startStream(bus);
  ASSERT_TRUE(port);
  CodeReader reader;
  while (reader.selections.size() < 2u * static_cast<std::size_t>(ecg->samples)) reader.feed(readBlock(*port, 100));
  int compared = 0;
  for (int i = 1; i <= ecg->samples; ++i) {
    // Two selections for each sample of the file.
    const auto& s = reader.selections[static_cast<std::size_t>(2 * (i - 1))];
    EXPECT_EQ(reader.selections[static_cast<std::size_t>(2 * i - 1)], s);
    if (std::any_of(s.begin(), s.end(), [](int v) { return v == 1023 || v == -1024; })) continue;  // the device's limits
    ++compared;
    EXPECT_EQ(s[0], ecg->sample(1, i));
    EXPECT_EQ(s[1], ecg->sample(2, i));
    // Taking the Wilson terminal off gives the chest leads of the file.
    const int w = (s[0] + s[1]) / 3;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(s[static_cast<std::size_t>(2 + k)] - w, ecg->sample(7 + k, i), 1) << i << " V" << k + 1;
  }
  EXPECT_GT(compared, ecg->samples / 2);
}

TEST(FtdiCardiomodule, ScriptedDevicesByIndex) {
  auto unknown = SimulatedFtdiDevice{"SOMETHING ELSE", "X9", {}, {}, {}};
  auto waking = cardiomodule();
  waking.earlyDescriptions = {"", "USB <-> Serial"};
  FtdiDeviceSimulator bus({unknown, waking});
  EXPECT_EQ(bus.deviceCount(), 2);
  EXPECT_EQ(bus.description(0), "SOMETHING ELSE");
  EXPECT_EQ(bus.description(1), "");
  EXPECT_EQ(bus.description(1), "USB <-> Serial");
  EXPECT_EQ(bus.description(1), "TALVESK-12D");
  EXPECT_EQ(bus.serialNumber(1), "KM7");
  EXPECT_EQ(bus.serialNumber(2), std::nullopt);
  EXPECT_EQ(bus.openBySerialNumber("NONE"), nullptr);
  {
    auto port = bus.openBySerialNumber("X9");
    EXPECT_EQ(bus.openPorts(), 1);
  }
  EXPECT_EQ(bus.openPorts(), 0);
}

}  // namespace
}  // namespace talvesk::test
