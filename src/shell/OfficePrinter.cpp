/*
 * Turns the two printer settings into one choice held behind a mutex, and resolves that choice
 * against the system's printers each time it is used. SelectOfficePrinter checks the name and
 * publishes the result; CurrentPrinterInfo and ApplyCurrentOfficePrinter read it back on every
 * call, so a new choice takes effect at the next use. RedirectToPdf and SavedAsPdfText stand apart
 * and do not consult the choice.
 */
#include "shell/OfficePrinter.h"

#include <algorithm>
#include <mutex>

#include "core/ErrorLog.h"

namespace talvesk {
namespace {

// Guards g_current, which is copied in and out whole, so a reader never gets the name of one
// choice with the duplex mode of another.
std::mutex g_mutex;
OfficePrinterChoice g_current;

}  // namespace

std::optional<QPrinter::DuplexMode> duplexModeOf(int stored) {
  switch (stored) {
    case kDuplexOneSided: return QPrinter::DuplexNone;
    case kDuplexLongEdge: return QPrinter::DuplexLongSide;
    case kDuplexShortEdge: return QPrinter::DuplexShortSide;
    default: return std::nullopt;
  }
}

std::optional<int> storedDuplexOf(QPrinter::DuplexMode mode) {
  switch (mode) {
    case QPrinter::DuplexNone: return kDuplexOneSided;
    case QPrinter::DuplexLongSide: return kDuplexLongEdge;
    case QPrinter::DuplexShortSide: return kDuplexShortEdge;
    default: return std::nullopt;
  }
}

OfficePrinterChoice chooseOfficePrinter(const std::vector<std::string>& installed, const std::string& printerName,
                                        int printerDuplex) {
  OfficePrinterChoice choice;
  // The duplex mode below is kept even when the name is dropped here, so it then applies to the
  // default printer.
  if (!printerName.empty() && std::find(installed.begin(), installed.end(), printerName) != installed.end())
    choice.printerName = printerName;
  choice.duplex = duplexModeOf(printerDuplex);
  return choice;
}

std::vector<std::string> InstalledPrinterNames() {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
}

void SetCurrentOfficePrinter(const OfficePrinterChoice& choice) {
  std::lock_guard lock(g_mutex);
  g_current = choice;
}

OfficePrinterChoice CurrentOfficePrinter() {
  std::lock_guard lock(g_mutex);
  return g_current;
}

OfficePrinterChoice SelectOfficePrinter(const std::string& printerName, int printerDuplex,
                                        const std::function<std::vector<std::string>()>& installed) {
  // A supplied function that returns an empty list is still believed: every name then falls back
  // to the default.
  const OfficePrinterChoice choice =
      chooseOfficePrinter(installed ? installed() : InstalledPrinterNames(), printerName, printerDuplex);
  // An empty setting asks for the default printer, so only a name that was given and then dropped
  // is logged.
  if (!printerName.empty() && choice.printerName.empty())
    MyExceptionLog().Add("(PrinterName) the printer \"" + printerName +
                         "\" is not installed; the default printer is used");
  SetCurrentOfficePrinter(choice);
  return choice;
}

QPrinterInfo CurrentPrinterInfo() {
  const OfficePrinterChoice choice = CurrentOfficePrinter();
  if (!choice.printerName.empty()) {
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(choice.printerName));
    // A printer removed while the program runs leaves the default in its place.
    if (!info.isNull()) return info;
  }
  return QPrinterInfo::defaultPrinter();
}

bool ApplyCurrentOfficePrinter(QPrinter& printer) {
  const QPrinterInfo info = CurrentPrinterInfo();
  if (info.isNull()) return false;
  printer.setPrinterName(info.printerName());
  const auto duplex = CurrentOfficePrinter().duplex;
  if (duplex) {
    const QList<QPrinter::DuplexMode> offered = info.supportedDuplexModes();
    // An empty list counts as unknown, so the mode is set anyway. If the list holds only one-sided
    // and long edge, a short-edge choice is skipped and the printer keeps its own setting.
    if (offered.isEmpty() || offered.contains(*duplex)) printer.setDuplex(*duplex);
  }
  return true;
}

bool RedirectToPdf(QPrinter& printer, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // This check decides, not the result of the creation, so a folder that already exists passes.
  // The printer is changed only afterwards, which leaves it untouched on false.
  if (!std::filesystem::is_directory(file.parent_path(), ec)) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file.string()));
  return true;
}

std::string SavedAsPdfText(const std::filesystem::path& file) {
  return "Принтер не установлен. Документ записан в файл <" + file.string() + ">";
}

}  // namespace talvesk
