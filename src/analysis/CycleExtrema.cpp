#include "analysis/CycleExtrema.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Step thresholds of the walks (the three SearchThresholds words and the next).
constexpr int T2 = 2, T4 = 4, T8 = 8, T5 = 5;
// Guide values that switch a guide test off when the isoline is not known.
constexpr double kGuideBelowAll = -32000;
constexpr double kGuideAboveAll = 32000;

// A stroke of phase 1: foot (or bottom) and top with the amplitude between.
struct Stroke {
  int foot = 0, top = 0, amp = 0;
};

bool near(int v, double g, double within) { return std::fabs(v - g) < within; }

// Reads of a row whose span the caller checked: entry x - 1 is sample x.
struct RowRead {
  const std::int16_t* first;
  int operator()(int x) const { return first[x - 1]; }
};

// Samples k0 .. k0 + 7 that stand more than T5 above one of their four
// neighbours on either side: two mask bits each, set for such a sample. The
// sample stands above one of them exactly when it stands above their lowest;
// the saturating add leaves the test false where the lowest + T5 passes the
// SmallInt range, as it is then. Reads samples k0 - 4 .. k0 + 11.
unsigned notFlatBits(const std::int16_t* first, int k0) {
  const std::int16_t* p = first + (k0 - 1);
#if defined(__SSE2__)
  auto at = [p](int d) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + d)); };
  const __m128i left = _mm_min_epi16(_mm_min_epi16(at(-4), at(-3)), _mm_min_epi16(at(-2), at(-1)));
  const __m128i right = _mm_min_epi16(_mm_min_epi16(at(1), at(2)), _mm_min_epi16(at(3), at(4)));
  const __m128i low = _mm_min_epi16(left, right);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(at(0), _mm_adds_epi16(low, _mm_set1_epi16(T5)))));
#else
  // The same test a sample at a time, for machines without those lanes.
  unsigned bits = 0;
  for (int j = 0; j < 8; ++j) {
    int low = p[j - 4];
    for (int d : {-3, -2, -1, 1, 2, 3, 4}) low = std::min<int>(low, p[j + d]);
    if (p[j] > std::min(low + T5, 32767)) bits |= 3u << (2 * j);
  }
  return bits;
#endif
}

// Reads of a row through its edge clamp.
struct ClampedRead {
  const LeadSignal* w;
  int operator()(int x) const { return (*w)[x]; }
};

// The phases after the strokes read through `Reader`: ClampedRead always serves,
// RowRead where the row holds m_from - 20 .. m_to + 25 (see ScanCycleExtrema).
template <class Reader>
class ExtremaScan {
 public:
  ExtremaScan(WorkArea& wa, const LeadSignal& w, Reader read, int from, int to, int n, int i)
      : m_w(w), m_from(from), m_to(to), m_read(read) {
    m_known = wa.diz(n, i) > 0 && wa.uiz(n, i) > kNoDrift;
    if (m_known) {
      m_izl = wa.izl(n, i);
      m_drift = wa.uiz(n, i);
      int sum = 0;
      for (int x = m_izl - 2; x <= m_izl + 2; ++x) sum += m_w[x];  // the isoline may lie anywhere
      // The level is a Single; the guide starts from the stored value.
      m_level = static_cast<float>(sum / 5.0);
    }
    wa.IsolineLevel = static_cast<float>(m_level);
  }

  // Runs the four phases; false when the window holds no main down-stroke.
  bool run() {
    if (m_to - m_from <= 6) return false;
    if (!strokes()) return false;
    if (leftSide()) baseAndFirstR();
    rightSide();
    finalChecks();
    return true;
  }

  int Qn = 0, Q0 = 0, R1 = 0, S1 = 0, R = 0, S0 = 0, R2 = 0, S2 = 0, ST = 0;

 private:
  int W(int x) const { return m_read(x); }
  double guide(int x) const { return m_level + m_drift * (x - m_izl); }
  double guideOr(int x, double fallback) const { return m_known ? guide(x) : fallback; }

