#include "analysis/Flutter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

constexpr int kNone = -100;  // slope or prominence not measurable

int work(const WorkArea& wa, int x) {
  return x >= 1 && x <= MeasuredSampleCount(wa) ? wa.LeadWorkA[x] : kNoSample;
}
bool blank(const WorkArea& wa, int x) { return work(wa, x) == kNoSample; }

// work() for a scan that reads the row sample by sample: N and the row are
// looked up once, when the scan starts (neither changes while it runs), and
// each read is one compare.
class WorkRow {
 public:
  explicit WorkRow(const WorkArea& wa) : m_row(wa.LeadWorkA.data()), m_n(MeasuredSampleCount(wa)) {}
  int operator()(int x) const {
    return static_cast<unsigned>(x) - 1u < static_cast<unsigned>(m_n) ? m_row[x - 1] : kNoSample;
  }

 private:
  const std::int16_t* m_row;  // entry x - 1 is sample x
  int m_n;
};

// The first lead in the column's vertex order whose cycle has an R (and, when
// asked, a QRS onset); 0 when none.
int firstVertexLeadWith(const WorkArea& wa, int column, int cycle, bool needOnset) {
  for (int k = 1; k <= std::min<int>(wa.LeadCount, kLeads); ++k) {
    const int lead = wa.VertexLeadOrder(column, k);
    if (!isLead(lead)) continue;
    if (wa.R(lead, cycle) > 0 && (!needOnset || wa.Qn(lead, cycle) > 0)) return lead;
  }
  return 0;
}

// R of the lead in a cycle, or of the first lead of the vertex order that has
// one when `borrow` is set.
int cycleR(const WorkArea& wa, int column, int lead, int cycle, bool borrow) {
  if (wa.R(lead, cycle) > 0) return wa.R(lead, cycle);
  if (!borrow) return 0;
  const int other = firstVertexLeadWith(wa, column, cycle, false);
  return other != 0 ? wa.R(other, cycle) : 0;
}

bool anyBlank(const WorkArea& wa, int from, int to) {
  const WorkRow row(wa);
  for (int x = std::max(from, 1); x <= to; ++x)
    if (row(x) == kNoSample) return true;
  return false;
}

std::int16_t clampSlope(double v) { return static_cast<std::int16_t>(std::clamp<long>(roundHalfEven(v), -32000, 32000)); }

// The first x in from..to - 1 where a peak (s = 1) or trough (s = -1) may
// stand, else `to` (row entry x - 1 is sample x, from >= 6, to + 4 <= N): with
// a = row[x - 6], b = row[x - 1] and c = row[x + 4], b rises above a and
// above c by riseMin or more, by peakMin or more for both together, and none
// of the three is blanked. The peak search spends most of its time here, as
// most samples do not rise.
template <int s>
int firstPeakCandidate(const std::int16_t* row, int from, int to, int riseMin, int peakMin) {
  int x = from;
#if defined(__SSE2__)
  // Sixteen positions a step, in 16-bit lanes. A difference saturates only
  // beyond -32768..32767, so for 1 <= riseMin <= 32767 a saturated rise
  // reaches riseMin exactly when the whole-number one does. Where both rises
  // do (both at least 1), the saturated sum of the saturated rises reaches
  // peakMin <= 32767 exactly when the whole-number sum does: it is exact
  // unless a term or the sum saturates, and then both are 32767 or more.
  // Most steps see no rise at all and stop after the first test.
  if (riseMin >= 1 && riseMin <= 32767 && peakMin >= 1 && peakMin <= 32767) {
    const __m128i riseBelow = _mm_set1_epi16(static_cast<short>(riseMin - 1));
    const __m128i peakBelow = _mm_set1_epi16(static_cast<short>(peakMin - 1));
    const __m128i blank = _mm_set1_epi16(kNoSample);
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)); };
    // s * (hi - lo), saturated.
    auto rise = [&](__m128i hi, __m128i lo) { return s > 0 ? _mm_subs_epi16(hi, lo) : _mm_subs_epi16(lo, hi); };
    auto rises = [&](int at) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi16(rise(load(at - 1), load(at - 6)), riseBelow)));
    };
    auto candidates = [&](int at) {
      const __m128i a = load(at - 6), b = load(at - 1), c = load(at + 4);
      const __m128i before = rise(b, a), after = rise(b, c);
      const __m128i high = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(before, riseBelow), _mm_cmpgt_epi16(after, riseBelow)),
                                         _mm_cmpgt_epi16(_mm_adds_epi16(before, after), peakBelow));
      const __m128i blanked =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, blank), _mm_cmpeq_epi16(b, blank)), _mm_cmpeq_epi16(c, blank));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(blanked, high)));
    };
    for (; x + 16 <= to; x += 16) {
      if ((rises(x) | rises(x + 8)) == 0) continue;
      const unsigned mask = candidates(x) | candidates(x + 8) << 16;
      if (mask != 0) return x + std::countr_zero(mask) / 2;  // two mask bits per position
    }
  }
#endif
  for (; x < to; ++x) {
    const int a = row[x - 6], b = row[x - 1];
    if (s * (b - a) < riseMin) continue;
    const int c = row[x + 4];
    if (s * (b - c) >= riseMin && s * (2 * b - a - c) >= peakMin && a != kNoSample && b != kNoSample &&
        c != kNoSample)
      return x;
  }
  return x;
}

// The lowest of samples first..last (row entry x - 1 is sample x, all inside
// the row); 1 << 30 when there are none.
int lowestSample(const std::int16_t* row, int first, int last) {
  int lowest = 1 << 30;
  int x = first;
#if defined(__SSE2__)
  // Eight samples a step, the last step overlapping the one before it (a
  // minimum does not mind reading a sample twice).
  if (last - first + 1 >= 8) {
    auto load = [&](int from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + from - 1)); };
    __m128i low = load(first);
    for (x = first + 8; x + 7 <= last; x += 8) low = _mm_min_epi16(low, load(x));
    low = _mm_min_epi16(low, load(last - 7));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0x4E));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, 0xB1));
    low = _mm_min_epi16(low, _mm_shufflelo_epi16(low, 0xB1));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(low));
  }
