// The thermal printer client against the simulated printer: discovery, the
// status and charging replies per model, the raster packets and the feed,
// short writes, printer faults, a missing or silent printer, and the logs.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "ThermalPrinterFixture.h"
#include "reports/ThermalPrinterStatus.h"

namespace talvesk {
namespace {

using reports::DotLine;
using reports::PagePrintOutcome;
using test::SimModel;
using test::ThermalPrinterFixture;

// Three lines with known dots: line i has byte i set to 0x80 + i, so the
// reversed packet has it at 2 + 103 - i.
std::vector<DotLine> syntheticLines() {
  // Bytes 0x80, 0x81 and 0x82 differ from line to line, so swapped or repeated lines show up. In
  // the packets they land at indexes 105, 104 and 103.
  std::vector<DotLine> lines(3);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].fill(0);
    lines[i][i] = static_cast<std::uint8_t>(0x80 + i);
    // Being the last byte, it becomes the first data byte of the packet, index 2, in each of the
    // three lines. The raster test uses it to check the reversal from the other end.
    lines[i][103] = 0x01;  // dot 824, bottom of the paper
  }
  return lines;
}

// With "TERMOPRINTER" listed alone, ReadVoltage never opens the device. Tests that need a status
// reply under that description add this entry first; printBitmap does without it.
void listCardiomodule(ThermalPrinterFixture& f) { f.bus.extraDevices.push_back({"TALVESK-12", "CM1"}); }

TEST(ThermalRasterPacket, EscZeroThenTheLineLastByteFirst) {
  DotLine line{};
  // Each byte holds its own index, so one wrong position gives a wrong value: byte 103 must come
  // out at p[2] and byte 0 at p[105].
  for (std::size_t k = 0; k < line.size(); ++k) line[k] = static_cast<std::uint8_t>(k);
  const auto p = reports::rasterPacket(line);
  EXPECT_EQ(p[0], 27);
  EXPECT_EQ(p[1], 0);
  for (std::size_t k = 0; k < 104; ++k) ASSERT_EQ(p[2 + k], 103 - k) << k;
}

// One row of the reply table. The charger byte is what the simulator sends, and charging is
// expected only when bits 0 and 1 are both set: 0x03 gives true, 0x01 gives false.
struct ReplyCase {
  const char* name;
  SimModel model;
  bool chargeFirst;  // a charging command before the status
  int expectedBytesRead;
  int percent;
  std::uint8_t charger;
  bool charging;
};

