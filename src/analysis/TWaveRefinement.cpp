#include "analysis/TWaveRefinement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/ApproxGeometry.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

// Whether no sample from .. from + 15 of a lead's row (entry x - 1 is sample
// x; samples from - 5 .. from + 20 are read) passes the spike scan's
// curvature test: 2 * here - before - after, with the samples 5 before and
// after, beyond `bound` in either direction. A block that passes it holds no
// spike.
//
// In 16-bit vector lanes (PassQuietBlocks), with a tremor t of 0 or more and
// a bound up to 32766, the curvature is taken as the saturating sum of the
// two saturated rises here - before and here - after. A spike rises more
// than 2t + 3 >= 3 from both neighbours, in one direction, and two rises of
// one sign keep their sum's side of such a bound when they saturate: every
// spike still fails the test. A sample that fails it only in the lanes only
// costs the sample test a look.
bool QuietBlock(const std::int16_t* row, int from, int bound) {
  const std::int16_t* here = row + (from - 1);
  int beyond = 0;
  for (int d = 0; d < 16; ++d) {
    const int curve = 2 * here[d] - here[d - 5] - here[d + 5];
    beyond |= static_cast<int>(curve > bound) | static_cast<int>(curve < -bound);
  }
  return beyond == 0;
}

// Where the spike scan goes on from sample i with `last` its last sample: i
// moved on 16 samples while the block from i is quiet (QuietBlock), and past
// `last` when the samples short of a block there are, taken as the block
// that ends at `last` (when that starts at 6 or later). The lane test of a
// block (see QuietBlock) has its bounds set once for the blocks.
[[gnu::always_inline]] inline int PassQuietBlocks(const std::int16_t* row, int i, int last, int bound, int t) {
  constexpr int kBlock = 16;
  auto pass = [&](auto quiet) {
    while (i + kBlock - 1 <= last && quiet(i)) i += kBlock;
    if (i <= last && i + kBlock - 1 > last && last - kBlock + 1 >= 6 && quiet(last - kBlock + 1)) i = last + 1;
    return i;
  };
#if defined(__SSE2__)
  if (t >= 0 && bound <= 32766) {
    const __m128i above = _mm_set1_epi16(static_cast<std::int16_t>(bound));
    const __m128i below = _mm_set1_epi16(static_cast<std::int16_t>(-bound));
    auto quiet = [&](int from) {
      const std::int16_t* here = row + (from - 1);
      auto at = [here](int d) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + d)); };
      __m128i beyond = _mm_setzero_si128();
      for (int d = 0; d < 16; d += 8) {
        const __m128i centre = at(d);
        const __m128i curve = _mm_adds_epi16(_mm_subs_epi16(centre, at(d - 5)), _mm_subs_epi16(centre, at(d + 5)));
        beyond = _mm_or_si128(beyond, _mm_or_si128(_mm_cmpgt_epi16(curve, above), _mm_cmplt_epi16(curve, below)));
      }
      return _mm_movemask_epi8(beyond) == 0;
    };
    return pass(quiet);
  }
#else
  (void)t;
#endif
  return pass([&](int from) { return QuietBlock(row, from, bound); });
}

// A lead's row of block means read by sample number without a check, for a
// scan known to stay on the record.
struct MeanRow {
  const std::int16_t* row;  // entry x - 1 is sample x
  int operator()(int x) const { return row[x - 1]; }
};

// The first of the positions from..to carrying a mean whose mean lies
// farthest in the direction s; 0 when none carries one. Position 0 never
// carries a mean.
template <class Means>
[[gnu::noinline]] int FirstFarthest(const Means& mean, int from, int to, int s) {
  long far = std::numeric_limits<long>::min();  // below every s * mean
  int pos = 0;
  for (int v = from; v <= to; ++v) {
    const int m = mean(v);
    if (m == kNoSample) continue;
    const long key = static_cast<long>(s) * m;
    if (key > far) {
      far = key;
      pos = v;
    }
  }
  return pos;
}

}  // namespace