#endif
  for (; x <= last; ++x) lowest = std::min(lowest, static_cast<int>(row[x - 1]));
  return lowest;
}

// ---- Blanking of the QRS complexes ------------------------------------------

// The end of the blanked span after a trough `s` (S or S'): the trough itself
// when the signal stays low and flat up to ST, else ST.
int spanEndAfterTrough(const WorkArea& wa, int lead, int s, int st, int lowest) {
  const LeadRow samples(wa, wa.EcgSamples, lead);  // SampleAt, N looked up once
  auto e = [&](int x) { return static_cast<int>(samples(x)); };
  if (!(s > 0 && s < st && e(s) > lowest - 15 && (s + 10 < st || e(s) > lowest + 10))) return st;
  if (static_cast<double>(e(st) - e(s)) / (st - s) >= 5) return st;
  for (int x = s + 1; x <= st - 2; ++x)
    if (e(x) - e(x + 2) >= 5 || (x + 3 <= st + 1 && e(x) - e(x + 3) >= 5)) return st;
  return s;
}

// The span of a lead's QRS complex in a cycle that is blanked for the search.
void qrsSpan(const WorkArea& wa, int column, int lead, int cycle, int& a, int& b) {
  a = b = 0;
  const int n = MeasuredSampleCount(wa);
  if (wa.R(lead, cycle) <= 0) {
    const int other = firstVertexLeadWith(wa, column, cycle, true);
    if (other != 0) {
      a = wa.Qn(other, cycle);
      b = wa.ST(other, cycle);
    }
    return;
  }
  const LeadRow samples(wa, wa.EcgSamples, lead);  // SampleAt, N looked up once
  auto e = [&](int x) { return static_cast<int>(samples(x)); };
  int qn = wa.Qn(lead, cycle);
  const int q0 = wa.Q0(lead, cycle), s0 = wa.S0(lead, cycle), st = wa.ST(lead, cycle);
  const int r2 = wa.R2(lead, cycle), s2 = wa.S2(lead, cycle);
  int s1 = wa.S1(lead, cycle);
  const bool lastCycle = cycle >= cycleCount(wa, column);
  int limit = lastCycle ? n : wa.X6(column, cycle + 1) - 10;
  limit = std::min(limit, s0 + 80);
  // The lead is one of the column's and every x here lies in 1..N, where e(x)
  // is the row's entry x - 1: the row is read directly.
  const int lowest = lowestSample(wa.EcgSamples.at(lead, 1), std::max(st, 1), std::min(limit, n));
  if (qn == 0 && q0 > 0) qn = q0;
  a = qn;
  if (q0 > qn + 10 && static_cast<double>(e(qn) - e(q0)) / (q0 - qn) < 5) a = q0;
  if (s2 == 0) {
    if (r2 > qn) {
      if (st > r2 && static_cast<double>(e(r2) - e(st)) / (st - r2) >= 1.5) {
        b = st;
      } else {
        if (s1 == 0) s1 = s0;
        if (s1 > 0 && s1 < r2 && e(s1) > lowest - 15)
          b = static_cast<double>(e(r2) - e(s1)) / (r2 - s1) >= 5 ? r2 : s1;
        else
          b = r2;
      }
    } else {
      b = spanEndAfterTrough(wa, lead, s0, st, lowest);
    }
  } else {
    b = spanEndAfterTrough(wa, lead, s2, st, lowest);
  }
}

void blankComplexes(WorkArea& wa, int column, int lead) {
  const int n = MeasuredSampleCount(wa);
  if (n > 0) std::copy_n(wa.EcgSamples.at(lead, 1), n, wa.LeadWorkA.at(1));
  for (int i = 1; i <= cycleCount(wa, column); ++i) {
    int a = 0, b = 0;
    qrsSpan(wa, column, lead, i, a, b);
    if (const int end = std::min(b, n); a > 0 && a <= end) FillNoSample(wa.LeadWorkA.at(a), end - a + 1);
  }
}

// ---- Wave table ---------------------------------------------------------------

// Samples from the maximum back (dir -1) or on (dir +1) to where the signal
// has come down by 80 % of `amp`; `limit` when it never does.
// Runs from the wave table's two widths only, inlined there.
[[gnu::always_inline]] inline int widthTo80(const WorkArea& wa, int maxPos, int limit, int amp, int dir) {
  const WorkRow row(wa);
  const int top = row(maxPos);
  // A whole-number fall reaches the double 0.8 * amp exactly when it reaches
  // that number's ceiling.
  const int fall80 = static_cast<int>(std::ceil(0.8 * amp));
  auto walk = [&](auto sample) {
    for (int x = maxPos + dir; x != limit + dir; x += dir) {
      const int v = sample(x);
      if (v != kNoSample && top - v >= fall80) return std::abs(x - maxPos);
    }
    return std::abs(limit - maxPos);
  };
  // From a maximum inside the row towards a limit inside it on the walk's
  // side, every sample read lies in 1..N: the row is read without a bounds
  // test.
  if (std::min(maxPos, limit) >= 1 && std::max(maxPos, limit) <= MeasuredSampleCount(wa) && (limit - maxPos) * dir >= 0) {
    const std::int16_t* samples = wa.LeadWorkA.data();  // entry x - 1 is sample x
    return walk([samples](int x) { return static_cast<int>(samples[x - 1]); });
  }
  return walk(row);
}

std::int16_t prominence(const WorkArea& wa, int maxPos) {
  const WorkRow row(wa);
  int l = maxPos, r = maxPos;
  // The samples just outside l..r, read once each as the stretch grows; the
  // row reads kNoSample outside 1..N, so a blank also marks the row's ends.
  int left = row(l - 1), right = row(r + 1);
  while (r - l + 1 < 25) {
    const bool canLeft = left != kNoSample;
    const bool canRight = right != kNoSample;
    if (!canLeft && !canRight) return kNone;
    if (canLeft && (!canRight || left >= right)) {
      --l;
      left = row(l - 1);
    } else {
      ++r;
      right = row(r + 1);
    }
  }
  return static_cast<std::int16_t>(row(maxPos) - std::max(row(l), row(r)));
}

