#include "analysis/GlobalIntervals.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// The median of the spans in samples, as seconds rounded to the millisecond;
// nothing without a span.
std::optional<float> medianSeconds(std::vector<int>& spans) {
  if (spans.empty()) return std::nullopt;
  std::sort(spans.begin(), spans.end());
  const std::size_t n = spans.size();
  const double samples = n % 2 ? spans[n / 2] : (spans[n / 2 - 1] + spans[n / 2]) / 2.0;
  return static_cast<float>(roundHalfEven(samples * 1000.0 / kSamplesPerSecond) / 1000.0);
}

}  // namespace

void SetGlobalIntervals(WorkArea& wa) {
  std::vector<int> p, pr, qrs, qt;
  const ColumnPointTables& cp = wa.ColumnPoints;
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int ci = 1; ci <= cycleCount(wa, col); ++ci) {
      const int onset = cp.Point6(col, ci);
      if (wa.Eks(col, ci) != 0 || wa.Pre(col, ci) != 0 || onset <= 0) continue;
      const int pOnset = cp.Point1(col, ci), pEnd = cp.Point5(col, ci);
      if (pOnset > 0 && pOnset < onset) {
        pr.push_back(onset - pOnset);
        if (pEnd > pOnset && pEnd <= onset) p.push_back(pEnd - pOnset);
      }
      if (cp.Point13(col, ci) > onset) qrs.push_back(cp.Point13(col, ci) - onset);
      if (wa.Xt(col, ci) > onset) qt.push_back(wa.Xt(col, ci) - onset);
    }
  auto set = [&wa](int param, std::vector<int>& spans, bool keepEmpty) {
    float& value = wa.TC(0, param);
    if (keepEmpty && value <= 0) return;
    if (const auto global = medianSeconds(spans)) value = *global;
  };
  set(24, p, true);
  set(25, pr, true);
  set(28, qrs, false);
  set(29, qt, false);
  // A P is never longer than its PR (the two medians run over different cycles).
  if (wa.TC(0, 24) > wa.TC(0, 25) && wa.TC(0, 25) > 0) wa.TC(0, 24) = wa.TC(0, 25);
}

}  // namespace talvesk::analysis
