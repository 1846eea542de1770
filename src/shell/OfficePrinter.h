#pragma once
// The office printer the workstation prints on. Start-up chooses it by the
// PrinterName setting (the system's default printer when the name is empty or
// that printer is not installed) and gives it the double-sided mode of the
// PrinterDuplex setting. The printed pages, the printer metrics and the
// settings window all ask this one current choice, so a page is laid out for
// the printer it goes to. Nothing here fails: with no printer installed the
// choice is simply the (absent) default printer.

#include <QPrinter>
#include <QPrinterInfo>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvesk {

// PrinterDuplex as ecg.ini keeps it (the numbering older settings files use):
// 1 one-sided, 2 double-sided turned on the long edge, 3 on the short edge.
inline constexpr int kDuplexOneSided = 1;
inline constexpr int kDuplexLongEdge = 2;
inline constexpr int kDuplexShortEdge = 3;

// The mode of a stored value; nullopt for a value that names no mode, which
// leaves the printer's own setting in force.
std::optional<QPrinter::DuplexMode> duplexModeOf(int stored);
// The stored value of a mode; nullopt for the printer-decides mode, which has
// no number of its own.
std::optional<int> storedDuplexOf(QPrinter::DuplexMode mode);

struct OfficePrinterChoice {
  std::string printerName;                     // empty: the system's default printer
  std::optional<QPrinter::DuplexMode> duplex;  // nullopt: the printer's own setting

  bool operator==(const OfficePrinterChoice&) const = default;
};

// The printer named exactly `printerName` among `installed`, else the default;
// the duplex mode of `printerDuplex`.
OfficePrinterChoice chooseOfficePrinter(const std::vector<std::string>& installed, const std::string& printerName,
                                        int printerDuplex);

// Names of the printers installed on this computer.
std::vector<std::string> InstalledPrinterNames();

// The process-wide current printer (the default printer until one is chosen).
void SetCurrentOfficePrinter(const OfficePrinterChoice& choice);
OfficePrinterChoice CurrentOfficePrinter();

// The start-up step: chooses by the two settings among `installed` (the
// system's list when empty-handed) and makes the choice current. A name that
// is not installed is logged; printing then goes to the default printer.
OfficePrinterChoice SelectOfficePrinter(const std::string& printerName, int printerDuplex,
                                        const std::function<std::vector<std::string>()>& installed = {});

// The system's description of the current printer; null when it is not
// installed and there is no default printer.
QPrinterInfo CurrentPrinterInfo();

// Points `printer` at the current printer and sets the chosen duplex mode when
// the printer offers it. False, with `printer` left as it was, when there is
// no printer to point at.
bool ApplyCurrentOfficePrinter(QPrinter& printer);

// With no printer installed a print is kept as a PDF file instead: `printer`
// writes `file`, its folder created when missing; false when the folder
// cannot be made.
bool RedirectToPdf(QPrinter& printer, const std::filesystem::path& file);
// What the user is told when a print went to a PDF file.
std::string SavedAsPdfText(const std::filesystem::path& file);

}  // namespace talvesk