  // ---- phase 1: strokes -------------------------------------------------
  // Every read of this phase lies in m_from - 5 .. m_to: a sample k of the scan
  // is at least m_from - 1 (an up-stroke's top lies right of its foot, at
  // least k - 4 + 1, and the next k is one more) and at most m_to - 5, the
  // flat test and the stroke starts read k - 4 .. k + 4, the walks check their
  // farthest read against m_from and m_to, and refineTop stays between a top
  // and its bottom. The flat tests of eight samples at once read up to
  // k + 11, so up to m_to + 6. A row that holds that span is read without the
  // edge test; any other goes through the edge-clamping reads, with the same
  // values.
  // Runs from run() only, inlined there.
  [[gnu::always_inline]] bool strokes() {
    if (m_w.covers(m_from - 5, m_to + 6)) return strokesWith(RowRead{m_w.data()});
    return strokesWith(ClampedRead{&m_w});
  }

  // The reader is named W so that the phase reads through it.
  template <class Read>
  bool strokesWith(const Read& W) {
    int k = m_from;
    while (k < m_to - 5) {
      ++k;
      // The edge-clamping reads leave flat samples to the stroke tests, which
      // find nothing there (see flat).
      if constexpr (std::is_same_v<Read, RowRead>) {
        if (flat(k, W)) {
          k = lastFlat(k);
          continue;
        }
      }
      if (k > m_up[0].top + 4 && upStroke(k, W)) continue;
      downStroke(k, W);
    }
    return m_A > 0;
  }

  // A sample at most T5 above each of its four neighbours on either side starts
  // neither stroke: upStroke and downStroke find no j there and change nothing.
  // Whether a sample is flat depends on the samples alone, so the flat tests of
  // eight samples made at once serve every k among them, in any order.
  bool flat(int k, const RowRead& W) {
    if (static_cast<unsigned>(k - m_flatFrom) >= 8u) {
      m_flatFrom = k;
      m_notFlat = notFlatBits(W.first, k);
    }
    return ((m_notFlat >> (2 * (k - m_flatFrom))) & 1u) == 0;
  }

  // The last of the flat samples from k on within the eight tested with k (k
  // itself flat): the scan passes over them as over any flat sample, so it
  // goes on from there.
  int lastFlat(int k) const {
    const unsigned rest = m_notFlat >> (2 * (k - m_flatFrom));
    return rest == 0 ? m_flatFrom + 7 : k + std::countr_zero(rest) / 2 - 1;
  }

  template <class Read>
  // Runs from strokesWith() only, inlined there.
  [[gnu::always_inline]] bool upStroke(int& k, const Read& W) {
    int j = 0;
    for (int d = 1; d <= 4; ++d)
      if (W(k) > W(k - d) + T5) {
        j = k - d;
        break;
      }
    if (j == 0) return false;
    for (;;) {
      if (W(k - 1) >= W(k)) --k;
      else if (j < k - 2 && W(k - 2) >= W(k)) k -= 2;
      else break;
    }
    for (;;) {
      if (W(j + 1) <= W(j)) ++j;
      else if (j + 2 < k && W(j + 2) <= W(j)) j += 2;
      else break;
    }
    // Top, climbing to the right.
    while (k + 3 <= m_to) {
      const int w = W(k);
      int step = 0;
      if (W(k + 1) > w + 1) step = 1;
      else if (W(k + 2) > w + T2) step = 2;
      else if (W(k + 2) < w - T4 && W(k + 2) < W(k + 1)) break;
      else if (W(k + 3) > w + T4 || (k + 5 <= m_to && (W(k + 4) > w + T4 || W(k + 5) > w + T4))) step = 3;
      else break;
      k += step;
    }
    // Foot, descending to the left.
    while (j - 3 >= m_from) {
      const int w = W(j);
      int step = 0;
      if (W(j - 1) < w - 1) step = 1;
      else if (W(j - 2) < w - T2) step = 2;
      else if (W(j - 2) > w + T4 && W(j - 2) > W(j - 1)) break;
      else if (W(j - 3) < w - T8 || (j - 5 >= m_from && (W(j - 4) < w - 4 || W(j - 5) < w - 4))) step = 3;
      else break;
      j -= step;
    }
    m_up[1] = m_up[0];
    m_up[0] = {j, k, W(k) - W(j)};
    return true;
  }

  // Moves k right onto the top of its rise and j back onto the first sample of the bottom.
  template <class Read>
  static void refineTop(int& k, int& j, const Read& W) {
    for (;;) {
      if (W(k + 1) >= W(k)) ++k;
      else if (W(k + 1) < W(k) && j >= k + 2 && W(k + 2) >= W(k)) k += 2;
      else break;
    }
    for (;;) {
      if (W(j) >= W(j - 1) && j - 1 > k) --j;
      else if (j - 2 >= k && W(j) >= W(j - 2)) j -= 2;
      else break;
    }
  }

