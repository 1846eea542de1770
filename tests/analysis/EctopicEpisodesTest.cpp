// Runs of ventricular and supraventricular cycles.

#include <gtest/gtest.h>

#include <string>

#include "CycleFixtures.h"
#include "analysis/EctopicEpisodes.h"

namespace talvesk::analysis {
namespace {

// Builds a one-column work area from a string of cycle classes, which each test adjusts, passes to
// one of the episode or unification routines and reads back. The routines rewrite the classes in
// place and put their findings in the same area, so every case needs a fresh one. Character i of
// the string is cycle i + 1.
std::unique_ptr<WorkArea> classes(const std::string& eks, int rr = 250) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = static_cast<std::uint8_t>(eks.size());
  wa->R_R = 250;
  wa->RR_[1] = 250;
  wa->DetectionPresets.Preset10 = 1.0f;
  // Starts at 0 because RR(1, k) is the interval after cycle k: ten cycles have eleven intervals,
  // RR(1, 0) lying before the first.
  for (int k = 0; k <= static_cast<int>(eks.size()); ++k) wa->RR(1, k) = static_cast<std::int16_t>(rr);
  for (std::size_t i = 0; i < eks.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    // Letters continue after 9, so 'b' gives class 11.
    wa->Eks(1, c) = static_cast<std::uint8_t>(eks[i] >= 'a' ? eks[i] - 'a' + 10 : eks[i] - '0');
    wa->PQWeight(1, c) = 5;
    wa->Dpq(1, c) = 0.16f;
  }
  return wa;
}

TEST(VentricularEpisodes, TwoInARowAreNoEpisodeThreeAre) {
  struct Case {
    const char* eks;
    bool episode;
    const char* after;
  };
  // Three 4s in a row become 6. Two separate pairs are not added up to an episode.
  const Case cases[] = {
      {"0004400000", false, "0004400000"},
      {"0004440000", true, "0006660000"},
      {"0000000444", true, "0000000666"},  // a run reaching the last cycle
      {"0440004400", false, "0440004400"},
  };
  for (const auto& c : cases) {
    auto wa = classes(c.eks);
    FindVentricularEpisodes(*wa);
    EXPECT_EQ(wa->Epiz[6] == 1, c.episode) << c.eks;
    std::string after;
    // Gives a readable digit only for classes up to 9.
    for (int k = 1; k <= wa->Cikl[1]; ++k) after += static_cast<char>('0' + wa->Eks(1, k));
    EXPECT_EQ(after, c.after);
  }
}

TEST(VentricularEpisodes, RateFromTheSecondShortestIntervalAndAberrantKind) {
  auto wa = classes("0004440000");
  // The intervals inside the episode, between cycles 4 and 5 and cycles 5 and 6. The shortest,
  // 125, would give a rate of 120.
  wa->RR(1, 4) = 150;
  wa->RR(1, 5) = 125;
  FindVentricularEpisodes(*wa);
  EXPECT_EQ(wa->TC(0, 35), 100.0f);  // 15000 / 150
  auto aberrant = classes("0005540000");
  FindVentricularEpisodes(*aberrant);
  EXPECT_EQ(aberrant->Epiz[5], 1);
  EXPECT_EQ(aberrant->Epiz[6], 0);
}

TEST(VentricularEpisodes, AFastEpisodeKeepsTheVentricularKind) {
  // Every lead pre-excited, but the episode runs above 180 per minute.
  auto wa = classes("0004440000", 80);
  for (int c = 4; c <= 6; ++c)
    for (int lead = 1; lead <= 12; ++lead) wa->P3(lead, c, 2) = 2;
  FindVentricularEpisodes(*wa);
  EXPECT_EQ(wa->Epiz[6], 1);
  EXPECT_EQ(wa->Epiz[9], 0);
  EXPECT_EQ(wa->Eks(1, 5), 6);
  // An interval of 250 gives 15000 / 250 = 60 per minute, against 187.5 for the 80 above; the lead
  // marks are the same.
  auto slow = classes("0004440000", 250);
  for (int c = 4; c <= 6; ++c)
    for (int lead = 1; lead <= 12; ++lead) slow->P3(lead, c, 2) = 2;
  FindVentricularEpisodes(*slow);
  EXPECT_EQ(slow->Epiz[9], 1) << "a pre-excited episode at a normal rate";
}

TEST(VentricularEpisodes, APauseBeforeTheEpisode) {
  auto wa = classes("0004440000");
  // The interval just before cycle 4, the first of the episode, against 250 elsewhere.
  wa->RR(1, 3) = 400;
  FindVentricularEpisodes(*wa);
  EXPECT_EQ(wa->SummaryCodes[7], 2);
}

TEST(SupraventricularEpisodes, RunsSplitByANormalCycleNotByAnArtefact) {
  struct Case {
    const char* eks;
    int epiz;           // 3 or 0
    const char* after;  // 1 becomes 2 in the examined run
  };
  // Class 3 neither ends a run nor changes its own code. In the last case the run is cycles 2 to
  // 4, and cycle 3 borders both of its intervals.
  const Case cases[] = {
      {"0111311000", 3, "0222322000"},  // one run of six
      {"0111011110", 3, "0111022220"},  // two runs, only the longer examined
      {"0110000000", 0, "0110000000"},
      {"0131000000", 0, "0131000000"},  // three cycles, both intervals touch the artefact
  };
  for (const auto& c : cases) {
    auto wa = classes(c.eks);
    FindSupraventricularEpisodes(*wa);
    EXPECT_EQ(wa->Epiz[3] == 1, c.epiz == 3) << c.eks;
    std::string after;
    for (int k = 1; k <= wa->Cikl[1]; ++k) after += static_cast<char>('0' + wa->Eks(1, k));
    EXPECT_EQ(after, c.after);
  }
}

TEST(SupraventricularEpisodes, AberrantCyclesMakeTheAberrantKind) {
  // A single 5 among the 1s moves the finding from Epiz[3] to Epiz[5].
  auto wa = classes("0115100000", 150);
  FindSupraventricularEpisodes(*wa);
  EXPECT_EQ(wa->Epiz[5], 1);
  EXPECT_EQ(wa->Epiz[3], 0);
  EXPECT_EQ(wa->TC(0, 35), 100.0f);
}

TEST(UnifyEctopicKinds, TheDominantCodeNeedsTwoCycles) {
  auto wa = classes("0007000000");
  UnifyEctopicKinds(*wa);
  EXPECT_EQ(wa->Eks(1, 4), 7);
}

TEST(UnifyEctopicKinds, EctopicCyclesOfTheDominantShapeTakeItsCode) {
  // Two cycles of a transient block episode (7); a ventricular-marked cycle
  // and a late one (11) of the same shape take 7. An aberrant cycle (5) does too.
  auto wa = classes("0077000400b0500");
  // No amplitudes or wave points are set here, so the test gives the cycles no difference in
  // shape.
  wa->DetectionPresets.Preset9 = 3;
  UnifyEctopicKinds(*wa);
  EXPECT_EQ(wa->Eks(1, 8), 7);
  EXPECT_EQ(wa->Eks(1, 11), 7);
  EXPECT_EQ(wa->Eks(1, 13), 7);
  EXPECT_EQ(wa->Eks(1, 1), 0) << "normal cycles are not compared";
  // A different R in every lead: not the same shape.
  auto other = classes("0077000400");
  other->DetectionPresets.Preset9 = 3;
  other->QTNormSamples = 100;
  for (int lead = 1; lead <= 12; ++lead) {
    // R is 10 in both cycles of class 7 and 30 in cycle 8, while the point offsets below are
    // equal, so R alone separates them.
    other->C3(lead, 3, 7) = other->C3(lead, 4, 7) = 10;
    other->C3(lead, 8, 7) = 30;
    for (int c : {3, 4, 8}) {  // a measurable (flat) T
      other->Qn(lead, c) = static_cast<std::int16_t>(250 * c);
      other->S0(lead, c) = static_cast<std::int16_t>(250 * c + 20);
      other->ST(lead, c) = static_cast<std::int16_t>(250 * c + 30);
    }
  }
  UnifyEctopicKinds(*other);
  EXPECT_EQ(other->Eks(1, 8), 4);
}

}  // namespace
}  // namespace talvesk::analysis