void addWave(const WorkArea& wa, FlutterWork& fw, int prevMin, int maxPos, int gapBefore, int minPos, int gapAfter) {
  FlutterWave w;
  const int top = work(wa, maxPos);
  w.MaxPos = static_cast<std::int16_t>(maxPos);
  w.MaxValue = static_cast<std::int16_t>(top);
  w.MinPos = static_cast<std::int16_t>(minPos);
  w.MinValue = static_cast<std::int16_t>(work(wa, minPos));
  if (fw.WaveCount > 0) {
    const FlutterWave& prev = fw.Waves[fw.WaveCount];
    w.MinPeriod = static_cast<std::int16_t>(minPos - prev.MinPos);
    w.Period = static_cast<std::int16_t>(maxPos - prev.MaxPos);
  }
  w.RiseAmp = static_cast<std::int16_t>(top - work(wa, prevMin));
  w.FallAmp = static_cast<std::int16_t>(top - w.MinValue);
  w.RiseWidth = static_cast<std::int16_t>(widthTo80(wa, maxPos, prevMin, w.RiseAmp, -1));
  w.FallWidth = static_cast<std::int16_t>(widthTo80(wa, maxPos, minPos, w.FallAmp, +1));
  w.RiseSlope = w.RiseWidth > 0 ? clampSlope(70.0 * (top - work(wa, maxPos - w.RiseWidth)) / w.RiseWidth) : kNone;
  w.FallSlope = w.FallWidth > 0 ? clampSlope(70.0 * (top - work(wa, maxPos + w.FallWidth)) / w.FallWidth) : kNone;
  w.GapBefore = static_cast<std::int16_t>(gapBefore);
  w.GapAfter = static_cast<std::int16_t>(gapAfter);
  w.Prominence = prominence(wa, maxPos);
  fw.Waves[++fw.WaveCount] = w;
}

// Splits LeadWorkA into waves, minimum to maximum to minimum.
void decompose(const WorkArea& wa, FlutterWork& fw) {
  fw.WaveCount = 0;
  const int n = MeasuredSampleCount(wa);
  int start = 0;
  for (int x = 30; x <= n - 100; ++x)
    if (!blank(wa, x)) {
      start = x;
      break;
    }
  if (start == 0) return;
  int gap = 0;
  int current = NextWaveMinimum(wa, start, gap);
  const int maxWaves = n < 2501 ? 60 : kMaxFlutterWaves;
  while (fw.WaveCount < maxWaves && current < n - 60) {
    int gapBefore = 0, gapAfter = 0;
    const int top = NextWaveMaximum(wa, current, gapBefore);
    const int next = NextWaveMinimum(wa, top, gapAfter);
    if (next <= current) break;  // the walkers cannot move on
    const bool afterGap = gapBefore > 0 && gapBefore < top && top - gapBefore <= 4;
    if (!(afterGap && work(wa, top) - work(wa, current) <= 4))
      addWave(wa, fw, current, top, gapBefore, next, gapAfter);
    current = next;
  }
}

bool kindAllows(const WorkArea& wa, const FlutterWork& fw, const FlutterWave& w, int kind, int value, int lower,
                int upper) {
  const int reach = static_cast<int>(0.7 * fw.Dom.DomMinPeriod);
  switch (kind) {
    case 1: return w.GapBefore == 0 && w.GapAfter == 0;
    case 2:
    case 6: return !anyBlank(wa, w.MaxPos + 1, w.MaxPos + reach) && !anyBlank(wa, w.MaxPos - 10, w.MaxPos - 1);
    case 3:
    case 5: return !anyBlank(wa, w.MaxPos - reach, w.MaxPos - 1) && !anyBlank(wa, w.MaxPos + 1, w.MaxPos + 10);
    case 4: return value >= lower && value <= upper;
    case 7:
    case 8: return value != kNone;
    default: return true;
  }
}

// ---- Sawtooth search ----------------------------------------------------------

bool findDominants(const WorkArea& wa, FlutterWork& fw, int column, int lead, int sampleRate) {
  const int cycles = cycleCount(wa, column);
  const int n = MeasuredSampleCount(wa);
  const int count = fw.WaveCount;
  FlutterDominants& d = fw.Dom;
  d = FlutterDominants{};
  if (count < 1.5 * cycles && count < n / 100.0) return false;
  auto mode = [&](FlutterField field, int kind, int startTol, int upper, int lower, int maxTol, std::int16_t& out) {
    const int index = ModeOfWaves(wa, fw, field, kind, startTol, count, upper, lower, maxTol);
    out = index > 0 ? fw.Waves[index].*field : std::int16_t{0};
    return index > 0;
  };
  if (!mode(&FlutterWave::Period, 4, 5, 80, 25, 12, d.DomPeriod)) return false;
  if (d.DomPeriod <= 0 || d.DomPeriod > 60 * sampleRate / 200) return false;
  if (!mode(&FlutterWave::MinPeriod, 1, 10, 90, 30, 15, d.DomMinPeriod)) d.DomMinPeriod = d.DomPeriod;
  if (!mode(&FlutterWave::FallWidth, 2, 10, 90, 30, 15, d.DomFallWidth)) return false;
  if (!mode(&FlutterWave::RiseWidth, 3, 10, 90, 30, 15, d.DomRiseWidth)) return false;
  if (!mode(&FlutterWave::RiseAmp, 5, 5, 90, 30, 15, d.DomRise)) return false;
  if (!mode(&FlutterWave::FallAmp, 6, 5, 80, 30, 15, d.DomFall)) return false;
  if (!mode(&FlutterWave::RiseSlope, 7, 5, 90, 30, 15, d.DomRiseSlope)) return false;
  if (!mode(&FlutterWave::FallSlope, 8, 5, 90, 30, 15, d.DomFallSlope)) return false;
  if (!mode(&FlutterWave::Prominence, 9, 1, 90, 30, 5, d.DomProminence)) return false;

  const int rise = d.DomRise, fall = d.DomFall, trem = wa.Trem[lead];
  const bool strict = wa.FlutterTestMode == 0;
  const int diff = std::abs(rise - fall);
  if (rise < 4 || fall < 4) return false;
  if (strict && (rise - trem < 3 || fall - trem < 3)) return false;
  if (strict && (diff > rise || diff > 0.75 * fall)) return false;
  if (diff > 1.15 * rise || diff > 1.15 * fall) return false;
  if (rise < 7 && fall < 7 && wa.Ar_w == 0 && strict && (wa.R_R < 270 || (rise < 5 && fall < 5))) return false;
  if (rise < 10 && fall < 10 && strict && std::abs(d.DomMinPeriod - d.DomPeriod) > 9) return false;
  return true;
}