// model x answer -> bytes read and percent. The simulator's level is 150
// between calibration 100 and 200 (50 %); the percent form says 77 %.
TEST(ThermalStatusCommand, RepliesOfEachModel) {
  // A charging reply beforehand makes the next status reply one byte longer for the first two
  // models, 9 to 10 and 4 to 5. The client has to take exactly that many bytes.
  const ReplyCase cases[] = {
      {"first model", SimModel::First, false, 9, 50, 0x00, false},
      {"first model after a charging reply", SimModel::First, true, 10, 50, 0x03, true},
      {"second model", SimModel::Second, false, 4, 50, 0x03, true},
      {"second model after a charging reply", SimModel::Second, true, 5, 50, 0x01, false},
      {"percent-reporting", SimModel::Percent, true, 8, 77, 0x03, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row: the answered flag from a charging command changes the reply
    // length and would otherwise carry over into the next row.
    ThermalPrinterFixture f;
    f.bus.printer.model = c.model;
    f.bus.printer.chargerStatus = c.charger;
    // The second model is a complete set by itself, while the other two are read only with a
    // cardiomodule on the bus.
    if (c.model == SimModel::Second) f.bus.printerDescription = "TERMOPRINTER_2";
    else listCardiomodule(f);
    if (c.chargeFirst) {
      EXPECT_EQ(f.printer.SendPrinterCommand(5), 0);
      // Drops the bytes of the charging reply from the count, so that expectedBytesRead covers the
      // status reply alone.
      f.bus.printer.bytesRead = 0;
    }
    const auto r = f.printer.ReadVoltage();
    ASSERT_TRUE(r.read);
    EXPECT_EQ(f.bus.printer.bytesRead, c.expectedBytesRead);
    EXPECT_EQ(r.percent, c.percent);
    EXPECT_EQ(r.charging, c.charging);
    // The caption names what a press would do, not the present state: while charging it offers to
    // switch charging off.
    EXPECT_EQ(r.chargeButton, c.charging ? "Выкл. зарядку" : "Вкл. зарядку");
    EXPECT_TRUE(f.bus.printer.configured);
    EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
    EXPECT_EQ(f.printer.state().StatusFailures, 0);
  }
}

TEST(ThermalStatusCommand, PercentBetweenCalibrationLevels) {
  struct Case {
    int v, hi, lo, percent;
  } cases[] = {
      {201, 200, 100, 100}, {99, 200, 100, 0},  {150, 120, 120, 100}, {120, 120, 120, 0},
      {200, 200, 100, 100}, {1, 200, 0, 0},     {3, 200, 0, 2},     {125, 200, 100, 25},
  };
  for (const auto& c : cases) {
    reports::ThermalStatus b{};
    b[0] = static_cast<std::uint8_t>(c.v);
    b[2] = static_cast<std::uint8_t>(c.hi);
    b[3] = static_cast<std::uint8_t>(c.lo);
    EXPECT_EQ(reports::chargePercent({true, false, 0}, b), c.percent) << c.v << " " << c.hi << " " << c.lo;
  }
}

// The colour changes at 30 and at 50, and each limit belongs to the upper band, hence the pairs
// 29/30 and 49/50.
TEST(ThermalStatusCommand, ButtonColourAndCaptions) {
  EXPECT_EQ(reports::batteryButtonColour(29), 0xB1A4EDu);
  EXPECT_EQ(reports::batteryButtonColour(30), 0x62F0E4u);
  EXPECT_EQ(reports::batteryButtonColour(49), 0x62F0E4u);
  EXPECT_EQ(reports::batteryButtonColour(50), 0xB5EDA4u);
  EXPECT_EQ(reports::batteryButtonCaption(64, true), "Заряд аккумулятора термопринтера 64 % (Идет зарядка)");
  reports::ThermalStatus b{};
  // The page estimate is the level above the empty level times the pages per step: (230 - 210) x 5
  // = 100. With 200 the product would be -50, which is shown as 0.
  b[2] = 230;
  EXPECT_EQ(reports::balanceCaption({false, true, 1}, b, 210, 5), "230 Примерно 100 210 5");
  b[2] = 200;  // below the empty level: no pages left, never a negative count
  EXPECT_EQ(reports::balanceCaption({false, true, 1}, b, 210, 5), "200 Примерно 0 210 5");
}

TEST(ThermalStatusCommand, CompleteSetIsNeededButPrintingNeedsThePrinterAlone) {
  ThermalPrinterFixture f;  // "TERMOPRINTER" alone
  const auto r = f.printer.ReadVoltage();
  EXPECT_FALSE(r.read);
  EXPECT_FALSE(r.menuButtonsEnabled);
  EXPECT_EQ(f.bus.printer.statusCommands, 0);  // nothing written to an unopened device
  // Four passes over the device list with a 2000 ms pause between them, so one pause fewer than
  // passes.
  EXPECT_EQ(f.logsOf("EnableUSB(true) voltage"), 4);
  EXPECT_EQ(f.pausesOf(2000), 3);
  // The same fixture, still without a cardiomodule, prints: the status needs the full set, the
  // raster only the printer.
  EXPECT_EQ(f.printer.printBitmap(syntheticLines()), PagePrintOutcome::Printed);

  ThermalPrinterFixture second;
  second.bus.printerDescription = "TERMOPRINTER_2";
  second.bus.printer.model = SimModel::Second;
  EXPECT_TRUE(second.printer.TermoPrinterPresent());
  const auto r2 = second.printer.ReadVoltage();
  EXPECT_TRUE(r2.read);
  EXPECT_TRUE(r2.menuButtonsEnabled);
}

// With an empty bus the search gives up after four walks of the list and leaves the stored percent
// alone. Nothing was read before, so it still has its starting value of -1.
TEST(ThermalStatusCommand, NoDeviceAtAllLeavesTheLastValues) {
  ThermalPrinterFixture f;
  f.bus.printerListed = false;
  const auto r = f.printer.ReadVoltage();
  EXPECT_FALSE(r.read);
  EXPECT_EQ(f.bus.listCalls, 4);
  EXPECT_EQ(f.logsOf("EnableUSB(true) voltage 2"), 4);
  EXPECT_EQ(f.logsOf(" voltage exit FTCount=0"), 1);
  EXPECT_EQ(f.printer.state().LastChargePercent, -1);
}

TEST(ThermalStatusCommand, SilentPrinterIsReopenedAndItsStatusIsUnknown) {
  ThermalPrinterFixture f;
  listCardiomodule(f);
  // A good reading first, so that there is a stored 50 % which the silent printer could wrongly
  // overwrite.
  f.printer.ReadVoltage();
  ASSERT_EQ(f.printer.state().LastChargePercent, 50);
  f.bus.printer.silent = true;
  const auto r = f.printer.ReadVoltage();
  EXPECT_FALSE(r.read);  // not a 0 % battery
  EXPECT_EQ(f.printer.state().StatusFailures, 1);
  EXPECT_EQ(f.printer.state().LastChargePercent, 50);
  EXPECT_EQ(f.logsOf(" voltage rs<>1 n=0"), 1);
  // FTCount=2 counts the printer and the cardiomodule: both stay listed, since a silent printer is
  // still on the bus.
  EXPECT_EQ(f.logsOf(" voltage RestartTermoPrinter FTCount=2"), 1);
  EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
  f.printer.ReadVoltage();
  // StatusFailures counts failures in a row. It grows with each unanswered read and one good reply
  // sets it back to 0.
  EXPECT_EQ(f.printer.state().StatusFailures, 2);
  f.bus.printer.silent = false;
  EXPECT_TRUE(f.printer.ReadVoltage().read);
  EXPECT_EQ(f.printer.state().StatusFailures, 0);
}

// The result is 0 for an answered command and -1 for silence.
TEST(ThermalChargingCommand, RepliesAndTheAnsweredFlag) {
  ThermalPrinterFixture f;
  listCardiomodule(f);
  f.bus.printer.model = SimModel::Percent;
  EXPECT_EQ(f.printer.SendPrinterCommand(5), 0);
  EXPECT_TRUE(f.printer.state().PrinterAnswered);
  EXPECT_EQ(f.printer.state().ReplyByte2, 0x11);
  EXPECT_EQ(f.printer.state().ReplyByte3, 1);
  EXPECT_EQ(f.bus.printer.chargeCommands, (std::vector<int>{5}));

  f.bus.printer.silent = true;
  EXPECT_EQ(f.printer.SendPrinterCommand(4), -1);
  // The earlier reply had left 1 here. It must not survive a command that got no answer, or the
  // old reply would pass for a new one.
  EXPECT_EQ(f.printer.state().ReplyByte3, 0);
}

TEST(ThermalDensityCommand, EscTwoAndTheDensity) {
  ThermalPrinterFixture f;
  listCardiomodule(f);
  f.printer.SetPrintDensity(20);
  EXPECT_EQ(f.bus.printer.densities, (std::vector<int>{20}));
  // The density command opens the port for itself and closes it again, leaving nothing open for
  // the next command.
  EXPECT_EQ(f.bus.printer.opens, 1);
  EXPECT_EQ(f.bus.printer.closes, 1);
}

// One feed unit is 80 blank raster lines, so 3 units after 3 lines make 3 + 240 = 243 packets, and
// 0 units leave just the 3 lines.
TEST(ThermalRaster, LinesThenFeedAsWholePackets) {
  for (int prokrutka : {3, 0}) {
    ThermalPrinterFixture f;
    f.printer.setFeedUnits(prokrutka);
    const auto lines = syntheticLines();
    ASSERT_EQ(f.printer.printBitmap(lines), PagePrintOutcome::Printed);
    const auto& got = f.bus.printer.rasterPackets;
    ASSERT_EQ(got.size(), lines.size() + static_cast<std::size_t>(prokrutka) * 80);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto expected = reports::rasterPacket(lines[i]);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got[i].begin())) << i;
      EXPECT_EQ(got[i][2 + 103 - i], 0x80 + i);
      EXPECT_EQ(got[i][2], 0x01);
    }
    // The sum starts after the ESC byte, so it covers the 0 command byte and all 104 data bytes.
    // As they are unsigned, a sum of 0 means every one of them is 0.
    for (std::size_t i = lines.size(); i < got.size(); ++i)
      ASSERT_EQ(std::accumulate(got[i].begin() + 1, got[i].end(), 0), 0) << i;
    EXPECT_TRUE(f.bus.printer.configured);
    EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
  }
}

