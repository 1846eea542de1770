/*
 * Builds printer history records in memory and checks the discharge rate and empty-battery voltage
 * worked out from them, then checks the waiting time before a USB restart. bytesOf turns short Rec
 * lists into the file's fixed-size records. The rate is the number of records in a discharge
 * divided by the voltage units lost, and 5 stands when no usable discharge is found.
 */
#include "shell/ThermalPrinterHistory.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "shell/UsbReset.h"

namespace talvesk::app {
namespace {

// The three fields go to bytes 0, 1 and 2 of a record in this order.
struct Rec {
  std::uint8_t status, charger, voltage;
};

std::vector<std::uint8_t> bytesOf(const std::vector<Rec>& recs) {
  std::vector<std::uint8_t> out;
  for (const Rec& r : recs) {
    // The unused bytes are filled with 0xEE rather than zero, so a reader that takes a wrong
    // offset gets a conspicuous value.
    std::vector<std::uint8_t> one(kThermalRecordSize, 0xEE);
    one[0] = r.status;
    one[1] = r.charger;
    one[2] = r.voltage;
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// `onBattery` records on battery falling from `from` to `to`, then charging again.
std::vector<Rec> discharge(int onBattery, int from, int to) {
  std::vector<Rec> r{{0, 0x01, 250}};  // charging
  for (int i = 0; i < onBattery; ++i) {
    // Integer steps from `from` down to `to`: for 40 records from 240 to 236, i = 10 gives 240 -
    // 40 / 39 = 239 and i = 39 gives 236. The max keeps a single record from dividing by zero.
    const int v = from - (from - to) * i / std::max(1, onBattery - 1);
    r.push_back({0, 0x00, static_cast<std::uint8_t>(i == 0 ? from : v)});
  }
  r.push_back({0, 0x01, static_cast<std::uint8_t>(to)});
  return r;
}

TEST(ThermalPrinterHistory, StartValuesWithoutAFile) {
  test::TempDir dir;
  const auto e = ReadThermalPrinterHistory(dir / "Termoprinter.dta");
  EXPECT_EQ(e.ThermalBatteryEmptyVoltage, 210);
  EXPECT_EQ(e.ThermalDischargeRate, 5);
}

TEST(ThermalPrinterHistory, LongDischargeGivesTheRate) {
  // The status changes only where the charger bits change, so the discharge
  // runs from record 2 (240) to the powered record 62 (228): 60 records, 12 volts.
  std::vector<Rec> r{{0, 0x01, 250}, {0, 0x00, 240}};
  // These readings of 235 do not enter the result; only the ends count, 60 / (240 - 228) = 5.
  for (int i = 0; i < 59; ++i) r.push_back({0, 0x00, 235});
  r.push_back({0, 0x01, 228});
  EXPECT_EQ(ReadThermalPrinterHistory(bytesOf(r)).ThermalDischargeRate, 5);

  // The first rate equals the start value 5, so this second run shows that it is really
  // calculated: 100 / (240 - 230) = 10.
  std::vector<Rec> slow{{0, 0x01, 250}, {0, 0x00, 240}};
  for (int i = 0; i < 99; ++i) slow.push_back({0, 0x00, 236});
  slow.push_back({0, 0x02, 236 - 6});  // external power: 100 records, 10 volts
  EXPECT_EQ(ReadThermalPrinterHistory(bytesOf(slow)).ThermalDischargeRate, 10);
}

TEST(ThermalPrinterHistory, ShortDischargeLeavesTheRate) {
  // 40 records for 4 volts would give 10 if it counted.
  EXPECT_EQ(ReadThermalPrinterHistory(bytesOf(discharge(40, 240, 236))).ThermalDischargeRate, 5);
  std::vector<Rec> flat{{0, 0x01, 250}, {0, 0x00, 240}};
  // Long enough to count, but 240 - 240 = 0 leaves nothing to divide by.
  for (int i = 0; i < 70; ++i) flat.push_back({0, 0x00, 240});
  flat.push_back({0, 0x01, 240});  // no voltage change: no rate
  EXPECT_EQ(ReadThermalPrinterHistory(bytesOf(flat)).ThermalDischargeRate, 5);
}

// From 200 to 210 the loss is -10, which would make the rate negative, so 5 is given instead.
TEST(ThermalPrinterHistory, RisingVoltageGivesTheDefaultRate) {
  std::vector<Rec> r{{0, 0x01, 200}, {0, 0x00, 200}};
  for (int i = 0; i < 60; ++i) r.push_back({0, 0x00, 205});
  r.push_back({0, 0x01, 210});
  EXPECT_EQ(ReadThermalPrinterHistory(bytesOf(r)).ThermalDischargeRate, 5);
}

TEST(ThermalPrinterHistory, EmptyBatteryVoltageAndDamagedTail) {
  auto bytes = bytesOf({{0, 0x01, 250}, {1, 0x10, 207}, {0, 0x01, 230}});
  bytes.push_back(1);
  bytes.push_back(2);
  const auto e = ReadThermalPrinterHistory(bytes);
  EXPECT_EQ(e.ThermalBatteryEmptyVoltage, 207);
  // The two odd bytes do not fill a record; they are counted and the three whole records are still
  // used.
  EXPECT_EQ(e.ignoredTailBytes, 2u);
  // A file shorter than one record is no error: nothing is read from it.
  EXPECT_EQ(ReadThermalPrinterHistory(std::vector<std::uint8_t>(10, 0x10)).ThermalBatteryEmptyVoltage, 210);
}

// The times are passed in, so nothing waits. Seconds are cut, not rounded up: 59.2 s is reported
// as 59 and is enough, while 58 is not. A new wake-up withdraws the permission and the wait begins
// again.
TEST(UsbReset, BecomesAvailableFrom59SecondsAfterTheWakeUp) {
  UsbResetState s;
  const auto t0 = UsbResetState::Clock::now();
  s.wokeUp(t0);
  long long sec = 0;
  EXPECT_FALSE(s.tick(t0 + std::chrono::seconds(58), sec));
  EXPECT_EQ(sec, 58);
  EXPECT_FALSE(s.AvailableResetUSBDevices());
  EXPECT_TRUE(s.tick(t0 + std::chrono::milliseconds(59200), sec));
  EXPECT_EQ(sec, 59);
  EXPECT_TRUE(s.AvailableResetUSBDevices());
  EXPECT_EQ(UsbResetState::logText(sec), "AvailableResetUSBDevices:=true after wakeup 59 сек");
  s.wokeUp(t0);
  EXPECT_FALSE(s.AvailableResetUSBDevices());
}

}  // namespace
}  // namespace talvesk::app