int FirstFarthestMean(const std::int16_t* means, int from, int to, int s) {
#if defined(__SSE2__)
  // Eight means a step, in two passes: the largest key, then the first mean
  // that carries it. A mean m is keyed m for s = 1 and ~m = -m - 1 for
  // s = -1, which orders the means as s * m does, ties alike; a blank lane
  // keeps kNoSample, below every key of a mean but the few at or below it.
  // So a largest key above kNoSample is a mean's, and its first lane is the
  // first farthest mean; else (no mean, or only the lowest ones) the plain
  // scan answers. The last block is taken from to - 7: the lanes it shares
  // with the block before were looked at first there.
  if ((s == 1 || s == -1) && to - from >= 7) {
    const __m128i blank = _mm_set1_epi16(kNoSample), flip = _mm_set1_epi16(static_cast<std::int16_t>(s < 0 ? -1 : 0));
    auto keysAt = [&](int x) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(means + (x - 1)));
      return _mm_xor_si128(m, _mm_andnot_si128(_mm_cmpeq_epi16(m, blank), flip));
    };
    const int last = to - 7;  // the last block's first lane
    __m128i top = blank;
    int x = from;
    for (; x < last; x += 8) top = _mm_max_epi16(top, keysAt(x));
    top = _mm_max_epi16(top, keysAt(last));
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, 0x4E));
    top = _mm_max_epi16(top, _mm_shuffle_epi32(top, 0xB1));
    top = _mm_max_epi16(top, _mm_or_si128(_mm_srli_epi32(top, 16), _mm_slli_epi32(top, 16)));  // every lane the largest
    if (static_cast<std::int16_t>(_mm_cvtsi128_si32(top)) > kNoSample) {
      auto hitAt = [&](int at) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(keysAt(at), top))); };
      for (x = from; x < last; x += 8)
        if (const unsigned hit = hitAt(x)) return x + std::countr_zero(hit) / 2;
      if (const unsigned hit = hitAt(last)) return last + std::countr_zero(hit) / 2;
    }
  }
#endif
  return FirstFarthest(MeanRow{means}, from, to, s);
}

namespace {

class TRefinement {
 public:
  TRefinement(WorkArea& wa, int column, int lead, int cycle)
      : m_wa(wa), m_ar(wa.Approx), m_column(column), m_lead(lead), m_cycle(cycle), m_n(MeasuredSampleCount(wa)),
        m_means(wa, wa.LeadsMean5, lead), m_samples(wa, wa.EcgSamples, lead), m_angles(WholeAngles::ofThread()) {}

  void run();

 private:
  int lm(int x) const { return m_means(x); }
  int e(int x) const { return m_samples(x); }
  bool defined(int x) const { return lm(x) != kNoSample; }
  std::int16_t& p(int n) { return m_ar.Points[n]; }
  std::int16_t& ph(int n) { return m_ar.PointHeights[n]; }
  int nodes() const { return std::clamp<int>(m_ar.NodeCount, 0, ApproxRecord::kMaxNodes); }
  int S() const { return m_wa.StepSign; }
  int nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  // Chord angle of the block means from x to y against the isoline, a Single
  // (rise and run are whole numbers, which the angle table serves).
  float angle(int x, int y) const { return angleOf(x, lm(x), y, lm(y)); }

  // x - d when that carries a mean, else the first defined sample left of
  // x - f; with `stopAtJ` the walk goes no further left than point 13.
  int leftStep(int x, int d, int f, bool stopAtJ) const {
    int mean = 0;
    return leftStep(x, d, f, stopAtJ, mean);
  }
  // The same step, with the mean there (lm of the step) in `mean`, for walks
  // that go on from it: the test of the step has read it.
  int leftStep(int x, int d, int f, bool stopAtJ, int& mean) const {
    mean = lm(x - d);
    if (mean != kNoSample) return x - d;
    const int floor = stopAtJ ? m_ar.Points[13] : 1;
    int y = x - f;
    while (y > floor && y > 1 && !defined(y)) --y;
    mean = lm(y);
    return y;
  }
  // angle(x, y) of the means lx at x and ly at y.
  float angleOf(int x, int lx, int y, int ly) const { return static_cast<float>(m_angles(ly - lx, 2 * (y - x)) - m_ar.B0); }
  // x + d when that carries a mean, else the first defined sample right of x + f.
  int rightStep(int x, int d, int f) const {
    int mean = 0;
    return rightStep(x, d, f, mean);
  }
  // The same step, with the mean there in `mean`, as leftStep gives it.
  int rightStep(int x, int d, int f, int& mean) const {
    mean = lm(x + d);
    if (mean != kNoSample) return x + d;
    int y = x + f;
    while (y < m_n && !defined(y)) ++y;
    mean = lm(y);
    return y;
  }