// Joins each small wave to the next one; true when any was joined.
bool mergeSmallWaves(FlutterWork& fw) {
  const FlutterDominants& d = fw.Dom;
  int out = 0;
  bool merged = false;
  for (int i = 1; i <= fw.WaveCount; ++i) {
    FlutterWave& w = fw.Waves[i];
    if (i < fw.WaveCount && w.RiseAmp < d.DomRise / 2.0 && w.FallAmp < d.DomFall / 2.0 &&
        w.MinPeriod < d.DomPeriod - 5) {
      FlutterWave& next = fw.Waves[i + 1];
      next.Period = wrap16(next.Period + w.Period);
      next.MinPeriod = wrap16(next.MinPeriod + w.MinPeriod);
      next.RiseWidth = wrap16(next.RiseWidth + w.RiseWidth);
      next.FallWidth = wrap16(next.FallWidth + w.FallWidth);
      merged = true;
      continue;
    }
    fw.Waves[++out] = w;
  }
  fw.WaveCount = out;
  return merged;
}

// How well one side (rise or fall) of a wave fits the dominant values.
int sideGrade(const WorkArea& wa, const FlutterDominants& d, int amp, int width, int domAmp, int domWidth,
              bool gapOk) {
  const bool slowRegular = wa.R_R >= 270 && d.DomRise <= 9 && d.DomFall <= 9 && d.DomMinPeriod >= 51 &&
                           d.DomMinPeriod <= 99 && d.DomPeriod >= 51 && d.DomPeriod <= 99;
  if (slowRegular) {
    if (amp - domAmp >= 1.2 * domAmp || domAmp - amp >= 0.6 * domAmp) return gapOk ? 2 : 0;
    return 1;
  }
  if (amp <= 6) return 0;
  if (std::abs(amp - domAmp) > 14 || amp - domAmp >= domAmp || domAmp - amp >= domAmp / 2.0) return gapOk ? 2 : 0;
  if (std::abs(width - domWidth) > 14 || std::abs(width - domWidth) >= domWidth / 2.0) return 2;
  return 1;
}

bool blankNear(const WorkArea& wa, int pos) { return pos > 0 && anyBlank(wa, pos - 3, pos + 3); }

void gradeWaves(const WorkArea& wa, FlutterWork& fw) {
  const FlutterDominants& d = fw.Dom;
  const int count = fw.WaveCount;
  for (int i = 1; i <= count; ++i) {
    FlutterWave& w = fw.Waves[i];
    w.Mark = 0;
    if ((w.GapBefore != 0 && w.GapAfter != 0) || w.RiseAmp <= 0 || w.FallAmp <= 0) continue;
    const bool hasNext = i < count;
    const int rise = sideGrade(wa, d, w.RiseAmp, w.RiseWidth, d.DomRise, d.DomRiseWidth, w.GapBefore != 0);
    const bool fallGapOk = w.GapAfter != 0 && hasNext && fw.Waves[i + 1].MaxValue < w.MaxValue + 5;
    const int fall = sideGrade(wa, d, w.FallAmp, w.FallWidth, d.DomFall, d.DomFallWidth, fallGapOk);
    int prom = 0;
    if (w.Prominence == kNone) prom = 2;
    else if (std::abs(w.Prominence - d.DomProminence) < 6 || std::abs(w.Prominence - d.DomProminence) < d.DomProminence / 2.0)
      prom = 1;
    auto nearDom = [&](int period, int within) {
      return std::abs(period - d.DomPeriod) <= within && std::abs(period - d.DomPeriod) < 0.3 * d.DomPeriod;
    };
    int period = 0;
    if (i > 1 && hasNext && nearDom(w.Period, 12) && nearDom(fw.Waves[i + 1].Period, 12) &&
        std::abs(w.Period - fw.Waves[i + 1].Period) <= 12)
      period = 1;
    else if (i == 1 || nearDom(w.Period, 12) || blankNear(wa, w.MaxPos) || (i > 1 && blankNear(wa, fw.Waves[i - 1].MaxPos)))
      period = 2;
    if (rise == 1 && fall == 1 && prom == 1 && period == 1) w.Mark = 1;
    else if (rise != 0 && fall != 0 && prom != 0 && period != 0) w.Mark = 2;
  }
}

int countRuns(const WorkArea& wa, const FlutterWork& fw, int column, int lead) {
  const int cycles = cycleCount(wa, column);
  int runs = 0;
  for (int i = 3; i <= fw.WaveCount; ++i) {
    const FlutterWave &w = fw.Waves[i], &prev = fw.Waves[i - 1];
    if (w.Mark == 0 || prev.Mark == 0) continue;
    if (fw.Waves[i - 2].Mark != 0) {
      ++runs;
      continue;
    }
    for (int k = 1; k < cycles; ++k) {
      const int ra = wa.R(lead, k), rb = wa.R(lead, k + 1);
      if (ra > w.MaxPos) break;
      if (ra > 0 && rb > 0 && prev.MaxPos > ra + fw.FlutterQT && w.MaxPos < rb) {
        ++runs;
        break;
      }
    }
  }
  return runs;
}

