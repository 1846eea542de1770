#pragma once
// The current printer's resolution and page height, with the fallbacks the
// printed pages are laid out with when no printer is installed: 600 dots per
// inch and an A4 height of 297 mm.

#include <functional>
#include <optional>

namespace talvesk {

// What a printer reports: dots per inch and the physical page height in dots.
struct PrinterReport {
  int dpiX = 0;
  int dpiY = 0;
  int pageHeightDots = 0;
};

// Where the metrics come from; nullopt means no printer is installed or
// selectable. The default asks the current office printer (OfficePrinter.h).
using PrinterSource = std::function<std::optional<PrinterReport>()>;
void SetPrinterSource(PrinterSource source);  // an empty source restores the default
std::optional<PrinterReport> CurrentPrinterReport();

// Dots per inch; 600 when the printer reports 0 or there is no printer.
int PrinterDpiX();
int PrinterDpiY();
// millimetres x dpi / 25.4, rounded half to even.
int MmToPrinterDotsX(double millimetres);
int MmToPrinterDotsY(double millimetres);
// dots x 25.4 / PrinterDpiY().
double PrinterDotsYToMm(unsigned dots);
// The physical page height in millimetres; 297 when there is no printer or it
// reports no height.
double PrinterPageHeightMm();

}  // namespace talvesk
