#include "analysis/CycleWaves.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/CoreServices.h"
#include "analysis/CycleMarks.h"
#include "analysis/CycleSupport.h"
#include "analysis/Flutter.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/SegmentExtrema.h"
#include "analysis/QtEnd.h"

namespace talvesk::analysis {

namespace {


// The analysed leads: the first LeadCount entries of LeadOrder.
template <class F>
void forAnalysedLeads(const WorkArea& wa, F f) {
  for (int k = 1; k <= std::min<int>(wa.LeadCount, kLeads); ++k)
    if (isLead(wa.LeadOrder[k])) f(static_cast<int>(wa.LeadOrder[k]));
}

// The leads of one column, in column order.
template <class F>
void forColumnLeads(const WorkArea& wa, int column, F f) {
  for (int k = 1; k <= wa.ChannelCount; ++k)
    if (const int lead = columnLead(wa, column, k)) f(lead);
}

void clearStageTables(WorkArea& wa) {
  for (int c = 1; c <= 2; ++c) {
    wa.Xt.fillRow(c, 0, kMaxCycles, 0);
    wa.CycleQT.fillRow(c, 1, kMaxCycles, 0);
  }
  forAnalysedLeads(wa, [&](int lead) {
    wa.Trem[lead] = 0;
    wa.FlutterAmplitude[lead] = 0;
  });
  wa.trepet = 0;
  wa.FlutterAmplitudeMax = 0;
  wa.FlutterRate = 0;
}

}  // namespace

void WriteBlockMeans(const std::int16_t* samples, std::int16_t* means, int blocks) {
  if (blocks <= 0) return;
  // Every entry kNoSample first, then the middles; the block sum is an
  // integer sum, exact in any order.
  FillNoSample(means, 5 * blocks);
  int k = 0;
#if defined(__SSE2__)
  // Four blocks at a time. A block's samples are the first five of eight
  // loaded from its start (the other three are the next block's, so the
  // loads stay inside the blocks up to block blocks - 2); a multiply-add by
  // 1, 1, 1, 1, 1, 0, 0, 0 leaves three 32-bit parts of its sum, which a
  // transposition adds for the four blocks at once: whole numbers, exact in
  // any order. The fifth is rounded by roundedFifths, exact for any sum of
  // five samples.
  const __m128i firstFive = _mm_setr_epi16(1, 1, 1, 1, 1, 0, 0, 0);
  for (; k + 4 <= blocks - 1; k += 4) {
    auto parts = [&](int j) {
      return _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 5 * (k + j))), firstFive);
    };
    const __m128i p0 = parts(0), p1 = parts(1), p2 = parts(2), p3 = parts(3);
    const __m128i low01 = _mm_unpacklo_epi32(p0, p1), low23 = _mm_unpacklo_epi32(p2, p3);
    const __m128i high01 = _mm_unpackhi_epi32(p0, p1), high23 = _mm_unpackhi_epi32(p2, p3);
    const __m128i sums = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23)),
                                       _mm_unpacklo_epi64(high01, high23));
    const __m128i rounded = roundedFifths(sums);
    // Each mean is a sample value: the low half of its 32-bit lane.
    std::int16_t* at = means + 5 * k + 2;
    at[0] = static_cast<std::int16_t>(_mm_extract_epi16(rounded, 0));
    at[5] = static_cast<std::int16_t>(_mm_extract_epi16(rounded, 2));
    at[10] = static_cast<std::int16_t>(_mm_extract_epi16(rounded, 4));
    at[15] = static_cast<std::int16_t>(_mm_extract_epi16(rounded, 6));
  }
#endif
  for (; k < blocks; ++k) {
    const std::int16_t* block = samples + 5 * k;
    const long sum = long{block[0]} + block[1] + block[2] + block[3] + block[4];
    means[5 * k + 2] = roundedFifth(sum);  // roundToSmallInt(sum / 5.0)
  }
}

bool SteepPause(const std::int16_t* row, int x) {
  auto at = [row](int i) { return static_cast<int>(row[i - 1]); };
  const int d1 = at(x) - at(x - 1);
  const int s = d1 >= 2 ? 1 : (d1 < -1 ? -1 : 0);
  if (s == 0) return false;
  const int d2 = at(x + 1) - at(x), d3 = at(x + 2) - at(x + 1);
  return s * d3 > 1 && std::abs(d2) < std::abs(d1) && std::abs(d2) < std::abs(d3);
}