// A stretch between a wave after an R and the next wave, on which the signal
// rests (six small 5-sample steps): sinus rhythm rather than flutter.
bool flatBetween(const WorkArea& wa, const FlutterWave& a, const FlutterWave& b, int trem) {
  int s = a.MaxPos + 10;
  while (s < b.MaxPos - 25 && (blank(wa, s) || work(wa, s) > a.MaxValue - 0.8 * a.FallAmp)) ++s;
  int e = b.MaxPos - 10;
  while (e - s > 25 && (blank(wa, e) || work(wa, e) > b.MaxValue - 0.8 * b.RiseAmp)) --e;
  for (int x = s; x <= e - 30; ++x) {
    bool flat = true;
    for (int k = 0; k < 30 && flat; k += 5) {
      const int v0 = work(wa, x + k), v1 = work(wa, x + k + 5);
      flat = v0 != kNoSample && v1 != kNoSample && std::abs(v1 - v0) < trem + 2;
    }
    if (flat) return true;
  }
  return false;
}

bool fitsSide(int amp, int width, int domAmp, int domWidth) {
  return std::abs(amp - domAmp) < 15 && amp - domAmp < domAmp && domAmp - amp < domAmp / 2.0 &&
         std::abs(width - domWidth) < 15;
}

bool accepted(const WorkArea& wa, const FlutterWork& fw, int column, int lead, int good, int fair) {
  const int cycles = cycleCount(wa, column);
  const int n = MeasuredSampleCount(wa);
  const FlutterDominants& d = fw.Dom;
  const int marked = good + fair;
  if (countRuns(wa, fw, column, lead) < 1) return false;
  if (marked < 0.4 * fw.WaveCount) return false;
  if (!(good >= 0.4 * cycles || wa.R_R < 126 || marked > 1.3 * cycles)) return false;
  if (!(marked > cycles && marked > n / 200.0)) return false;

  if (wa.Ar_w != 0 && marked - 4 >= 2 * cycles) return true;
  if (wa.Ar_w == 0) {
    if (d.DomRise < 20 || d.DomFall < 20) {
      auto regular = [&](FlutterField field, int dom) {
        int c = 0;
        for (int i = 1; i <= fw.WaveCount; ++i) {
          const int v = fw.Waves[i].*field;
          if (v != 0 && std::abs(v - dom) <= 20 && std::abs(v - dom) <= dom / 3.0) ++c;
        }
        return c >= 1.35 * cycles;
      };
      if (!regular(&FlutterWave::MinPeriod, d.DomMinPeriod) && !regular(&FlutterWave::FallWidth, d.DomFallWidth))
        return false;
    }
    const int ref = wa.VertexLeadOrder(column, 1);
    int flats = 0;
    if (isLead(ref)) {
      for (int i = 1; i < fw.WaveCount; ++i) {
        const FlutterWave& w = fw.Waves[i];
        for (int k = 1; k < cycles; ++k) {
          const int r = wa.R(ref, k), next = wa.R(ref, k + 1);
          if (r <= 0 || !(w.MaxPos > r && w.MaxPos < r + wa.QTNormSamples - 5)) continue;
          if (i + 2 > fw.WaveCount || next <= 0 || next >= fw.Waves[i + 2].MaxPos) continue;
          if (flatBetween(wa, w, fw.Waves[i + 1], wa.Trem[lead])) ++flats;
        }
      }
    }
    return 1.9 * flats <= cycles;
  }
  // Irregular rhythm: enough fitting waves inside one RR interval.
  const bool borrow = wa.RecordKind != 4;
  for (int k = 1; k < cycles; ++k) {
    const int ra = cycleR(wa, column, lead, k, borrow), rb = cycleR(wa, column, lead, k + 1, borrow);
    if (ra <= 0 || rb <= 0) continue;
    int inside = 0;
    for (int i = 1; i <= fw.WaveCount; ++i) {
      const FlutterWave& w = fw.Waves[i];
      if (w.MaxPos <= ra || w.MaxPos >= rb) continue;
      const bool riseFits = w.GapBefore != 0 || fitsSide(w.RiseAmp, w.RiseWidth, d.DomRise, d.DomRiseWidth);
      const bool fallFits = w.GapAfter != 0 || fitsSide(w.FallAmp, w.FallWidth, d.DomFall, d.DomFallWidth);
      if (riseFits && fallFits) ++inside;
    }
    if (inside > 2) return true;
  }
  return false;
}

// ---- Fast-rate search ----------------------------------------------------------

struct CycleTurn {
  int first = 0, second = 0, polarity = 0;
  int rise = 0, fall = 0, diff = 0;
};

class FastRateSearch {
 public:
  FastRateSearch(const WorkArea& wa, FlutterWork& fw) : m_wa(wa), m_fw(fw), m_n(MeasuredSampleCount(wa)) {
    int before = 0;
    for (int x = 1; x <= m_n; ++x) {
      const int v = wa.LeadWorkA[x];
      if (v != kNoSample) before = v;
      m_fw.GapFree[x] = static_cast<std::int16_t>(before);
    }
  }

  // Returns true (with DomPeriod, DomRise set and `good` the cycles that
  // matched) when the waves after each QRS repeat half an RR later.
  bool run(int column, int lead, int& good) {
    const int cycles = cycleCount(m_wa, column);
    std::array<CycleTurn, kMaxCycles + 1> turns{};
    int examined = 0, peaks = 0, troughs = 0;
    for (int i = 1; i < cycles; ++i) {
      if (m_wa.Eks(column, i) != 0 || m_wa.R(lead, i) <= 0 || m_wa.ST(lead, i) <= 0) continue;
      if (!measureCycle(m_wa.ST(lead, i), turns[static_cast<std::size_t>(i)])) continue;
      ++examined;
      (turns[static_cast<std::size_t>(i)].polarity > 0 ? peaks : troughs)++;
    }
    const int polarity = peaks > troughs ? 1 : -1;
    const int c = std::max(peaks, troughs);
    if (c == 0 || c < cycles / 2.0 || c < 0.65 * examined) return false;
    double rise = 0, fall = 0, diff = 0;
    for (int i = 1; i < cycles; ++i) {
      const CycleTurn& t = turns[static_cast<std::size_t>(i)];
      if (t.polarity != polarity) continue;
      rise += t.rise;
      fall += t.fall;
      diff += t.diff;
    }
    const int domRise = static_cast<int>(std::abs(roundHalfEven(rise / c)));
    const int domFall = static_cast<int>(std::abs(roundHalfEven(fall / c)));
    const int domDiff = static_cast<int>(std::abs(roundHalfEven(diff / c)));
    if (domDiff < 4) return false;

    const int lag = static_cast<int>(roundHalfEven(m_wa.R_R / 2.0));
    if (lag < 1) return false;
    int matches = 0;
    for (int i = 1; i < cycles; ++i) {
      const CycleTurn& t = turns[static_cast<std::size_t>(i)];
      if (t.polarity != polarity) continue;
      const int nextOnset = m_wa.Qn(lead, i + 1);
      if (nextOnset <= 0) continue;
      const int limit = nextOnset - 5;
      int again = 0;
      for (int j = t.first + lag - 7; j <= std::min(t.first + lag + 7, limit) && again == 0; ++j)
        if (turning(j, polarity, 1)) again = j;
      if (again == 0) continue;
      for (int j = std::max(again + 1, t.second + lag - 8); j <= std::min(t.second + lag + 8, limit); ++j)
        if (turning(j, -polarity, 0)) {
          ++matches;
          break;
        }
    }
    if (matches <= 0.6 * c) return false;
    m_fw.Dom.DomPeriod = static_cast<std::int16_t>(lag);
    m_fw.Dom.DomRise = static_cast<std::int16_t>(std::max(domRise, domDiff));
    m_fw.Dom.DomFall = static_cast<std::int16_t>(domFall);
    good = c;
    return true;
  }

