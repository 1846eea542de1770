/*
 * Searches the work signal from SearchStart to SearchEnd for steep down-strokes that could be a
 * QRS not yet counted, and leaves the strongest accepted one in column n of MissedQrsPoints. Each
 * drop is first widened to its full top and bottom, then given an onset on the left and an end on
 * the right, and finally judged by swing, sharpness and distance from cycle i - 1. SearchStart
 * also carries the search's progress and stays advanced afterwards, so both limits must be set
 * before each call.
 */
#include "analysis/MissedQrs.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/CycleSupport.h"

namespace talvesk::analysis {

namespace {

// The onset walk needs 15 samples before the top; a candidate whose onset walk
// would run into the first samples of the record is dropped.
constexpr int kOnsetMargin = 15;

// One object serves one search. m_n never picks the signal: it only indexes R, ST, QS0 and the
// result column, so the work row must already match it.
class MissedQrsSearch {
 public:
  MissedQrsSearch(WorkArea& wa, int mode, int n, int i) : m_wa(wa), m_w(workRow(wa)), m_mode(mode), m_n(n), m_i(i) {}

  void run() {
    int last = 0;
    int s = m_wa.SearchStart;
    for (;;) {
      if (!findDrop(s)) return;
      int e = s + 5;
      // A dropped candidate still moves the search on, because e keeps whatever bottom guess it
      // had reached. The first climb may go left of SearchStart, so e alone would not guarantee
      // progress.
      candidate(s, e, last);
      // The search goes on after the candidate's bottom, and always forward.
      const int next = std::max(e, static_cast<int>(m_wa.SearchStart) + 1);
      m_wa.SearchStart = static_cast<std::int16_t>(next);
      last = next;
      s = next;
    }
  }

 private:
  int W(int x) const { return m_w[x]; }
  int end() const { return m_wa.SearchEnd; }

  // Advances s to the next drop of 8 or more over 5 samples; false at the window end.
  bool findDrop(int& s) const {
    for (;;) {
      ++s;
      if (s >= end()) return false;
      const int drop = W(s) - W(s + 5);
      if (drop < 8) continue;
      if (drop >= 651) {  // a spike or a lead-off step
        s += 10;
        continue;
      }
      return true;
    }
  }

  // Climbs left to the top of the down-stroke, not back over the previous candidate.
  bool climbTop(int& s, int last) const {
    for (;;) {
      if (s <= 4) return false;
      if (s - 1 > last && W(s - 1) > W(s)) s -= 1;
      else if (s - 2 > last && W(s - 2) > W(s) + 1) s -= 2;
      else if (s - 3 > last && W(s - 3) > W(s) + 5) s -= 3;
      else return true;
    }
  }

  // Among equal samples the last top and the first bottom win, which gives the shortest stroke.
  // The top is sought before e, so at least one sample is left for the bottom.
  void highestAndLowest(int& s, int& e) const {
    int top = s;
    for (int x = s; x <= e - 1; ++x)
      if (W(x) >= W(top)) top = x;
    s = top;
    int bottom = s + 1;
    for (int x = s + 1; x <= e; ++x)
      if (W(x) < W(bottom)) bottom = x;
    e = bottom;
  }

  // First sample of first..last above `level`, or 0.
  int firstAbove(int first, int last, int level) const {
    for (int x = first; x <= last; ++x)
      if (W(x) > level) return x;
    return 0;
  }

  enum class Walk { Evaluate, Drop, Restart };

  // Bottom walk to the right; a sample higher than the top on the way makes it
  // the new top (Restart).
  Walk bottomWalk(int& s, int& e) const {
    const int se = end();
    for (;;) {
      // Every look-ahead has its own margin to the window end, checked before the read. Near the
      // end the walk stops where it is, and a stroke shorter than 5 samples is dropped.
      if (e > se - 5) return e - s < 5 ? Walk::Drop : Walk::Evaluate;
      const int w = W(e);
      if (W(e + 1) < w) { e += 1; continue; }
      if (W(e + 2) < w - 1) { e += 2; continue; }
      if (W(e + 3) < w - 5) { e += 3; continue; }
      if (e > se - 7) return e - s <= 4 ? Walk::Drop : Walk::Evaluate;
      if (W(e + 5) < w - 6 || W(e + 7) < w - 10) { e += 5; continue; }
      if (e > se - 11) return e - s <= 4 ? Walk::Drop : Walk::Evaluate;
      if (W(e + 5) > W(s)) return Walk::Evaluate;
      if (W(e + 10) < w - 10 && W(e + 10) < W(e + 5) - 7) {
        if (const int top = firstAbove(e, e + 9, W(s))) {
          s = top;
          e += 10;
          return Walk::Restart;
        }
        e += 5;
        continue;
      }
      if (e > se - 16) return e - s < 5 ? Walk::Drop : Walk::Evaluate;
      const int w15 = W(e + 15);
      if (W(e + 10) <= W(s) && ((w15 < w - 15 && (w15 < W(e + 10) - 10 || w15 < W(e + 5) - 20)) ||
                                (w15 < w - 5 && w15 < W(e + 10) - 20))) {
        if (const int top = firstAbove(e, e + 14, W(s))) {
          s = top;
          e += 15;
          return Walk::Restart;
        }
        e += 10;
        continue;
      }
      return Walk::Evaluate;
    }
  }