namespace {

// SteepPauseBits' body, always in line in the pause scan that asks it eight
// samples a turn: the lane constants are then made once for the whole scan.
[[gnu::always_inline]] inline unsigned steepPauseBits(const std::int16_t* row, int x) {
#if defined(__SSE2__)
  // Offset by 32768 the samples keep their order as unsigned 16-bit values,
  // and a step's rise and fall are the two differences clipped at 0 (one of
  // them 0, their or the step's size): exact over the whole SmallInt range.
  const std::int16_t* p = row + (x - 1);  // sample x
  const __m128i offset = _mm_set1_epi16(-32768);
  auto at = [p, offset](int d) { return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + d)), offset); };
  const __m128i before = at(-1), here = at(0), next = at(1), after = at(2);
  const __m128i rise1 = _mm_subs_epu16(here, before), fall1 = _mm_subs_epu16(before, here);
  const __m128i rise3 = _mm_subs_epu16(after, next), fall3 = _mm_subs_epu16(next, after);
  const __m128i size1 = _mm_or_si128(rise1, fall1), size3 = _mm_or_si128(rise3, fall3);
  const __m128i size2 = _mm_or_si128(_mm_subs_epu16(next, here), _mm_subs_epu16(here, next));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  // a <= b: a - b clipped at 0 is 0.
  auto notAbove = [zero](__m128i a, __m128i b) { return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), zero); };
  const __m128i noRise = _mm_or_si128(notAbove(rise1, one), notAbove(rise3, one));  // not d1, d3 >= 2
  const __m128i noFall = _mm_or_si128(notAbove(fall1, one), notAbove(fall3, one));  // not d1, d3 <= -2
  const __m128i notSmaller = _mm_or_si128(notAbove(size1, size2), notAbove(size3, size2));
  const __m128i fails = _mm_or_si128(_mm_and_si128(noRise, noFall), notSmaller);
  return ~static_cast<unsigned>(_mm_movemask_epi8(fails)) & 0xFFFFu;
#else
  // The same test a sample at a time, for machines without those lanes.
  unsigned bits = 0;
  for (int j = 0; j < 8; ++j)
    if (SteepPause(row, x + j)) bits |= 3u << (2 * j);
  return bits;
#endif
}

}  // namespace

unsigned SteepPauseBits(const std::int16_t* row, int x) { return steepPauseBits(row, x); }

void ComputeBlockMeans(WorkArea& wa) {
  const int n = MeasuredSampleCount(wa);
  forAnalysedLeads(wa, [&](int lead) {
    if (n <= 0) return;
    // Block by block over the rows (entry i - 1 is sample i): the middle gets
    // the mean, the other four positions and a last part block kNoSample.
    std::int16_t* out = wa.LeadsMean5.at(lead, 1);
    const int blocks = n / 5;
    WriteBlockMeans(wa.EcgSamples.at(lead, 1), out, blocks);
    const int lastMiddle = blocks > 0 ? 5 * blocks - 2 : 0;  // sample number of the last block's middle
    for (int i = 5 * blocks; i < n; ++i) out[i] = kNoSample;
    // A last part block of 3 or 4 samples repeats the mean before it.
    if (n % 5 >= 3 && lastMiddle > 0) wa.LeadsMean5(lead, lastMiddle + 5) = wa.LeadsMean5(lead, lastMiddle);
  });
}

namespace {

// The T end before the first cycle, from the usual distance of a T end to the next R.
void setTEndBeforeFirstCycle(WorkArea& wa, int column) {
  const int cycles = cycleCount(wa, column);
  const int lead = wa.Porad(column, 1);
  if (cycles < 1 || !isLead(lead)) return;
  long sum = 0;
  int count = 0;
  for (int i = 2; i <= cycles; ++i) {
    if (wa.Eks(column, i) != 0 || wa.Eks(column, i - 1) != 0) continue;
    if (wa.Xt(column, i - 1) <= 0 || wa.R(lead, i) <= 0) continue;
    sum += wa.R(lead, i) - wa.Xt(column, i - 1);
    ++count;
  }
  const int r1 = wa.R(lead, 1);
  const long mean = count > 0 ? roundHalfEven(static_cast<double>(sum) / count) : 0;
  if (count > 0 && r1 > mean) wa.Xt(column, 0) = static_cast<std::int16_t>(r1 - mean);
  else if (r1 > 100) wa.Xt(column, 0) = 5;
}

void measureTEnds(WorkArea& wa) {
  for (int c = 1; c <= columnCount(wa); ++c) {
    for (int i = 1; i <= cycleCount(wa, c); ++i) {
      if (wa.StageTraceLevels[2] > 0) DebugLog(wa, " Кардиоцикл " + std::to_string(i));
      if (wa.X6(c, i) <= 0) wa.Eks(c, i) = 3;
      else FindCycleTEnd(wa, c, i);
    }
    setTEndBeforeFirstCycle(wa, c);
  }
}

}  // namespace

