/*
 * Each tick repeats the last charging command and then corrects it from a battery reading, so the
 * printer is commanded first and measured second. The automatic check and the button both record
 * their choice in m_lastCharge, which the next tick sends again. A power event sets a pause during
 * which ticks pass without touching the printer.
 */
#include "shell/PrinterPoll.h"

namespace talvesk::app {

ThermalPrinterPoll::ThermalPrinterPoll(IThermalPrinter& printer, UsbResetState& usb, LogFn log)
    : m_printer(printer), m_usb(usb), m_log(std::move(log)) {}

void ThermalPrinterPoll::sendCharging(std::uint8_t command, const std::string& kind, const char* suffix,
                                      const std::string& now) {
  m_log(kind, std::string("before zaryad") + suffix + now);
  const int reply = m_printer.SendPrinterCommand(command);
  m_log(kind, std::string("after zaryad") + suffix + now);
  // One reply of 0 or more marks the printer as answering for good; later silence does not clear
  // the flag.
  if (reply >= 0) m_answered = true;
}

bool ThermalPrinterPoll::tick(bool mayRun, const std::string& now) {
  if (m_pause) {
    // From 10 the counter falls to 0 in ten ticks, and the eleventh takes it to -1 and lifts the
    // pause. That tick sends nothing either, and mayRun is ignored until then.
    if (--m_pauseTicks < 0) m_pause = false;
    return true;
  }
  sendCharging(static_cast<std::uint8_t>(m_lastCharge), "PrintTimerTimer", "", now);
  int percent = 0;
  bool charging = false;
  // The percentage counts only after a successful read: 50 without charging switches it on, 51
  // does not.
  if (m_printer.ReadVoltage(percent, charging) && percent <= 50 && !charging) {
    sendCharging(kChargingOn, "PrintTimerTimer", " 2", now);
    m_lastCharge = kChargingOn;
  }
  return mayRun;
}

void ThermalPrinterPoll::toggleCharging(const std::string& kind, const std::string& now) {
  int percent = 0;
  bool charging = false;
  m_printer.ReadVoltage(percent, charging);
  if (charging) {
    sendCharging(kChargingOff, kind, "", now);
    m_lastCharge = kChargingOff;
  } else {
    sendCharging(kChargingOn, kind, " 2", now);
    m_lastCharge = kChargingOn;
  }
  // The values are not used any more; this read refreshes the battery captions after the command.
  m_printer.ReadVoltage(percent, charging);
}

ThermalPrinterPoll::PowerActions ThermalPrinterPoll::powerEvent(PowerEvent e, bool inMainMenuMode,
                                                                Clock::time_point now, const std::string& nowText) {
  PowerActions a;
  switch (e) {
    case PowerEvent::SuspendRequested:
    case PowerEvent::ResumedFromSuspend:
      m_usb.setWakeUpTime(now);
      m_log("sleep", nowText);
      break;
    case PowerEvent::ResumedAutomatically:
      m_usb.wokeUp(now);
      m_log("wakeup", nowText);
      a.startUsbResetTimer = true;
      a.startDelayedPoll = inMainMenuMode;
      break;
  }
  m_pause = true;
  m_pauseTicks = 10;
  a.stopPrintTimer = true;
  return a;
}

}  // namespace talvesk::app