  // Runs from run() alone: in line there, without the call's saves and restores.
  [[gnu::always_inline]] inline void notchOnApex();
  int walkBackFromApex();
  void bendSearch(int x);
  void hiddenPAtFastRate();
  bool spikeSearch();
  void secondWaveAfterApex();
  // The steps below are taken by few lead-cycles: out of line and cold, they
  // do not spread the code every lead-cycle runs over more cache lines.
  [[gnu::cold]] [[gnu::noinline]] void notchShape(int a, int k, int j0);
  [[gnu::cold]] [[gnu::noinline]] void bendNearJ(int best);
  [[gnu::cold]] [[gnu::noinline]] bool spikeAt(int& i, int g, const std::int16_t* row);
  // Out of line too, but not cold: a recorded ECG takes the turn near J in
  // about one lead-cycle in six, and a fast record looks for the hidden P in
  // every lead-cycle.
  [[gnu::noinline]] void turnNearJ();
  [[gnu::noinline]] void hiddenPNear();

  // The change of the block means over the next step of 5 to the right.
  int slopeAhead(int x) const { return lm(rightStep(x, 5, 5)) - lm(x); }
  // Moves x one step of 5 to the right; false when the walk stalls at the
  // record's end or its budget runs out (which fails the lead-cycle).
  bool stepRight(int& x, int& budget) { return stepRightTo(x, rightStep(x, 5, 5), budget); }
  // The same step when that step, `next`, is known.
  bool stepRightTo(int& x, int next, int& budget) {
    if (--budget < 0) m_exhausted = true;
    if (budget < 0 || next <= x) return false;
    x = next;
    return true;
  }