void CorrectByTypicalQT(WorkArea& wa) {
  const int n = MeasuredSampleCount(wa);
  int best = 30000, typical = 0, usable = 0;
  for (int c = 1; c <= columnCount(wa); ++c)
    for (int i = 1; i <= cycleCount(wa, c); ++i) {
      if (wa.Eks(c, i) >= 3 || wa.CycleQT(c, i) <= 0) continue;
      ++usable;
      const int qt = wa.CycleQT(c, i);
      long sum = 0;
      for (int c2 = 1; c2 <= columnCount(wa); ++c2)
        for (int i2 = 1; i2 <= cycleCount(wa, c2); ++i2)
          if ((c2 != c || i2 != i) && wa.Eks(c2, i2) < 3 && wa.CycleQT(c2, i2) > 0)
            sum += std::abs(qt - wa.CycleQT(c2, i2));
      if (sum < best) {
        best = static_cast<int>(sum);
        typical = qt;
      }
    }
  wa.TypicalQT = static_cast<std::int16_t>(typical);
  if (typical == 0) return;
  int outliers = 0;
  for (int c = 1; c <= columnCount(wa); ++c)
    for (int i = 1; i <= cycleCount(wa, c); ++i)
      if (wa.Eks(c, i) < 3 && wa.CycleQT(c, i) > 0 && std::abs(wa.CycleQT(c, i) - typical) > 10) ++outliers;
  if (outliers > usable / 3.0) return;

  for (int c = 1; c <= columnCount(wa); ++c) {
    const int cycles = cycleCount(wa, c);
    for (int i = 1; i <= cycles; ++i) {
      if (wa.Eks(c, i) >= 3) continue;
      const int qt = wa.CycleQT(c, i), onset = wa.X6(c, i);
      if (qt > typical + 10) {
        wa.Xt(c, i) = static_cast<std::int16_t>(onset + typical);
      } else if (qt < typical - 15) {
        if (i == cycles) {
          wa.Xt(c, i) = static_cast<std::int16_t>(std::min(onset + typical, n - 3));
        } else {
          const int next = wa.X6(c, i + 1);
          if (onset + typical < next - 10) wa.Xt(c, i) = static_cast<std::int16_t>(onset + typical);
          else if (wa.Xt(c, i) < next - 5) wa.Xt(c, i) = static_cast<std::int16_t>(next - 5);
        }
      }
    }
  }
}

void GradeTremor(WorkArea& wa, const CycleMarkRoutines& routines, int column, int lead) {
  const int cycles = cycleCount(wa, column);
  const int n = MeasuredSampleCount(wa);
  int longSegments = 0;
  for (int i = 2; i <= cycles; ++i) {
    if (wa.R(lead, i) <= 0 || wa.Qn(lead, i) <= 0 || wa.Xt(column, i - 1) <= 0) continue;
    const int prevEnd = wa.ST(lead, i - 1);
    const int start = wa.RR_[column] < 150 && prevEnd > 0 ? prevEnd + 50 : wa.Xt(column, i - 1);
    const int end = wa.Qn(lead, i) - 10;
    wa.TPSegmentLength(lead, i) = wrap16(end - start);
    wa.SegmentSwingMean = 0;
    if (routines.CountSegmentExtrema && start >= 1 && end <= n) routines.CountSegmentExtrema(wa, start, end, lead, 0);
    wa.TPSegmentExtrema(lead, i) = wa.SegmentSwingMean;
    if (end - start >= 30) ++longSegments;
  }
  const int threshold = longSegments <= cycles / 2.0 ? 20 : 30;
  long sum = 0;
  int count = 0;
  for (int i = 2; i <= cycles; ++i)
    if (wa.TPSegmentLength(lead, i) >= threshold) {
      ++count;
      sum += wa.TPSegmentExtrema(lead, i);
    }
  wa.Trem[lead] = count > 2 * wa.WindowCount ? roundToSmallInt(static_cast<double>(sum) / count) : std::int16_t{0};
}