TEST(ThermalRaster, ThreeShortWritesAreSurvivedTheFourthStopsThePage) {
  {
    ThermalPrinterFixture f;
    f.printer.setFeedUnits(0);
    f.printer.setStudyNumber(42);
    f.bus.printer.shortRasterWrites = {0, 2, 4};  // line 0, line 1 (retry ok), line 2
    EXPECT_EQ(f.printer.printBitmap(syntheticLines()), PagePrintOutcome::Printed);
    EXPECT_EQ(f.bus.printer.rasterPackets.size(), 3u);
    ASSERT_EQ(f.logsOf("printBitmap"), 3);
    // "0 из 2" is the index of the line and of the last line, both counted from 0; 42 is the study
    // number set above.
    EXPECT_EQ(f.logs[0].second, " FT_Result=0 Итерация № 0 из 2 Записано байт 40 № ЭКГ 42 05.01.2010 8:07:00");
    EXPECT_EQ(f.pausesOf(10), 3);
    EXPECT_EQ(f.bus.printer.opens, 4);  // reopened after each short write
    EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
  }
  {
    ThermalPrinterFixture f;
    f.printer.setFeedUnits(3);
    f.bus.printer.shortRasterWrites = {0, 2, 4, 5};
    EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 0, 7), PagePrintOutcome::Abandoned);
    EXPECT_EQ(f.bus.printer.rasterPackets.size(), 2u);  // lines 0 and 1; no feed
    EXPECT_EQ(f.messages, (std::vector<std::string>{reports::kPageAbandoned}));
    EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
  }
}