  void setTWaveP(int pos, int amp) {
    m_ar.TWavePPos = static_cast<std::int16_t>(pos);
    m_ar.TWavePAmp = static_cast<std::int16_t>(std::clamp(amp, -32768, 32767));
  }

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int m_column, m_lead, m_cycle;
  int m_n;
  LeadRow m_means, m_samples;  // MeanAt and SampleAt of the lead
  WholeAngles& m_angles;
  // Set when a walk used up its step budget: only a record with positions no
  // recording has can do that, and the lead-cycle then counts as failed.
  bool m_exhausted = false;
};

void TRefinement::run() {
  notchOnApex();
  const int turn = walkBackFromApex();
  if (turn - p(13) <= 10) turnNearJ();
  else bendSearch(turn);
  hiddenPAtFastRate();
  if (!spikeSearch()) secondWaveAfterApex();
  if (m_exhausted) m_wa.LeadCycleClass(m_lead, m_cycle) = 1;
}

// 1. A P wave riding on the T apex shows as a sharp narrow notch on it.
inline void TRefinement::notchOnApex() {
  int a = 0;
  if (S() >= 1 && p(16) > 0) a = p(16);
  else if (S() < 0 && p(17) > 0) a = p(17);
  else return;
  const int centre = a;
  int top = e(a);  // e(a), kept as a moves
  for (int x = centre - 2; x <= centre + 2; ++x) {
    const int v = e(x);
    if (v > top) {
      top = v;
      a = x;
    }
  }
  const int before = e(a - 5), after = e(a + 5);
  if (!(top - before > 1 && top - after > 1 && 2 * top - before - after > 7)) return;

  const auto& ar = m_ar;
  // The last node whose apex (else whose end) lies within 2 samples of it.
  int k = nodes();
  while (k >= 1 && !(std::abs(ar.Bwer[k] - a) < 3)) --k;
  if (k == 0) {
    k = nodes();
    while (k >= 1 && !(std::abs(ar.B[k] - a) < 3)) --k;
  }
  if (k == 0) return;

  int j0 = 0;
  for (int j = k - 1; j >= 2; --j)
    if (ar.A[j] - ar.A[j - 1] > 10 && ar.A[j - 1] < 30) {
      j0 = j;
      break;
    }
  if (j0 == 0 || a - ar.B[j0] >= 16) return;
  notchShape(a, k, j0);
}

// notchOnApex once a steep rise ends within 16 samples before the notch at
// sample a (node k, the rise's node j0): the notch is a P wave when its shape
// and its distance from the T say so.
void TRefinement::notchShape(int a, int k, int j0) {
  const auto& ar = m_ar;
  int j1 = 0;
  for (int j = k + 1; j <= nodes(); ++j)
    if (ar.A[j] - ar.A[j - 1] > 10 && ar.A[j] > -30) {
      j1 = j;
      break;
    }
  if (j1 == 0 && k < nodes()) return;
  const int left = ar.B[j0];
  const int right = k == nodes() ? p(20) : ar.B[j1];

  const int hL = e(a) - e(left), hR = e(a) - e(right);
  if (right - left >= 21 || (hL > hR && right == ar.D2)) return;
  const int amp = static_cast<int>(roundHalfEvenByMode((hL + hR) / 2.0));
  const double ratio = right == left ? 0.0 : static_cast<double>(amp) / (right - left);
  const int d2 = e(ar.D2);
  const bool shaped = (amp > 7 && ratio >= 0.5) || (left - p(13) > 99 && (amp > 5 || ratio >= 0.4));
  const bool apart = ratio >= 1 || left - p(13) > 99 || std::abs(d2 - e(right)) > 9 ||
                     (std::abs(d2 - e(left)) > 9 && std::abs(d2 - e(left)) >= amp);
  if (!shaped || !apart) return;
  setTWaveP(a, amp);
  m_ar.TWavePOnset = static_cast<std::int16_t>(left);
  if (left <= p(17) && p(17) <= right) p(17) = 0;
  if (left <= p(16) && p(16) <= right) p(16) = static_cast<std::int16_t>(left);
}

// 2. From the apex back toward J while the flank keeps its slope; returns the
// sample where the T's rising flank turns.
int TRefinement::walkBackFromApex() {
  p(14) = 0;
  p(15) = 0;
  const int s = S();
  // lx and lw are the means at x and w, carried along with them.
  int lw = 0;
  int w = leftStep(p(16), 5, 2, true, lw);
  int s0 = lm(p(16)) - lw;
  int x = w, lx = lw;
  for (int budget = 2 * kMaxSamples; budget > 0; --budget) {
    w = leftStep(x, 5, 2, true, lw);
    if (w < p(13)) return x;
    const int slope = lx - lw;
    if (s * (slope - s0) >= -1) {
      if (s * slope > s0) s0 = slope;
      x = w;
      lx = lw;
      continue;
    }
    if (x < p(13) + 10 || s * (slope - s0) < -2) return x;
    int lu = 0;
    const int u = leftStep(x, 10, 7, true, lu), v = rightStep(x, 10, 7);
    const int s10 = lx - lu;
    if (s * (s10 - (lm(v) - lx)) < -1) return x;
    if (s * s10 > s0) s0 = s10;
    x = u;
    lx = lu;
  }
  m_exhausted = true;
  return x;
}

// 3. The flank turns within 10 samples of J: the ST end comes from the chord
// angles, and a small first part of a two-part T may prove to be no T.
void TRefinement::turnNearJ() {
  const int s = S();
  const int h = p(16) - p(13);
  const int m = nds(p(13) + static_cast<int>(roundHalfEvenByMode(0.5 * h)));
  const int y = nds(p(13) + 5);
  if (!(m - y > 2 && m < p(16) - 5)) return;
  const int c = leftStep(p(16), 5, 3, true);
  if (!(c - m > 2)) return;
  const float a1 = angle(m, c), a2 = angle(y, m);
  const double d = s * (static_cast<double>(a2) - a1);
  if (!(d >= 6 && (p(17) != 0 || (d >= 9 && (d >= 12 || a1 <= 15))))) return;

  int q = nds(p(13) + static_cast<int>(roundHalfEvenByMode(0.75 * h)) - 5);
  if (q <= p(13)) q = p(13) + 5;
  if (!defined(q)) {
    q = p(13) + 3;
    while (q < m_n && !defined(q)) ++q;
  }
  const int r = rightStep(q, 5, 3);
  const float ang = angle(q, r);
  if (p(17) >= 1 && ph(16) * s < -ph(17) * s && ((std::fabs(ang) < 20 && h <= 30) || (std::fabs(ang) < 30 && h <= 25))) {
    p(14) = p(16);
    p(16) = p(17);
    p(17) = 0;
    m_wa.StepSign = static_cast<std::int16_t>(-s);
    ph(14) = ph(16);
    ph(16) = ph(17);
    ph(17) = 0;
  } else if (s * ang < 30) {
    p(14) = static_cast<std::int16_t>(q);
  }
}

// 4 and 5. The T onset is the sharpest bend on the way down from the turn; a
// notch or hump before it is a P wave on the ST.
void TRefinement::bendSearch(int x) {
  const int s = S();
  const int p13 = p(13);  // the walk moves no point
  const int h = p(16) - p13;
  float aR = angle(x, rightStep(x, 5, 3));
  // lc is the mean at c, carried along with it.
  int lc = 0;
  int c = leftStep(x, 5, 3, false, lc);
  float aL = angleOf(c, lc, x, lm(x));
  int best = x;
  double bend = s * (static_cast<double>(aR) - aL);
  for (int budget = kMaxSamples; s * aL >= 2; --budget) {
    if (budget <= 0) {
      m_exhausted = true;
      break;
    }
    x = c;
    const int lx = lc;
    // Within a quarter of the way from J to the apex: x - p13 < h / 4 of
    // whole numbers (the double quotient is exact) is 4 (x - p13) < h.
    if (x <= p13 + 5 || 4 * (x - p13) < h) break;
    aR = aL;
    int ln = 0;
    const int n = leftStep(x, 5, 3, false, ln);
    const float a = angleOf(n, ln, x, lx);
    const double b = s * (static_cast<double>(aR) - a);
    if (b > bend || (b > bend / 2 && s * aR > 20)) {
      best = x;
      if (b > bend) bend = b;
    }
    aL = a;
    c = n;
    lc = ln;
    if (b <= 1 && s * a <= 15) break;
  }
  p(15) = static_cast<std::int16_t>(best);

  if (best <= p(13)) {
    p(15) = 0;
    return;
  }
  if (best - p(13) < 15) {
    bendNearJ(best);
    return;
  }

  const auto& ar = m_ar;
  // a. A notch just before the bend.
  if (s * aL < 0 && s * aR > 10 && s * bend > 20) {
    int m = leftStep(x, 5, 5, false);
    const int m2 = leftStep(m, 5, 5, false);
    if (s * (lm(m2) - lm(m)) > 0) m = m2;
    if (s * (lm(m) - lm(x)) > 4) setTWaveP(x, lm(x) - lm(m));
    int k = 0;
    for (int n = 4; n <= nodes(); ++n)
      if (ar.B[n] >= x && x > ar.B[n - 1] && ar.B[n - 2] > p(13)) k = n;
    if (k > 0) {
      int i = k - 1;
      while (i > 2 && ar.B[i - 2] > p(13) && s * (ar.A[i - 1] - ar.A[i - 2]) < s * (ar.A[i] - ar.A[i - 1])) --i;
      const int d1 = ar.A[i] - ar.A[i - 1];
      int i2 = i - 1;
      while (i2 > 2 && ar.B[i2 - 2] > p(13) && s * (ar.A[i2] - ar.A[i2 - 1]) < s * (ar.A[i2 - 1] - ar.A[i2 - 2])) --i2;
      const int d2 = i2 >= 2 ? ar.A[i2] - ar.A[i2 - 1] : 0;
      if (s * d1 < -10 && s * d2 > 10 && x - ar.B[i] < 21 && i2 >= 1) {
        setTWaveP(ar.B[i], std::max(std::abs(lm(ar.B[i]) - lm(ar.B[i2])), std::abs(lm(ar.B[i]) - lm(ar.B[k]))));
        m_ar.TWavePOnset = ar.B[i2];
      }
    }
  }
  // b. A notch on the rise of the T.
  if (h > 30 && s * bend > 15 && nodes() > 4) {
    for (int j = 4; j <= nodes() - 1; ++j) {
      if (!(p(13) < ar.B[j] && ar.B[j] < p(16) && ar.B[j - 2] > p(13))) continue;
      if (!(s * (ar.A[j - 2] - ar.A[j - 3]) > 10 && s * (ar.A[j - 1] - ar.A[j - 2]) < -15)) continue;
      if (p(16) - best < 11 && std::abs(lm(p(16)) - lm(best)) < 25) {
        setTWaveP(best, std::abs(lm(p(16)) - lm(best)));
        m_ar.TWavePOnset = static_cast<std::int16_t>(best);
      } else {
        setTWaveP(ar.B[j - 1], std::abs(lm(ar.B[j - 1]) - lm(ar.B[j - 2])));
        m_ar.TWavePOnset = ar.B[j - 2];
      }
    }
  }
  // c. A hump in the ST segment: the first mean that lies farthest toward the T.
  const int from = p(13) + 5, to = best - 6;
  // On the record the lead's row is what lm reads.
  const int pos = isLead(m_lead) && from >= 1 && to <= m_n ? FirstFarthestMean(m_wa.LeadsMean5.at(m_lead, 1), from, to, s)
                                                           : FirstFarthest(m_means, from, to, s);
  const int extreme = pos != 0 ? lm(pos) : 0;
  const int dE = s * (extreme - lm(best));
  if (pos == 0 || dE < 1) {
    p(14) = static_cast<std::int16_t>(nds(p(13) + static_cast<int>(roundHalfEvenByMode((best - p(13)) / 2.0))));
  } else if (dE < 6 || static_cast<double>(dE) / (best - pos) <= 0.5) {
    p(14) = static_cast<std::int16_t>(pos);
  } else {
    setTWaveP(pos, extreme - lm(best));
  }
}

// bendSearch for a bend within 15 samples of J.
void TRefinement::bendNearJ(int best) {
  const int s = S();
  if (s * angle(p(13), best) < 0) {
    // The stretch from J still falls against the T: the ST ends at the bend.
    p(14) = static_cast<std::int16_t>(best);
    for (int v = best + 5; v <= m_n; ++v) {
      if (defined(v) && !(v < p(16) - 10 && s * (lm(v) - lm(p(13))) < 0)) {
        p(15) = static_cast<std::int16_t>(v);
        break;
      }
    }
  }
}

// 6. At a fast rate the next P may hide in the ST, half an RR after this one.
inline void TRefinement::hiddenPAtFastRate() {
  if (m_wa.Css > 110 && std::abs(m_ar.TWavePAmp) < 5) hiddenPNear();
}

// hiddenPAtFastRate once the rate is fast and no P was found on the T.
void TRefinement::hiddenPNear() {
  const bool byApex = p(4) > 0 && ph(4) > 4;
  if (!(byApex || (p(3) > 0 && ph(3) > 4))) return;
  const int expected = static_cast<int>(roundHalfEvenByMode(0.5 * m_wa.R_R)) + (byApex ? p(4) : p(3));
  int candidate = 0, amp = 0;
  bool confirmed = false;
  for (int v = std::max<int>(p(13), 1); v <= p(15) - 5; ++v) {
    if (!defined(v)) continue;
    const int dl = lm(v) - lm(nds(v - 8)), dr = lm(v) - lm(nds(v + 10));
    if (dl >= 5 && dr >= 5 && std::abs(v - expected) <= 9) {
      candidate = v;
      amp = std::min(dl, dr);
    } else if (candidate > 0 && v - candidate < 16 && dr - dl > 3) {
      confirmed = true;
    }
  }
  if (confirmed) setTWaveP(candidate, amp);
}

// 7. A narrow spike on the T or right after it.
bool TRefinement::spikeSearch() {
  const int t = m_wa.Trem[m_lead];
  const int p16 = p(16), p18 = p(18);
  // 1 for a peak at `here` over the samples 5 before and after, -1 for a trough.
  auto spikeSign = [t](int before, int here, int after) {
    if (here - before > 2 * t + 3 && here - after > 2 * t + 3 && 2 * here - before - after > 4 * t + 10) return 1;
    if (here - before < -2 * t - 3 && here - after < -2 * t - 3 && 2 * here - before - after < -4 * t - 10) return -1;
    return 0;
  };
  // The spike test reads three samples at every step. Where all three lie on
  // the record (i - 5 >= 1, i + 5 <= N) they are what e() reads, so a tight
  // scan takes them straight from the lead's row up to the first spike;
  // elsewhere e() gives kNoSample as it may.
  const std::int16_t* row = isLead(m_lead) ? m_wa.EcgSamples.at(m_lead, 1) : nullptr;  // entry x - 1 is sample x
  const int end = p18 + 2;
  for (int i = p16 - 2; i < end;) {
    int g = 0;
    if (row != nullptr && i >= 6) {
      const int last = std::min(end - 1, m_n - 5);
      // Either sign needs the curvature 2 * here - before - after beyond
      // 4t + 10 in its direction. A block of samples whose curvatures all
      // stay within that bound both ways holds no spike and is passed over
      // whole (the block test has no branch per sample); the sample test
      // goes on from the first block that may hold one. The samples short of
      // a block at the end are tested as the last block's worth before
      // `last`: the ones tested again hold no spike either, and those before
      // the start only cost the sample test a needless look.
      const int bound = 4 * t + 10;
      i = PassQuietBlocks(row, i, last, bound, t);
      while (i <= last && (g = spikeSign(row[i - 6], row[i - 1], row[i + 4])) == 0) ++i;
      if (i >= end) break;
    }
    if (g == 0) g = spikeSign(e(i - 5), e(i), e(i + 5));
    if (g == 0) {
      ++i;
      continue;
    }
    if (spikeAt(i, g, row)) return true;
  }
  return false;
}

// spikeSearch at a sample i whose curvature passes the spike test with sign
// g (1 for a peak, -1 for a trough): true when the spike's feet and shape
// make it a P spike, which is recorded; else false, with i moved past it.
// row is the lead's row of samples, or none.
bool TRefinement::spikeAt(int& i, int g, const std::int16_t* row) {
  const int t = m_wa.Trem[m_lead];
  const int p16 = p(16), p18 = p(18);
  int pk = i;
  for (int x = i - 4; x <= i + 4; ++x)
    if (g * e(x) > g * e(pk)) pk = x;

  int j = pk;
  while (j > pk - 5 && g * (e(pk) - e(j - 1)) < 4) --j;
  int lf = 0;
  for (; j >= p16 - 2 && j >= 1; --j)
    if (g * (e(j) - e(j - 1)) < 1 && g * (e(j) - e(j - 2)) < 1 && g * (e(j) - e(j - 5)) < 3) {
      lf = j;
      break;
    }
  j = pk;
  while (j < m_n && j < pk + 5 && g * (e(pk) - e(j + 1)) < 4) ++j;
  int rf = 0;
  auto rightFoot = [&](auto at) {
    for (; j < m_n - 5 && j < pk + 50; ++j)
      if (g * (at(j) - at(j + 1)) < 1 && g * (at(j) - at(j + 2)) < 1 && g * (at(j) - at(j + 5)) < 3) {
        rf = j;
        break;
      }
  };
  // The walk reads j .. j + 5 for j from pk on, below N - 5: once pk lies on
  // the record, all of them do, and the row holds what e() reads.
  if (row != nullptr && pk >= 1) rightFoot([row](int x) -> int { return row[x - 1]; });
  else rightFoot([this](int x) { return e(x); });

  const bool shape = lf > 0 && rf > 0 && rf - lf < 31 && g * (e(pk) - e(lf)) < 35 && g * (e(pk) - e(rf)) < 35 &&
                     (rf - lf < 21 || g * (e(rf) - e(lf)) < 14);
  bool accepted = false;
  if (shape) {
    if (lf < p16) {
      accepted = rf - lf < 26 && g * (e(pk) - e(lf)) > 2 * t + 5 && g * (e(pk) - e(rf)) > 2 * t + 5;
    } else if (pk < p18 + 5) {
      const bool back10 = g * (e(pk) - e(rf + 10)) < 5 && g * (e(rf + 10) - e(rf)) > 5;
      const bool back15 = g * (e(pk) - e(rf + 15)) < 5 && g * (e(rf + 15) - e(rf)) > 5;
      accepted = rf + 15 < m_n && !back10 && !back15;
    } else {
      accepted = true;
    }
  }
  if (accepted) {
    setTWaveP(pk, e(pk) - static_cast<int>(roundHalfEvenByMode((e(lf) + e(rf)) / 2.0)));
    m_ar.TWavePOnset = static_cast<std::int16_t>(lf);
    if (std::abs(RoundClamped(e(lf) - IsolineAt(m_ar, lf))) <= 10) m_ar.TWavePSpike = 1;
    return true;
  }
  i = pk + 11;
  return false;
}

// 8. A second wave after the T apex, on the block means.
void TRefinement::secondWaveAfterApex() {
  const int s = S();
  int x0 = p(16), g = s, end = p(20);
  if (p(17) > 0) {
    if (ph(16) * s < -ph(17) * s) {
      g = -s;
      x0 = p(17);
    } else {
      end = p(17);
    }
  }
  const int t = m_wa.Trem[m_lead];

  // `ahead` is the step of 5 to the right of x, which both the slope ahead of
  // x and the walk's next step take; la is the mean there.
  int la = 0;
  int x = x0, ahead = rightStep(x, 5, 5, la);
  int s0 = la - lm(x);
  int budget = kMaxSamples;
  for (;;) {
    if (!stepRightTo(x, ahead, budget) || x >= end - 5) return;
    const int lx = la;
    ahead = rightStep(x, 5, 5, la);
    const int slope = la - lx;
    if ((g * (slope - s0) >= 3 && g * slope > -5) || (g * (slope - s0) >= 10 && g * slope > -10)) break;
    s0 = slope;
  }

  int pk = ahead;
  for (int v = pk; v < end - 5; ++v)
    if (defined(v) && g * lm(v) > g * lm(pk)) pk = v;
  int tr = x;
  for (int v = x - 5; v <= pk - 1; ++v)
    if (defined(v) && g * lm(v) < g * lm(tr)) tr = v;
  const int dropL = g * (lm(pk) - lm(tr));
  int low = lm(pk);
  for (int v = pk; v <= std::min(pk + 15, end); ++v)
    if (defined(v) && g * lm(v) < g * low) low = lm(v);
  const int dropR = g * (lm(pk) - low);
  const int amp = static_cast<int>(roundHalfEvenByMode((dropL + dropR) / 2.0));

  if (amp >= t && pk - tr <= 30 &&
      (g * (lm(tr) - lm(end)) > 9 || (amp > 5 && std::abs(lm(x0) - lm(pk)) < 21) || (amp > 2 && std::abs(lm(pk) - lm(end)) > 7))) {
    if (g < 1) {
      setTWaveP(tr, amp);
      m_ar.TWavePOnset = static_cast<std::int16_t>(x0 < tr - 10 ? tr - 10 : x0);
    } else {
      setTWaveP(pk, amp);
      m_ar.TWavePOnset = static_cast<std::int16_t>(tr);
    }
    // A wave half an RR after this cycle's P is that P's successor.
    const bool third = ph(3) > ph(4);
    const int pp = third ? p(3) : p(4), php = third ? ph(3) : ph(4);
    if (g > 0 && pp > 0 && m_cycle > 0 && m_cycle < cycleCount(m_wa, m_column) && m_wa.RR(m_column, m_cycle) < 120) {
      const int hr = static_cast<int>(roundHalfEvenByMode(m_wa.RR(m_column, m_cycle) / 2.0));
      const int err = std::abs(x0 - pp - hr);
      if (err < 10 && std::abs(m_ar.TWavePPos - pp - hr) > err) {
        setTWaveP(x0, std::min(php, lm(x0) - lm(tr)));
        m_ar.TWavePOnset = static_cast<std::int16_t>(x0 - 10 > p(13) ? x0 - 10 : x0 - 5);
      }
    }
    if (tr - 20 < p(17) && p(17) <= tr + 20) p(17) = 0;
    return;
  }

  if (g * (lm(x) - lm(end)) > 10) {
    int y = tr;
    int slope = slopeAhead(y);
    int next = slope;
    budget = kMaxSamples;
    for (;;) {
      if (!stepRight(y, budget) || y > end - 5) return;
      next = slopeAhead(y);
      if (g * (next - slope) > 0) {
        slope = next;
        continue;
      }
      break;
    }
    if ((g * (next - slope) < -1 || g * (lm(y) - lm(end)) >= 12) && g * (lm(y) - lm(end)) > 8) m_ar.TWavePPos = p(16);
  }
}

}  // namespace

void RefineTWave(WorkArea& wa, int column, int lead, int cycle) {
  if (wa.Approx.Points[16] == 0) return;
  TRefinement(wa, column, lead, cycle).run();
}

}  // namespace talvesk::analysis
