#include "reports/ThermalPageRaster.h"

#include <algorithm>

namespace talvesk::reports {

double thermalSpeed(int s) {
  switch (s) {
    case 0: return 12.5;
    case 2: return 50.0;
    default: return 25.0;
  }
}

int thermalColumnWidth(int s) { return s == 0 ? 1040 : 2000 * s + 40; }
int thermalTwoColumnsWidth(int s) { return s == 0 ? 2080 : 4000 * s + 80; }

int longLeadIIRoom(int s, int ecgSeconds, bool printLongLeadII) {
  if (!printLongLeadII) return 0;
  if (ecgSeconds == 20 || ecgSeconds == 30 || ecgSeconds == 40) return thermalColumnWidth(s);
  if (ecgSeconds == 60) return s == 0 ? 2040 : 4000 * s + 40;
  return 0;
}

// At s = 1 in two columns, a 20-second record with lead II and two probes takes 5440 + 2040 + 2 *
// 1040 = 9560 dots.
int protocolPageWidth(const ProtocolPageShape& p) {
  int w = 0;
  if (p.sixLeadsOneColumn) w = p.s == 0 ? 2400 : 2000 * p.s + 1400;
  else w = p.s == 0 ? 3440 : 4000 * p.s + 1440;
  w += longLeadIIRoom(p.s, p.ecgSeconds, p.printLongLeadII);
  const int perProbe = p.s == 0 ? 540 : p.s == 1 ? 1040 : 2040;
  return w + p.probes * perProbe;
}

namespace {
constexpr std::uint16_t kLimbLeft = 14, kLimbRight = 112, kChestLeft = 896, kChestRight = 7168;
}

// Leads are placed by their rank among the chosen ones, not by number: with 1, 2, 3, 7 and 8
// chosen, 7 and 8 take positions 4 and 5, giving left 14 and right 384.
ChosenLeadsPlan chosenLeadsPlan(std::uint16_t mask, int s) {
  ChosenLeadsPlan plan;
  std::vector<int> leads;
  for (int l = 1; l <= 12; ++l)
    if (mask & (1u << l)) leads.push_back(l);
  const int n = static_cast<int>(leads.size());
  if (n <= 3) {
    plan.width = thermalColumnWidth(s);
    plan.calls.push_back({mask, 0, 792, 0, true});
    return plan;
  }
  if (n <= 6) plan.width = thermalColumnWidth(s);
  else if (n <= 9) plan.width = s == 0 ? 1580 : 3000 * s + 80;
  else plan.width = thermalTwoColumnsWidth(s);
  if (n == 12) {
    plan.calls.push_back({kLimbLeft, kLimbRight, 810, 0, true});
    plan.calls.push_back({kChestLeft, kChestRight, s > 0 ? 810 : 792, thermalColumnWidth(s), false});
    return plan;
  }
  // Two columns of three: positions 1-3 and 7-9 to the left, 4-6 and 10-12 to
  // the right; a group is drawn after the sixth lead.
  std::uint16_t left = 0, right = 0;
  for (int i = 0; i < n; ++i) {
    const int position = i + 1;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << leads[static_cast<std::size_t>(i)]);
    if ((position - 1) % 6 < 3) left |= bit;
    else right |= bit;
    if (position == 6) {
      plan.calls.push_back({left, right, 792, 0, true});
      left = right = 0;
    }
  }
  // Seven to eleven leads leave a second group, which starts one column on without a header; four
  // or five come here as their first group. Exactly six were pushed in the loop, so both masks are
  // zero.
  if (left != 0 || right != 0) {
    if (n > 6) plan.calls.push_back({left, right, 832, thermalColumnWidth(s), false});
    else plan.calls.push_back({left, right, 792, 0, true});
  }
  return plan;
}

ThermalDotLines toDotLines(const QImage& page) {
  ThermalDotLines out;
  const QImage img = page.format() == QImage::Format_RGB888 ? page : page.convertToFormat(QImage::Format_RGB888);
  const int height = std::min(img.height(), kThermalPageHeight);
  out.lines.assign(static_cast<std::size_t>(std::max(img.width(), 0)), DotLine{});
  for (int y = 0; y < height; ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      if (row[3 * x] == 255) continue;  // red byte of the pixel
      ++out.blackDots;
      // Row 0 is bit 0 of byte 0 and row 831 bit 7 of byte 103; the limit of 832 rows keeps the
      // index inside the line.
      out.lines[static_cast<std::size_t>(x)][static_cast<std::size_t>(y / 8)] |= static_cast<std::uint8_t>(1u << (y % 8));
    }
  }
  return out;
}

QImage newThermalPage(int width) {
  QImage page(std::max(width, 1), kThermalPageHeight, QImage::Format_RGB888);
  page.fill(Qt::white);
  return page;
}

}  // namespace talvesk::reports