 private:
  int g(int x) const { return x >= 1 && x <= m_n ? m_fw.GapFree[x] : 0; }
  bool inside(int x) const { return x - 10 >= 1 && x + 10 <= m_n; }

  // x stands above (s = 1) or below (s = -1) both samples 5 away by more than `by`.
  bool turning(int x, int s, int by) const {
    return inside(x) && s * (g(x) - g(x - 5)) > by && s * (g(x) - g(x + 5)) > by;
  }
  int follow(int x, int s) const {
    while (x + 1 <= m_n && s * (g(x + 1) - g(x)) > 0) ++x;
    return x;
  }

  bool measureCycle(int st, CycleTurn& t) const {
    int first = 0, s = 0;
    for (int j = st + 7; j <= st + 20 && first == 0; ++j) {
      if (j <= 9) continue;
      if (turning(j, 1, 1)) s = 1;
      else if (turning(j, -1, 1)) s = -1;
      else continue;
      first = follow(j, s);
    }
    if (first == 0 || !inside(first)) return false;
    int second = 0;
    for (int j = first + 7; j <= st + 30 && second == 0; ++j)
      if (turning(j, -s, 1)) second = follow(j, -s);
    if (second == 0 || !inside(second)) return false;

    t.first = first;
    t.second = second;
    t.polarity = s;
    t.rise = g(first) - g(first - 5);
    if (s * (g(first - 5) - g(first - 10)) > 0) t.rise = g(first) - g(first - 10);
    if (st >= first - 10 && st <= first - 5 && s * (g(first - 5) - g(st)) > 0) t.rise = g(first) - g(st);
    t.fall = g(second) - g(second + 5);
    if (-s * (g(second + 5) - g(second + 10)) > 0 && second + 10 <= st + 35) t.fall = g(second) - g(second + 10);
    t.diff = g(first) - g(second);
    return true;
  }

  const WorkArea& m_wa;
  FlutterWork& m_fw;
  int m_n;
};

void recordFlutter(WorkArea& wa, int lead, int amplitude, int period) {
  wa.trepet = wrap16(wa.trepet + amplitude);
  wa.FlutterAmplitude[lead] = static_cast<std::int16_t>(amplitude);
  if (amplitude > wa.FlutterAmplitudeMax && period > 0) {
    wa.FlutterAmplitudeMax = static_cast<std::int16_t>(amplitude);
    wa.FlutterRate = roundToSmallInt(15000.0 / period);
  }
}

// The walker steps on while its current position lies before N - 5, is blanked
// or still near the extreme (less than 10 above the minimum, at most 10 below
// the maximum), and lies near the extreme (20 samples)
// or the candidate after a blanked stretch (15 samples) or at a blanked one; each
// sample it steps onto is weighed first, so a candidate found right after a
// blanked stretch carries the walk on.
// The sign is a template argument: each walker is compiled with its own tests.
// `row` reads the work row, m the value at `from`.
template <int sign, class Row>
int walkToExtreme(const Row& row, int n, int from, int m, int& gap) {
  int p = from, q = 0, v = 0;
  int lastGap = 0;  // gap, kept in a register while walking
  // value is row(x): read once, when the walker steps onto x. The three stop
  // tests only read, so the cheap ones go first and row(x + 1) is read last.
  int value = m;
  for (int x = from;;) {
    // While no blank lies after the extreme (lastGap < p) and no later
    // candidate does either (q <= p), the walk only moves the extreme: the
    // candidate branch needs lastGap > p, and x - q <= 15 implies x - p <= 20.
    // Such a stretch, the most common one, runs in a loop of its own until it
    // stops the walk or steps onto a blanked sample; the step onto the blank is
    // the one the loop below takes.
    if (lastGap < p && q <= p && value != kNoSample) {
      for (;;) {
        const bool close = sign > 0 ? value - m < 10 : m - value <= 10;
        if (!(x < n - 5 && close)) {
          gap = lastGap;
          return p;
        }
        const int next = row(x + 1);
        // Farther than 20 from the extreme only a blank ahead carries on.
        if (x - p > 20 && next != kNoSample) {
          gap = lastGap;
          return p;
        }
        ++x;
        value = next;
        if (next == kNoSample) {
          lastGap = x;
          break;
        }
        if (sign > 0 ? next <= m : next > m) {
          m = next;
          p = x;
        }
      }
      continue;
    }
    int next;
    if (value == kNoSample) {
      // On a blank only the row's end stops the walk (a blank is close and
      // near whatever it is): the walker steps over the whole blanked run.
      while (x < n - 5) {
        value = row(++x);
        if (value != kNoSample) break;
        lastGap = x;
      }
      if (value == kNoSample) break;
      next = value;
    } else {
      // The minimum walker stops at a sample 10 above the minimum; the maximum
      // walker only at one more than 10 below the maximum.
      const bool close = sign > 0 ? value - m < 10 : m - value <= 10;
      if (!(x < n - 5 && close)) break;
      const bool near = x - p <= 20 || (q > 0 && x - q <= 15) || row(x + 1) == kNoSample;
      if (!near) break;
      ++x;
      next = row(x);
      value = next;
      if (next == kNoSample) {
        lastGap = x;
        continue;
      }
    }
    // The fall (rise) per sample against 0.3, in integers: x - p >= 1, and a
    // quotient of such integers is never within 1e-5 of 0.3 unless it is 0.3,
    // which the double quotient does not exceed either. Both products fit an
    // int: m and next are 16-bit values, x - p is below the row length.
    // Both ways to a new extreme need next at or beyond m (the fall or rise
    // beats 3 * (x - p) >= 3 only from beyond it), so a next short of m, the
    // most common step, is passed on after one compare.
    const bool beyond = sign > 0 ? next <= m : next > m;
    if (beyond && (lastGap < p || 10 * sign * (m - next) > 3 * (x - p))) {
      m = next;
      p = x;
    } else if (lastGap > p && sign * ((q > p ? v : m) - next) >= 0) {
      v = next;
      q = x;
    }
  }
  gap = lastGap;
  return p;
}

