/*
 * Finds the thermal printer among the FTDI devices, sends it commands and raster lines, and keeps
 * the battery and charging state from its replies. Operations that talk to the printer hold
 * m_wire, search in repeated passes, configure the port, exchange bytes and close it. PrintPage
 * chains them: it sends the charging command, stops on a fault bit and sends the lines; if the
 * third reply byte was positive, it also reads the battery before and after and writes the two
 * logs. SendPrinterCommand leaves reply bytes in m_state that shape how ReadVoltage parses its
 * answer, so the order of these calls matters.
 */
#include "reports/ThermalPrinter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace talvesk::reports {

namespace {

constexpr std::uint8_t kEsc = 27;
// Passes count searches, and the last has no pause after it: a command gives up after about 6
// seconds of pauses, a page after about 20.
constexpr int kCommandPasses = 4;
constexpr int kPrintPasses = 11;
constexpr int kMaxShortWrites = 4;
constexpr auto kPassPause = std::chrono::milliseconds(2000);
constexpr const char* kOpenFailed = "не смог открыть устройство";
constexpr const char* kResetFailed = "не смог сбросить устройство";

bool isPrinter(const std::string& d) { return d == kFirstPrinter || d == kSecondPrinter; }
bool isKnown(const std::string& d) { return isPrinter(d) || d == kCardiomodulePC || d == kCardiomodule12; }

}  // namespace

std::array<std::uint8_t, kRasterPacketBytes> rasterPacket(const DotLine& line) {
  std::array<std::uint8_t, kRasterPacketBytes> p{};
  p[0] = kEsc;
  p[1] = 0;
  // Byte 103 of the line goes out first, as p[2], and byte 0 last, as p[105].
  for (std::size_t k = 0; k < kDotLineBytes; ++k) p[2 + k] = line[kDotLineBytes - 1 - k];
  return p;
}

ThermalPrinter::ThermalPrinter(platform::IFtdiDevices& devices, ThermalEnvironment env)
    : m_devices(devices), m_env(std::move(env)) {
  if (!m_env.sleep) m_env.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

void ThermalPrinter::log(const std::string& kind, const std::string& text) const {
  if (m_env.log) m_env.log(kind, text);
}
std::string ThermalPrinter::now() const { return m_env.nowText ? m_env.nowText() : std::string(); }
long long ThermalPrinter::seconds() const { return m_env.secondsSinceWakeUp ? m_env.secondsSinceWakeUp() : 0; }
bool ThermalPrinter::resetAvailable() const { return m_env.resetAvailable && m_env.resetAvailable(); }

std::string ThermalPrinter::wakeText(int printers, bool withFlag) const {
  std::string s = " after wakeup " + std::to_string(seconds()) + " сек";
  if (withFlag)
    s += " FTCount=" + std::to_string(printers) + " AvailableResetUSBDevices " + (resetAvailable() ? "1" : "0");
  return s;
}

// The USB converter may vanish after the computer slept; restarting it is
// allowed once a minute after the wake-up.
void ThermalPrinter::EnableUSB() {
  if (!resetAvailable() || seconds() < 59) return;
  log(" enableusb after wakeup " + std::to_string(seconds()) + " сек.", now());
  if (m_env.takeResetPermission) m_env.takeResetPermission();
  if (m_env.restartConverter) m_env.restartConverter();
}

// Lists the devices afresh and opens the first printer listed. A missing printer, or an incomplete
// set when a complete one is needed, gives a null port with the counts filled in; a printer that
// is listed but can't be opened, reset or purged throws.
ThermalPrinter::Found ThermalPrinter::findOnce(Need need) {
  Found f;
  const std::vector<platform::FtdiListEntry> list = platform::listFtdiDevices(m_devices);
  f.listed = static_cast<int>(list.size());
  const platform::FtdiListEntry* printer = nullptr;
  for (const auto& e : list) {
    if (isKnown(e.description)) ++f.known;
    if (e.description == kSecondPrinter) f.secondModel = true;
    if (isPrinter(e.description)) {
      ++f.printers;
      if (printer == nullptr) printer = &e;
    }
  }
  // The second model is enough on its own; the first needs another known device beside it, so a
  // lone TERMOPRINTER has known = 1 and isn't opened for commands.
  const bool complete = f.secondModel || f.known == 2;
  if (printer == nullptr || (need == Need::CompleteSet && !complete)) return f;
  f.port = m_devices.openBySerialNumber(printer->serial);
  if (!f.port) throw std::runtime_error(kOpenFailed);
  if (!f.port->reset() || !f.port->purge()) {
    close(f.port);
    throw std::runtime_error(kResetFailed);
  }
  return f;
}

// Open errors are logged and retried like a missing printer, so the caller gets a null port, not
// an exception. The callers hold the lock meanwhile, through up to three pauses.
ThermalPrinter::Found ThermalPrinter::findForCommand(const std::string& what) {
  Found f;
  for (int pass = 1; pass <= kCommandPasses; ++pass) {
    try {
      f = findOnce(Need::CompleteSet);
    } catch (const std::exception& e) {
      if (m_env.errorLog) m_env.errorLog("voltage", e.what());
      f.port.reset();
    }
    if (f.port) return f;
    log("EnableUSB(true) " + what + (f.listed == 0 ? " 2" : ""), now());
    if (pass < kCommandPasses) {
      EnableUSB();
      m_env.sleep(kPassPause);
    }
  }
  return f;
}

bool ThermalPrinter::configure(platform::IFtdiPort& port) {
  return port.setBaudRate(kThermalBaud) && port.setDataCharacteristics8N1() && port.setNoFlowControl() &&
         port.setTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(500)) && port.setRts(false) &&
         port.setDtr(false);
}

