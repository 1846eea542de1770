// The display filter's complex detector on signals whose complexes sit at
// known places: the search in one lead on hand-made signals, and the matching
// across leads on synthetic 12-lead ECGs through the filter itself.
#include <gtest/gtest.h>

#include "SyntheticEcg.h"
#include "workplace/trace/ComplexSearch.h"

using namespace talvesk::trace;
using talvesk::test::SyntheticEcg;
using talvesk::test::SyntheticEcgSpec;

namespace {

constexpr int kLen = Filterer::kInputSamples;

// A flat signal of n positions with the search limit n - 4.
std::vector<std::int32_t> flatSignal(int n) {
  std::vector<std::int32_t> s(static_cast<std::size_t>(n) + 201, 0);
  s[0] = n - 4;
  return s;
}

// A narrow complex whose peak is at `peak`: up by `amp` over four positions,
// down to -amp/4 over six, back to 0 over four.
void plant(std::vector<std::int32_t>& s, int peak, int amp) {
  for (int k = 1; k <= 4; ++k) s[static_cast<std::size_t>(peak - 4 + k)] = amp * k / 4;
  for (int k = 1; k <= 6; ++k) s[static_cast<std::size_t>(peak + k)] = amp - (amp + amp / 4) * k / 6;
  for (int k = 1; k <= 4; ++k) s[static_cast<std::size_t>(peak + 6 + k)] = -amp / 4 + (amp / 4) * k / 4;
}

std::vector<int> peaks(const ComplexSearch& search, int lead) {
  std::vector<int> out;
  for (int k = 1; k <= search.ComplexCount[static_cast<std::size_t>(lead)]; ++k)
    out.push_back(search.Complexes[static_cast<std::size_t>(lead)].Peak[static_cast<std::size_t>(k)]);
  return out;
}

std::vector<std::int16_t> bufferOf(const SyntheticEcg& ecg) {
  std::vector<std::int16_t> buf(static_cast<std::size_t>(12) * kLen, 0);
  for (int L = 1; L <= 12; ++L)
    for (int i = 1; i <= ecg.samples && i <= kLen; ++i) buf[static_cast<std::size_t>((L - 1) * kLen + i - 1)] = ecg.sample(L, i);
  return buf;
}

// The filter in mode 1 over the first `leads` leads of the buffer, one group.
void detect(Filterer& f, const std::vector<std::int16_t>& buf, int leads, int seconds = 10) {
  f.LeadCount = leads, f.Seconds = seconds, f.Rate = 250, f.GroupLeads = leads;
  f.LoadLeads(buf);
  f.SetMode(1);
  f.Execute();
}

}  // namespace

// ---- the search in one lead ----

TEST(ComplexSearch, FindsEachPlantedComplexOnceAtItsPeak) {
  ComplexSearch search;
  search.Signal = flatSignal(2500);
  const std::vector<int> at{200, 410, 640, 850, 1100, 1300, 1520, 1790, 2000, 2250};
  for (int p : at) plant(search.Signal, p, 120);
  for (int groupLeads : {1, 12}) {
    search.GroupLeads = groupLeads;
    search.FindComplexes(ComplexSearch::kMainPass);
    EXPECT_EQ(peaks(search, 1), at) << groupLeads;
    const auto& cx = search.Complexes[1];
    EXPECT_EQ(cx.Trough[1], 206);
    EXPECT_EQ(cx.Amplitude[1], 150);  // 120 up, 30 below the line
    EXPECT_EQ(cx.RiseAmp[1], 120);
    EXPECT_EQ(cx.FallAmp[1], 30);
    EXPECT_LT(cx.Onset[1], 200);
    EXPECT_GT(cx.End[1], 206);
    EXPECT_EQ(cx.Width[1], cx.End[1] - cx.Onset[1]);
  }
}