// Past `from` a walk reads only positions from + 1 .. N - 5, so from a
// position inside the row it reads the row without a bounds test.
template <int sign>
int walkToExtreme(const WorkArea& wa, int from, int& gap) {
  const int n = MeasuredSampleCount(wa);
  const WorkRow row(wa);
  if (from < 1) return walkToExtreme<sign>(row, n, from, row(from), gap);
  const std::int16_t* samples = wa.LeadWorkA.data();  // entry x - 1 is sample x
  return walkToExtreme<sign>([samples](int x) { return static_cast<int>(samples[x - 1]); }, n, from, row(from), gap);
}

}  // namespace

int NextWaveMinimum(const WorkArea& wa, int from, int& gap) { return walkToExtreme<1>(wa, from, gap); }

int NextWaveMaximum(const WorkArea& wa, int from, int& gap) { return walkToExtreme<-1>(wa, from, gap); }

int ModeOfWaves(const WorkArea& wa, const FlutterWork& work, FlutterField field, int kind, int startTol, int count,
                int upper, int lower, int maxTol) {
  count = std::clamp(count, 0, kMaxFlutterWaves);
  // Only the first k entries are written and read: left uninitialised.
  std::array<int, kMaxFlutterWaves> index, value, sorted;
  int k = 0;
  for (int i = 1; i <= count; ++i) {
    const FlutterWave& w = work.Waves[i];
    const bool crossed = w.GapBefore != 0 || w.GapAfter != 0;
    const int v = w.*field;
    if (!(w.MinPeriod > lower || (crossed && w.MinPeriod > lower - 5))) continue;
    if (w.MinPeriod >= upper || v <= 0) continue;
    if (!kindAllows(wa, work, w, kind, v, lower, upper)) continue;
    index[static_cast<std::size_t>(k)] = i;
    value[static_cast<std::size_t>(k)] = v;
    ++k;
  }
  std::copy_n(value.begin(), k, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + k);
  for (int t = startTol; t <= maxTol; ++t) {
    int best = 0, bestIndex = 0;
    for (int a = 0; a < k; ++a) {
      const int v = value[static_cast<std::size_t>(a)];
      // Others whose value differs by less than t: within v - (t - 1) .. v + (t - 1).
      const auto lo = std::lower_bound(sorted.begin(), sorted.begin() + k, v - (t - 1));
      const auto hi = std::upper_bound(sorted.begin(), sorted.begin() + k, v + (t - 1));
      const int score = static_cast<int>(hi - lo) - 1;
      if (score > best) {
        best = score;
        bestIndex = index[static_cast<std::size_t>(a)];
      }
    }
    if (best > 0) return bestIndex;
  }
  return 0;
}

bool FindSawtoothWaves(WorkArea& wa, FlutterWork& fw, int column, int lead, int sampleRate) {
  const int cycles = cycleCount(wa, column);
  decompose(wa, fw);
  bool found = findDominants(wa, fw, column, lead, sampleRate);
  while (found && mergeSmallWaves(fw)) found = findDominants(wa, fw, column, lead, sampleRate);

  int good = 0;
  if (found) {
    gradeWaves(wa, fw);
    int fair = 0;
    for (int i = 1; i <= fw.WaveCount; ++i) {
      if (fw.Waves[i].Mark == 1) ++good;
      if (fw.Waves[i].Mark == 2) ++fair;
    }
    found = accepted(wa, fw, column, lead, good, fair);
  }
  if (!found && wa.RecordKind != 4 && wa.R_R < 130) {
    FastRateSearch fast(wa, fw);
    found = fast.run(column, lead, good);
  }
  if (!found) return false;
  const int rise = fw.Dom.DomRise;
  const bool few = good <= cycles && good < 5.0 * wa.WindowCount;
  recordFlutter(wa, lead, few ? static_cast<int>(roundHalfEven(rise / 3.0)) : rise, fw.Dom.DomPeriod);
  return true;
}

