/*
 * Turns the raw status bytes into battery levels, percent, captions and log data. The reply form
 * decides which byte holds what, so the same form must go to the length, index and level functions
 * that handle one reply. Nothing is kept between calls.
 */
#include "reports/ThermalPrinterStatus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talvesk::reports {

int statusReplyLength(const ThermalReplyForm& form) {
  // Counts the last index first, then adds one: an older first model reads 9 bytes, or 10 once it
  // has answered, and a percent-reporting printer reads 8 in either case.
  int n = form.secondModel ? 3 : 8;
  if (form.printerAnswered) ++n;
  if (form.percentReporting()) n = 7;
  return n + 1;
}

int chargingFlagIndex(const ThermalReplyForm& form) {
  if (form.percentReporting()) return 1;
  int i = form.secondModel ? 1 : 6;
  if (form.printerAnswered) ++i;
  return i;
}

BatteryLevels batteryLevels(const ThermalReplyForm& form, const ThermalStatus& b) {
  if (form.secondModel) return {b[0], b[2], b[3]};
  if (form.percentReporting()) return {b[2], 0, 0};
  // The extra leading byte moves every index up by one against the unanswered form below. V is the
  // larger of two readings in both.
  if (form.printerAnswered) return {std::max(b[4], b[2]), b[8], b[9]};
  return {std::max(b[3], b[1]), b[7], b[8]};
}

int chargePercent(const ThermalReplyForm& form, const ThermalStatus& b) {
  if (form.percentReporting()) return b[3];
  const BatteryLevels l = batteryLevels(form, b);
  if (l.V > l.Hi) return 100;
  if (l.V < l.Lo) return 0;
  // Only V equal to both levels gets this far with Hi == Lo, and the return avoids dividing by
  // zero. Past it, Lo <= V <= Hi: V 150 between 120 and 180 gives 50.
  if (l.Hi == l.Lo) return 0;
  return static_cast<int>(std::lrint(static_cast<double>(l.V - l.Lo) / (l.Hi - l.Lo) * 100.0));
}

bool chargingOn(const ThermalReplyForm& form, const ThermalStatus& b) {
  // Both bits must be set; 0x01 or 0x02 alone is not charging.
  return (b[static_cast<std::size_t>(chargingFlagIndex(form))] & 0x03) == 0x03;
}

std::uint32_t batteryButtonColour(int percent) {
  if (percent < 30) return 0xB1A4ED;
  if (percent < 50) return 0x62F0E4;
  return 0xB5EDA4;
}

std::string batteryButtonCaption(int percent, bool charging) {
  std::string s = "Заряд аккумулятора термопринтера " + std::to_string(percent) + " %";
  if (charging) s += " (Идет зарядка)";
  return s;
}

std::string balanceCaption(const ThermalReplyForm& form, const ThermalStatus& b, int emptyLevel, int pagesPerUnit) {
  const BatteryLevels l = batteryLevels(form, b);
  if (form.percentReporting()) {
    // A level under emptyLevel shows 0 pages, not a negative count. V 80, empty 60 and 5 per unit
    // give 100.
    const int pages = std::max(0, (l.V - emptyLevel) * pagesPerUnit);
    return std::to_string(l.V) + " Примерно " + std::to_string(pages) + " " + std::to_string(emptyLevel) + " " +
           std::to_string(pagesPerUnit);
  }
  return std::to_string(l.Hi) + " " + std::to_string(l.Lo) + " " + std::to_string(l.V);
}

std::string thermalLogLine(int hour, int minute, int second, const ThermalStatus& b) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", hour, minute, second);
  std::string s = time;
  // The last four bytes form two numbers, high byte first: 1 and 44 give 300. The int{} wrappers
  // give the list one element type.
  for (int v : {int{b[0]}, int{b[1]}, int{b[2]}, int{b[3]}, b[4] * 256 + b[5], b[6] * 256 + b[7]})
    s += "," + std::to_string(v);
  return s;
}

namespace {
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  // Lowest byte first on any machine: 0x01020304 in 4 bytes goes out as 04 03 02 01.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> thermalDtaRecord(const ThermalStatus& b, std::int32_t lines, std::int32_t blackDots,
                                           std::int32_t recordNumber, double printedAt) {
  // The 19 status bytes come first, then three 4-byte integers and the raw bits of the double, 39
  // in all. A reader depends on this order.
  std::vector<std::uint8_t> r(b.begin(), b.end());
  putLe(r, static_cast<std::uint32_t>(lines), 4);
  putLe(r, static_cast<std::uint32_t>(blackDots), 4);
  putLe(r, static_cast<std::uint32_t>(recordNumber), 4);
  putLe(r, std::bit_cast<std::uint64_t>(printedAt), 8);
  return r;
}

}  // namespace talvesk::reports