// A fault reported by the status stops the page before any raster packet is sent. With two bits
// set, as in 0x03, just one message appears and overheating goes before missing paper.
TEST(ThermalPrintPage, PrinterFaultsStopThePrint) {
  struct Case {
    std::uint8_t status;
    const char* message;
  } cases[] = {{0x01, "Перегрев!"}, {0x02, "Отсутствует бумага!"}, {0x04, "Поднят рычаг!"}, {0x03, "Перегрев!"}};
  for (const auto& c : cases) {
    ThermalPrinterFixture f;
    listCardiomodule(f);
    f.bus.printer.printerStatus = c.status;
    EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 0, 1), PagePrintOutcome::PrinterFault);
    EXPECT_EQ(f.messages, (std::vector<std::string>{c.message}));
    EXPECT_TRUE(f.bus.printer.rasterPackets.empty());
    EXPECT_EQ(f.bus.printer.chargeCommands, (std::vector<int>{4}));  // the last charging command re-sent
  }
}

// An empty battery is a warning, not a fault: the message appears once and the page is still
// printed.
TEST(ThermalPrintPage, EmptyBatteryWarnsPrintsAndLogs) {
  ThermalPrinterFixture f;
  listCardiomodule(f);
  f.bus.printer.model = SimModel::Percent;
  f.bus.printer.chargerStatus = reports::kChargerBatteryEmpty;
  f.bus.printer.voltage = 205;
  f.bus.printer.percent = 3;
  f.printer.setFeedUnits(0);
  EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 1234, 77), PagePrintOutcome::Printed);
  EXPECT_EQ(f.messages, (std::vector<std::string>{"Аккумулятор термопринтера разряжен!"}));
  EXPECT_EQ(f.bus.printer.rasterPackets.size(), 3u);
  EXPECT_EQ(f.bus.printer.statusCommands, 2);  // before and after the page
  // After the time come status bytes 0 to 3, then bytes 4 and 5 joined as one number, high byte
  // first, and bytes 6 and 7 likewise. This model sends the level in byte 2 and the percent in
  // byte 3.
  EXPECT_EQ(test::readFile(f.dir / "Termoprinter.log"), "08:07:05,0,16,205,3,258,5\r\n");
  const std::string dta = test::readFile(f.dir / "Termoprinter.dta");
  ASSERT_EQ(dta.size(), 39u);
  EXPECT_EQ(static_cast<std::uint8_t>(dta[1]), 0x10);
  EXPECT_EQ(static_cast<std::uint8_t>(dta[2]), 205);
  // The numbers are 32-bit with the low byte first: 1234 is 0x04D2 and is stored as D2 04 00 00.
  // The fields at 19, 23 and 27 are followed by an 8-byte double at 31, which makes 39 bytes.
  EXPECT_EQ(dta.substr(19, 4), std::string("\x03\x00\x00\x00", 4));        // lines
  EXPECT_EQ(dta.substr(23, 4), std::string("\xD2\x04\x00\x00", 4));        // black dots 1234
  EXPECT_EQ(dta.substr(27, 4), std::string("\x4D\x00\x00\x00", 4));        // record 77
  double t = 0;
  // Offset 31 is not aligned for a double, so the bytes are copied out rather than read through a
  // cast pointer.
  std::memcpy(&t, dta.data() + 31, 8);
  EXPECT_EQ(t, 40183.25);
}

