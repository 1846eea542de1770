/*
 * Computes expected averager and converter results from a complete recording. The averager first
 * lays out group lengths, then turns each group into one output, carrying each channel's last
 * output or half of a shared third sample to the next group. The converter needs no such state,
 * because it reads neighbouring selections directly from the input; it accepts the averager's
 * output type, so the two can be chained. The blanked leads come from a fixed table.
 */
#include "MonitorOracle.h"

#include <cmath>
#include <cstdlib>

namespace talvesk::test {
namespace {

// Ties go to the even number under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int even(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

std::vector<MonitorInput> OracleAverage(const std::vector<MonitorInput>& in, int rate, bool pacemaker,
                                        bool firstGroupOfTwo) {
  std::vector<MonitorInput> out;
  std::array<int, 8> last{};
  // Group lengths in turn.
  std::vector<int> groups;
  if (rate != 200) {
    groups.assign(in.size() / 2 + 1, 2);
  } else {
    if (firstGroupOfTwo) groups.push_back(2);
    while (groups.size() < in.size()) {
      groups.push_back(3);
      groups.push_back(2);
    }
  }
  std::size_t at = 0;
  bool afterThree = false;
  std::array<double, 8> halfOfThird{};
  for (int g : groups) {
    // More groups are laid out than the input can fill; an incomplete last group gives no output.
    if (at + static_cast<std::size_t>(g) > in.size()) break;
    MonitorInput o{};
    for (int ch = 0; ch < 8; ++ch) {
      auto x = [&](int k) { return static_cast<int>(in[at + static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)]); };
      int value = 0;
      if (pacemaker) {
        int best = x(0);
        for (int k = 1; k < g; ++k)
          if (std::abs(x(k) - last[static_cast<std::size_t>(ch)]) > std::abs(best - last[static_cast<std::size_t>(ch)])) best = x(k);
        value = best;
        last[static_cast<std::size_t>(ch)] = best;
      } else if (rate != 200) {
        value = even((x(0) + x(1)) / 2.0);
      } else if (g == 3) {
        halfOfThird[static_cast<std::size_t>(ch)] = x(2) / 2.0;
        value = even((x(0) + x(1) + x(2) / 2.0) / 2.5);
      } else {
        // A leading group of two has no half to add but is still divided by 2.5, so a constant 100
        // gives 80 there and 100 afterwards.
        value = even(((afterThree ? halfOfThird[static_cast<std::size_t>(ch)] : 0.0) + x(0) + x(1)) / 2.5);
      }
      o[static_cast<std::size_t>(ch)] = static_cast<std::int16_t>(value);
    }
    afterThree = g == 3;
    out.push_back(o);
    at += static_cast<std::size_t>(g);
  }
  return out;
}

std::vector<OracleLeads> OracleConvert(const std::vector<MonitorInput>& in) {
  std::vector<OracleLeads> out;
  // No upper check is needed, since the newest index read is c + 2 = n.
  auto at = [&](long n, int ch) -> int {
    return n < 0 ? 0 : in[static_cast<std::size_t>(n)][static_cast<std::size_t>(ch)];
  };
  for (long n = 0; n < static_cast<long>(in.size()); ++n) {
    const long c = n - 2;  // the centre of the five newest selections
    auto smooth = [&](int ch) {
      return even((0.5 * at(c - 2, ch) + at(c - 1, ch) + 2.0 * at(c, ch) + at(c + 1, ch) + 0.5 * at(c + 2, ch)) / 5.0);
    };
    const int w = static_cast<int>(std::trunc((smooth(0) + smooth(1)) / 3.0));
    const int i = at(c, 0);
    const int ii = at(c, 1);
    OracleLeads l{};
    l[0] = i;
    l[1] = ii;
    l[2] = ii - i;
    // Truncation goes towards zero: I = 1 and II = 2 give -1, where even() would give -2.
    l[3] = static_cast<int>(std::trunc(-(i + ii) / 2.0));
    l[4] = i - static_cast<int>(std::trunc(ii / 2.0));
    l[5] = ii - static_cast<int>(std::trunc(i / 2.0));
    for (int k = 0; k < 6; ++k) {
      const int ch = 2 + k;
      l[static_cast<std::size_t>(6 + k)] = even((1.7 * at(c, ch) + at(c - 1, ch) + at(c + 1, ch)) / 3.7) - w;
    }
    out.push_back(l);
  }
  return out;
}

std::vector<int> OracleBlankedLeads(int input) {
  switch (input) {
    // Only lead II (index 1) does not depend on input 0; the chest leads do, through w.
    case 0: return {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    case 1: return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    default: return {4 + input};  // inputs 2..7 carry V1..V6
  }
}

}  // namespace talvesk::test
