/*
 * Turns print settings into the figures the ECG page is drawn with: dots for millimetres, samples
 * for a row, leads for a bit mask, and new baselines for a column that has to move. The results
 * depend on the arguments alone, except in PageMetrics::current, which asks the printer.
 */
#include "reports/EcgPageLayout.h"

#include "shell/PrinterMetrics.h"

namespace talvesk::reports {

int PageMetrics::dotsX(double mm) const { return static_cast<int>(std::lrint(dpiX * mm / 25.4)); }
int PageMetrics::dotsY(double mm) const { return static_cast<int>(std::lrint(dpiY * mm / 25.4)); }

PageMetrics PageMetrics::current(bool landscape) {
  PageMetrics m;
  m.dpiX = PrinterDpiX();
  m.dpiY = PrinterDpiY();
  m.pageHeightMm = PrinterPageHeightMm();
  m.landscape = landscape;
  return m;
}

double AmplitudeDivisor(int scale) { return scale == 1 ? 2.0 : scale == 2 ? 0.5 : 1.0; }

double SpeedOfIndex(int index) {
  switch (index) {
    case 0: return 12.5;
    case 2: return 50;
    case 3: return 5;
    default: return 25;
  }
}

int SamplesPerRow(double speed, bool twoColumns, bool landscape) {
  // Index into the tables: 0 and 1 are two columns in portrait and landscape, 2 and 3 one column.
  // One landscape column at 25 mm/s gives k25[3], 2500 samples.
  const int column = (twoColumns ? 0 : 2) + (landscape ? 1 : 0);
  static constexpr int k50[] = {500, 725, 1000, 1400}, k25[] = {1000, 1400, 2000, 2500},
                       k12[] = {2000, 2800, 4000, 5000}, k5[] = {6000, 8400, 12000, 15000};
  if (speed == 50) return k50[column];
  if (speed == 12.5) return k12[column];
  if (speed == 5) return k5[column];
  return k25[column];
}

int LeadIIRowCount(int seconds, bool landscape) {
  switch (seconds) {
    case 15: return 2;
    case 20: return landscape ? 2 : 3;
    case 30: return landscape ? 3 : 4;
    case 40: return landscape ? 4 : 5;
    case 60: return landscape ? 6 : 8;
    default: return 0;
  }
}

// Bit n stands for lead n and bit 0 is ignored: mask 14 has bits 1, 2 and 3 set and gives leads 1,
// 2, 3.
LeadList LeadsOfMask(std::uint16_t mask) {
  LeadList l;
  for (int n = 1; n <= 12; ++n)
    if (mask & (1u << n)) l.push_back(n);
  return l;
}

MaskPair DefaultMasks(bool grRight, bool sixLeadRecord) {
  if (sixLeadRecord) return {14, 112};
  return grRight ? MaskPair{126, 8064} : MaskPair{910, 7280};
}

std::vector<int> ShiftColumnRows(const std::vector<int>& baselines, const std::vector<int>& firstDots, int shift) {
  const std::size_t n = baselines.size();
  if (n < 2 || firstDots.size() != n || shift == 0) return baselines;
  std::vector<double> dot(n);
  for (std::size_t k = 0; k < n; ++k) dot[k] = baselines[k] - firstDots[k];
  const double span = dot[n - 1] - dot[0];
  const double newSpan = span - shift;
  if (span <= 0 || newSpan <= 0) return baselines;
  std::vector<int> out = baselines;
  out[n - 1] = baselines[n - 1] - shift;
  double placed = dot[0];
  for (std::size_t k = 1; k + 1 < n; ++k) {
    // Each step starts from the rounded dot before it. Dots 100, 200, 300 with shift 50 shrink the
    // span from 200 to 150, so the middle row lands on 175.
    placed = static_cast<double>(std::lrint(placed + (dot[k] - dot[k - 1]) / span * newSpan));
    out[k] = static_cast<int>(placed) + firstDots[k];
  }
  return out;
}

}  // namespace talvesk::reports
