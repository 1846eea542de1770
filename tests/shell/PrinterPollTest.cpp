/*
 * Drives the printer poll by hand, tick by tick, against a fake printer that records the commands
 * it gets. The poll, the fake, the USB restart state and the log belong to one fixture, so a test
 * can follow a tick or power event through to the command sent, the USB state and the line logged.
 * Times and time texts are passed in, so no test waits for a real timer.
 */
#include "shell/PrinterPoll.h"

#include <gtest/gtest.h>

namespace talvesk::app {
namespace {

class FakePrinter : public IThermalPrinter {
 public:
  int SendPrinterCommand(std::uint8_t command) override {
    sent.push_back(command);
    return reply;
  }
  // The reading is handed out before the last command takes effect: after kChargingOn the next
  // call still reports the old state, and the one after it reports charging.
  bool ReadVoltage(int& p, bool& c) override {
    p = percent;
    c = charging;
    if (!sent.empty() && sent.back() == kChargingOn) charging = true;
    if (!sent.empty() && sent.back() == kChargingOff) charging = false;
    return true;
  }
  std::vector<int> sent;
  int reply = 0;
  int percent = 80;
  bool charging = false;
};

struct PollFixture : ::testing::Test {
  FakePrinter printer;
  UsbResetState usb;
  std::vector<std::string> log;
  // The poll is built from printer and usb and its log callback fills log, so these three must
  // stay declared above it.
  ThermalPrinterPoll poll{printer, usb, [this](const std::string& k, const std::string& t) { log.push_back(k + ", " + t); }};
};

TEST_F(PollFixture, ChargingGoesOnAtHalfTheBattery) {
  printer.percent = 51;
  EXPECT_TRUE(poll.tick(true, " 01.02.2024 9:00:00"));
  EXPECT_EQ(printer.sent, std::vector<int>{kChargingOff});  // the last command again
  printer.percent = 50;
  poll.tick(true, "");
  // The second tick first repeats the last command, Off, and then sends On because 50 percent is
  // already low enough; 51 was not.
  EXPECT_EQ(printer.sent, (std::vector<int>{kChargingOff, kChargingOff, kChargingOn}));
  EXPECT_EQ(poll.LastChargeCommand(), kChargingOn);
  EXPECT_TRUE(poll.PrinterAnswered());
  EXPECT_EQ(log.front(), "PrintTimerTimer, before zaryad 01.02.2024 9:00:00");
  EXPECT_EQ(log.back(), "PrintTimerTimer, after zaryad 2");
  EXPECT_FALSE(poll.tick(false, ""));  // outside the menu the timer stops
}

TEST_F(PollFixture, SilentPrinterIsNotCountedAsAnswering) {
  printer.reply = -1;
  poll.tick(true, "");
  EXPECT_FALSE(poll.PrinterAnswered());
}

TEST_F(PollFixture, WakeUpPausesTenTicksAndRearmsTheUsbRestart) {
  usb.setAvailable(true);
  const auto now = UsbResetState::Clock::now();
  const auto a = poll.powerEvent(PowerEvent::ResumedAutomatically, true, now, "t");
  EXPECT_TRUE(a.stopPrintTimer);
  EXPECT_TRUE(a.startUsbResetTimer);
  EXPECT_TRUE(a.startDelayedPoll);
  EXPECT_FALSE(usb.AvailableResetUSBDevices());
  EXPECT_EQ(usb.WakeUpTime(), now);
  EXPECT_EQ(log.back(), "wakeup, t");
  // Eleven ticks pass in the pause, the twelfth talks to the printer.
  for (int i = 0; i < 11; ++i) {
    EXPECT_TRUE(poll.PrinterPollPause()) << i;
    poll.tick(true, "");
  }
  EXPECT_FALSE(poll.PrinterPollPause());
  EXPECT_TRUE(printer.sent.empty());
  poll.tick(true, "");
  EXPECT_EQ(printer.sent.size(), 1u);

  // The same wake-up with false as the second argument asks for no delayed poll.
  const auto b = poll.powerEvent(PowerEvent::ResumedAutomatically, false, now, "t");
  EXPECT_FALSE(b.startDelayedPoll);
}

TEST_F(PollFixture, SuspendKeepsTheUsbState) {
  usb.setAvailable(true);
  const auto a = poll.powerEvent(PowerEvent::SuspendRequested, true, UsbResetState::Clock::now(), "t");
  EXPECT_TRUE(usb.AvailableResetUSBDevices());
  EXPECT_FALSE(a.startUsbResetTimer);
  EXPECT_EQ(log.back(), "sleep, t");
  // Going to sleep sets the pause too, so the poll is already holding back when the machine wakes.
  EXPECT_EQ(poll.PrinterPollPauseTicks(), 10);
}

TEST_F(PollFixture, BatteryButtonTogglesCharging) {
  printer.charging = true;
  poll.toggleCharging("BtnAccumZaryadClick", "");
  EXPECT_EQ(printer.sent.back(), kChargingOff);
  EXPECT_EQ(poll.LastChargeCommand(), kChargingOff);
  poll.toggleCharging("BtnAccumZaryadClick", "");
  EXPECT_EQ(printer.sent.back(), kChargingOn);
  EXPECT_EQ(log.back(), "BtnAccumZaryadClick, after zaryad 2");
}

}  // namespace
}  // namespace talvesk::app
