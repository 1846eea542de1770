// The row-layout rule, a template so the page and the planner pass their own
// sample sources.
#include <algorithm>
#include <cmath>

namespace talvesk::reports {

template <class TraceOf>
ColumnLayout LayoutColumn(const LeadList& leads, TraceOf trace, int start, int spr, double ky, int rowGap, int limit,
                          bool maySplit, int firstMinimum) {
  ColumnLayout out;
  auto at = [](LeadTrace t, int i) -> int { return i >= 0 && i < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(i)] : 0; };
  double y = 0, bottom = 0;
  LeadTrace prev;
  for (std::size_t n = 0; n < leads.size(); ++n) {
    const LeadTrace t = trace(leads[n]);
    int h = 0;
    if (n == 0) {
      h = at(t, start + 4);
      for (int i = start + 4; i < start + spr - 5; ++i) h = std::max(h, at(t, i));
    } else {
      // Adjacent traces must not overlap within the same 80 ms.
      h = at(t, start + 4) - at(prev, start + 4);
      for (int w = start; w + 20 <= start + spr; w += 20) {
        int hi = at(t, w), lo = at(prev, w);
        for (int i = w; i < w + 20; ++i) {
          hi = std::max(hi, at(t, i));
          lo = std::min(lo, at(prev, i));
        }
        h = std::max(h, hi - lo);
      }
    }
    int lowest = at(t, start);
    for (int i = start; i < start + spr; ++i) lowest = std::min(lowest, at(t, i));
    double base = y + std::lrint(h * ky + rowGap);
    if (n == 0) base = std::max<double>(base, firstMinimum);
    const double leadBottom = base - lowest * ky;
    if (n > 0 && maySplit && leadBottom > limit + 100) {
      out.next.assign(leads.begin() + static_cast<std::ptrdiff_t>(n), leads.end());
      break;
    }
    y = base;
    bottom = leadBottom;
    out.baselines.push_back(static_cast<int>(base));
    prev = t;
  }
  out.height = static_cast<int>(std::lrint(bottom));
  return out;
}

}  // namespace talvesk::reports