TEST(ComplexSearch, TriggerThresholdsAndArtefacts) {
  struct Case {
    const char* what;
    int amp;         // of the planted complex (its 5-sample drop is about amp)
    int groupLeads;
    int kind;
    int found;
  };
  const Case cases[] = {
      {"a drop of 10 triggers in a single lead", 10, 1, ComplexSearch::kMainPass, 1},
      {"but not in a lead group (12 needed)", 10, 4, ComplexSearch::kMainPass, 0},
      {"a drop never reaching 4 gives nothing", 3, 1, ComplexSearch::kMainPass, 0},
  };
  for (const auto& c : cases) {
    ComplexSearch search;
    search.Signal = flatSignal(1250);
    plant(search.Signal, 600, c.amp);
    search.GroupLeads = c.groupLeads;
    search.FindComplexes(c.kind);
    EXPECT_EQ(search.ComplexCount[1], c.found) << c.what;
  }
}

TEST(ComplexSearch, ADropOf651OrMoreIsSkippedAsAnArtefact) {
  for (int drop : {650, 651, 900}) {
    ComplexSearch search;
    search.Signal = flatSignal(1250);
    // A step down of `drop` in one sample, then back up slowly.
    for (int j = 500; j <= 1200; ++j) search.Signal[static_cast<std::size_t>(j)] = j < 600 ? 0 : std::max(-drop, -drop + (j - 600) * 2);
    search.Signal[600] = -drop;
    plant(search.Signal, 300, 100);
    search.FindComplexes(ComplexSearch::kMainPass);
    const auto found = peaks(search, 1);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), 300);
    const bool stepFound = std::any_of(found.begin(), found.end(), [](int p) { return p >= 590 && p <= 605; });
    EXPECT_EQ(stepFound, drop < 651) << drop;
  }
}

TEST(ComplexSearch, AmplitudePassStopsAtFifteenAndLeavesTheLastHundredPositions) {
  ComplexSearch search;
  search.Signal = flatSignal(7500);
  for (int k = 0; k < 30; ++k) plant(search.Signal, 200 + 240 * k, 100);
  search.FindComplexes(ComplexSearch::kAmplitudePass);
  EXPECT_EQ(search.ComplexCount[1], 15);
  EXPECT_EQ(search.Complexes[1].Peak[15], 200 + 240 * 14);

  // A complex within 100 positions of the limit is left to the main pass.
  search.Signal = flatSignal(1250);
  plant(search.Signal, 1160, 100);
  search.FindComplexes(ComplexSearch::kAmplitudePass);
  EXPECT_EQ(search.ComplexCount[1], 0);
  search.FindComplexes(ComplexSearch::kMainPass);
  EXPECT_EQ(search.ComplexCount[1], 1);
}

TEST(ComplexSearch, AReferenceAmplitudeDropsSmallComplexesAndZeroSwitchesThatOff) {
  ComplexSearch search;
  search.Signal = flatSignal(1250);
  search.GroupLeads = 1;
  plant(search.Signal, 400, 12);  // a drop of 15 over the whole complex
  search.RefAmplitude[1] = 100;
  search.FindComplexes(ComplexSearch::kMainPass);
  EXPECT_EQ(search.ComplexCount[1], 0);
  search.RefAmplitude[1] = 0;
  search.FindComplexes(ComplexSearch::kMainPass);
  EXPECT_EQ(search.ComplexCount[1], 1);
}

TEST(ComplexSearch, OfTwoCloseCandidatesTheClearlyLargerOneStays) {
  struct Case {
    int first, second;  // amplitudes, 30 positions apart
    int keptPeak;
  };
  // The second candidate replaces the first only when it is more than 13 % larger.
  const Case cases[] = {{60, 120, 430}, {100, 110, 400}, {120, 60, 400}};
  for (const auto& c : cases) {
    ComplexSearch search;
    search.Signal = flatSignal(1250);
    search.GroupLeads = 2;
    plant(search.Signal, 400, c.first);
    plant(search.Signal, 430, c.second);
    search.FindComplexes(ComplexSearch::kMainPass);
    EXPECT_EQ(peaks(search, 1), std::vector<int>{c.keptPeak}) << c.first << " then " << c.second;
  }
}

