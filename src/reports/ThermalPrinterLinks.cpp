/*
 * Connects the menu, the settings window and the printer's own callbacks to one shared
 * ThermalPrinter. Menu calls go through ifIdle and give up when the printer is busy, while a
 * density is handed under a mutex to a writer thread that sends it later. The callbacks are built
 * in the constructor but read m_base only when they run, so bind can supply the main form
 * afterwards.
 */
#include "reports/ThermalPrinterLinks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QTimer>

#include <cmath>

#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "core/Paths.h"
#include "platform/UsbConverterRestart.h"
#include "shell/MainForm.h"

namespace talvesk::reports {

void RestartUsbConverters() {
  const platform::UsbRestartResult r = platform::RestartUsbSerialConverters();
  if (!r.failure.empty())
    WriteOperationsLog("enableusb", "перезапуск USB-преобразователей: " + std::to_string(r.restarted) + " из " +
                                        std::to_string(r.found) + ", " + r.failure);
}

int MenuThermalPrinterLink::SendPrinterCommand(std::uint8_t command) {
  // Stays -1 when ifIdle does not run the callback.
  int reply = -1;
  m_printer.ifIdle([&](ThermalPrinter& p) {
    reply = p.SendPrinterCommand(command);
    p.state().LastChargeCommand = command;
  });
  return reply;
}

bool MenuThermalPrinterLink::ReadVoltage(int& percent, bool& charging) {
  std::optional<BatteryReading> r;
  m_printer.ifIdle([&](ThermalPrinter& p) { r = p.ReadVoltage(); });
  // Two failures meet here: the callback never ran, or the reading is marked incomplete. The
  // output arguments keep their old values in both.
  if (!r || !r->read) return false;
  percent = r->percent;
  charging = r->charging;
  return true;
}

// The thread starts in the initializer list. m_thread is declared last, so the mutex, the
// condition variable and the flags already exist when run() first touches them.
ThermalDensityWriter::ThermalDensityWriter(ThermalPrinter& printer)
    : m_printer(printer), m_thread([this] { run(); }) {}

ThermalDensityWriter::~ThermalDensityWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    m_pending.reset();
  }
  m_wake.notify_all();
  // A density already being sent is finished first, so this can block for as long as that send
  // takes.
  m_thread.join();
}

void ThermalDensityWriter::SetPrintDensity(int density) {
  {
    std::lock_guard lock(m_mutex);
    m_pending = density;
  }
  // run() and waitIdle() wait on the same variable with different conditions, so waking just one
  // could pick the wrong waiter.
  m_wake.notify_all();
}

void ThermalDensityWriter::waitIdle() {
  std::unique_lock lock(m_mutex);
  m_wake.wait(lock, [this] { return !m_pending && !m_sending; });
}

void ThermalDensityWriter::run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_pending; });
    if (m_stop) return;
    const int density = *m_pending;
    // Clearing m_pending and setting m_sending under one lock leaves no gap in which waitIdle()
    // would see the writer as idle. The lock is then released so that SetPrintDensity callers do
    // not wait for the printer.
    m_pending.reset();
    m_sending = true;
    lock.unlock();
    m_printer.SetPrintDensity(static_cast<std::uint8_t>(density));
    lock.lock();
    m_sending = false;
    m_wake.notify_all();
  }
}

namespace {
std::string nowText() { return QDateTime::currentDateTime().toString("dd.MM.yyyy h:mm:ss").toStdString(); }
}  // namespace

// m_base is declared before m_printer, so it is already null when environment() hands out
// callbacks that capture this.
ProgramThermalPrinter::ProgramThermalPrinter() : m_printer(m_devices, environment()) {}

ProgramThermalPrinter::~ProgramThermalPrinter() = default;

void ProgramThermalPrinter::bind(app::TFBase& base) {
  m_base = &base;
  m_printer.setFeedUnits(base.Settings().Prokrutka);
}

// Until the main form exists (nothing prints before it does) the printer
// logs and sleeps but has no one to tell and no USB restart to take.
ThermalEnvironment ProgramThermalPrinter::environment() {
  ThermalEnvironment env;
  env.log = [](const std::string& kind, const std::string& text) { WriteOperationsLog(kind, text); };
  env.errorLog = [](const std::string& name, const std::string& message) {
    TMyException logged(name, message);  // the exception's making writes Errors.log
  };
  env.nowText = nowText;
  // Every caller's message is shown on the GUI thread.
  env.message = [this](const std::string& text) {
    if (m_base == nullptr || QCoreApplication::instance() == nullptr) return;
    app::TFBase* base = m_base;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [base, text] { base->messages().warning(text); }, Qt::QueuedConnection);
  };
  env.resetAvailable = [this] { return m_base != nullptr && m_base->usbReset().AvailableResetUSBDevices(); };
  env.secondsSinceWakeUp = [this]() -> long long {
    if (m_base == nullptr) return 0;
    const auto since = app::UsbResetState::Clock::now() - m_base->usbReset().WakeUpTime();
    return std::llrint(std::chrono::duration<double>(since).count());
  };
  env.takeResetPermission = [this] {
    if (m_base == nullptr) return;
    // Permission is withdrawn at once on the calling thread. The start is queued because a QTimer
    // must be started from the thread it lives in.
    m_base->usbReset().setAvailable(false);
    QTimer* timer = m_base->availableResetUSBDevicesTimer;
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
  };
  env.restartConverter = RestartUsbConverters;
  env.logFolder = paths::programDir();
  env.localTime = [](int& h, int& m, int& s, double& dateTime) {
    const QDateTime now = QDateTime::currentDateTime();
    h = now.time().hour();
    m = now.time().minute();
    s = now.time().second();
    // Days since 30.12.1899 with the time as a fraction: noon on 01.01.1900 gives 2.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(now.date());
    dateTime = static_cast<double>(days) + now.time().msecsSinceStartOfDay() / 86400000.0;
  };
  return env;
}

}  // namespace talvesk::reports
