#pragma once
// The battery-powered thermal printer on USB (an FTDI converter): finding it
// among the FTDI devices, the status (ESC 3), charging (ESC 4 / ESC 5) and
// density (ESC 2 n) commands, the raster line protocol that prints a page, the
// paper feed, reopening after short writes, the wake-up recovery of the USB
// converter and the two printer logs.
//
// No device handle outlives an operation: each one opens the printer by the
// serial number of its list entry, resets and purges it, configures the link,
// talks, and resets and closes it again. The object serialises its operations
// with a lock, so the print worker and the main menu's battery poll never
// interleave on the wire. Pauses and the clock come from the environment, so
// tests run at full speed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FtdiBus.h"
#include "reports/ThermalPrinterStatus.h"

namespace talvesk::reports {

inline constexpr int kThermalBaud = 230400;
inline constexpr std::size_t kDotLineBytes = 104;  // 832 dots across the paper
inline constexpr std::size_t kRasterPacketBytes = 106;
using DotLine = std::array<std::uint8_t, kDotLineBytes>;

// Known device descriptions (compared exactly).
inline constexpr const char* kFirstPrinter = "TERMOPRINTER";
inline constexpr const char* kSecondPrinter = "TERMOPRINTER_2";
inline constexpr const char* kCardiomodulePC = "TALVESK-PC";
inline constexpr const char* kCardiomodule12 = "TALVESK-12";

inline constexpr const char* kPrinterNotFound = "Принтер не найден!";
inline constexpr const char* kPageAbandoned = "Страница не напечатана: принтер не принимает данные!";

// The packet of one raster line: ESC, 0, then the line's bytes last first.
std::array<std::uint8_t, kRasterPacketBytes> rasterPacket(const DotLine& line);

// What the printer needs from around it.
struct ThermalEnvironment {
  std::function<void(std::chrono::milliseconds)> sleep;  // default: the thread sleeps
  // Operations.log: kind and text.
  std::function<void(const std::string& kind, const std::string& text)> log;
  // A TMyException of that name with that message (Errors.log).
  std::function<void(const std::string& name, const std::string& message)> errorLog;
  std::function<std::string()> nowText;  // the time as the logs write it
  // A message to the user (delivered on the GUI thread by the caller's side).
  std::function<void(const std::string& text)> message;
  // Wake-up recovery: whether a USB restart is allowed now, the seconds since
  // the computer woke up, taking the permission (it comes back by the main
  // form's timer), and the restart of the USB serial converter itself.
  std::function<bool()> resetAvailable;
  std::function<long long()> secondsSinceWakeUp;
  std::function<void()> takeResetPermission;
  std::function<void()> restartConverter;
  // Folder of Termoprinter.log and Termoprinter.dta.
  std::filesystem::path logFolder;
  // Local time of a printed page: hour, minute, second and the TDateTime value.
  std::function<void(int& h, int& m, int& s, double& dateTime)> localTime;
};

// The printer state the program keeps from start-up on.
struct ThermalPrinterState {
  int LastChargeCommand = 4;
  bool PrinterAnswered = false;
  int ReplyByte2 = 0, ReplyByte3 = 0;
  ThermalStatus TermoPrinterStatus{};
  int LastChargePercent = -1;
  bool LastCharging = false;
  int StatusFailures = 0;
  int BatteryEmptyLevel = 210, BatteryPagesPerUnit = 5;
};

// One status command's outcome.
struct BatteryReading {
  bool read = false;         // a complete reply from the printer
  bool devicesListed = false;  // some known device was listed
  int knownDevices = 0;
  bool secondModel = false;
  bool menuButtonsEnabled = false;  // registration and verification buttons
  int percent = 0;
  bool charging = false;
  ThermalStatus status{};
  std::uint32_t colour = 0;
  bool captionChanged = false;  // percent or charging differ from the last shown
  std::string buttonCaption, balanceCaption;
  std::string chargeLabel, chargeButton;  // "Зарядка включена"/"Выкл. зарядку" or the other pair
};

enum class PagePrintOutcome {
  Printed,
  PrinterFault,    // overheat, no paper or lever raised: nothing sent, the preview stays open
  PrinterMissing,  // no printer after the passes: nothing sent
  Abandoned,       // the fourth short write stopped the page
  Failed,          // the device could not be opened or configured
};

class ThermalPrinter {
 public:
  ThermalPrinter(platform::IFtdiDevices& devices, ThermalEnvironment env);