TEST(ComplexSearch, ARedetectionFillsTheGivenSlotOnly) {
  ComplexSearch search;
  search.Signal = flatSignal(1250);
  plant(search.Signal, 300, 100);
  plant(search.Signal, 500, 8);  // too small for a lead group's main pass
  plant(search.Signal, 700, 100);
  search.GroupLeads = 3;
  search.FindComplexes(ComplexSearch::kMainPass);
  ASSERT_EQ(peaks(search, 1), (std::vector<int>{300, 700}));
  // Make room for the middle beat and search again around it.
  auto& cx = search.Complexes[1];
  cx.Peak[3] = cx.Peak[2], cx.Onset[3] = cx.Onset[2], cx.End[3] = cx.End[2];
  cx.clear(2);
  search.ComplexCount[1] = 3;
  search.Signal[0] = 560;
  search.RedetectBeat = 500;
  search.RedetectSlot = 2;
  search.FindComplexes(ComplexSearch::kRedetection, 475);
  EXPECT_EQ(search.ComplexCount[1], 3);
  EXPECT_EQ(cx.Peak[2], 500);
  EXPECT_EQ(cx.Peak[3], 700);
}

TEST(ComplexSearch, PositionsBeyondSixteenBitsKeepTheirPlace) {
  ComplexSearch search;
  search.Signal = flatSignal(40000);
  plant(search.Signal, 36000, 100);
  search.FindComplexes(ComplexSearch::kMainPass);
  EXPECT_EQ(peaks(search, 1), std::vector<int>{36000});
  EXPECT_GT(search.Complexes[1].End[1], 36000);
}

// ---- matching across leads, through the filter ----

TEST(ComplexSearch, EveryPlantedBeatIsFoundOnceInEveryLead) {
  SyntheticEcgSpec spec;
  spec.rr = {200, 230, 180, 210};
  spec.tremor = 1.5;
  const auto ecg = talvesk::test::generateSyntheticEcg(spec);
  ComplexSearch search;
  Filterer f(&search);
  detect(f, bufferOf(ecg), 12);
  ASSERT_EQ(f.NoComplexes, 0);
  // The record holds every beat whose QRS lies inside it; the truth lists the
  // whole beats, so compare over those.
  const int beats = f.GroupBeatCount[1];
  ASSERT_GE(beats, static_cast<int>(ecg.beats.size()));
  for (int L = 1; L <= 12; ++L) {
    const auto& cx = f.Complexes[static_cast<std::size_t>(L)];
    ASSERT_EQ(static_cast<int>(cx.size()), beats) << L;
    for (std::size_t b = 0; b < ecg.beats.size(); ++b) {
      const auto& truth = ecg.leadBeats[b][static_cast<std::size_t>(L - 1)];
      int found = 0;
      for (const auto& c : cx) found += c.Onset <= truth.qrsOnset + 12 && c.End >= truth.qrsOnset + 8 && c.Peak > 0;
      EXPECT_EQ(found, 1) << "lead " << L << " beat at " << truth.qrsOnset;
    }
  }
}

TEST(ComplexSearch, ABeatThatALeadLacksIsSearchedAgainOrLeftEmpty) {
  SyntheticEcgSpec spec;
  const auto ecg = talvesk::test::generateSyntheticEcg(spec);
  auto buf = bufferOf(ecg);
  const int beatAt = ecg.beats[3].qrsOnset;
  // Lead V5 (11): the beat made small (a drop the main pass of a group
  // ignores, the re-detection takes); lead V6 (12): the beat flattened away.
  for (int i = beatAt - 5; i < beatAt + 30; ++i) {
    auto& v5 = buf[static_cast<std::size_t>(10 * kLen + i - 1)];
    v5 = static_cast<std::int16_t>(v5 / 12);
    buf[static_cast<std::size_t>(11 * kLen + i - 1)] = 0;
  }
  ComplexSearch search;
  Filterer f(&search);
  detect(f, buf, 12);
  const int beats = f.GroupBeatCount[1];
  int q = 0;
  for (int k = 1; k <= beats; ++k)
    if (std::abs(search.GroupBeats[static_cast<std::size_t>(k)] - (beatAt + 10)) < 40) q = k;
  ASSERT_GT(q, 0);
  ASSERT_EQ(static_cast<int>(f.Complexes[11].size()), beats);
  ASSERT_EQ(static_cast<int>(f.Complexes[12].size()), beats);
  const auto& small = f.Complexes[11][static_cast<std::size_t>(q - 1)];
  EXPECT_GT(small.Peak, beatAt);
  EXPECT_LT(small.Peak, beatAt + 20);
  const auto& empty = f.Complexes[12][static_cast<std::size_t>(q - 1)];
  EXPECT_EQ(empty.Onset, 0);
  EXPECT_EQ(empty.Peak, 0);
  EXPECT_EQ(empty.End, 0);
  // Its neighbours in that lead are there.
  EXPECT_GT(f.Complexes[12][static_cast<std::size_t>(q - 2)].Peak, 0);
  EXPECT_GT(f.Complexes[12][static_cast<std::size_t>(q)].Peak, 0);
}