  template <class Read>
  static bool noneBelow(int first, int last, int level, const Read& W) {
    for (int x = first; x <= last; ++x)
      if (W(x) < level) return false;
    return true;
  }

  template <class Read>
  // Runs from strokesWith() only, inlined there.
  [[gnu::always_inline]] void downStroke(int& k, const Read& W) {
    int j = 0;
    for (int d = 1; d <= 4; ++d)
      if (W(k) > W(k + d) + T5) {
        j = k + d;
        break;
      }
    if (j == 0) return;
    refineTop(k, j, W);
    // Top, climbing to the left; plateaus are crossed by jumps of 10 or 15.
    while (k - 3 >= m_from) {
      const int w = W(k);
      if (W(k - 1) > w + 1) { k -= 1; continue; }
      if (W(k - 2) > w + T2) { k -= 2; continue; }
      if (W(k - 2) < w - T4 && W(k - 2) < W(k - 1)) break;
      if (W(k - 3) > w + T4) { k -= 3; continue; }
      if (k - 15 < m_from && !(w <= guideOr(k, kGuideBelowAll) - 12)) break;
      if (k - 5 < m_from) break;
      if (W(k - 4) > w + T4 || W(k - 5) > w + T4) { k -= 3; continue; }
      if (k - 20 < m_from) break;
      if (W(k - 10) > w + T5 && noneBelow(k - 9, k - 1, w - T5, W)) {
        k -= 10;
        refineTop(k, j, W);
        continue;
      }
      if (k - 25 < m_from) break;
      if (W(k - 15) > w + T5 && noneBelow(k - 14, k - 1, w - T5, W)) {
        k -= 15;
        refineTop(k, j, W);
        continue;
      }
      break;
    }
    // Bottom, descending to the right.
    while (j + 3 <= m_to) {
      const int w = W(j);
      if (W(j + 1) < w - 1) { j += 1; continue; }
      if (W(j + 2) < w - T2) { j += 2; continue; }
      if (W(j + 2) > w + T4 && W(j + 2) > W(j + 1)) break;
      if (W(j + 3) >= w - T8) {
        if (w < guideOr(j, 600) || j + 5 > m_to) break;
        if (W(j + 4) >= w - 4 && W(j + 5) >= w - 4) break;
      }
      j += 3;
    }
    const int a = W(k) - W(j);
    const bool mainStays = 1.5 * m_A >= a &&
                           (a <= m_A / 1.1 || m_D / (j - k) <= 1.1 || m_A == 0 || W(R) >= W(k));
    if (mainStays) {
      if (k - R < 30) m_later = {j, k, a};
    } else {
      if (m_A > 0 && k - R < 25) m_earlier = {S0, R, m_A};
      m_A = a;
      m_D = j - k;
      R = k;
      S0 = j;
    }
    k = j + 2;  // the scan goes on from j + 3
  }

  // ---- phase 2: left side of R --------------------------------------------

  // Highest sample of x-2 .. x-m as an r before the main R, with the lowest
  // sample between it and R as its s; kept when the r stands 15 above the s.
  bool findFirstRWave(int m, int& x) {
    int best = 0;
    for (int p = x - 2; p >= x - m && p >= 1; --p)
      if (best == 0 || W(p) > W(best)) best = p;
    if (best == 0) return false;
    int low = 0;
    for (int p = best + 1; p < R; ++p)
      if (low == 0 || W(p) < W(low)) low = p;
    if (low == 0 || W(best) - W(low) < 15) {
      R1 = S1 = 0;
      return false;
    }
    R1 = best;
    S1 = low;
    x = best - 2;
    return true;
  }

  // Onset walk, climbing to the left; `tie` is the allowance of the second
  // one-sample rule (2 for the Q, 1 after an r).
  int onsetWalk(int o, int tie) const {
    while (o - 2 >= m_from) {
      const int w = W(o);
      int step = 0;
      if (W(o - 1) > w + 1 || (W(o - 1) == w + 1 && W(o - 5) <= w + tie)) step = 1;
      else if (W(o - 2) >= w + 4) step = 2;
      else if (W(o - 3) >= w + 6) step = 3;
      else if (W(o - 4) >= w + 8) step = 4;
      else if (W(o - 5) >= w + 8) step = 5;
      else break;
      if (o - step < m_from) break;
      o -= step;
    }
    return o;
  }