// Stricter in effect than configure, which returns false: a throw here ends the page, and
// PrintPage shows its text to the user.
void ThermalPrinter::configureOrThrow(platform::IFtdiPort& port) {
  if (!port.setBaudRate(kThermalBaud)) throw std::runtime_error("FT_SetBaudRate error");
  if (!port.setDataCharacteristics8N1()) throw std::runtime_error("FT_SetDataCharacteristics error");
  port.setNoFlowControl();
  port.setTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(500));
  port.setRts(false);
  port.setDtr(false);
}

// Accepts a null port and leaves the pointer null, so each exit path can call it without a test
// and a second call does nothing.
void ThermalPrinter::close(std::unique_ptr<platform::IFtdiPort>& port) {
  if (!port) return;
  port->reset();
  port.reset();
}

namespace {
bool writeByte(platform::IFtdiPort& port, std::uint8_t b) { return port.write(std::span(&b, 1)) == 1; }
bool readByte(platform::IFtdiPort& port, std::uint8_t& b) { return port.read(std::span(&b, 1)) == 1; }
}  // namespace

// Sends ESC 3 and reads the status byte by byte; its length depends on the printer model and on
// what the last command's reply left in m_state. A partial reply is not stored: it counts as a
// failure and the caller sees read = false.
BatteryReading ThermalPrinter::ReadVoltage() {
  std::lock_guard lock(m_wire);
  BatteryReading r;
  Found f = findForCommand("voltage");
  r.knownDevices = f.known;
  r.secondModel = f.secondModel;
  r.devicesListed = f.known > 0;
  r.menuButtonsEnabled = f.known == 2 || f.secondModel;
  if (f.known == 0) {
    log(" voltage exit FTCount=0", now());
    close(f.port);
    return r;
  }
  const ThermalReplyForm form{f.secondModel, m_state.PrinterAnswered, m_state.ReplyByte3};
  ThermalStatus bytes{};
  bool complete = false;
  // Without an opened printer nothing is written or read: the status is
  // unknown, which is not the same as a fault-free printer with an empty battery.
  if (f.port && configure(*f.port)) {
    m_env.sleep(std::chrono::milliseconds(100));
    if (writeByte(*f.port, kEsc) && writeByte(*f.port, 3)) {
      m_env.sleep(std::chrono::milliseconds(10));
      const int length = statusReplyLength(form);
      complete = true;
      for (int i = 0; i < length; ++i) {
        if (!readByte(*f.port, bytes[static_cast<std::size_t>(i)])) {
          log(" voltage rs<>1 n=" + std::to_string(i), now());
          complete = false;
          break;
        }
      }
    }
  }
  if (!complete) {
    if (f.port) {
      try {
        // The move leaves f.port null if the restart throws, so the close below then has nothing
        // to do. A reopened port is closed there too; the status command isn't repeated in this
        // call.
        f.port = RestartTermoPrinter(std::move(f.port));
      } catch (const std::exception& e) {
        if (m_env.errorLog) m_env.errorLog("voltage", e.what());
      }
      log(" voltage RestartTermoPrinter FTCount=" + std::to_string(f.known), now());
    }
    ++m_state.StatusFailures;
    close(f.port);
    return r;
  }
  m_state.StatusFailures = 0;
  m_state.TermoPrinterStatus = bytes;
  r.read = true;
  r.status = bytes;
  r.percent = chargePercent(form, bytes);
  r.colour = batteryButtonColour(r.percent);
  r.charging = chargingOn(form, bytes);
  r.chargeLabel = r.charging ? "Зарядка включена" : "Зарядка выключена";
  r.chargeButton = r.charging ? "Выкл. зарядку" : "Вкл. зарядку";
  // LastChargePercent starts at -1, so even a first reading of 0 percent marks the caption as
  // changed.
  if (r.percent != m_state.LastChargePercent || r.charging != m_state.LastCharging) {
    r.captionChanged = true;
    m_state.LastChargePercent = r.percent;
    m_state.LastCharging = r.charging;
  }
  r.buttonCaption = batteryButtonCaption(r.percent, r.charging);
  r.balanceCaption = balanceCaption(form, bytes, m_state.BatteryEmptyLevel, m_state.BatteryPagesPerUnit);
  close(f.port);
  return r;
}