namespace {

bool usableCycle(const WorkArea& wa, int column, int lead, int i) {
  return wa.Eks(column, i) != 3 && wa.R(lead, i) > 0;
}

// Smooths the block means between the complexes of a tremulous lead.
void smoothBetweenComplexes(WorkArea& wa, int column, int lead) {
  const int trem = wa.Trem[lead];
  if (trem <= 2) return;
  const double w = trem < 6 ? 1.9 : (trem < 12 ? 1.7 : 1.5);
  const int n = MeasuredSampleCount(wa);
  int before = MeanAt(wa, lead, 3);  // old value 5 before the position
  int p = 8;
  for (int i = 1; i <= cycleCount(wa, column); ++i) {
    if (!usableCycle(wa, column, lead, i)) continue;
    const int onset = wa.Qn(lead, i), end = wa.ST(lead, i);
    for (; p < n - 5 && p <= onset - 5; p += 5) {
      const int old = wa.LeadsMean5(lead, p);
      // A weighted mean of SmallInts: far below 2^51, rounded without a library call.
      wa.LeadsMean5(lead, p) = wrap16(roundHalfEvenSmall((w * old + before + wa.LeadsMean5(lead, p + 5)) / (2 + w)));
      before = old;
    }
    while (p <= end) p += 5;
    before = MeanAt(wa, lead, p);  // the first position after the complex stays
    p += 5;
  }
}

// Every sample of the QRS span into LeadsMean5 (smoothed on a tremulous lead),
// with short pauses inside steep runs cleared, and the edges of the span tidied.
void refineComplexSpan(WorkArea& wa, int column, int lead, int i) {
  const int n = MeasuredSampleCount(wa);
  const int cycles = cycleCount(wa, column);
  const int trem = wa.Trem[lead];
  const LeadRow samples(wa, wa.EcgSamples, lead);  // SampleAt, N looked up once
  auto e = [&](int x) { return static_cast<int>(samples(x)); };
  const int onset = wa.Qn(lead, i), end = wa.ST(lead, i);

  // The two scans below read samples x - 1 .. x + 2 only where they lie in
  // 1..N (the lead is one of the column's), so they read the row directly:
  // at(x) is e(x).
  const std::int16_t* row = wa.EcgSamples.at(lead, 1);  // entry x - 1 is sample x
  auto at = [row](int x) { return static_cast<int>(row[x - 1]); };
  std::int16_t* mean = wa.LeadsMean5.at(lead, 1);
  const double w = trem < 6 ? 2.0 : (trem < 12 ? 1.8 : 1.0 / 6.0);
  const int first = std::max(onset, 1), last = std::min<int>(end, n);
  if (trem <= 2) {
    for (int x = first; x <= last; ++x) mean[x - 1] = row[x - 1];
  } else {
    for (int x = first; x <= last; ++x)
      // A weighted mean of samples: far below 2^51, rounded without a library call.
      mean[x - 1] = x == 1 || x == n ? row[x - 1] : wrap16(roundHalfEvenSmall((w * at(x) + at(x - 1) + at(x + 1)) / (2 + w)));
  }

  const int q0 = wa.Q0(lead, i), r = wa.R(lead, i), s0 = wa.S0(lead, i);
  auto keyPoint = [&](int x) { return x == q0 || x == r || x == s0; };
  // A pause clears the smaller-stepped side of it (both on equal steps).
  auto clearPause = [&](int x) {
    const int d1 = std::abs(at(x) - at(x - 1)), d3 = std::abs(at(x + 2) - at(x + 1));
    if (d1 <= d3 && !keyPoint(x)) wa.LeadsMean5(lead, x) = kNoSample;
    if (d3 <= d1 && !keyPoint(x + 1)) wa.LeadsMean5(lead, x + 1) = kNoSample;
  };
  // The pauses of x = max(onset + 1, 2) .. min(end - 1, N - 2), in order. The
  // tests read the samples, never LeadsMean5, so eight are made at once; the
  // last eight may pass lastX, and their bits past it are dropped. They read
  // up to sample lastX + 9 <= N + 7, inside the row (kMaxSamples + 7 entries
  // fit in it).
  static_assert(kMaxSamples + 7 <= kSampleRows);
  const int lastX = std::min(end - 1, n - 2);
  for (int x = std::max(onset + 1, 2); x <= lastX; x += 8) {
    const int count = std::min(lastX - x + 1, 8);
    unsigned bits = steepPauseBits(row, x) & ((1u << (2 * count)) - 1);
    for (; bits != 0; bits &= bits - 1, bits &= bits - 1) clearPause(x + std::countr_zero(bits) / 2);
  }

  const int prevEnd = i > 1 ? wa.ST(lead, i - 1) : 0;
  if (onset - 1 >= 1 && onset - 1 <= n && wa.LeadsMean5(lead, onset - 1) != kNoSample &&
      (i == 1 || onset - 1 > prevEnd))
    wa.LeadsMean5(lead, onset - 1) = kNoSample;
  if (onset > 5 && onset <= n + 1) {
    long sum = 0;
    int count = 0;
    for (int x = onset - 1; count < 5 && x > 0 && (i == 1 || x > prevEnd) && wa.LeadsMean5(lead, x) == kNoSample; --x) {
      sum += e(x);
      ++count;
    }
    if (count == 4) wa.LeadsMean5(lead, onset - 2) = roundToSmallInt(sum / 4.0);
    if (count == 5) wa.LeadsMean5(lead, onset - 3) = roundToSmallInt(sum / 5.0);
  }

  if (end >= 0 && end + 1 <= n && (i == cycles || wa.Qn(lead, i + 1) > end + 1))
    wa.LeadsMean5(lead, end + 1) = kNoSample;
}

void measureLead(WorkArea& wa, const CycleMarkRoutines& routines, int column, int lead) {
  const int cycles = cycleCount(wa, column);
  GradeTremor(wa, routines, column, lead);
  for (int i = 1; i <= cycles; ++i)
    if (wa.Eks(column, i) != 3 && wa.Qn(lead, i) == 0) wa.R(lead, i) = 0;
  smoothBetweenComplexes(wa, column, lead);
  for (int i = 1; i <= cycles; ++i) {
    if (!usableCycle(wa, column, lead, i)) continue;
    if (wa.Qn(lead, i) < wa.X6(column, i)) TrimComplexEdges(wa, lead, i, 0);
    if (wa.ST(lead, i) > wa.X13(column, i)) TrimComplexEdges(wa, lead, i, 1);
    refineComplexSpan(wa, column, lead, i);
  }
}

}  // namespace