  // One candidate found at drop position s with bottom guess e; e is left at
  // its bottom.
  void candidate(int& s, int& e, int last) {
    for (;;) {
      if (!climbTop(s, last)) return;
      highestAndLowest(s, e);
      const Walk walk = bottomWalk(s, e);
      if (walk == Walk::Drop) return;
      if (walk == Walk::Evaluate) break;
    }
    evaluate(s, e);
  }

  // Onset, descending to the left from the top; 0 when it reaches the first
  // samples of the record.
  int onsetWalk(int o) const {
    // The farthest look back is 15 samples, so this bound keeps all reads in the row. A real onset
    // is above 15, which leaves 0 free to mean failure.
    while (o > kOnsetMargin) {
      const int w = W(o);
      int step = 0;
      if (W(o - 1) < w - 2) step = 1;
      else if (W(o - 2) < w - 3) step = 2;
      else if (W(o - 3) < w - 6) step = 3;
      else if (W(o - 5) < w - 7 || (W(o - 10) < w - 10 && W(o - 10) < W(o - 5) - 7)) step = 5;
      else {
        const int w15 = W(o - 15);
        if ((w15 < w - 15 && (w15 < W(o - 10) - 10 || w15 < W(o - 5) - 20)) ||
            (w15 < w - 5 && (w15 < W(o - 10) - 20 || w15 < W(o - 5) - 12)))
          step = 10;
        else
          return o;
      }
      o -= step;
    }
    return 0;
  }

  // Climbs right from the bottom towards the onset level, and stops once it is more than 10 above
  // it, when the rise flattens or when the window runs out.
  int endWalk(int f, int level) const {
    const int se = end();
    for (;;) {
      if (f > se - 5 || W(f) > level + 10) return f;
      const int w = W(f);
      if (W(f + 1) > w + 2) { f += 1; continue; }
      if (W(f + 2) > w + 3) { f += 2; continue; }
      if (W(f + 3) > w + 5) { f += 3; continue; }
      if (f > se - 6 || W(f + 5) > level + 10) return f;
      if (W(f + 5) > w + 6) { f += 5; continue; }
      if (f > se - 16 || W(f + 10) > level) return f;
      if (W(f + 10) > w + 10 && W(f + 10) > W(f + 5) + 7) { f += 5; continue; }
      const int w15 = W(f + 15);
      if (w15 > level) return f;
      if ((w15 <= w + 15 || (w15 <= W(f + 10) + 10 && w15 <= W(f + 5) + 20)) &&
          (w15 <= w + 5 || (w15 <= W(f + 10) + 20 && w15 <= W(f + 5) + 12)))
        return f;
      f += 10;
    }
  }

