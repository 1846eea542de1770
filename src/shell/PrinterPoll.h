#pragma once
// Keeping the built-in thermal printer's battery charged while the main menu
// is shown (workstations with TermoPrinter 0): every second the last charging
// command is sent again and the battery read; at 50 % or less with charging
// off, charging is switched on. Around the computer's sleep the poll pauses
// for ten ticks, and a wake-up re-arms the USB restart.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/UsbReset.h"

namespace talvesk::app {

// The thermal printer as the printer form drives it over its USB link.
class IThermalPrinter {
 public:
  virtual ~IThermalPrinter() = default;
  // ESC and the command byte (4 charging off, 5 on); the first reply byte, or
  // -1 when the printer does not answer.
  virtual int SendPrinterCommand(std::uint8_t command) = 0;
  // The battery's charge in percent and whether charging is on; false when
  // the printer could not be read. Also refreshes the battery captions.
  virtual bool ReadVoltage(int& percent, bool& charging) = 0;
};

inline constexpr std::uint8_t kChargingOff = 4;
inline constexpr std::uint8_t kChargingOn = 5;

// Power events: the meaning of the codes of the system's power broadcast.
enum class PowerEvent { SuspendRequested = 4, ResumedFromSuspend = 7, ResumedAutomatically = 18 };

class ThermalPrinterPoll {
 public:
  using Clock = std::chrono::system_clock;
  using LogFn = std::function<void(const std::string& kind, const std::string& text)>;

  ThermalPrinterPoll(IThermalPrinter& printer, UsbResetState& usb, LogFn log);

  int LastChargeCommand() const { return m_lastCharge; }
  bool PrinterAnswered() const { return m_answered; }
  bool PrinterPollPause() const { return m_pause; }
  int PrinterPollPauseTicks() const { return m_pauseTicks; }

  // One tick of PrintTimer. Returns whether the timer runs on (decided by
  // `mayRun`: working mode 0, no verification, TermoPrinter 0 and checking on).
  // The text of log lines carries `now` as "dd.MM.yyyy h:mm:ss".
  bool tick(bool mayRun, const std::string& now);

  // The battery button: toggles charging.
  void toggleCharging(const std::string& kind, const std::string& now);

  // The power broadcast; returns what must happen to the timers.
  struct PowerActions {
    bool stopPrintTimer = false;
    bool startUsbResetTimer = false;
    bool startDelayedPoll = false;  // StartPrintTimer (working mode 0 only)
  };
  PowerActions powerEvent(PowerEvent e, bool inMainMenuMode, Clock::time_point now, const std::string& nowText);

 private:
  void sendCharging(std::uint8_t command, const std::string& kind, const char* suffix, const std::string& now);

  IThermalPrinter& m_printer;
  UsbResetState& m_usb;
  LogFn m_log;
  int m_lastCharge = kChargingOff;
  bool m_answered = false;
  bool m_pause = false;
  int m_pauseTicks = 0;
};

}  // namespace talvesk::app