  // An up-stroke that ends just before the Q and starts nearer the guide than `o`.
  const Stroke* qualifyingUpStroke(int beforeTop, int footBefore, double g, int o) const {
    for (const Stroke& s : m_up) {
      if (s.foot < 1 || s.foot < Q0 - 25 || s.foot >= Q0 || s.foot >= footBefore) continue;
      if (s.top <= s.foot || s.top >= beforeTop) continue;
      if (s.amp / static_cast<double>(s.top - s.foot) <= 2) continue;
      if (std::fabs(W(s.foot) - g) < std::fabs(W(o) - g)) return &s;
    }
    return nullptr;
  }

  // Q trough, onset and their guide tests; true when the base walk and the r
  // test (step 6 onwards) follow.
  // Runs from run() only, inlined there.
  [[gnu::always_inline]] bool leftSide() {
    int q = R - 1 < m_from ? R : R - 1;
    while (q - 4 >= m_from) {
      const int w = W(q);
      if (W(q - 1) < w - 1) { q -= 1; continue; }
      if (W(q - 2) < w - 2) { q -= 2; continue; }
      if (W(q - 3) < w - 3 || W(q - 4) < w - 3) { q -= 3; continue; }
      if (q - 5 < m_from) break;
      const double g = guideOr(q, kGuideBelowAll);
      if (near(w, g, 7) && near(W(q - 2), g, 7) && near(W(q - 5), g, 7)) break;
      if (W(q - 5) < w - 4) { q -= 5; continue; }
      if (q - 7 < m_from) break;
      if (W(q - 6) < w - 10) { q -= 5; continue; }
      if (W(q - 7) <= w - 20 && findFirstRWave(7, q)) continue;
      if (q - 12 < m_from) break;
      if (W(q - 10) < w - 10) { q -= 5; continue; }
      if (q - 15 < m_from) break;
      if (W(q - 15) <= W(q - 5) - 40 && findFirstRWave(15, q)) continue;
      if (q - 20 < m_from) break;
      if (W(q - 20) <= W(q - 10) - 40 && findFirstRWave(20, q)) continue;
      if (near(W(q - 10), g, 12) && near(W(q - 7), g, 12) && near(W(q - 5), g, 12)) break;
      const int w15 = W(q - 15);
      if ((w15 >= w - 15 || (w15 >= W(q - 10) - 10 && w15 >= W(q - 5) - 20)) &&
          (w15 >= w - 5 || (w15 >= W(q - 10) - 20 && w15 >= W(q - 5) - 12)))
        break;
      q -= 10;
    }
    // No Q at all: the R rises hardly above the sample left of it, on the isoline.
    const int up = W(R) - W(q);
    if (m_known && (up < 2 || (up < 5 && ratioOr(up, R - q, 1e9) < 0.9)) && W(q) < guide(q) + 7) {
      Q0 = Qn = R;
      return false;
    }
    Q0 = q;
    const int o = onsetWalk(q, 2);
    const int depth = W(o) - W(Q0);
    m_gQ0 = guideOr(Q0, kGuideBelowAll);
    if (m_known) {
      const double g = m_gQ0;
      const int t = m_earlier.top, b = m_earlier.foot;
      if (t > 0 && t < o && b > Q0 - 7 && t < b && m_earlier.amp / static_cast<double>(b - t) > 1.9) {
        if (std::fabs(W(t) - g) < std::fabs(W(Q0) - g)) {
          Qn = t;
          return false;
        }
        if (W(t) > g + 15 && qualifyingUpStroke(Q0, t, g, o)) {
          Qn = t;
          return true;
        }
      }
      if (W(o) > g + 5) {
        if (const Stroke* s = qualifyingUpStroke(o, Q0, g, o)) {
          Qn = s->top;
          return true;
        }
      }
    }
    if (depth < 4 || Q0 - o < 2) {  // shallow Q
      if (R - Q0 > 9 || R - Q0 < 3 || W(R) - W(Q0) > 10)
        while (Q0 < R && W(Q0 + 1) <= W(Q0) + 1) ++Q0;
      Qn = Q0;
      return false;
    }
    Qn = o;
    if (o - 5 < m_from) return false;
    if (m_known && W(o) > m_gQ0 + 20) return true;
    if (!m_known || W(o - 1) >= m_gQ0)
      for (int x = o - 5; x <= o - 1; ++x)
        if (W(x) < W(o) - 3) return true;
    return false;
  }

