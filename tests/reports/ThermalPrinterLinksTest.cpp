// The main menu's and the settings window's links to the thermal printer,
// against the simulated printer: they act when the printer is free, and while
// a page holds it the GUI thread's calls return at once without touching the
// wire (the menu's) or leave the density to go out after the page.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ThermalPrinterFixture.h"
#include "reports/ThermalPrinterLinks.h"
#include "shell/PrinterPoll.h"

namespace talvesk {
namespace {

using reports::MenuThermalPrinterLink;
using reports::ThermalDensityWriter;
using test::SimModel;
using test::ThermalPrinterFixture;
using Clock = std::chrono::steady_clock;

// Holds the printer's lock on a thread of its own, as a page being sent does.
// It gives the lock back at finish(), or after two seconds should a caller
// wait for it, so a link that waits makes the test fail, not hang.
class PageInProgress {
 public:
  explicit PageInProgress(reports::ThermalPrinter& printer)
      : m_thread([this, &printer] {
          printer.ifIdle([this](reports::ThermalPrinter&) {
            m_held.set_value();
            m_release.get_future().wait_for(std::chrono::seconds(2));
          });
        }) {
    m_held.get_future().wait();
  }
  ~PageInProgress() { finish(); }
  void finish() {
    if (!m_thread.joinable()) return;
    m_release.set_value();
    m_thread.join();
  }

 private:
  std::promise<void> m_held, m_release;
  std::thread m_thread;
};

// True when `calls` returned well before a waiting caller would get the
// printer back from the page.
bool returnsAtOnce(const std::function<void()>& calls) {
  const auto start = Clock::now();
  calls();
  return Clock::now() - start < std::chrono::milliseconds(500);
}

// A percent-reporting printer beside a cardiomodule, charging from external power.
struct LinkFixture : ThermalPrinterFixture {
  LinkFixture() {
    bus.printer.model = SimModel::Percent;
    bus.printer.chargerStatus = 0x03;
    bus.extraDevices.push_back({"TALVESK-12", "CM1"});
  }
};

TEST(MenuThermalPrinterLink, ChargingCommandAndBatteryOfAFreePrinter) {
  LinkFixture f;
  MenuThermalPrinterLink link(f.printer);
  EXPECT_EQ(link.SendPrinterCommand(app::kChargingOn), 0);
  EXPECT_EQ(f.bus.printer.chargeCommands, std::vector<int>{5});
  // The next page re-sends the charging command the menu chose.
  EXPECT_EQ(f.printer.state().LastChargeCommand, 5);
  int percent = -1;
  bool charging = false;
  ASSERT_TRUE(link.ReadVoltage(percent, charging));
  EXPECT_EQ(percent, 77);
  EXPECT_TRUE(charging);
  EXPECT_EQ(f.bus.printer.statusCommands, 1);
}

TEST(MenuThermalPrinterLink, AnIncompleteStatusReplyIsNoReading) {
  LinkFixture f;
  f.bus.printer.silent = true;
  MenuThermalPrinterLink link(f.printer);
  int percent = -1;
  bool charging = true;
  EXPECT_FALSE(link.ReadVoltage(percent, charging));
  EXPECT_EQ(link.SendPrinterCommand(app::kChargingOff), -1);
}

TEST(MenuThermalPrinterLink, WhileAPagePrintsThePollReturnsAtOnceAndTouchesNothing) {
  LinkFixture f;
  MenuThermalPrinterLink link(f.printer);
  {
    PageInProgress page(f.printer);
    EXPECT_TRUE(returnsAtOnce([&] {
      int percent = -1;
      bool charging = false;
      EXPECT_FALSE(link.ReadVoltage(percent, charging));
      EXPECT_EQ(link.SendPrinterCommand(app::kChargingOn), -1);
    }));
    EXPECT_EQ(f.bus.printer.opens, 0);
    EXPECT_EQ(f.printer.state().LastChargeCommand, 4);
  }
  // The next tick after the page reaches the printer.
  EXPECT_EQ(link.SendPrinterCommand(app::kChargingOn), 0);
  EXPECT_EQ(f.printer.state().LastChargeCommand, 5);
}

TEST(MenuThermalPrinterLink, ThePollSkipsItsTickWhileAPagePrints) {
  LinkFixture f;
  f.bus.printer.percent = 20;
  f.bus.printer.chargerStatus = 0;
  MenuThermalPrinterLink link(f.printer);
  app::UsbResetState usb;
  app::ThermalPrinterPoll poll(link, usb, [](const std::string&, const std::string&) {});
  {
    PageInProgress page(f.printer);
    EXPECT_TRUE(poll.tick(true, "05.01.2010 8:07:00"));
    EXPECT_EQ(poll.LastChargeCommand(), app::kChargingOff);
    EXPECT_FALSE(poll.PrinterAnswered());
  }
  // Free again: a battery at 20 % without charging switches charging on.
  poll.tick(true, "05.01.2010 8:07:01");
  EXPECT_EQ(poll.LastChargeCommand(), app::kChargingOn);
  EXPECT_EQ(f.bus.printer.chargeCommands, (std::vector<int>{4, 5}));
  EXPECT_EQ(f.printer.state().LastChargeCommand, 5);
}

TEST(ThermalDensityWriter, SendsTheDensityToAFreePrinter) {
  LinkFixture f;
  ThermalDensityWriter writer(f.printer);
  writer.SetPrintDensity(20);
  writer.waitIdle();
  EXPECT_EQ(f.bus.printer.densities, std::vector<int>{20});
  EXPECT_EQ(f.bus.printer.opens, f.bus.printer.closes);
}

TEST(ThermalDensityWriter, ADensityAskedDuringAPageGoesOutAfterItTheLastOneLast) {
  LinkFixture f;
  ThermalDensityWriter writer(f.printer);
  {
    PageInProgress page(f.printer);
    EXPECT_TRUE(returnsAtOnce([&] {
      writer.SetPrintDensity(12);
      writer.SetPrintDensity(14);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.bus.printer.opens, 0);  // nothing reached the wire during the page
  }
  writer.waitIdle();
  ASSERT_FALSE(f.bus.printer.densities.empty());
  EXPECT_EQ(f.bus.printer.densities.back(), 14);
}

}  // namespace
}  // namespace talvesk
