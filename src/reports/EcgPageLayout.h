#pragma once
// The geometry of the office-printed ECG page: page metrics in printer dots,
// the samples per row, the column lists of the lead masks and the row-layout
// rule that gives every lead row the height its own excursions need. The page
// drawing and the protocol planner use the same rule.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace talvesk::reports {

// Printer dots: millimetres become dots only through these.
struct PageMetrics {
  int dpiX = 600, dpiY = 600;
  double pageHeightMm = 297.0;  // the page height the printer reports (portrait A4 when none)
  bool landscape = true;
  double dpmmX() const { return dpiX / 25.4; }
  double dpmmY() const { return dpiY / 25.4; }
  int dotsX(double mm) const;  // rounded half to even
  int dotsY(double mm) const;
  static PageMetrics current(bool landscape);  // the office printer's, with its fallbacks
};

// 0 10 mm/mV -> 1.0, 1 5 mm/mV -> 2.0, 2 20 mm/mV -> 0.5, others 1.0.
double AmplitudeDivisor(int scale);
// Speed index of the print request: 0 12.5, 1 25, 2 50, 3 5 mm/s; others 25.
double SpeedOfIndex(int index);
// Samples per row of the drawn page by speed, columns and orientation.
int SamplesPerRow(double speed, bool twoColumns, bool landscape);
// Rows of lead II of a record longer than 10 s (15, 20, 30, 40 or 60 s); 0
// for any other length.
int LeadIIRowCount(int seconds, bool landscape);

using LeadList = std::vector<int>;
// The leads 1..12 of a mask, ascending.
LeadList LeadsOfMask(std::uint16_t mask);
struct MaskPair {
  std::uint16_t left = 0, right = 0;
};
// Default groups: grright gives the limb and chest leads, else I-III with
// V1-V3 and aVR-aVF with V4-V6; a six-lead record I-III and aVR-aVF.
MaskPair DefaultMasks(bool grRight, bool sixLeadRecord);

// One lead's samples (index 0 = sample 1 of the rules).
using LeadTrace = std::span<const std::int16_t>;

struct ColumnLayout {
  std::vector<int> baselines;  // per placed lead, dots from the column top
  LeadList next;               // leads that did not fit
  int height = 0;              // the last bottom, rounded
};
// Lays one column out: `trace(k)` gives lead k's samples; the window is
// [start, start + spr). A lead whose bottom is more than 100 dots past
// `limit`, not the column's first, ends the column when `maySplit`.
template <class TraceOf>
ColumnLayout LayoutColumn(const LeadList& leads, TraceOf trace, int start, int spr, double ky, int rowGap, int limit,
                          bool maySplit, int firstMinimum = 0);

// Moves a column's last row up by `shift` dots (down when negative) and
// spaces the rows between as they were: the first row stays, and each row's
// first-sample dot (its baseline less `firstDots`) keeps its share of the
// span from the first row's dot to the last's. A column whose span is not
// positive (first samples steep enough to cancel the row spacing) is left as
// it is rather than divided by it.
std::vector<int> ShiftColumnRows(const std::vector<int>& baselines, const std::vector<int>& firstDots, int shift);

}  // namespace talvesk::reports

#include "reports/EcgPageLayout.inl"