  // Base of the complex left of the onset, and an r wave standing on it.
  // Runs from run() only, inlined there.
  [[gnu::always_inline]] void baseAndFirstR() {
    int x = Qn;
    for (;;) {
      const double g = guideOr(x, kGuideBelowAll);
      const int w = W(x);
      int step = 0;
      if (W(x - 1) < w - 1) step = 1;
      else if (W(x - 2) <= w - 4) step = 2;
      else if (W(x - 3) <= w - 6) step = 3;
      else if (W(x - 4) < g) break;
      else if (W(x - 4) <= w - 8) step = 4;
      else if (W(x - 5) < g) break;
      else if (W(x - 5) <= w - 8) step = 5;
      else if (W(x - 7) < g) break;
      else if (W(x - 10) <= w - 20) step = 7;
      else if (near(W(x - 10), g, 12) && near(W(x - 5), g, 12)) break;
      else {
        const int w15 = W(x - 15);
        if ((w15 >= w - 25 || (w15 >= W(x - 10) - 10 && w15 >= W(x - 5) - 20)) &&
            (w15 >= w - 5 || (w15 >= W(x - 10) - 25 && w15 >= W(x - 5) - 20)))
          break;
        step = 10;
      }
      if (x - step < m_from) break;
      x -= step;
    }
    bool noR = Q0 - x < 6 || Qn - x < 2 || W(Qn) - W(x) < 6 || (W(Qn) - W(x)) / static_cast<double>(Qn - x) < 1.4;
    if (!noR && Qn - x < 5) {
      const long h = W(Qn) - roundHalfEven((W(Qn) - W(x)) / 2.0);
      for (int p = std::max(Qn - 10, m_from); p <= x - 1; ++p)
        if (W(p) > h) {
          noR = true;
          break;
        }
    }
    if (noR) {
      Qn = W(x) > W(Q0) + 7 ? static_cast<int>(roundHalfEven((Qn + x) / 2.0)) : Q0;
      return;
    }
    R1 = Qn;
    S1 = Q0;
    Q0 = x;
    Qn = x;
    const int o = onsetWalk(x, 1);
    const bool shallow = W(o) - W(x) < 4 || x - o < 2;
    if (!(shallow && W(o) < m_gQ0 + 10)) Qn = o;
  }

  // ---- phase 3: right side of S0 ----------------------------------------

  // Rise walk from e under the ceiling g + 30. The second form (after an S')
  // tests W[e+4] against the ceiling, stops earlier on a slow 15-sample rise and
  // has no 20/25-sample look-ahead. `ceiling` receives the last step's ceiling.
  int riseWalk(int e, bool afterDip, double& ceiling) const {
    for (;;) {
      const double c = m_known ? guide(e) + 30 : kGuideAboveAll;
      ceiling = c;
      const int w = W(e);
      int step = 0;
      if (W(e + 1) > c) break;
      if (W(e + 1) > w + 2) step = 1;
      else if (W(e + 2) > c) break;
      else if (W(e + 2) > w + 5) step = 2;
      else if (W(e + 4) > (afterDip ? c : guideOr(e, kGuideAboveAll))) break;
      else if (W(e + 3) > w + 5) step = 3;
      else if (W(e + 5) > c) break;
      else if (W(e + 4) > w + 5) step = 4;
      else if (W(e + 5) > w + 7) step = 5;
      else if (W(e + 10) > c) break;
      else if (W(e + 10) > w + 10 && W(e + 10) > W(e + 5) + 7) step = 5;
      else if (W(e + 7) > W(e + 3) + 5) step = 3;
      else if (W(e + 15) > c) break;
      else {
        const int w15 = W(e + 15);
        if (afterDip) {
          if (w15 <= w + 20 || w15 <= W(e + 10) + 20) break;
        } else if (w15 <= w + 17 || w15 <= W(e + 10) + 13) {
          if (2 * (W(R) - W(Qn)) >= W(R) - W(S0)) break;
          if (W(e + 20) > c) break;
          if ((W(e + 20) <= w + 17 || W(e + 20) <= w15 + 15) &&
              (W(e + 25) > c || W(e + 25) <= w + 17 || W(e + 25) <= W(e + 20) + 15))
            break;
        }
        step = 10;
      }
      if (e + step > m_to) break;
      e += step;
    }
    return e;
  }