void FindPeakedWaves(WorkArea& wa, FlutterWork& fw, int column, int lead) {
  const int s = wa.StepSign >= 0 ? 1 : -1;
  const int trem = wa.Trem[lead];
  const int n = MeasuredSampleCount(wa);
  const int cycles = cycleCount(wa, column);
  const WorkRow row(wa);
  fw.WaveCount = 0;
  fw.Dom = FlutterDominants{};

  // Foot of the peak on one side: past the samples within 4 of the peak, the
  // first sample where the flank stops climbing toward it.
  auto foot = [&](int p, int dir) {
    const int top = row(p);
    int x = p + dir;
    while (std::abs(x - p) <= 25 && row(x) != kNoSample && s * (top - row(x)) <= 4) x += dir;
    for (; std::abs(x - p) <= 25; x += dir) {
      const int v = row(x), v1 = row(x + dir), v2 = row(x + 2 * dir);
      if (v == kNoSample || v1 == kNoSample || v2 == kNoSample) return 0;
      const int step = s * (v - v1);
      if (step < -1 || (step < 1 && s * (v - v2) < 2)) return x;
    }
    return 0;
  };

  // The candidate test reads j - 5, j and j + 5 with 30 <= j < N - 30, always
  // inside 1..N, so the scan reads the row directly (entry x - 1 is sample x).
  // The scan passes over the positions that are no candidates.
  const std::int16_t* samples = wa.LeadWorkA.data();
  const int riseMin = 2 * trem + 3, peakMin = 4 * trem + 8;
  auto nextCandidate = [&](int x) {
    return s > 0 ? firstPeakCandidate<1>(samples, x, n - 30, riseMin, peakMin)
                 : firstPeakCandidate<-1>(samples, x, n - 30, riseMin, peakMin);
  };
  int j = 30;
  while (j < n - 30 && fw.WaveCount < kMaxFlutterWaves) {
    j = nextCandidate(j);
    if (j >= n - 30) break;
    int p = 0, best = -1 << 30;
    for (int x = j - 4; x <= j + 4; ++x)
      if (row(x) != kNoSample && s * row(x) > best) {
        best = s * row(x);
        p = x;
      }
    const int left = foot(p, -1), right = foot(p, 1);
    const int top = row(p);
    if (left != 0 && right != 0 && s * (top - row(left)) < 40 && s * (top - row(right)) < 40) {
      FlutterWave w;
      w.MaxPos = static_cast<std::int16_t>(p);
      w.MaxValue = static_cast<std::int16_t>(top);
      if (fw.WaveCount > 0) w.MinPeriod = static_cast<std::int16_t>(p - fw.Waves[fw.WaveCount].MaxPos);
      w.RiseAmp = static_cast<std::int16_t>(s * (top - row(left)));
      w.FallAmp = static_cast<std::int16_t>(s * (top - row(right)));
      w.FallWidth = static_cast<std::int16_t>(right - left);
      fw.Waves[++fw.WaveCount] = w;
    }
    j = right != 0 ? right + 5 : p + 6;
  }

  const int count = fw.WaveCount;
  if (!(count >= 1.5 * cycles || count > 15)) return;
  FlutterDominants& d = fw.Dom;
  auto mode = [&](FlutterField field, int kind, int startTol, int maxTol, std::int16_t& out) {
    const int index = ModeOfWaves(wa, fw, field, kind, startTol, count, 120, 50, maxTol);
    out = index > 0 ? fw.Waves[index].*field : std::int16_t{0};
    return index > 0;
  };
  std::int16_t domWidth = 0;
  if (!mode(&FlutterWave::MinPeriod, 1, 5, 10, d.DomMinPeriod)) return;
  if (!mode(&FlutterWave::FallWidth, 2, 5, 10, domWidth)) return;
  if (!mode(&FlutterWave::RiseAmp, 5, 2, 15, d.DomRise)) return;
  if (!mode(&FlutterWave::FallAmp, 6, 2, 15, d.DomFall)) return;

  auto sideFits = [](int amp, int dom) {
    return std::abs(amp - dom) < 10 && amp - dom < dom && dom - amp < dom / 2.0;
  };
  std::array<bool, kMaxFlutterWaves + 1> fits{};
  int fitting = 0;
  for (int i = 1; i <= count; ++i) {
    const FlutterWave& w = fw.Waves[i];
    fits[static_cast<std::size_t>(i)] = sideFits(w.RiseAmp, d.DomRise) && sideFits(w.FallAmp, d.DomFall) &&
                                         w.FallWidth != 0 && std::abs(w.FallWidth - domWidth) <= 8;
    if (fits[static_cast<std::size_t>(i)]) ++fitting;
  }
  // The window count is a Single; its products are taken in double (15 x 1.6f
  // is a little above 24, not 24).
  if (!(fitting > 1.25 * cycles && fitting >= 15.0 * wa.WindowCount)) return;

  const int period = d.DomMinPeriod;
  int intervals = 0;
  for (int k = 1; k < cycles; ++k) {
    const int ra = cycleR(wa, column, lead, k, true), rb = cycleR(wa, column, lead, k + 1, true);
    if (ra <= 0 || rb <= 0) continue;
    int inside = 0;
    bool first = true;
    for (int i = 1; i <= count; ++i) {
      const FlutterWave& w = fw.Waves[i];
      if (!fits[static_cast<std::size_t>(i)] || w.MaxPos <= ra || w.MaxPos >= rb) continue;
      const bool regular = std::abs(w.MinPeriod - period) <= 16 ||
                           (first && (std::abs(w.MinPeriod - 2 * period) <= 30 || std::abs(w.MinPeriod - 3 * period) <= 30));
      first = false;
      if (regular) ++inside;
    }
    if (inside > 2.0 * wa.WindowCount) ++intervals;
  }
  if (intervals <= static_cast<double>(wa.WindowCount)) return;
  wa.trepet = wrap16(wa.trepet + d.DomRise);
  if (s < 0) wa.FlutterAmplitude[lead] = d.DomRise;
  if (d.DomRise > wa.FlutterAmplitudeMax && period > 0) {
    wa.FlutterAmplitudeMax = d.DomRise;
    wa.FlutterRate = roundToSmallInt(15000.0 / period);
  }
}

void FindFlutterWaves(WorkArea& wa, int column) {
  // About 45 KB, one per thread and not cleared between searches: a search
  // reads only what it wrote itself (the waves up to WaveCount after setting
  // it to 0, the dominants after resetting them, GapFree over 1..N after
  // filling it), as the leads of one column always shared one table.
  thread_local FlutterWork fw;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    const bool eligible = wa.LeadCount < 6 || (lead < 9 && lead != 4) || lead == 12;
    if (!eligible) continue;
    blankComplexes(wa, column, lead);
    fw.FlutterQT = wa.QTNormSamples;
    FindSawtoothWaves(wa, fw, column, lead, kSamplesPerSecond);
    wa.StepSign = 1;
    FindPeakedWaves(wa, fw, column, lead);
    wa.StepSign = -1;
    FindPeakedWaves(wa, fw, column, lead);
  }
}

}  // namespace talvesk::analysis
