#pragma once
// The links other windows take to the one thermal printer of the program.
//
// A page holds the printer's lock for as long as it takes to send (a minute
// and more), and the main menu's battery poll and the settings window run on
// the GUI thread, which must not wait that long. So the menu's link only acts
// when the printer is free and otherwise reports no answer (the poll asks
// again on its next tick), and the density is sent from a thread of its own,
// after the page that holds the printer.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/FtdiBus.h"
#include "reports/ThermalPrinter.h"
#include "shell/PrinterPoll.h"

namespace talvesk::app {
class TFBase;
}

namespace talvesk::reports {

// The main menu's battery poll and charging button.
class MenuThermalPrinterLink final : public app::IThermalPrinter {
 public:
  explicit MenuThermalPrinterLink(ThermalPrinter& printer) : m_printer(printer) {}
  // -1 while the printer is busy; the command sent becomes the charging
  // command every page re-sends.
  int SendPrinterCommand(std::uint8_t command) override;
  // False while the printer is busy or gave no complete reply.
  bool ReadVoltage(int& percent, bool& charging) override;

 private:
  ThermalPrinter& m_printer;
};

// The settings window's print density. SetPrintDensity returns at once; the
// density goes out on the writer's thread as soon as the printer is free.
// When several are asked for before the first went out, only the last is
// sent. A density still waiting when the writer ends is dropped.
class ThermalDensityWriter {
 public:
  explicit ThermalDensityWriter(ThermalPrinter& printer);
  ~ThermalDensityWriter();
  ThermalDensityWriter(const ThermalDensityWriter&) = delete;
  ThermalDensityWriter& operator=(const ThermalDensityWriter&) = delete;

  void SetPrintDensity(int density);
  // Waits until every density asked for so far went out.
  void waitIdle();

 private:
  void run();

  ThermalPrinter& m_printer;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::optional<int> m_pending;
  bool m_sending = false;
  bool m_stop = false;
  std::thread m_thread;
};

// The thermal printer of the running program: the libftdi1 devices, the
// printer, the menu's link and the density writer. Made before the start;
// bound to the main form once it exists, which gives the printer its logs,
// messages (shown on the GUI thread), the wake-up state of the USB restart
// and the paper feed.
// The USB converters restarted (the printer's recovery after a wake-up and
// the main menu's "Перезапуск устройств"); a restart refused is logged.
void RestartUsbConverters();

class ProgramThermalPrinter {
 public:
  ProgramThermalPrinter();
  ~ProgramThermalPrinter();
  void bind(app::TFBase& base);

  ThermalPrinter& printer() { return m_printer; }
  app::IThermalPrinter& menuLink() { return m_menu; }
  ThermalDensityWriter& density() { return m_density; }

 private:
  ThermalEnvironment environment();

  platform::LibFtdiDevices m_devices;
  app::TFBase* m_base = nullptr;
  ThermalPrinter m_printer;
  MenuThermalPrinterLink m_menu{m_printer};
  ThermalDensityWriter m_density{m_printer};
};

}  // namespace talvesk::reports
