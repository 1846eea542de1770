#include "platform/CardiomoduleIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FtdiDeviceSimulator.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "platform/CardiomoduleDetector.h"

namespace talvesk::platform {
namespace {

using test::FtdiDeviceSimulator;
using test::SimulatedFtdiDevice;

// Serial word whose upper half is the derivation mask: the number 0.
const std::vector<std::uint8_t> kZeroNumberWord = {1, 2, 3, 4, 0xE1, 0x96, 0x3C, 0x5A};

SimulatedFtdiDevice module(std::string description = "TALVESK-12D", std::string serial = "KM1") {
  SimulatedFtdiDevice d;
  d.description = std::move(description);
  d.serial = std::move(serial);
  d.serialWord = kZeroNumberWord;
  d.firmware = {13, 0};
  d.mode = {0xAA, 0x21, 0x00};
  return d;
}
SimulatedFtdiDevice printer() { return {"TERMOPRINTER", "TP1", {}, {}, {}}; }

struct Fixture {
  explicit Fixture(std::vector<SimulatedFtdiDevice> devices, int cardiomodule = 2) : bus(std::move(devices)) {
    IniFile(ini).writeInteger("Options", "cardiomodule", cardiomodule);
  }
  CardiomoduleIdentity identity() {
    return CardiomoduleIdentity(bus, ini, [this](int ms) { bus.sleep(ms); });
  }
  test::TempDir dir;
  std::filesystem::path ini = dir / "ecg.ini";
  FtdiDeviceSimulator bus;
};

std::array<std::uint8_t, 8> reply(std::uint32_t upper, std::uint32_t lower = 0) {
  std::array<std::uint8_t, 8> r{};
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<std::uint8_t>(lower >> (8 * i));
    r[4 + i] = static_cast<std::uint8_t>(upper >> (8 * i));
  }
  return r;
}

TEST(CardiomoduleNumber, DerivedFromTheUpperHalfOfTheSerialWordOnly) {
  // The mask gives 0; the one bit that the permutation moves to the top gives
  // the most negative number; the lower half takes no part.
  EXPECT_EQ(cardiomoduleNumberOfReply(reply(0x5A3C96E1)), 0);
  EXPECT_EQ(cardiomoduleNumberOfReply(reply(0x5A3C96E1, 0xFFFFFFFF)), 0);
  EXPECT_EQ(cardiomoduleNumberOfReply(reply(0x5A3C96E1 ^ (1u << 28))), INT32_MIN);
  EXPECT_EQ(cardiomoduleNumberOfReply(reply(0x5A3C96E1 ^ (1u << 3))), 1);
  // Every single-bit change of the upper half gives a distinct number: one
  // device number per serial word.
  std::vector<std::int32_t> seen;
  for (int b = 0; b < 32; ++b) seen.push_back(cardiomoduleNumberOfReply(reply(0x5A3C96E1 ^ (1u << b))));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(CardiomoduleMode, TextOfTheFlagWord) {
  EXPECT_EQ(cardiomoduleModeText(true, 0x21),
            "Режим работы:\rКонтроль обрывов электродов включен\rЧастота работы 500Гц\r\r33");
  EXPECT_EQ(cardiomoduleModeText(true, 0xFC00), "Режим работы:\r\r-1024");  // bits 10..15 have no line
  EXPECT_EQ(cardiomoduleModeText(false, 0), "\r0");
}

TEST(CardiomoduleIdentity, ReadsTheOneModuleBesideTheThermalPrinter) {
  Fixture f({printer(), module()});
  auto id = f.identity();
  EXPECT_EQ(id.readNumber(), 0) << id.lastFailure();
  // Opened by its serial number, ten rate settings and the link settings again,
  // the prepare command byte by byte, then ten purged query cycles.
  const auto& log = f.bus.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "open KM1");
  EXPECT_EQ(log[1], "reset");
  EXPECT_EQ(log[2], "purge");
  EXPECT_EQ(f.bus.count("baud 230400"), 11);
  for (const char* s : {"8N1", "no flow control", "timeouts 500 500", "rts off", "dtr off"})
    EXPECT_GE(f.bus.count(s), 1) << s;
  auto prepare = std::find(log.begin(), log.end(), "write 08");
  ASSERT_NE(prepare, log.end());
  EXPECT_EQ(*(prepare - 1), "write 55");
  EXPECT_EQ(*(prepare + 1), "write 00");
  EXPECT_EQ(*(prepare + 2), "purge");  // the number read does not wait after the prepare
  const std::vector<std::string> cycle = {"purge", "wait 10", "write 55", "write 07", "wait 10", "read 8 -> 8"};
  auto it = prepare + 3;
  for (int c = 0; c < 10; ++c) {
    ASSERT_TRUE(std::equal(cycle.begin(), cycle.end(), it)) << "cycle " << c;
    it += static_cast<long>(cycle.size());
  }
  EXPECT_EQ(std::vector<std::string>(it, log.end()), (std::vector<std::string>{"reset", "close"}));
  EXPECT_EQ(f.bus.openPorts(), 0);

  EXPECT_EQ(id.readFirmware(), 13);
  EXPECT_EQ(id.readMode(), "Режим работы:\rКонтроль обрывов электродов включен\rЧастота работы 500Гц\r\r33");
  EXPECT_EQ(f.bus.openPorts(), 0);
}

TEST(CardiomoduleIdentity, OlderWindowSendsTenQueriesAndReadsOnce) {
  Fixture f({module()});
  auto id = f.identity();
  EXPECT_EQ(id.readNumber(CardiomoduleIdentity::NumberQueries::Burst), 0);
  const auto& log = f.bus.log;
  auto first = std::find(log.begin(), log.end(), "write 07");
  ASSERT_NE(first, log.end());
  for (int q = 0; q < 10; ++q) {
    EXPECT_EQ(*(first - 1 + 2 * q), "write 55");
    EXPECT_EQ(*(first + 2 * q), "write 07");
  }
  EXPECT_EQ(*(first + 19), "read 8 -> 8");
  EXPECT_EQ(f.bus.count("read 8 -> 8"), 1);
}

// Case table of the reads: devices attached -> number, firmware, mode.
TEST(CardiomoduleIdentity, CasesOfAttachedDevices) {
  SimulatedFtdiDevice prefixOnly = module("TALVESK-12X");
  SimulatedFtdiDevice silent = module();
  silent.serialWord.clear();
  silent.firmware.clear();
  silent.mode.clear();
  SimulatedFtdiDevice allOnes = module();
  allOnes.firmware = {0xFF, 0xFF};
  SimulatedFtdiDevice badReset = module();
  badReset.failReset = true;
  SimulatedFtdiDevice badRate = module();
  badRate.failBaud = true;
  struct Case {
    const char* name;
    std::vector<SimulatedFtdiDevice> devices;
    int cardiomodule;
    int number, firmware;
    std::string mode;
    bool opened;
  };
  const std::string fullMode = "Режим работы:\rКонтроль обрывов электродов включен\rЧастота работы 500Гц\r\r33";
  const Case cases[] = {
      {"serial-port cardiomodule", {module()}, 4, -1, -1, "", false},
      {"nothing attached", {}, 2, -1, -1, "", false},
      {"printer only", {printer()}, 2, -1, -1, "", false},
      {"two cardiomodules", {module("TALVESK-12D", "A"), module("TALVESK-PC", "B")}, 2, -1, -1, "", false},
      {"description with the prefix only", {prefixOnly}, 2, -1, 13, "", true},
      {"silent device", {silent}, 2, -1, -1, "\r0", true},
      {"firmware word FFFF", {allOnes}, 2, 0, -1, fullMode, true},
      {"reset refused", {badReset}, 2, -1, -1, "", true},
      {"rate refused", {badRate}, 2, -1, -1, "", true},
  };
  for (const Case& c : cases) {
    Fixture f(c.devices, c.cardiomodule);
    auto id = f.identity();
    EXPECT_EQ(id.readNumber(), c.number) << c.name;
    EXPECT_EQ(id.readFirmware(), c.firmware) << c.name;
    EXPECT_EQ(id.readMode(), c.mode) << c.name;
    EXPECT_EQ(f.bus.count("close") > 0, c.opened) << c.name;
    // Whatever happened, no device is left open.
    EXPECT_EQ(f.bus.openPorts(), 0) << c.name;
    if (c.cardiomodule != 2) {
      EXPECT_TRUE(f.bus.log.empty()) << c.name;
    }
  }
}

class FixedDetector : public ICardiomoduleDetector {
 public:
  explicit FixedDetector(int code) : m_code(code) {}
  int detect(const std::filesystem::path&) override { return m_code; }