  // S' walk, descending to the right from h under the guide sg.
  // Runs from rightSide() only, inlined there.
  [[gnu::always_inline]] int sPrimeWalk(int h, double sg) const {
    for (;;) {
      if (h - ST > 12 && W(h) < sg) break;
      const int w = W(h);
      int step = 0;
      if (W(h + 1) < w) step = 1;
      else if (W(h + 2) <= w - 2) step = 2;
      else if (W(h + 3) <= w - 3) step = 3;
      else if (W(h + 4) <= w - 4 || W(h + 6) <= w - 5) step = 4;
      else if (W(h + 10) < sg - 10 || W(h + 10) < W(Qn) - 10) break;
      else if (W(h + 10) < w - 10 || W(h + 10) < W(h + 5) - 7) step = 5;
      else if (W(h + 7) < W(h + 3) - 5) step = 3;
      else {
        const int w15 = W(h + 15);
        if (w15 < sg - 10 || w15 < W(Qn) - 10 || (w15 >= w - 20 && w15 >= W(h + 10) - 20)) break;
        step = 10;
      }
      if (h + step > m_to) break;
      h += step;
    }
    return h;
  }

  // Runs from run() only, inlined there.
  [[gnu::always_inline]] void rightSide() {
    double ceiling = 0;
    int e = riseWalk(S0, false, ceiling);
    ST = W(e) - W(S0) > 4 ? e : S0;
    // End, climbing slowly, at most 10 samples past ST.
    for (;;) {
      if (e > ST + 10) return;
      const int w = W(e);
      int step = 0;
      if (W(e + 1) > w) step = 1;
      else if (W(e + 2) > w + 1) step = 2;
      else if (W(e + 2) < w - T4 && W(e + 2) < W(e + 1)) break;
      else if (W(e + 3) > w + 2) step = 3;
      else if (W(e + 4) > w + 3) step = 4;
      else if (W(e + 5) > w + 3) step = 5;
      else break;
      if (e + step > m_to) break;
      e += step;
    }
    if (e > ST + 10) return;
    if (e == S0) {
      if (m_later.top <= S0) return;
      e = m_later.top;
    }
    // Plateau end and any R' with its S'. Each round moves e to the right.
    while (e < m_to) {
      int z = e;
      for (int x = e; x <= std::min(e + 4, m_to); ++x)
        if (W(x) > W(e) - 2) z = x;
      bool drops = false;
      for (int x = z + 2; x <= std::min(z + 4, m_to); ++x)
        if (W(x) < W(e) - 2) drops = true;
      if (!drops) return;
      ST = e;
      const int h = sPrimeWalk(e, m_known ? ceiling : kGuideBelowAll);
      const int depth = W(ST) - W(h);
      bool counts = ((h - S0 > 3 && h - ST > 1) || depth > 9) && depth > 2;
      if (counts && h - ST < 5 && depth < 20) {
        counts = false;
        for (int x = h + 3; x <= std::min(h + 15, m_to); ++x)
          if (W(x) <= W(x - 1)) {
            counts = true;
            break;
          }
      }
      if (!counts) {
        const int trough = S2 > 0 ? S2 : S0;
        ST = W(h) > W(trough) + 5 ? h : trough;
        return;
      }
      R2 = ST;
      ST = h;
      const int top = riseWalk(h, true, ceiling);
      if (W(top) - W(h) < 11) return;
      S2 = h;
      ST = top;
      if (top <= e) return;
      e = top;
    }
  }

  // ---- phase 4: final checks ----------------------------------------------

  // First local minimum walking left from `start`, not past `bound`.
  int localMinimumLeft(int start, int bound) const {
    int m = start;
    for (; m > bound; --m)
      if (W(m - 1) >= W(m) && W(m - 2) >= W(m) && (m < 5 || W(m - 3) >= W(m) || W(m - 4) >= W(m) - 1)) return m;
    return m;
  }

