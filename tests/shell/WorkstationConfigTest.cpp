#include "shell/WorkstationConfig.h"

#include <gtest/gtest.h>

#include <regex>

#include "OfficePrinterPrint.h"
#include "StartupFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "shell/OfficePrinter.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

const HostIdentity kHost{"192.168.10.41", "00-1A-2B-3C-4D-5E"};

class Configure : public ::testing::Test {
 protected:
  void TearDown() override { SetCurrentOfficePrinter({}); }
  void writeIni(const std::string& utf8) {
    test::writeFile(f.prog / "DTAFB" / "ecg.ini", cp::utf8ToCp1251(utf8));
  }
  std::unique_ptr<WorkstationConfig> configure(std::vector<std::string> printers = {},
                                               std::vector<std::string> params = {}) {
    ConfigureOptions o;
    o.programDir = f.prog;
    o.hostIdentity = [] { return kHost; };
    o.installedPrinters = [printers] { return printers; };
    return configureWorkstation(parseCommandLine(params), o, f.messages);
  }
  StartupFixture f;
};

TEST_F(Configure, NetworkIdentityIsTaken) {
  const auto cfg = configure();
  EXPECT_EQ(cfg->LocalIP, "192.168.10.41");
  EXPECT_EQ(cfg->MACAddress, "00-1A-2B-3C-4D-5E");
}

TEST_F(Configure, NetworkIdentityIsTakenBeforeTheDatabaseCheck) {
  std::filesystem::remove(f.prog / "DTAFB" / "W12.fdb");
  const auto cfg = configure();
  ASSERT_FALSE(cfg->databaseFound);
  EXPECT_EQ(cfg->LocalIP, kHost.LocalIP);
  EXPECT_EQ(cfg->MACAddress, kHost.MACAddress);
}

// The system's own answer has the documented shape whatever the machine.
TEST_F(Configure, SystemIdentityHasItsShape) {
  const HostIdentity h = readHostIdentity();
  if (!h.LocalIP.empty()) {
    EXPECT_TRUE(std::regex_match(h.LocalIP, std::regex(R"(\d{1,3}(\.\d{1,3}){3})"))) << h.LocalIP;
  }
  if (!h.MACAddress.empty()) {
    EXPECT_TRUE(std::regex_match(h.MACAddress, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << h.MACAddress;
  }
  EXPECT_NE(h.LocalIP, "127.0.0.1");
  EXPECT_NE(h.MACAddress, "00-00-00-00-00-00");
}

struct PrinterCase {
  const char* what;
  std::string ini;  // ecg.ini, UTF-8 (written in Windows-1251)
  std::vector<std::string> installed;
  OfficePrinterChoice expected;
  friend void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.what; }
};

class ConfigurePrinter : public Configure, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(ConfigurePrinter, SettingsChooseTheCurrentPrinter) {
  const PrinterCase& c = GetParam();
  SetCurrentOfficePrinter({"left from before", std::nullopt});
  writeIni(c.ini);
  const auto cfg = configure(c.installed);
  ASSERT_TRUE(cfg->databaseFound);
  EXPECT_EQ(CurrentOfficePrinter(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurePrinter,
    ::testing::Values(
        PrinterCase{"nothing set: default printer, one-sided", "[options]\r\nTermoPrinter=1\r\n", {"Office"},
                    {"", QPrinter::DuplexNone}},
        PrinterCase{"named and installed", "[options]\r\nPrinterName=Office\r\nPrinterDuplex=2\r\n",
                    {"Ward", "Office"}, {"Office", QPrinter::DuplexLongSide}},
        PrinterCase{"Windows-1251 name", "[options]\r\nPrinterName=Кабинет ЭКГ\r\nPrinterDuplex=3\r\n",
                    {"Кабинет ЭКГ"}, {"Кабинет ЭКГ", QPrinter::DuplexShortSide}},
        PrinterCase{"section spelled Options", "[Options]\r\nPrinterName=Office\r\n", {"Office"},
                    {"Office", QPrinter::DuplexNone}},
        PrinterCase{"not installed", "[options]\r\nPrinterName=Office\r\nPrinterDuplex=2\r\n", {"Ward"},
                    {"", QPrinter::DuplexLongSide}},
        PrinterCase{"no printer at all", "[options]\r\nPrinterName=Office\r\n", {}, {"", QPrinter::DuplexNone}},
        PrinterCase{"unknown duplex value", "[options]\r\nPrinterDuplex=9\r\n", {}, {"", std::nullopt}}));

TEST_F(Configure, MissingPrinterIsLoggedOnlyWhenOneIsNamed) {
  writeIni("[options]\r\nPrinterName=Office\r\n");
  configure({"Ward"});
  ASSERT_EQ(f.errorLines().size(), 1u);
  EXPECT_NE(f.errorLines()[0].find("(PrinterName)"), std::string::npos);
}

TEST_F(Configure, DeviceZoneBecomesTheCurrentZone) {
  test::writeFile(f.prog / "Profile" / "Devices" / "17" / "DATA.XML",
                  "<ROOT><Name>dev17</Name><Password>p</Password><Zone>North</Zone></ROOT>");
  const auto cfg = configure();
  EXPECT_EQ(cfg->DeviceName, "dev17");
  EXPECT_EQ(cfg->device.DeviceZone, "North");
  EXPECT_EQ(cfg->CurrentZone, "North");
}

// [Options] ExpertMode makes the workstation an expert of the last server of
// Servers: its address and registration, keyed with the -A password; the
// archive then opens on the saved study whatever ViewServer says in ecg.ini.
TEST_F(Configure, ExpertModeTakesTheExpertProfileOfServers) {
  test::writeFile(f.prog / "Profile" / "DWRServerDevice.ini", "[START]\r\nServerIP=10.0.0.1\r\n");
  test::writeFile(f.prog / "Profile" / "Devices" / "17" / "DATA.XML",
                  "<ROOT><Name>dev17</Name><Password>p</Password><Zone>North</Zone></ROOT>");
  const auto server = f.prog / "Servers" / "centre" / "Profile";
  test::writeFile(server / "DWRServerExpert.ini", "[START]\r\nServerIP=10.0.0.2\r\nServerPort=7001\r\n");
  test::writeFile(server / "Experts" / "e5" / "DATA.XML",
                  "<ROOT><Name>exp5</Name><Password>stored</Password><Zone>South</Zone></ROOT>");

  writeIni("[Options]\r\nViewServer=0\r\n");
  auto cfg = configure({}, {"-A", "-secret"});
  EXPECT_EQ(cfg->server.ServerIP, "10.0.0.1");
  EXPECT_EQ(cfg->device.DeviceFolder, "17");
  EXPECT_EQ(cfg->Settings.ViewServer, 0);

  writeIni("[Options]\r\nExpertMode=1\r\nViewServer=0\r\n");
  cfg = configure({}, {"-A", "-secret"});
  EXPECT_EQ(cfg->server.ServerIP, "10.0.0.2");
  EXPECT_EQ(cfg->server.ServerPort, 7001);
  EXPECT_EQ(cfg->device.DeviceFolder, "e5");
  EXPECT_EQ(cfg->device.DevicePassword, "secret");
  EXPECT_EQ(cfg->CurrentZone, "South");
  EXPECT_EQ(cfg->Settings.ViewServer, 1);
  EXPECT_TRUE(cfg->centreMode().expert);
  EXPECT_EQ(IniFile(f.prog / "DTAFB" / "ecg.ini").readInteger("Options", "ViewServer", -1), 0);
}

}  // namespace
}  // namespace talvesk::app
