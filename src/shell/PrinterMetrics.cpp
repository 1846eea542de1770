/*
 * Converts between millimetres and dots of the current printer and gives its page height. Each
 * call fetches a fresh report, from the source set by SetPrinterSource or otherwise from the
 * office printer. Missing or non-positive figures are replaced by the fallback constants, so the
 * conversions never divide by zero.
 */
#include "shell/PrinterMetrics.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <mutex>

#include "shell/OfficePrinter.h"

namespace talvesk {
namespace {

constexpr int kFallbackDpi = 600;
constexpr double kFallbackPageHeightMm = 297.0;

std::mutex g_mutex;
PrinterSource g_source;

std::optional<PrinterReport> currentPrinter() {
  // The source is copied under the lock and called after its release, so a slow query blocks
  // nobody and a source may itself call SetPrinterSource without deadlock.
  PrinterSource source;
  {
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  return source ? source() : CurrentPrinterReport();
}

int dpiOrFallback(int dpi) { return dpi > 0 ? dpi : kFallbackDpi; }

// An inch is 25.4 mm: 10 mm at 600 dpi is 236.2, rounded to 236 dots.
int mmToDots(double millimetres, int dpi) { return static_cast<int>(std::lrint(dpi * millimetres / 25.4)); }

}  // namespace

void SetPrinterSource(PrinterSource source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

std::optional<PrinterReport> CurrentPrinterReport() {
  const QPrinterInfo info = CurrentPrinterInfo();
  if (info.isNull()) return std::nullopt;
  QPrinter printer(info, QPrinter::HighResolution);
  if (!printer.isValid()) return std::nullopt;
  PrinterReport report;
  report.dpiX = printer.physicalDpiX();
  report.dpiY = printer.physicalDpiY();
  // paperRect covers the whole sheet, margins included.
  report.pageHeightDots = static_cast<int>(std::lrint(printer.paperRect(QPrinter::DevicePixel).height()));
  return report;
}

int PrinterDpiX() {
  const auto printer = currentPrinter();
  return dpiOrFallback(printer ? printer->dpiX : 0);
}

int PrinterDpiY() {
  const auto printer = currentPrinter();
  return dpiOrFallback(printer ? printer->dpiY : 0);
}

int MmToPrinterDotsX(double millimetres) { return mmToDots(millimetres, PrinterDpiX()); }
int MmToPrinterDotsY(double millimetres) { return mmToDots(millimetres, PrinterDpiY()); }

double PrinterDotsYToMm(unsigned dots) { return dots * 25.4 / PrinterDpiY(); }

double PrinterPageHeightMm() {
  const auto printer = currentPrinter();
  if (!printer || printer->pageHeightDots <= 0) return kFallbackPageHeightMm;
  // For example, 7016 dots at 600 dpi give about 297 mm.
  return PrinterDotsYToMm(static_cast<unsigned>(printer->pageHeightDots));
}

}  // namespace talvesk