  void evaluate(int& s, int& e) {
    highestAndLowest(s, e);
    const int o = onsetWalk(s);
    if (o == 0) return;
    const int f = endWalk(e, W(o));
    int m = 0;
    // A long stroke counts only by its steepest fall over 5 to 10 samples: an even fall of 300
    // over 30 samples gives m = 100, so slow waves score low.
    if (e - s < 11) {
      m = W(s) - W(e);
    } else {
      for (int y = s; y <= e - 10; ++y)
        for (int d = 5; d <= 10; ++d) m = std::max(m, W(y) - W(y + d));
    }
    // y is how far the signal ends below its onset. c is 2 for a marked upward shift, 1 for a
    // downward one and 0 for a near return: with m = 70, y = 60 gives 75 > 70 and c = 1, while y =
    // 50 gives 0.
    const int y = W(o) - W(f);
    int c = 0;
    if (y < -100 || (y < -40 && y < -m)) c = 2;
    else if (1.25 * y > m || (y > 80 && (2 * y > m || W(s) - W(o) < y))) c = 1;
    // Sharpness is the larger bend at top or bottom: a top of 100 with 60 and 20 beside it gives
    // 120. The neighbours are clamped to the onset, the end and the stroke itself.
    const int k = std::max(2 * W(s) - W(std::max(s - 10, o)) - W(std::min(s + 10, e)),
                           W(std::max(e - 10, s)) + W(std::min(f, e + 10)) - 2 * W(e));
    if (!(e - s > 3 || (c == 0 && (m / 2.0 >= W(s - 5) - W(s - 2) || m / 2.0 >= W(s + 5) - W(s + 7))))) return;
    const double r = m_wa.MissedQrsRef;
    // Both the relative and the absolute limit must be missed to reject. With r = 100 the first
    // test drops m below 26; with r = 32 it drops only m below 20. Mode 2 skips the second test.
    if ((m < r / 1.6 && m < 26) || (m_mode != 2 && m < r / 1.85 && m < 50 && k < 45)) return;
    if (!accepted(s, e, o, m, c, k, r)) return;
    store(s, e, f, o, m);
  }

  bool accepted(int s, int e, int o, int m, int c, int k, double r) const {
    const int d1 = s - m_wa.R(m_n, m_i - 1);
    if (d1 <= 49 && c == 0) return false;
    // A swing above the reference passes without the timing and width tests below, unless it lies
    // within 49 samples of the previous R with c == 0.
    if (r < m) return true;
    if (d1 < 125 && c != 0) return false;
    const int q = e - o;
    const double qs0 = m_wa.QS0[m_n];
    const double rr = r / 1.3;
    if (m_mode != 2 && d1 < 100 && q > 1.5 * qs0 && ((q > 38 && m < 200) || (q > 25 && m < rr && k < 60))) return false;
    const int g = o - m_wa.ST(m_n, m_i - 1);
    if ((g < 40 || d1 < 70) && (m < rr || (q > 38 && m < 200))) return false;
    // Well clear of the previous cycle, only a candidate that is at once wide, low and blunt, and
    // nearer than 125 samples, is refused. Closer in, the final test is stricter.
    if (g > 54 && d1 > 80) return !(d1 < 125 && q > 2 * qs0 && q > 50 && m < 100 && m < rr && k < 70);
    return !((m < rr && k < 60) || (q > 38 && m < 200 && k < 70));
  }

  void store(int s, int e, int f, int o, int m) {
    auto row = [&](int r) -> std::int16_t& { return m_wa.MissedQrsPoints(r, m_n); };
    // Equal swings keep the earlier candidate. The column is not cleared here, so a swing left
    // from before must be beaten too.
    if (m <= row(kMissedSwing)) return;
    row(kMissedSwing) = static_cast<std::int16_t>(m);
    row(kMissedTop) = static_cast<std::int16_t>(s);
    row(kMissedBottom) = static_cast<std::int16_t>(e);
    row(kMissedEnd) = static_cast<std::int16_t>(f);
    row(kMissedOnset) = static_cast<std::int16_t>(o);
    row(kMissedDuration) = static_cast<std::int16_t>(f - o);
    const int height = W(s) - W(o), rise = W(f) - W(e);
    row(kMissedHeight) = static_cast<std::int16_t>(height);
    row(kMissedRise) = static_cast<std::int16_t>(rise);
    int width;
    // The width is taken at half the size of the larger deflection: with onset 0, height 80 and
    // rise 60, it spans the samples around the top that lie above 40.
    if (rise < height) {
      const double level = W(o) + height / 2.0;
      int left = s - 1, right = s + 1;
      while (left > o + 1 && W(left) > level) --left;
      while (right < e && W(right) > level) ++right;
      width = right - left;
    } else {
      const double level = W(o) - rise / 2.0;
      int left = e - 1, right = e + 1;
      while (left > s + 1 && W(left) < level) --left;
      while (right < f && W(right) < level) ++right;
      width = right - left;
    }
    row(kMissedWidth) = static_cast<std::int16_t>(width);
  }

  WorkArea& m_wa;
  LeadSignal m_w;
  int m_mode, m_n, m_i;
};

}  // namespace

void FindMissedQrs(WorkArea& wa, int mode, int n, int i) { MissedQrsSearch(wa, mode, n, i).run(); }

}  // namespace talvesk::analysis