  ThermalPrinterState& state() { return m_state; }
  // Where messages to the user go (the print worker routes them to the GUI thread).
  void setMessageSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(m_wire);
    m_env.message = std::move(sink);
  }
  // Paper feed after a page: Prokrutka x 80 blank lines.
  void setFeedUnits(int prokrutka) { m_feedUnits = prokrutka; }
  // Study number for the short-write log lines.
  void setStudyNumber(std::uint32_t n) { m_studyNumber = n; }

  BatteryReading ReadVoltage();
  // ESC and the command (4 charging off, 5 on): the first reply byte or -1.
  int SendPrinterCommand(std::uint8_t command);
  void SetPrintDensity(std::uint8_t density);
  bool TermoPrinterPresent();
  // Waits until a cardiomodule (or the second printer model) is listed: at most
  // `rounds` rounds of 2 s with a wake-up attempt each, ended early by `cancel`.
  bool CheckTalveskPC_USB(int rounds, const std::atomic<bool>* cancel = nullptr);
  // Sends the lines and the feed. Throws std::runtime_error with the texts of
  // the device errors ("не смог открыть устройство", "FT_SetBaudRate error" ...).
  PagePrintOutcome printBitmap(std::span<const DotLine> lines);
  // The whole print of a page: the charging command and its fault bits, the
  // battery warning, the lines, the logs. Never throws; failures reach the user
  // through the environment's message.
  PagePrintOutcome PrintPage(std::span<const DotLine> lines, std::int32_t blackDots, std::uint32_t recordNumber);
  void WriteTermoPrinterLog(std::uint32_t recordNumber, std::int32_t lines, std::int32_t blackDots,
                            const ThermalStatus& status);

  // The battery window's charging button: the new LastChargeCommand.
  int toggleCharging(bool chargingShown);

  // Runs `op` under the printer's lock only when no one holds it now; false
  // (and `op` not run) while a page or another operation is on the wire. For
  // callers on the GUI thread, which must not wait out a page.
  bool ifIdle(const std::function<void(ThermalPrinter&)>& op);

 private:
  struct Found {
    std::unique_ptr<platform::IFtdiPort> port;
    int listed = 0;        // devices in the list
    int known = 0;         // known descriptions listed
    int printers = 0;      // printers listed
    bool secondModel = false;
  };
  enum class Need { CompleteSet, PrinterAlone };
  // One pass of the search; open failures throw std::runtime_error.
  Found findOnce(Need need);
  // The command passes (status, charging, density): four passes, wake-up
  // attempts between them; open failures go to the error log as "voltage".
  Found findForCommand(const std::string& what);
  std::unique_ptr<platform::IFtdiPort> RestartTermoPrinter(std::unique_ptr<platform::IFtdiPort> old);
  void EnableUSB();
  bool configure(platform::IFtdiPort& port);
  void configureOrThrow(platform::IFtdiPort& port);
  static void close(std::unique_ptr<platform::IFtdiPort>& port);
  void log(const std::string& kind, const std::string& text) const;
  std::string now() const;
  long long seconds() const;
  bool resetAvailable() const;
  std::string wakeText(int printers, bool withFlag) const;

  platform::IFtdiDevices& m_devices;
  ThermalEnvironment m_env;
  ThermalPrinterState m_state;
  int m_feedUnits = 3;
  std::uint32_t m_studyNumber = 0;
  std::recursive_mutex m_wire;
};

}  // namespace talvesk::reports
