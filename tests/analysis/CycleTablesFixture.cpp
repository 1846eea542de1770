/*
 * Builds a work area whose cycle tables are already filled, so that code reading them can be
 * tested without running cycle detection. Both loaders share one path: the ECG is loaded, a list
 * of QRS onsets and ends is made from it, and fillCycleTables turns that list into points,
 * intervals, rhythm marks and lead order. Samples must be in place before the tables are filled,
 * because wave points and heights are read from them. Within the filling, later steps rest on
 * earlier ones: intervals need the onsets, and the lead references need the final Eks marks.
 */
#include "CycleTablesFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "AnalysisFixtures.h"
#include "analysis/Numeric.h"
#include "core/CodePage.h"

namespace talvesk::test {

using namespace analysis;

namespace {

// The literals are UTF-8, two bytes per Cyrillic letter, and become a single byte in the header's
// code page.
void setPatient(WorkArea& wa, const CycleTableOptions& options) {
  wa.PatientAge = static_cast<std::int16_t>(options.patientAge);
  setHeaderString(wa.RecordHeader, header::SexLetter, 1, cp::utf8ToCp1251(options.male ? "М" : "Ж"));
}

template <class Ecg>
std::unique_ptr<WorkArea> load(const Ecg& ecg, const CycleTableOptions& options) {
  auto wa = makeWorkArea();
  AnalysisRecord record = recordFrom(ecg);
  LoadAnalysisRecord(*wa, record, false, false, AnalysisStages{});
  // The sample count is capped at the table size, and the window count follows from the capped
  // value: 5000 samples give 2.0.
  wa->AnalysisSampleCount = std::min(ecg.samples, kMaxSamples);
  wa->WindowCount = static_cast<float>(wa->AnalysisSampleCount / 2500.0);
  setPatient(*wa, options);
  return wa;
}

// Returns the position of the highest (sign 1) or lowest (sign -1) sample in from..to. The
// comparison is strict, so the earliest of equal samples wins; an empty range returns from.
int argExtreme(const WorkArea& wa, int lead, int from, int to, int sign) {
  int best = from;
  for (int x = from; x <= to; ++x)
    if (sign * wa.EcgSamples(lead, x) > sign * wa.EcgSamples(lead, best)) best = x;
  return best;
}

}  // namespace

// Onsets and ends must be valid sample positions, as they index the samples unchecked. Cycles
// beyond kMaxCycles are dropped.
void fillCycleTables(WorkArea& wa, const std::vector<CycleMarks>& cycles) {
  const int n = wa.AnalysisSampleCount;
  const int count = std::min<int>(static_cast<int>(cycles.size()), kMaxCycles);
  wa.Cikl[1] = static_cast<std::uint8_t>(count);
  wa.Cikl[2] = 0;
  wa.RR.fill(0);
  wa.Eks.fill(0);
  wa.Arit.fill(0);
  wa.X6.fill(0);
  wa.X13.fill(0);
  for (auto* t : {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST, &wa.izl, &wa.diz,
                  &wa.CycleDW, &wa.CycleHR, &wa.CycleHS, &wa.CycleQS, &wa.CycleVVo})
    t->fill(0);
  wa.isk.fill(0);
  wa.uiz.fill(kNoDrift);
  wa.Ekstr = 0;
  wa.Ar_w = 0;

  for (int i = 1; i <= count; ++i) {
    const CycleMarks& c = cycles[static_cast<std::size_t>(i - 1)];
    wa.X6(1, i) = static_cast<std::int16_t>(c.onset);
    wa.X13(1, i) = static_cast<std::int16_t>(c.end);
    if (c.ventricular) {
      wa.Eks(1, i) = 4;
      wa.Ekstr = 1;
    }
    for (int lead = 1; lead <= kLeads; ++lead) {
      const int qn = c.onset;
      const int st = c.leadEnd[static_cast<std::size_t>(lead - 1)] != 0 ? c.leadEnd[static_cast<std::size_t>(lead - 1)] : c.end;
      // R is found first because it splits the complex: Q0 is searched up to it and S0 from it on.
      const int r = argExtreme(wa, lead, qn, st, 1);
      const int q0 = argExtreme(wa, lead, qn, r, -1);
      const int s0 = argExtreme(wa, lead, r, st, -1);
      wa.Qn(lead, i) = static_cast<std::int16_t>(qn);
      wa.Q0(lead, i) = static_cast<std::int16_t>(q0);
      wa.R(lead, i) = static_cast<std::int16_t>(r);
      wa.S0(lead, i) = static_cast<std::int16_t>(s0);
      wa.ST(lead, i) = static_cast<std::int16_t>(st);
      // Heights are taken from the level at the onset. With 10 there, R at 120, Q0 at -5 and S0 at
      // -40, HR is 110, HS 50 and DW 160.
      const int base = wa.EcgSamples(lead, qn);
      const int hr = std::max(0, wa.EcgSamples(lead, r) - base);
      const int hs = std::max(0, base - std::min(wa.EcgSamples(lead, q0), wa.EcgSamples(lead, s0)));
      wa.CycleHR(lead, i) = static_cast<std::int16_t>(hr);
      wa.CycleHS(lead, i) = static_cast<std::int16_t>(hs);
      wa.CycleDW(lead, i) = static_cast<std::int16_t>(hr + hs);
      wa.CycleQS(lead, i) = static_cast<std::int16_t>(st - qn);
    }
  }
  // With no cycles the tables cleared above stay empty, but the mean interval, rates and lead
  // order keep their earlier values.
  if (count == 0) return;

  // Intervals, as cycle detection keeps them: [0] from the record's start less
  // 20, [i] to the next cycle, [Cikl] to the record's end less 20.
  long sum = 0;
  for (int i = 1; i < count; ++i) {
    wa.RR(1, i) = static_cast<std::int16_t>(wa.X6(1, i + 1) - wa.X6(1, i));
    sum += wa.RR(1, i);
  }
  wa.RR_[1] = count > 1 ? roundToSmallInt(static_cast<double>(sum) / (count - 1)) : std::int16_t{0};
  wa.RR_[2] = 0;
  wa.RR(1, 0) = static_cast<std::int16_t>(wa.X6(1, 1) - WorkArea::StartMargin);
  wa.RR(1, count) = static_cast<std::int16_t>(n - WorkArea::StartMargin - wa.X6(1, count));
  // An edge interval below 93 % of the mean is dropped as incomplete: with a mean of 250, 232
  // becomes 0 and 233 stays.
  if (0.93 * wa.RR_[1] > wa.RR(1, 0)) wa.RR(1, 0) = 0;
  // Must precede the zeroing below, or every dropped last interval would also mark its cycle 3.
  // The interval runs from the onset, and the mark replaces a ventricular 4.
  if (wa.RR(1, count) < 86) wa.Eks(1, count) = 3;
  if (0.93 * wa.RR_[1] > wa.RR(1, count)) wa.RR(1, count) = 0;
  wa.R_R = wa.RR_[1];
  // 15000 samples are one minute at 250 per second, so an interval of 250 gives a rate of 60.
  wa.Css = wa.R_R > 0 ? roundToSmallInt(15000.0 / wa.R_R) : std::int16_t{0};
  int longest = 0, shortest = 1000;
  for (int i = 1; i < count; ++i) {
    longest = std::max<int>(longest, wa.RR(1, i));
    shortest = std::min<int>(shortest, wa.RR(1, i));
  }
  wa.micss = longest > 0 ? roundToSmallInt(15000.0 / longest) : std::int16_t{0};
  wa.macss = roundToSmallInt(15000.0 / std::max(shortest, 1));
  for (int i = 2; i <= count; ++i) {
    const int before = wa.RR(1, i - 1);
    // With a mean of 250, an interval under 225 gives 1, one over 375 gives 6, and one over 275 up
    // to 375 gives 8. The 1.5 test must come before the 1.1 test, which would also catch the
    // longest intervals.
    if (before < 0.9 * wa.RR_[1]) wa.Arit(1, i) = 1;
    else if (before > 1.5 * wa.RR_[1]) wa.Arit(1, i) = 6;
    else if (before > 1.1 * wa.RR_[1]) wa.Arit(1, i) = 8;
  }
  long normalSum = 0;
  int normalCount = 0;
  // An interval counts only when the cycles at both its ends are normal, so an extrasystole
  // removes the interval before it and the one after.
  for (int i = 1; i < count; ++i)
    if (wa.Eks(1, i) == 0 && wa.Eks(1, i + 1) == 0) {
      normalSum += wa.RR(1, i);
      ++normalCount;
    }
  wa.NormalRR = normalCount > 0 ? roundToSmallInt(static_cast<double>(normalSum) / normalCount) : std::int16_t{0};

  // Lead order by the size of the normal complexes.
  std::array<int, kLeads> size{};
  for (int lead = 1; lead <= kLeads; ++lead) {
    long hr = 0, hs = 0;
    int k = 0;
    for (int i = 1; i <= count; ++i)
      if (wa.Eks(1, i) == 0) {
        hr += wa.CycleHR(lead, i);
        hs += wa.CycleHS(lead, i);
        ++k;
      }
    wa.HR0[lead] = k > 0 ? static_cast<std::int32_t>(roundHalfEven(static_cast<double>(hr) / k)) : kNoSample;
    wa.HS0[lead] = k > 0 ? static_cast<std::int32_t>(roundHalfEven(static_cast<double>(hs) / k)) : kNoSample;
    wa.DW0[lead] = k > 0 ? wa.HR0[lead] + wa.HS0[lead] : 0;
    size[static_cast<std::size_t>(lead - 1)] = std::max(wa.HR0[lead], wa.HS0[lead]);
  }
  std::array<int, kLeads> order{};
  std::iota(order.begin(), order.end(), 1);
  // A stable sort keeps equal leads in numerical order, which also gives 1 to 12 when no cycle is
  // normal.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return size[static_cast<std::size_t>(a - 1)] > size[static_cast<std::size_t>(b - 1)]; });
  for (int t = 1; t <= kLeads; ++t) {
    wa.Porad(1, t) = static_cast<std::uint8_t>(order[static_cast<std::size_t>(t - 1)]);
    wa.VertexLeadOrder(1, t) = static_cast<std::uint8_t>(order[static_cast<std::size_t>(t - 1)]);
  }
}

std::unique_ptr<WorkArea> loadWithCycleTables(const SyntheticEcg& ecg, const CycleTableOptions& options) {
  auto wa = load(ecg, options);
  std::vector<CycleMarks> cycles;
  for (std::size_t k = 0; k < ecg.beats.size(); ++k) {
    const BeatTruth& beat = ecg.beats[k];
    CycleMarks c;
    c.onset = beat.qrsOnset;
    c.end = beat.qrsEnd;
    // Paced beats are marked like ventricular ones and so stay out of the normal means.
    c.ventricular = beat.kind == BeatKind::VentricularPremature || beat.kind == BeatKind::Paced;
    for (int lead = 1; lead <= kLeads; ++lead)
      c.leadEnd[static_cast<std::size_t>(lead - 1)] = ecg.leadBeats[k][static_cast<std::size_t>(lead - 1)].qrsEnd;
    cycles.push_back(c);
  }
  fillCycleTables(*wa, cycles);
  return wa;
}

std::unique_ptr<WorkArea> loadWithCycleTables(const RealEcg& ecg, const CycleTableOptions& options) {
  auto wa = load(ecg, options);
  const int n = wa->AnalysisSampleCount;
  // Slope energy summed over the leads; its peaks are the complexes.
  std::vector<long> slope(static_cast<std::size_t>(n + 1), 0);
  for (int i = 2; i < n; ++i)
    for (int lead = 1; lead <= kLeads; ++lead)
      slope[static_cast<std::size_t>(i)] += std::abs(wa->EcgSamples(lead, i + 1) - wa->EcgSamples(lead, i - 1));
  std::vector<long> sorted(slope.begin(), slope.end());
  std::sort(sorted.begin(), sorted.end());
  // Two fifths of the 98th percentile, so a few extreme slopes do not set the level: 1000 there
  // gives 400. The minimum of 1 keeps a flat record from passing everywhere.
  const long threshold = std::max<long>(1, sorted[sorted.size() * 98 / 100] * 2 / 5);
  std::vector<CycleMarks> cycles;
  // The limits keep each onset and end inside the record, even with the peak 29 samples past the
  // crossing.
  for (int i = 30; i < n - 60;) {
    if (slope[static_cast<std::size_t>(i)] < threshold) {
      ++i;
      continue;
    }
    int peak = i;
    for (int x = i; x < std::min(i + 30, n - 1); ++x)
      if (slope[static_cast<std::size_t>(x)] > slope[static_cast<std::size_t>(peak)]) peak = x;
    CycleMarks c;
    c.onset = peak - 12;
    c.end = peak + 14;
    cycles.push_back(c);
    i = peak + 75;  // 300 ms refractory
  }
  fillCycleTables(*wa, cycles);
  return wa;
}

}  // namespace talvesk::test
