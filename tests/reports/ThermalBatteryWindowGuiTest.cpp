// The battery window: what it shows for a status reply, the charging button,
// a busy or silent printer, and the window on the simulated printer.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>

#include <thread>

#include "../shell/QtTestApp.h"
#include "ThermalPrinterFixture.h"
#include "reports/ThermalBatteryWindow.h"

namespace talvesk {
namespace {

using reports::AccumZaryadModel;
using reports::BatteryReading;

// Stands in for the printer behind AccumZaryadModel: a test sets the reply and the busy flag, then
// checks which toggles got through. Busy makes both calls return nullopt.
class FakeBatteryPrinter final : public reports::IBatteryWindowPrinter {
 public:
  // Left unset, this makes readStatus return nullopt even when the printer is not busy.
  std::optional<BatteryReading> reading;
  bool busy = false;
  std::vector<bool> toggles;  // chargingShown of each toggle
  std::optional<BatteryReading> readStatus() override { return busy ? std::nullopt : reading; }
  std::optional<int> toggleCharging(bool chargingShown) override {
    if (busy) return std::nullopt;
    // Recorded only after the busy check, so a refused click leaves no entry and the size of the
    // list counts accepted commands.
    toggles.push_back(chargingShown);
    return chargingShown ? 4 : 5;
  }
};

// With read false the other two values carry no meaning: percent 0 must then show as an empty
// field, while a complete reply of 0 shows "0".
BatteryReading reading(int percent, bool charging, bool read = true) {
  BatteryReading r;
  r.read = read;
  r.percent = percent;
  r.charging = charging;
  return r;
}

TEST(ThermalBatteryWindow, ShowsTheStatusReply) {
  struct Case {
    const char* name;
    std::optional<BatteryReading> reading;
    bool busy;
    std::string percent, label, button;
  } cases[] = {
      {"charging", reading(64, true), false, "64", "Зарядка включена", "Выкл. зарядку"},
      {"not charging", reading(100, false), false, "100", "Зарядка выключена", "Вкл. зарядку"},
      {"empty battery", reading(0, false), false, "0", "Зарядка выключена", "Вкл. зарядку"},
      // No complete reply: the charge is unknown, not 0 %.
      {"silent printer", reading(0, false, false), false, "", "Зарядка выключена", "Вкл. зарядку"},
      {"busy printer", reading(64, true), true, "", "Зарядка выключена", "Вкл. зарядку"},
  };
  // Each case needs its own model, because a failed read keeps the charger state shown before.
  // With a shared one, the silent and busy cases would inherit it instead of showing the initial
  // "off" texts.
  for (const auto& c : cases) {
    FakeBatteryPrinter printer;
    printer.reading = c.reading;
    printer.busy = c.busy;
    AccumZaryadModel m(printer);
    m.FormShow();
    EXPECT_EQ(m.edZaryad(), c.percent) << c.name;
    EXPECT_EQ(m.LblZaryad(), c.label) << c.name;
    EXPECT_EQ(m.BtnZaryad(), c.button) << c.name;
  }
}

TEST(ThermalBatteryWindow, AFailedReadKeepsWhatTheChargerWasLastShown) {
  FakeBatteryPrinter printer;
  printer.reading = reading(64, true);
  AccumZaryadModel m(printer);
  m.FormShow();
  // The failed reply says not charging, yet the label must stay on, which proves the flag of an
  // incomplete reply is ignored.
  printer.reading = reading(0, false, false);
  m.FormShow();
  EXPECT_EQ(m.edZaryad(), "");
  EXPECT_EQ(m.LblZaryad(), "Зарядка включена");
  EXPECT_EQ(m.BtnZaryad(), "Выкл. зарядку");
}

TEST(ThermalBatteryWindow, ButtonSwitchesTheChargerTheOtherWay) {
  FakeBatteryPrinter printer;
  printer.reading = reading(40, true);
  AccumZaryadModel m(printer);
  m.FormShow();
  m.BtnZaryadClick();  // shown on: switch off
  EXPECT_EQ(m.LblZaryad(), "Зарядка выключена");
  EXPECT_EQ(m.BtnZaryad(), "Вкл. зарядку");
  m.BtnZaryadClick();  // and on again
  EXPECT_EQ(m.LblZaryad(), "Зарядка включена");
  EXPECT_EQ(m.BtnZaryad(), "Выкл. зарядку");
  // Each entry is the state shown before the click. The fake's reading still says charging after
  // the first click, so the second entry is false only because the model goes by its own shown
  // state.
  EXPECT_EQ(printer.toggles, (std::vector<bool>{true, false}));
  // A busy printer takes no command and the window stays as it was.
  printer.busy = true;
  m.BtnZaryadClick();
  EXPECT_EQ(m.BtnZaryad(), "Выкл. зарядку");
  EXPECT_EQ(printer.toggles.size(), 2u);
}

TEST(ThermalBatteryWindow, PercentField) {
  EXPECT_EQ(reports::percentFieldText(7), "7");
  EXPECT_EQ(reports::percentFieldText(-5), "(5)");
  // The second argument separates groups of three digits, counted from the right; a negative
  // number gets brackets instead of a minus sign.
  EXPECT_EQ(reports::percentFieldText(1234, " "), "1 234");
  EXPECT_EQ(reports::percentFieldText(-1234567, " "), "(1 234 567)");
}

TEST(ThermalBatteryWindow, WindowOnTheSimulatedPrinter) {
  // Qt needs its application object before the first widget is constructed.
  test::qtApp();
  test::ThermalPrinterFixture f;
  f.bus.printer.model = test::SimModel::Second;
  f.bus.printerDescription = "TERMOPRINTER_2";
  f.bus.printer.chargerStatus = 0x03;  // charging
  reports::ThermalBatteryAccess access(f.printer);
  reports::TFAccumZaryad w(access);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Заряд аккумулятора"));
  w.show();
  EXPECT_TRUE(w.edZaryad->isReadOnly());
  EXPECT_FALSE(w.edZaryad->text().isEmpty());
  // Creating and showing the window costs exactly one status command in total.
  EXPECT_EQ(f.bus.printer.statusCommands, 1);
  EXPECT_EQ(w.LblZaryad->text(), QStringLiteral("Зарядка включена"));
  w.BtnZaryad->click();
  EXPECT_EQ(f.bus.printer.chargeCommands, (std::vector<int>{4}));
  EXPECT_EQ(f.printer.state().LastChargeCommand, 4);
  EXPECT_EQ(w.BtnZaryad->text(), QStringLiteral("Вкл. зарядку"));
  EXPECT_EQ(f.logsOf("BtnZaryadClick FAcc"), 2);
  w.hide();
}

TEST(ThermalBatteryWindow, BusyPrinterIsNotWaitedFor) {
  test::ThermalPrinterFixture f;
  f.bus.printer.model = test::SimModel::Second;
  f.bus.printerDescription = "TERMOPRINTER_2";
  reports::ThermalBatteryAccess access(f.printer);
  // Another thread holds the printer (as a page does) while the window asks.
  std::optional<BatteryReading> r = BatteryReading{};
  // Both results start with a value, so they end up empty only if the calls really ran and
  // returned nullopt.
  std::optional<int> c = 0;
  f.printer.ifIdle([&](reports::ThermalPrinter&) {
    std::thread t([&] {
      r = access.readStatus();
      c = access.toggleCharging(true);
    });
    // Joining inside the callback keeps the printer held until both calls have returned. Were
    // either to wait for the printer, this join would never finish and the test would hang.
    t.join();
  });
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(c.has_value());
  EXPECT_EQ(f.bus.printer.statusCommands, 0);
}

}  // namespace
}  // namespace talvesk