const CycleMarkRoutines& cycleDetectionRoutines() {
  static const CycleMarkRoutines routines = [] {
    CycleMarkRoutines r;
    r.SetColumnCycleMark = SetColumnCycleMark;
    r.FindLeadIsolineSegments = FindLeadIsolineSegments;
    r.CountSegmentExtrema = CountSegmentExtrema;
    return r;
  }();
  return routines;
}

void MeasureCycleWaves(WorkArea& wa) { MeasureCycleWaves(wa, cycleDetectionRoutines()); }

void MeasureCycleWaves(WorkArea& wa, const CycleMarkRoutines& routines) {
  clearStageTables(wa);
  // Without a heart rate there is no QT norm to search with.
  if (wa.R_R <= 0 || !ComputeQTNorm(wa)) {
    RefuseAnalysis(wa, analysisMessage(1));
    return;
  }
  ComputeBlockMeans(wa);
  if (routines.SetColumnCycleMark)
    for (int c = 1; c <= columnCount(wa); ++c)
      for (int i = 1; i <= cycleCount(wa, c); ++i) routines.SetColumnCycleMark(wa, c, i);
  measureTEnds(wa);
  CorrectByTypicalQT(wa);
  for (int c = 1; c <= columnCount(wa); ++c)
    forColumnLeads(wa, c, [&](int lead) { measureLead(wa, routines, c, lead); });
  for (int c = 1; c <= columnCount(wa); ++c) {
    FindFlutterWaves(wa, c);
    if (routines.FindLeadIsolineSegments)
      for (int i = 1; i <= cycleCount(wa, c); ++i) routines.FindLeadIsolineSegments(wa, 1, c, i);
  }
}