  // Runs from run() only, inlined there.
  [[gnu::always_inline]] void finalChecks() {
    if (Qn == 0) Qn = Q0;
    int level = W(Qn) - W(ST);
    if (!m_known && (level > 30 || level > 0.5 * m_A)) {
      for (const Stroke& s : m_up) {
        if (s.foot < 1 || s.foot < Q0 - 25 || s.foot >= Q0 || s.top <= s.foot || s.top >= Qn) continue;
        if (s.amp / static_cast<double>(s.top - s.foot) <= 2) continue;
        if (std::abs(W(s.foot) - W(ST)) < level) {
          Qn = Q0 = s.foot;
          level = W(s.foot) - W(ST);
        }
      }
    }
    const int aRS = W(R) - W(S0);
    if (Q0 >= Qn + 4 && R - Qn > 12 && level > 5 && std::abs(W(Q0) - W(ST)) < std::abs(W(Qn) - W(ST))) {
      const int m = localMinimumLeft(Qn - 2, std::max(Qn - 25, 3));
      const int l = W(Qn) - W(m), y = W(Qn) - W(Q0);
      if (Q0 - m > 17 && l > 0.4 * y && (Qn - m < 3 * (Q0 - Qn) || Qn - m < 20) && y < 0.35 * aRS && y < 50) {
        Qn = Q0;
        Q0 = 0;
        level = W(Qn) - W(ST);
      }
    }
    if (R1 > Qn + 3 && !(S1 - Qn < 11 || ST - S1 < 20)) {
      int m = std::max(Q0, Qn);
      if (level > 0 && R1 - Qn < 2 * (S1 - R1)) m = localMinimumLeft(m, std::max(Qn - 20, 3));
      const int u = W(R1) - W(m), v = W(R1) - W(S1);
      if (S1 - m >= 18 && u > 0.5 * v && v > 0.5 * u && u < 0.35 * aRS && u < 50) {
        Qn = S1;
        Q0 = R1 = S1 = 0;
      }
    }
  }

  const LeadSignal& m_w;
  int m_from, m_to;
  Reader m_read;
  bool m_known = false;
  int m_izl = 0;
  double m_drift = 0, m_level = 0;
  double m_gQ0 = kGuideBelowAll;
  // The main down-stroke (R, S0 above), its amplitude and duration.
  int m_A = 0;
  double m_D = 0;
  Stroke m_earlier;  // a former main replaced within 25 samples: foot = its bottom
  Stroke m_later;    // the last down-stroke within 30 samples after the main R
  Stroke m_up[2];    // the two most recent up-strokes, the newest first
  // Flat tests of samples m_flatFrom .. m_flatFrom + 7 (notFlatBits); none yet
  // at the start, as a row read directly has no sample below 5.
  int m_flatFrom = -16;
  unsigned m_notFlat = 0;
};

template <class Read>
void scanWith(WorkArea& wa, const LeadSignal& w, Read read, int from, int to, int n, int i) {
  ExtremaScan<Read> scan(wa, w, read, from, to, n, i);
  if (!scan.run()) return;
  const int points[9] = {scan.Qn, scan.Q0, scan.R1, scan.S1, scan.R, scan.S0, scan.R2, scan.S2, scan.ST};
  for (int k = 0; k < 9; ++k) wa.CycleExtrema[k + 1] = static_cast<std::int16_t>(points[k]);
}

}  // namespace

void ScanCycleExtrema(WorkArea& wa, const LeadSignal& w, int from, int to, int n, int i) {
  wa.CycleExtrema.fill(0);
  wa.SearchThresholds[1] = T2;
  wa.SearchThresholds[2] = T4;
  wa.SearchThresholds[3] = T8;
  wa.SearchThresholdNext = T5;
  // Every read after the strokes lies in m_from - 20 .. m_to + 25, or is kept
  // inside 1 .. m_to by its own tests (the local minima of the final checks,
  // found and read between sample 1 and m_to):
  // the left walks start no lower than m_from - 3 (the lowest stroke foot,
  // top or R; an r wave's search moves the Q there) and each step checks its
  // target against m_from, reading at most 15 past it; the right walks start
  // at or before m_to, step only to m_to and read at most 25 past it. So a row
  // that holds that span is read directly, with the values the clamp gives.
  if (w.covers(from - 20, to + 25)) scanWith(wa, w, RowRead{w.data()}, from, to, n, i);
  else scanWith(wa, w, ClampedRead{&w}, from, to, n, i);
}

void ScanCycleExtrema(WorkArea& wa, int from, int to, int n, int i) {
  ScanCycleExtrema(wa, workRow(wa), from, to, n, i);
}

}  // namespace talvesk::analysis