TEST(ThermalPrintPage, MissingPrinterRetriesThenSaysSo) {
  ThermalPrinterFixture f;
  f.bus.printerListed = false;
  f.resetAllowed = true;
  f.wakeSeconds = 120;
  EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 0, 1), PagePrintOutcome::PrinterMissing);
  // Charging command: 4 passes, 3 pauses; printing: 11 passes, 10 pauses.
  EXPECT_EQ(f.logsOf("EnableUSB(true) zaryad 2"), 4);
  EXPECT_EQ(f.logsOf("EnableUSB(true) printbitmap 2"), 10);
  // The charging command and the printing each pause between their own passes: 3 + 10.
  EXPECT_EQ(f.pausesOf(2000), 13);
  EXPECT_EQ(f.logsOf("Принтер не найден 2 after wakeup 120 сек"), 1);
  // The converter is restarted once; the permission then waits for the timer.
  EXPECT_EQ(f.converterRestarts, 1);
  EXPECT_EQ(f.logsOf(" enableusb after wakeup 120 сек."), 1);
  EXPECT_EQ(f.messages, (std::vector<std::string>{reports::kPrinterNotFound}));
}

// The user gets the same message whether or not the converter was restarted along the way.
TEST(ThermalPrintPage, MissingPrinterIsReportedAlsoSoonAfterAWakeUp) {
  ThermalPrinterFixture f;
  f.bus.printerListed = false;
  f.wakeSeconds = 10;
  EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 0, 1), PagePrintOutcome::PrinterMissing);
  EXPECT_EQ(f.converterRestarts, 0);
  EXPECT_EQ(f.messages, (std::vector<std::string>{reports::kPrinterNotFound}));
}

TEST(ThermalPrintPage, OpenFailureIsReportedAndLogged) {
  ThermalPrinterFixture f;
  listCardiomodule(f);
  f.bus.printer.openFails = true;
  // A printer that is listed but cannot be opened gives Failed, not PrinterMissing, which is kept
  // for one that is not on the list.
  EXPECT_EQ(f.printer.PrintPage(syntheticLines(), 0, 1), PagePrintOutcome::Failed);
  ASSERT_FALSE(f.errors.empty());
  EXPECT_EQ(f.errors[0], (std::pair<std::string, std::string>{"voltage", "не смог открыть устройство"}));
  EXPECT_EQ(f.messages, (std::vector<std::string>{"не смог открыть устройство"}));
}

TEST(ThermalPresence, CardiomoduleWaitIsBoundedAndCancellable) {
  ThermalPrinterFixture f;  // the first printer model alone: no cardiomodule
  EXPECT_FALSE(f.printer.CheckTalveskPC_USB(5));
  EXPECT_EQ(f.logsOf("EnableUSB(true) checkTalveskPC_USB"), 5);
  // The flag is already set at the call, so the wait ends before its first pass: the count below
  // stays at 5 in spite of the limit of 1000.
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(f.printer.CheckTalveskPC_USB(1000, &cancel));
  EXPECT_EQ(f.logsOf("EnableUSB(true) checkTalveskPC_USB"), 5);
  listCardiomodule(f);
  EXPECT_TRUE(f.printer.CheckTalveskPC_USB(1));
  EXPECT_TRUE(f.printer.TermoPrinterPresent());
}

TEST(ThermalPrinterLog, LineAndRecord) {
  reports::ThermalStatus b{};
  // Bytes 4 and 5 make 1 x 256 + 2 = 258, and bytes 6 and 7 make 0 x 256 + 255 = 255.
  b[0] = 1, b[1] = 2, b[2] = 3, b[3] = 4, b[4] = 1, b[5] = 2, b[6] = 0, b[7] = 255;
  EXPECT_EQ(reports::thermalLogLine(9, 5, 0, b), "09:05:00,1,2,3,4,258,255");
  const auto r = reports::thermalDtaRecord(b, -1, 2, 3, 0.0);
  ASSERT_EQ(r.size(), 39u);
  // -1 fills all four bytes of its field with FF; the first and the last of them are checked.
  EXPECT_EQ(r[19], 0xFF);
  EXPECT_EQ(r[22], 0xFF);
  EXPECT_EQ(r[23], 2);
  EXPECT_EQ(r[27], 3);
}

}  // namespace
}  // namespace talvesk