int ThermalPrinter::SendPrinterCommand(std::uint8_t command) {
  std::lock_guard lock(m_wire);
  // Cleared first so that a short or absent reply leaves zeros: PrintPage takes ReplyByte3 > 0 as
  // the sign to read the battery and write the logs, and a value from an earlier command would
  // mislead it.
  m_state.ReplyByte2 = 0;
  m_state.ReplyByte3 = 0;
  int result = -1;
  Found f = findForCommand("zaryad");
  if (f.port && configure(*f.port)) {
    m_env.sleep(std::chrono::milliseconds(100));
    if (writeByte(*f.port, kEsc) && writeByte(*f.port, command)) {
      m_env.sleep(std::chrono::milliseconds(100));
      std::uint8_t b = 0;
      if (readByte(*f.port, b)) {
        result = b;
        if (readByte(*f.port, b)) {
          m_state.ReplyByte2 = b;
          if (readByte(*f.port, b)) m_state.ReplyByte3 = b;
        }
      }
    }
  }
  // Stays true once set: a later command without an answer doesn't clear it, and ReadVoltage
  // passes it on in its reply form.
  if (result >= 0) m_state.PrinterAnswered = true;
  close(f.port);
  return result;
}

void ThermalPrinter::SetPrintDensity(std::uint8_t density) {
  std::lock_guard lock(m_wire);
  Found f = findForCommand("setdensity");
  if (f.port && configure(*f.port)) {
    m_env.sleep(std::chrono::milliseconds(100));
    writeByte(*f.port, kEsc) && writeByte(*f.port, 2) && writeByte(*f.port, density);
  }
  close(f.port);
}

bool ThermalPrinter::TermoPrinterPresent() {
  std::lock_guard lock(m_wire);
  int known = 0;
  bool second = false;
  for (const auto& e : platform::listFtdiDevices(m_devices)) {
    if (isKnown(e.description)) ++known;
    if (e.description == kSecondPrinter) second = true;
  }
  return second || known == 2;
}

// The lock covers only the listing, so other operations can use the printer during the pause.
// cancel is tested once a round and may take a whole pause to act. The first printer model doesn't
// end the wait.
bool ThermalPrinter::CheckTalveskPC_USB(int rounds, const std::atomic<bool>* cancel) {
  for (int round = 0; round < rounds; ++round) {
    if (cancel != nullptr && cancel->load()) return false;
    std::vector<platform::FtdiListEntry> list;
    {
      std::lock_guard lock(m_wire);
      list = platform::listFtdiDevices(m_devices);
    }
    for (const auto& e : list)
      if (e.description == kSecondPrinter || e.description == kCardiomodulePC || e.description == kCardiomodule12)
        return true;
    log(list.empty() ? "EnableUSB(true) checkTalveskPC_USB 2" : "EnableUSB(true) checkTalveskPC_USB", now());
    EnableUSB();
    m_env.sleep(kPassPause);
  }
  return false;
}

