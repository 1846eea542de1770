#include "reports/ProbeBlocks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace talvesk::reports {

namespace {
int rnd(double v) { return static_cast<int>(std::lrint(v)); }
}  // namespace

ProbeRowsLayout LayoutProbeRows(std::span<const std::vector<std::int16_t>> rows, int rowCount, int N,
                                const PageMetrics& m) {
  ProbeRowsLayout out;
  const double ky = m.dpmmY() / 10;
  const double gap = 4 * m.dpmmY();
  const int topOffset = m.dotsY(5);
  const int pageLimit = m.dotsY(m.pageHeightMm - 8.5 - 30);
  // S(L, j): sample j (1-based) of row L; 0 past the printed samples.
  auto S = [&](int L, int j) -> int {
    if (L < 1 || L > static_cast<int>(rows.size()) || j < 1 || j > kProbeSamples) return 0;
    const auto& r = rows[static_cast<std::size_t>(L - 1)];
    return j <= static_cast<int>(r.size()) ? r[static_cast<std::size_t>(j - 1)] : 0;
  };
  double y = 0;
  double lastLow = 0;
  for (int L = 1; L <= rowCount; ++L) {
    int lowest = S(L, 5);
    if (L == 1) {
      int high = S(L, 5);
      for (int j = 6; j <= N - 5; ++j) {
        high = std::max(high, S(L, j));
        lowest = std::min(lowest, S(L, j));
      }
      y += rnd(high * ky + gap);
      y = std::max<double>(y, topOffset);
    } else {
      const int prev = L - 1;
      int d = S(L, 5) - S(prev, 5);
      int high = S(L, 5), low = S(prev, 5), count = 0;
      for (int j = 6; j <= N - 5; ++j) {
        high = std::max(high, S(L, j));
        low = std::min(low, S(prev, j));
        lowest = std::min(lowest, S(L, j));
        if (++count == 20) {
          d = std::max(d, high - low);
          high = S(L, j);
          low = S(prev, j);
          count = 0;
        }
      }
      y += rnd(d * ky + gap);
    }
    const double lowPoint = y - lowest * ky;
    if (L > 1 && lowPoint > pageLimit + 100) {
      for (int k = L; k <= rowCount; ++k) out.next.push_back(k);
      break;
    }
    out.baselines.push_back(static_cast<int>(y));
    lastLow = lowPoint;
  }
  out.height = rnd(lastLow);
  if (out.height < rnd(100 * ky)) out.height = rnd(100 * ky) + 20;
  return out;
}

int ProbeMeasureSamples(bool landscape) { return landscape ? 2500 : 2000; }

int ProbeBlockHeight(int titleHeight, const ProbeRowsLayout& rows, int secondsHeight) {
  return titleHeight + rows.height + secondsHeight;
}

int ProbeBlockWidthMm(bool landscape, int bookProtocol) {
  const int w = landscape ? 250 : 196;
  return bookProtocol >= 1 ? w / 2 : w;
}

int ProbeSecondMarks(int widthMm) { return widthMm / 25; }

int ProbeLabelIndex(int probeKind, int testNeb, int leadCode, int row) {
  return probeKind == 7 || testNeb >= 1 ? 16 + row : leadCode;
}

std::string ProbeBlockTitle(const std::string& probeTitle) { return "1mV/см 25мм/с,  " + probeTitle; }

ProbePage PlanProbePage(std::span<const int> heights, int first, int W, int P) {
  ProbePage page;
  page.next = first;
  const int count = static_cast<int>(heights.size());
  int y = 40;
  bool right = false;
  for (int i = first; i < count; ++i) {
    const int h = heights[static_cast<std::size_t>(i)];
    if (!right) {
      if (y + h <= P) {
        page.blocks.push_back({i, 0, y});
        y += h;
        page.next = i + 1;
        continue;
      }
      right = true;
      y = 40;
    }
    if (y + h > P) break;
    page.blocks.push_back({i, W / 2, y});
    y += h;
    page.next = i + 1;
  }
  if (page.blocks.empty() && first < count) {
    page.blocks.push_back({first, 0, 40});
    page.next = first + 1;
  }
  return page;
}

}  // namespace talvesk::reports