WaveStepResult WaveStep(const WorkArea& wa, int lead, int a, int b, int dir) {
  WaveStepResult result;
  const int n = MeasuredSampleCount(wa);
  if (a < 1 || a > n || b < 1 || b > n) return result;
  auto e = [&](int x) { return static_cast<int>(wa.EcgSamples(lead, x)); };
  const int reference = dir > 0 ? a : b;
  int walker = dir > 0 ? b : a;
  const int diff = e(reference) - e(walker);
  const int s = diff >= 0 ? 1 : -1;
  while (walker + dir > 1 && walker + dir < n && s * (e(reference) - e(walker + dir)) > 0) walker += dir;
  result.amplitude = std::abs(e(a) - e(b));
  result.distance = std::abs(walker - reference);
  result.valid = true;
  return result;
}

bool IsOneSampleEdge(const WorkArea& wa, int lead, int a, int b, int dir, int tolerance) {
  const int n = MeasuredSampleCount(wa);
  if (a < 1 || a > n || b < 1 || b > n) return false;
  auto e = [&](int x) { return static_cast<int>(wa.EcgSamples(lead, x)); };
  if (!(std::abs(e(a) - e(b)) < tolerance)) return false;
  const int reference = dir > 0 ? a : b;
  int walker = dir > 0 ? b : a;
  const int s = e(reference) - e(walker) >= 0 ? 1 : -1;
  // WaveStep's walk, stopped once the walker stands more than one sample
  // beyond the reference in its direction: from there it only moves away.
  while ((walker - reference) * dir <= 1 && walker + dir > 1 && walker + dir < n &&
         s * (e(reference) - e(walker + dir)) > 0)
    walker += dir;
  return std::abs(walker - reference) == 1;
}

void TrimComplexEdges(WorkArea& wa, int lead, int cycle, int side) {
  const int trem = wa.Trem[lead];
  const int tolerance = trem < 2 ? 4 : 3 * trem;
  auto passes = [&](int a, int b, int dir) { return IsOneSampleEdge(wa, lead, a, b, dir, tolerance); };
  const LeadRow samples(wa, wa.EcgSamples, lead);  // SampleAt, N looked up once
  auto e = [&](int x) { return static_cast<int>(samples(x)); };
  // WaveStep valid with an amplitude below the tolerance; its walk tells
  // nothing here. LeadRow reads the samples of 1..N as they are.
  const int n = MeasuredSampleCount(wa);
  auto passesByAmplitude = [&](int a, int b) {
    return a >= 1 && a <= n && b >= 1 && b <= n && std::abs(e(a) - e(b)) < tolerance;
  };
  auto& Qn = wa.Qn(lead, cycle);
  auto& Q0 = wa.Q0(lead, cycle);
  auto& R1 = wa.R1(lead, cycle);
  auto& S1 = wa.S1(lead, cycle);
  auto& R = wa.R(lead, cycle);
  auto& S0 = wa.S0(lead, cycle);
  auto& R2 = wa.R2(lead, cycle);
  auto& S2 = wa.S2(lead, cycle);
  auto& ST = wa.ST(lead, cycle);

  if (side == 0) {
    if (Qn < Q0 && passes(Qn, Q0, 1)) Qn = Q0;
    if (R1 == 0) return;
    if (Qn < Q0) {
      if (passes(Q0, R1, 1)) {
        R1 = 0;
        if (S1 > 0 && e(S1) < e(Q0)) Q0 = S1;
        S1 = 0;
      }
    } else {
      if (passes(Qn, R1, 1)) {
        Qn = R1;
        R1 = 0;
        if (passesByAmplitude(Qn, S1)) Qn = S1;
        if (S1 > 0) Q0 = S1;  // an r without its s keeps the Q it has
        S1 = 0;
      }
      if (R1 != 0 && R1 < S1 && passes(R1, S1, 1)) {
        S1 = 0;
        if (e(R) < e(R1)) R = R1;
        R1 = 0;
      }
    }
    return;
  }

  if (S2 != 0 && passes(S2, ST, -1)) {
    ST = S2;
    S2 = 0;
  }
  if (R2 == 0) return;
  if (S2 == 0) {
    if (passes(R2, ST, -1)) {
      ST = R2;
      R2 = 0;
      if (passesByAmplitude(S0, ST)) ST = S0;
    }
  } else if (passes(R2, S2, -1)) {
    R2 = 0;
    if (e(S2) < e(S0)) S0 = S2;
    S2 = 0;
  }
  if (R2 != 0 && passes(S0, R2, -1)) {
    if (e(R) < e(R2)) R = R2;
    if (R2 < S2) {
      S0 = S2;
      S2 = 0;
    } else {
      S0 = ST;
    }
    R2 = 0;
  }
}

}  // namespace talvesk::analysis