 private:
  int m_code;
};

TEST(HeaderCheck, ListsEveryDeviceWithTheIdentityOfTheCardiomodule) {
  SimulatedFtdiDevice waking = printer();
  waking.earlyDescriptions = {"", "USB <-> Serial"};
  Fixture f({waking, module(), module("TALVESK-12D", "KM2")});
  test::writeFile(f.dir / "header.txt", "old");
  FixedDetector detector(0);
  auto result = runHeaderCheck(f.bus, detector, f.ini, f.dir.path(), [&](int ms) { f.bus.sleep(ms); });
  ASSERT_TRUE(result);
  // Two cardiomodules: each read refuses; the second equal description is skipped.
  EXPECT_EQ(result->report, "Количество 3\rTERMOPRINTER\rTALVESK-12D\r№ КМ  -1\r№ прошивки  -1\r");
  EXPECT_EQ(f.bus.count("wait 500"), 2);
  EXPECT_EQ(test::readFile(f.dir / "header.txt"), cp::utf8ToCp1251(result->report) + "\r\n");
}

TEST(HeaderCheck, OneCardiomoduleIsReadAndAFoundCodeIsWritten) {
  Fixture f({module()}, 4);
  FixedDetector detector(2);
  auto result = runHeaderCheck(f.bus, detector, f.ini, f.dir.path(), [&](int ms) { f.bus.sleep(ms); });
  ASSERT_TRUE(result);
  EXPECT_EQ(IniFile(f.ini).readInteger("options", "cardiomodule", 0), 2);
  EXPECT_EQ(result->report,
            "Количество 1\rTALVESK-12D\r№ КМ  0\r№ прошивки  13\rРежим работы:\rКонтроль обрывов электродов "
            "включен\rЧастота работы 500Гц\r\r33\r");
}

TEST(HeaderCheck, SerialCardiomoduleDeletesTheOldReportAndWritesNothing) {
  Fixture f({module()}, 4);
  test::writeFile(f.dir / "header.txt", "old");
  FixedDetector detector(0);
  EXPECT_FALSE(runHeaderCheck(f.bus, detector, f.ini, f.dir.path(), [&](int ms) { f.bus.sleep(ms); }));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "header.txt"));
  EXPECT_TRUE(f.bus.log.empty());
}

}  // namespace
}  // namespace talvesk::platform