// Closes the old port before searching, then returns a new configured one, or null after four
// passes. Errors from opening or configuring pass to the caller: ReadVoltage logs them, and
// printBitmap lets them through to PrintPage.
std::unique_ptr<platform::IFtdiPort> ThermalPrinter::RestartTermoPrinter(std::unique_ptr<platform::IFtdiPort> old) {
  close(old);
  for (int pass = 1; pass <= kCommandPasses; ++pass) {
    Found f = findOnce(Need::PrinterAlone);
    if (f.port) {
      configureOrThrow(*f.port);
      return std::move(f.port);
    }
    if (pass < kCommandPasses) {
      log(f.listed > 0 ? "EnableUSB(true) restarttemoprinter" + wakeText(f.printers, true)
                       : std::string("EnableUSB(true) restarttemoprinter 2"),
          now());
      EnableUSB();
      m_env.sleep(kPassPause);
    } else if (seconds() >= 59) {
      log(f.listed > 0 ? "Принтер не найден 3" + wakeText(f.printers, true) : "Принтер не найден 4" + wakeText(0, false),
          now());
      if (resetAvailable() && m_env.message) m_env.message(kPrinterNotFound);
    }
  }
  return nullptr;
}

// Needs the printer alone, unlike the commands, so the first model can print with no cardiomodule
// listed.
PagePrintOutcome ThermalPrinter::printBitmap(std::span<const DotLine> lines) {
  std::lock_guard lock(m_wire);
  std::unique_ptr<platform::IFtdiPort> port;
  for (int pass = 1; pass <= kPrintPasses && !port; ++pass) {
    Found f = findOnce(Need::PrinterAlone);
    port = std::move(f.port);
    if (port) break;
    if (pass < kPrintPasses) {
      if (f.listed == 0) {
        EnableUSB();
        log("EnableUSB(true) printbitmap 2", now());
      } else {
        log("EnableUSB(true) printbitmap", now());
      }
      EnableUSB();
      m_env.sleep(kPassPause);
    } else if (seconds() >= 59) {
      log(f.listed == 0 ? "Принтер не найден 2" + wakeText(0, false) : "Принтер не найден 1" + wakeText(0, true),
          now());
    }
  }
  // A page that was not sent must not look printed, whatever the time since
  // the last wake-up: the user is told and the preview stays open.
  if (!port) return PagePrintOutcome::PrinterMissing;

  // Refers to port itself, so it closes whichever port is current on each way out, a reopened one
  // included. It stands before configureOrThrow so that a throw there closes the port too.
  struct Closer {
    std::unique_ptr<platform::IFtdiPort>& p;
    ~Closer() { close(p); }
  } closer{port};
  configureOrThrow(*port);

  // Counted over the whole page, not per line: three short writes are survived wherever they fall,
  // and the fourth abandons the page.
  int failures = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto packet = rasterPacket(lines[i]);
    int written = port ? port->write(packet) : -1;
    while (written < static_cast<int>(kRasterPacketBytes)) {
      if (++failures >= kMaxShortWrites) return PagePrintOutcome::Abandoned;
      const int status = written < 0 ? written : 0;
      log("printBitmap", " FT_Result=" + std::to_string(status) + " Итерация № " + std::to_string(i) + " из " +
                             std::to_string(static_cast<long long>(lines.size()) - 1) + " Записано байт " +
                             std::to_string(std::max(written, 0)) + " № ЭКГ " + std::to_string(m_studyNumber) + " " +
                             now());
      m_env.sleep(std::chrono::milliseconds(10));
      // The failed line is sent again in full on the reopened port. If the restart returns null,
      // written becomes -1 and the next turn counts another failure.
      port = RestartTermoPrinter(std::move(port));
      written = port ? port->write(packet) : -1;
    }
  }
  std::array<std::uint8_t, kRasterPacketBytes> feed{};
  feed[0] = kEsc;
  // Each packet is ESC, 0 and 104 zero bytes, a line with no dots; the default of 3 units sends
  // 240 of them.
  for (int i = 0; port && i < m_feedUnits * 80; ++i) port->write(feed);
  return PagePrintOutcome::Printed;
}

