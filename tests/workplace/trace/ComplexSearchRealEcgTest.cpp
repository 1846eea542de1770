// The complex detector over every real ECG against stage 1 of the measurement:
// the beats of the lead group are the measured cardiocycles, one each; every
// lead has one complex per beat; and the complex of a lead lies over the
// measured R of that lead, with its peak within 2 samples of a plain R wave.
//
// The detector sees the leads after the display filter's five-point average
// and takes the top of the steepest descent as a complex's peak, while the
// measurement marks R on its own prepared signal as the top of the largest
// down-stroke. In small or notched complexes (aVL, III, aVR mostly) the two
// points can differ by more than 2 samples, or a one-sample R that the average
// flattens leaves only the Q descent to the detector; such lead-cycles are
// listed in the test's output and allowed up to a small share.
#include <gtest/gtest.h>

#include <iostream>

#include "AnalysisFixtures.h"
#include "CycleFixtures.h"
#include "RealEcg.h"
#include "workplace/trace/ComplexSearch.h"

namespace talvesk::trace {
namespace {

struct Detected {
  ComplexSearch search;
  int samples = 0;
  int beats = 0;
  int noComplexes = 0;
};

// The display filter over all twelve leads of the whole record (one group),
// with the detector.
std::unique_ptr<Detected> detect(const test::RealEcg& ecg) {
  auto d = std::make_unique<Detected>();
  std::vector<std::int16_t> buf(static_cast<std::size_t>(12) * Filterer::kInputSamples, 0);
  for (int L = 1; L <= 12; ++L)
    for (int i = 1; i <= ecg.samples && i <= Filterer::kInputSamples; ++i)
      buf[static_cast<std::size_t>((L - 1) * Filterer::kInputSamples + i - 1)] = ecg.sample(L, i);
  Filterer f(&d->search);
  f.LeadCount = 12, f.Seconds = ecg.samples / 250, f.Rate = 250, f.GroupLeads = 12;
  f.LoadLeads(buf);
  f.SetMode(1);
  f.Execute();
  d->samples = f.SampleCount;
  d->beats = f.GroupBeatCount[1];
  d->noComplexes = f.NoComplexes;
  return d;
}

std::vector<std::filesystem::path> allRealEcgs() {
  auto files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  return files;
}

TEST(ComplexSearchRealEcg, EveryMeasuredComplexIsFoundOncePerLead) {
  const auto files = allRealEcgs();
  ASSERT_EQ(files.size(), 80u);
  int leadCycles = 0, notOver = 0, plainR = 0, offR = 0;
  for (const auto& file : files) {
    const auto ecg = test::loadRealEcgCsv(file);
    ASSERT_TRUE(ecg) << file;
    auto wa = analysis::makeWorkArea();
    auto record = test::recordFrom(*ecg);
    analysis::LoadAnalysisRecord(*wa, record, true, false);
    const auto run = test::runStageOne(std::move(wa));
    ASSERT_EQ(run.wa->AnalysisFailed, 0) << ecg->name;
    const auto d = detect(*ecg);
    ASSERT_EQ(d->noComplexes, 0) << ecg->name;
    const auto& search = d->search;
    const auto& w = *run.wa;
    // The main pass triggers no later than 24 samples before the end, so a
    // complex that starts later is not searched for.
    const int lastTrigger = d->samples - 4 - 20;

    // The beats are the measured cycles: one beat within the match tolerance
    // of each cycle's place (the median of its leads' R).
    ASSERT_EQ(analysis::columnCount(w), 1) << ecg->name;
    std::vector<bool> used(static_cast<std::size_t>(d->beats) + 1, false);
    for (int i = 1; i <= analysis::cycleCount(w, 1); ++i) {
      std::vector<int> rs;
      for (int k = 1; k <= w.ChannelCount; ++k)
        if (const int r = w.R(analysis::columnLead(w, 1, k), i); r > 0) rs.push_back(r);
      if (rs.empty()) continue;
      std::nth_element(rs.begin(), rs.begin() + rs.size() / 2, rs.end());
      const int at = rs[rs.size() / 2];
      if (at >= lastTrigger) continue;
      int n = 0;
      for (int q = 1; q <= d->beats; ++q)
        if (std::abs(search.GroupBeats[q] - at) < ComplexSearch::kMatchTolerance) ++n, used[static_cast<std::size_t>(q)] = true;
      EXPECT_EQ(n, 1) << ecg->name << " cycle " << i << " at " << at;
    }
    for (int q = 1; q <= d->beats; ++q)
      if (!used[static_cast<std::size_t>(q)]) std::cout << "  beat of no cycle: " << ecg->name << " at " << search.GroupBeats[q] << "\n";

    for (int k = 1; k <= w.ChannelCount; ++k) {
      const int L = analysis::columnLead(w, 1, k);
      const auto& cx = search.Complexes[static_cast<std::size_t>(L)];
      const int n = search.ComplexCount[static_cast<std::size_t>(L)];
      // One complex per beat in every lead, in beat order.
      ASSERT_EQ(n, d->beats) << ecg->name << " lead " << L;
      for (int j = 1; j <= n; ++j) ASSERT_EQ(cx.BeatNo[j], j) << ecg->name << " lead " << L;

      for (int i = 1; i <= analysis::cycleCount(w, 1); ++i) {
        const int r = w.R(L, i);
        if (r <= 0 || r >= lastTrigger) continue;
        ++leadCycles;
        std::vector<int> over;
        for (int j = 1; j <= n; ++j)
          if (cx.Onset[j] - 2 <= r && r <= cx.End[j] + 2) over.push_back(j);
        if (over.empty()) {
          ++notOver;
          std::cout << "  no complex over R: " << ecg->name << " lead " << L << " cycle " << i << " R " << r << "\n";
          continue;
        }
        // A plain R wave: no notch marked, at least 0.2 mV above the onset and the S.
        const auto s = [&](int at) { return at >= 1 && at <= ecg->samples ? ecg->sample(L, at) : 0; };
        const int q = w.Qn(L, i), s0 = w.S0(L, i);
        if (w.R1(L, i) != 0 || w.R2(L, i) != 0 || q <= 0 || s0 <= 0 || s(r) - s(q) < 20 || s(r) - s(s0) < 20) continue;
        ++plainR;
        int peak = cx.Peak[over[0]];
        for (int j : over)
          if (std::abs(cx.Peak[j] - r) < std::abs(peak - r)) peak = cx.Peak[j];
        if (std::abs(peak - r) > 2) {
          ++offR;
          std::cout << "  peak off R: " << ecg->name << " lead " << L << " cycle " << i << " R " << r << " peak " << peak << "\n";
        }
      }
    }
  }
  std::cout << leadCycles << " lead-cycles, " << notOver << " without a complex over R; " << plainR
            << " plain R waves, " << offR << " with the peak more than 2 samples off\n";
  EXPECT_LT(notOver, leadCycles / 100);
  EXPECT_LT(offR, plainR / 100);
}

// Each lead alone (a single-lead group, with its rhythm test and its own
// rules): every record ends, and the lead's complexes come in order, each
// peaking after the one before has ended.
TEST(ComplexSearchRealEcg, EachLeadAloneGivesOrderedBeats) {
  for (const auto& file : allRealEcgs()) {
    const auto ecg = test::loadRealEcgCsv(file);
    ASSERT_TRUE(ecg) << file;
    for (int L = 1; L <= 12; ++L) {
      std::vector<std::int16_t> buf(static_cast<std::size_t>(12) * Filterer::kInputSamples, 0);
      for (int i = 1; i <= ecg->samples && i <= Filterer::kInputSamples; ++i) buf[static_cast<std::size_t>(i - 1)] = ecg->sample(L, i);
      ComplexSearch search;
      Filterer f(&search);
      f.LeadCount = 1, f.Seconds = ecg->samples / 250, f.Rate = 250, f.GroupLeads = 1;
      f.LoadLeads(buf);
      f.SetMode(1);
      f.Execute();
      if (f.NoComplexes) continue;
      const auto& cx = search.Complexes[1];
      const int n = search.ComplexCount[1];
      EXPECT_LE(f.GroupBeatCount[1], n) << ecg->name << " lead " << L;
      for (int k = 1; k <= n; ++k) {
        // The onset may pass a higher earlier top that the peak keeps (an
        // onset moved onto the last rising step of a noisy complex), never the trough.
        EXPECT_LE(cx.Onset[k], cx.Trough[k]) << ecg->name << " lead " << L << " complex " << k;
        EXPECT_LE(cx.Peak[k], cx.Trough[k]) << ecg->name << " lead " << L << " complex " << k;
        if (k > 1) {
          EXPECT_GT(cx.Peak[k], cx.End[k - 1]) << ecg->name << " lead " << L << " complex " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talvesk::trace
