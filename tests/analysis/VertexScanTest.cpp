// The vertex scan of one lead on hand-made shapes with known points.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PreparationFixtures.h"
#include "analysis/VertexScan.h"

namespace talvesk::analysis {
namespace {

constexpr int kSamples = 1000;

// A one-channel lead of `samples` samples in LeadWorkB, ready for a scan.
std::unique_ptr<WorkArea> leadOf(const std::function<int(int)>& shape, int samples = kSamples) {
  auto wa = makeWorkArea();
  wa->ChannelCount = 1;
  wa->AnalysisSampleCount = samples;
  wa->SearchEnd = samples - 4;
  for (int i = 1; i <= samples + 200; ++i) wa->LeadWorkB[i] = static_cast<std::int16_t>(shape(i));
  return wa;
}

int scan(WorkArea& wa, int kind) {
  VertexScanContext ctx;
  ctx.lead = 1;
  AcceptRVertices(wa, ctx, kind);
  return ctx.count;
}

// A monophasic R wave of `height` rising over `up` samples from `onset` and
// falling back over `down` samples.
int rWave(int i, int onset, int height, int up = 10, int down = 10) {
  if (i <= onset || i >= onset + up + down) return 0;
  return i <= onset + up ? height * (i - onset) / up : height * (onset + up + down - i) / down;
}

TEST(VertexScan, ConstantLeadHasNoVertex) {
  auto wa = leadOf([](int) { return 120; });
  EXPECT_EQ(scan(*wa, kFullScan), 0);
}

TEST(VertexScan, MonophasicRWave) {
  auto wa = leadOf([](int i) { return rWave(i, 200, 60); });
  ASSERT_EQ(scan(*wa, kFullScan), 1);
  EXPECT_EQ(wa->R(1, 1), 210);   // apex at the top
  EXPECT_EQ(wa->Q0(1, 1), 200);  // onset where the rise begins
  EXPECT_EQ(wa->S0(1, 1), 220);  // trough at the bottom of the fall
  EXPECT_EQ(wa->ST(1, 1), 220);  // end where the signal stops rising
  EXPECT_EQ(wa->CycleDW(1, 1), 60);
  EXPECT_EQ(wa->CycleHR(1, 1), 60);
  EXPECT_EQ(wa->CycleHS(1, 1), 0);
  EXPECT_EQ(wa->CycleQS(1, 1), 20);
  EXPECT_EQ(wa->isk(1, 1), 0);
}

// The quiet stretches before a complex are stepped over in blocks: wherever
// the complex lies against them, on a level near the top of the sample range
// as well, and with the fall of one channel or of several, it is found with
// the same points.
TEST(VertexScan, ComplexFoundWhereverItLies) {
  for (const int channels : {1, 12})
    for (const int level : {0, 32700, -32768})
      for (int onset = 150; onset < 150 + 70; ++onset) {
        SCOPED_TRACE("channels " + std::to_string(channels) + ", level " + std::to_string(level) + ", onset " +
                     std::to_string(onset));
        auto wa = leadOf([&](int i) { return level + rWave(i, onset, 60); });
        wa->ChannelCount = static_cast<std::uint8_t>(channels);
        ASSERT_EQ(scan(*wa, kFullScan), 1);
        EXPECT_EQ(wa->R(1, 1), onset + 10);
        EXPECT_EQ(wa->Q0(1, 1), onset);
        EXPECT_EQ(wa->S0(1, 1), onset + 20);
        // A narrow complex falls for a few samples only: a step too far misses it.
        auto narrow = leadOf([&](int i) { return level + rWave(i, onset, 60, 3, 3); });
        narrow->ChannelCount = static_cast<std::uint8_t>(channels);
        ASSERT_EQ(scan(*narrow, kFullScan), 1);
        EXPECT_EQ(narrow->R(1, 1), onset + 3);
      }
}

TEST(VertexScan, SmallRiseGivesTheOnsetAtTheApex) {
  // Six units up, then a fall of 60: an S wave after a tiny r.
  auto wa = leadOf([](int i) {
    if (i <= 300) return 0;
    if (i <= 303) return 2 * (i - 300);
    if (i <= 313) return 6 - 6 * (i - 303);
    if (i <= 323) return -54 + 54 * (i - 313) / 10;
    return 0;
  });
  ASSERT_EQ(scan(*wa, kFullScan), 1);
  EXPECT_EQ(wa->Q0(1, 1), wa->R(1, 1));
  EXPECT_EQ(wa->R(1, 1), 303);
  EXPECT_EQ(wa->S0(1, 1), 313);
}

TEST(VertexScan, LearningPassStopsAfterFifteenVertices) {
  // A complex every 120 samples from 100 on: 20 of them in 2500 samples.
  auto beats = [](int i) { return i < 100 ? 0 : rWave((i - 100) % 120 + 100, 100, 80); };
  auto wa = leadOf(beats, 2500);
  EXPECT_EQ(scan(*wa, kLearningScan), 15);
  auto full = leadOf(beats, 2500);
  EXPECT_EQ(scan(*full, kFullScan), 20);
}

TEST(VertexScan, FullPassEndsTwentySamplesBeforeTheSearchEnd) {
  // The scan looks at positions up to SearchEnd - 20 + 1 = 977; the fall of a
  // complex whose apex lies at 985 starts after it.
  auto late = leadOf([](int i) { return rWave(i, 975, 80); });
  EXPECT_EQ(scan(*late, kFullScan), 0);
  auto inTime = leadOf([](int i) { return rWave(i, 940, 80); });
  EXPECT_EQ(scan(*inTime, kFullScan), 1);
}

TEST(VertexScan, SearchBackFillsItsEntryWithoutSizeRejection) {
  auto wa = leadOf([](int i) { return rWave(i, 400, 60) + rWave(i, 600, 12); });
  wa->ChannelCount = 12;
  wa->VertexRefSwing[1] = 0;
  wa->ColumnVertexPos[3] = 610;
  wa->SearchEnd = 670;
  VertexScanContext ctx;
  ctx.lead = 1;
  ctx.start = 585;
  ctx.entry = 3;
  ctx.cycle = 3;
  AcceptRVertices(*wa, ctx, kSearchBack);
  EXPECT_EQ(wa->R(1, 3), 610);
  EXPECT_EQ(wa->CycleDW(1, 3), 12);
  EXPECT_EQ(wa->R(1, 1), 0);  // nothing else written
  EXPECT_EQ(wa->R(1, 2), 0);
}

TEST(VertexScan, SearchBackTakesAShallowFallWithinTwentySamplesOfTheColumnVertex) {
  // An R wave (up 30 over 15 samples, down 1 per sample) whose fall is 5
  // every 5 samples: only the relaxed trigger of the search-back catches it,
  // and only where its apex (the first sample whose fall reaches 4) lies
  // within 20 samples of the column vertex.
  struct Case {
    int columnVertex;
    int expectedR;
  };
  for (const Case c : {Case{600, 620}, Case{599, 0}}) {
    SCOPED_TRACE(c.columnVertex);
    auto wa = leadOf([](int i) {
      if (i <= 605 || i >= 650) return 0;
      return i <= 620 ? 2 * (i - 605) : 650 - i;
    });
    wa->ChannelCount = 12;
    wa->VertexRefSwing[1] = 0;
    wa->ColumnVertexPos[3] = static_cast<std::int16_t>(c.columnVertex);
    wa->SearchEnd = 700;
    VertexScanContext ctx;
    ctx.lead = 1;
    ctx.start = 585;
    ctx.entry = 3;
    ctx.cycle = 3;
    AcceptRVertices(*wa, ctx, kSearchBack);
    EXPECT_EQ(wa->R(1, 3), c.expectedR);
  }
}

// The full pass of a lead takes up the candidates its learning pass traced
// when their inputs are the same; the learned reference swing drops small
// complexes in the full pass only, so the previous vertex of later candidates
// differs between the passes there. It also takes up the triggers the
// learning pass's scans found, artefact jumps on the way included. Whatever
// it takes up, the full pass stores what it stores tracing every candidate
// and scanning every stretch itself.
TEST(VertexScan, FullPassTakingUpTheLearningTracesStoresTheSame) {
  constexpr int kLength = 4000;
  // Complexes every 150 samples: sizes from small to large, some notched (a
  // second apex), some with an S wave. Every third one has a small wave 40
  // samples before its apex and, after a fall of 150, a level stretch and a
  // second fall: where the small wave is a vertex its descent ends at the
  // level stretch.
  bool artefacts = false;
  auto shape = [&artefacts](int i) {
    const int beat = (i - 1) / 150, at = 100 + beat * 150;
    // A two-sample jump of 900 between complexes: a fall no heart makes.
    if (artefacts && ((i - 1) % 450 == 170 || (i - 1) % 450 == 171)) return 900;
    if (beat % 3 == 2) {
      const int d = i - at;
      int v = rWave(i, at - 45, 20, 5, 5);
      if (d > 0 && d <= 10) v += 15 * d;
      if (d > 10 && d <= 35) v += 150 - 6 * (d - 10);
      if (d >= 45 && d <= 47) v -= 20 * (d - 44);
      if (d > 47 && d < 87) v -= 60 - 3 * (d - 47) / 2;
      return v;
    }
    const int size = 15 + 30 * (beat % 5);
    int v = rWave(i, at, size);
    if (beat % 3 == 1) v += rWave(i, at + 14, size / 2, 4, 4);
    if (beat % 4 == 2) v -= rWave(i, at + 20, size / 3, 5, 8);
    return v;
  };
  for (const bool withArtefacts : {false, true})
    for (const int channels : {1, 12})
      for (const int refSwing : {0, 40, 90})
        for (const int mode : {0, 1}) {
          artefacts = withArtefacts;
          SCOPED_TRACE("channels " + std::to_string(channels) + ", swing " + std::to_string(refSwing) + ", mode " +
                       std::to_string(mode) + (withArtefacts ? ", artefacts" : ""));
          auto run = [&](bool takeUp) {
            auto wa = leadOf(shape, kLength);
            wa->ChannelCount = static_cast<std::uint8_t>(channels);
            CandidateTraces traces;
            VertexScanContext ctx;
            ctx.lead = 1;
            ctx.mode = mode;
            ctx.traces = takeUp ? &traces : nullptr;
            AcceptRVertices(*wa, ctx, kLearningScan);
            wa->VertexRefSwing[1] = static_cast<std::int16_t>(refSwing);
            ctx.count = 0;
            AcceptRVertices(*wa, ctx, kFullScan);
            return std::make_pair(std::move(wa), ctx.count);
          };
          const auto [alone, aloneCount] = run(false);
          const auto [takingUp, takingUpCount] = run(true);
          ASSERT_EQ(takingUpCount, aloneCount);
          EXPECT_GT(aloneCount, 5);
          for (int k = 1; k <= kMaxCycles; ++k) {
            EXPECT_EQ(takingUp->R(1, k), alone->R(1, k)) << k;
            EXPECT_EQ(takingUp->S0(1, k), alone->S0(1, k)) << k;
            EXPECT_EQ(takingUp->Q0(1, k), alone->Q0(1, k)) << k;
            EXPECT_EQ(takingUp->ST(1, k), alone->ST(1, k)) << k;
            EXPECT_EQ(takingUp->CycleDW(1, k), alone->CycleDW(1, k)) << k;
            EXPECT_EQ(takingUp->CycleVVo(1, k), alone->CycleVVo(1, k)) << k;
            EXPECT_EQ(takingUp->CycleNoise[k], alone->CycleNoise[k]) << k;
          }
        }
}

// The apex and trough walks as written: from `from`, a sample at or above
// (below) the best so far becomes the best.
int lastHighestByWalk(const std::vector<std::int16_t>& row, int from, int to) {
  int best = from;
  for (int i = from; i <= to; ++i)
    if (row[static_cast<std::size_t>(i - 1)] >= row[static_cast<std::size_t>(best - 1)]) best = i;
  return best;
}
int firstLowestByWalk(const std::vector<std::int16_t>& row, int from, int to) {
  int low = from;
  for (int i = from; i <= to; ++i)
    if (row[static_cast<std::size_t>(i - 1)] < row[static_cast<std::size_t>(low - 1)]) low = i;
  return low;
}

// Every stretch of 1 .. 40 samples at every start in a row of few values
// (ties everywhere, in the blocks and where the last block covers the one
// before it), on rows of the extreme values, and with the extreme at either
// end of the stretch.
TEST(VertexScan, ExtremeSamplesOfAStretchAreThoseOfTheWalks) {
  test::TestRandom random(2024);
  std::vector<std::vector<std::int16_t>> rows;
  for (int values : {2, 3, 50}) {
    std::vector<std::int16_t> row(64);
    for (auto& v : row) v = static_cast<std::int16_t>(random.next(values) - 1);
    rows.push_back(row);
  }
  rows.push_back(std::vector<std::int16_t>(64, -32768));
  rows.push_back(std::vector<std::int16_t>(64, 32767));
  std::vector<std::int16_t> ramp(64), mixed(64);
  for (int i = 0; i < 64; ++i) {
    ramp[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 1000 - 32000);
    mixed[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 5 == 0 ? 32767 : i % 7 == 0 ? -32768 : i % 3);
  }
  rows.push_back(ramp);
  rows.push_back(mixed);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    for (int length = 1; length <= 40; ++length)
      for (int from = 1; from + length - 1 <= static_cast<int>(row.size()); ++from) {
        const int to = from + length - 1;
        SCOPED_TRACE("row " + std::to_string(r) + " samples " + std::to_string(from) + ".." + std::to_string(to));
        EXPECT_EQ(LastHighestSample(row.data(), from, to), lastHighestByWalk(row, from, to));
        EXPECT_EQ(FirstLowestSample(row.data(), from, to), firstLowestByWalk(row, from, to));
      }
  }
}

}  // namespace
}  // namespace talvesk::analysis