TEST(ComplexSearch, AComplexNoOtherLeadConfirmsIsDropped) {
  SyntheticEcgSpec spec;
  const auto ecg = talvesk::test::generateSyntheticEcg(spec);
  auto buf = bufferOf(ecg);
  // An extra complex in lead I alone, half-way between two beats.
  const int at = (ecg.beats[2].rPeak + ecg.beats[3].rPeak) / 2;
  for (int k = 0; k < 10; ++k) buf[static_cast<std::size_t>(at - 1 + k)] = static_cast<std::int16_t>(k < 4 ? 40 * k : 160 - 40 * (k - 4));
  ComplexSearch search;
  Filterer f(&search);
  detect(f, buf, 12);
  for (const auto& c : f.Complexes[1]) EXPECT_GT(std::abs(c.Peak - at), 40);
  EXPECT_EQ(f.Complexes[1].size(), f.Complexes[2].size());
  // The search of lead I by itself finds it.
  ComplexSearch alone;
  alone.LoadSignal(std::vector<std::int16_t>(buf.begin(), buf.begin() + 2500), 2700, 2500);
  alone.Signal[0] = 2496;
  alone.GroupLeads = 12;
  alone.FindComplexes(ComplexSearch::kMainPass);
  const auto found = peaks(alone, 1);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](int p) { return std::abs(p - (at + 4)) <= 2; }));
}

TEST(ComplexSearch, FlatLeadsLeaveTheGroupWithoutComplexes) {
  std::vector<std::int16_t> buf(static_cast<std::size_t>(12) * kLen, 7);
  ComplexSearch search;
  Filterer f(&search);
  detect(f, buf, 12, 5);
  EXPECT_EQ(f.NoComplexes, 1);
  EXPECT_EQ(f.GroupBeatCount[1], 0);
}

TEST(ComplexSearch, ASingleLeadGroupTakesItsOwnComplexesAsBeats) {
  SyntheticEcgSpec spec;
  spec.rr = {200, 260, 190};
  const auto ecg = talvesk::test::generateSyntheticEcg(spec);
  ComplexSearch search;
  Filterer f(&search);
  detect(f, bufferOf(ecg), 1);
  ASSERT_EQ(f.NoComplexes, 0);
  const int n = search.ComplexCount[1];
  EXPECT_EQ(f.GroupBeatCount[1], n);
  EXPECT_GT(search.MeanInterval, 0);
  for (int k = 1; k <= n; ++k) {
    EXPECT_EQ(search.Complexes[1].BeatNo[static_cast<std::size_t>(k)], k);
    EXPECT_EQ(search.GroupBeats[static_cast<std::size_t>(k)], search.Complexes[1].Peak[static_cast<std::size_t>(k)]);
  }
  for (const auto& b : ecg.beats) {
    const auto& truth = b;
    EXPECT_TRUE(std::any_of(f.Complexes[1].begin(), f.Complexes[1].end(),
                            [&](const FilterComplex& c) { return std::abs(c.Peak - truth.rPeak) <= 2; }))
        << truth.rPeak;
  }
}