PagePrintOutcome ThermalPrinter::PrintPage(std::span<const DotLine> lines, std::int32_t blackDots,
                                           std::uint32_t recordNumber) {
  auto say = [this](const std::string& text) {
    if (m_env.message) m_env.message(text);
  };
  try {
    log("BtnPrintClick", "before zaryad" + now());
    // Repeating the last charging command keeps the chosen charging mode and brings back the fault
    // bits. With several set, only the first of overheat, paper and lever is reported.
    const int reply = SendPrinterCommand(static_cast<std::uint8_t>(m_state.LastChargeCommand));
    log("BtnPrintClick", "after zaryad" + now());
    // A result of -1 doesn't stop the page: a first-model printer listed alone gets no command for
    // want of a complete set, yet printBitmap can still find it.
    if (reply >= 0) {
      const char* fault = (reply & kPrinterOverheat)     ? "Перегрев!"
                          : (reply & kPrinterNoPaper)     ? "Отсутствует бумага!"
                          : (reply & kPrinterLeverRaised) ? "Поднят рычаг!"
                                                          : nullptr;
      if (fault != nullptr) {
        say(fault);
        return PagePrintOutcome::PrinterFault;
      }
    }
    const bool percentReporting = m_state.ReplyByte3 > 0;
    if (percentReporting) {
      const BatteryReading before = ReadVoltage();
      if (before.read && (before.status[1] & kChargerBatteryEmpty)) say("Аккумулятор термопринтера разряжен!");
    }
    const PagePrintOutcome sent = printBitmap(lines);
    if (sent == PagePrintOutcome::PrinterMissing) say(kPrinterNotFound);
    if (sent == PagePrintOutcome::Abandoned) say(kPageAbandoned);
    if (sent != PagePrintOutcome::Printed) return sent;
    if (percentReporting) {
      const BatteryReading after = ReadVoltage();
      // If the status can't be read after the page, the entry is still written, with zero status
      // bytes.
      WriteTermoPrinterLog(recordNumber, static_cast<std::int32_t>(lines.size()), blackDots,
                           after.read ? after.status : ThermalStatus{});
    }
    return PagePrintOutcome::Printed;
  } catch (const std::exception& e) {
    say(e.what());
    return PagePrintOutcome::Failed;
  }
}

void ThermalPrinter::WriteTermoPrinterLog(std::uint32_t recordNumber, std::int32_t lines, std::int32_t blackDots,
                                          const ThermalStatus& status) {
  int h = 0, m = 0, s = 0;
  double dateTime = 0;
  if (m_env.localTime) m_env.localTime(h, m, s, dateTime);
  {
    // Binary mode keeps the CR LF as written; text mode on Windows would make it CR CR LF. The
    // block closes this file before the next is opened.
    std::ofstream log(m_env.logFolder / "Termoprinter.log", std::ios::binary | std::ios::app);
    log << thermalLogLine(h, m, s, status) << "\r\n";
  }
  const auto record = thermalDtaRecord(status, lines, blackDots, static_cast<std::int32_t>(recordNumber), dateTime);
  std::ofstream dta(m_env.logFolder / "Termoprinter.dta", std::ios::binary | std::ios::app);
  dta.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

int ThermalPrinter::toggleCharging(bool chargingShown) {
  const std::uint8_t command = chargingShown ? 4 : 5;
  const char* suffix = chargingShown ? "" : " 2";
  log("BtnZaryadClick FAcc", std::string("before zaryad") + suffix + now());
  SendPrinterCommand(command);
  log("BtnZaryadClick FAcc", std::string("after zaryad") + suffix + now());
  // Stored whether or not the printer answered, so the next PrintPage sends this command again.
  m_state.LastChargeCommand = command;
  return command;
}

bool ThermalPrinter::ifIdle(const std::function<void(ThermalPrinter&)>& op) {
  // The mutex is recursive, so op can call the locking methods from this same thread while the
  // lock is held here.
  std::unique_lock lock(m_wire, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  op(*this);
  return true;
}

}  // namespace talvesk::reports
