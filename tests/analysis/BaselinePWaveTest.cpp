// The P wave of a cycle looked for in the raw samples between the previous T
// end and the QRS.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "CycleFixtures.h"
#include "analysis/BaselinePWave.h"

namespace talvesk::analysis {
namespace {

constexpr int kLead = 2;
constexpr int kPrevTEnd = 300;  // the search starts 5 samples behind it

// A wave drawn into a flat lead: a triangle of `amplitude` whose flanks take
// `rise` samples each, or (pedestal > 0) a flat top of that height reached in
// three steep steps, `halfWidth` samples either side of a small triangle of
// `amplitude` in its middle.
struct Wave {
  int at = 0;
  int amplitude = 0;
  int rise = 3;
  int pedestal = 0;
  int halfWidth = 0;
};

void draw(WorkArea& wa, const Wave& w) {
  auto add = [&](int i, double v) { wa.EcgSamples(kLead, i) = static_cast<std::int16_t>(wa.EcgSamples(kLead, i) + std::lrint(v)); };
  if (w.pedestal > 0) {
    for (int k = -w.halfWidth; k <= w.halfWidth; ++k) add(w.at + k, w.pedestal);
    for (int step = 1; step <= 2; ++step) {
      add(w.at - w.halfWidth - step, w.pedestal * (3 - step) / 3.0);
      add(w.at + w.halfWidth + step, w.pedestal * (3 - step) / 3.0);
    }
  }
  for (int k = -w.rise + 1; k < w.rise; ++k) add(w.at + k, w.amplitude * (w.rise - std::abs(k)) / static_cast<double>(w.rise));
}

// One column of 12 leads, cycle 2 with its P onset (point 1) at 700: the
// search runs from 305 to 560.
std::unique_ptr<WorkArea> segment(const std::vector<Wave>& waves, int trem = 0) {
  auto wa = test::layoutArea(12);
  wa->Cikl[1] = 3;
  wa->Xt(1, 1) = kPrevTEnd;
  wa->ColumnPoints.Point1(1, 2) = 700;
  wa->ColumnPoints.Point6(1, 2) = 740;
  wa->Trem[kLead] = static_cast<std::int16_t>(trem);
  for (const Wave& w : waves) draw(*wa, w);
  return wa;
}

TEST(BaselinePWave, PeakAcceptance) {
  struct Case {
    const char* what;
    std::vector<Wave> waves;
    int trem;
    int pos, amp;  // expected; pos 0 = nothing stored
  };
  const Case cases[] = {
      {"a steep upright P", {{400, 20}}, 0, 400, 20},
      {"the tremor grade comes off the amplitude", {{400, 20}}, 5, 400, 15},
      {"an inverted P counts by its size", {{400, -20}}, 0, 400, 20},
      {"9 after the tremor is enough", {{400, 12}}, 3, 400, 9},
      {"8 after the tremor is not", {{400, 12}}, 4, 0, 0},
      {"a wave well below the tremor grade is not", {{400, 20}}, 30, 0, 0},
      {"rising 34 above its feet", {{400, 34, 4}}, 0, 400, 34},
      {"rising 35 above its feet is no P", {{400, 35, 4}}, 0, 0, 0},
      {"behind a QRS-like deflection the P is still found", {{400, 40, 4}, {480, 20}}, 0, 480, 20},
      {"38 samples wide", {{400, 6, 3, 15, 16}}, 0, 400, 21},
      {"40 samples wide is no P", {{400, 6, 3, 15, 17}}, 0, 0, 0},
      {"behind a wide wave the P is still found", {{400, 6, 3, 15, 17}, {480, 20}}, 0, 480, 20},
      {"the first of two P waves", {{350, 20}, {480, 25}}, 0, 350, 20},
      {"a flat segment", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto wa = segment(c.waves, c.trem);
    wa->PAmplitudeBL(kLead, 2) = 77;
    FindBaselinePWave(*wa, 1, 2, kLead);
    EXPECT_EQ(wa->ExtraPPos(kLead, 2), c.pos) << c.what;
    EXPECT_EQ(wa->PAmplitudeBL(kLead, 2), c.pos != 0 ? c.amp : 77) << c.what << ": written only with the wave";
    for (int lead = 1; lead <= kLeads; ++lead)
      if (lead != kLead) {
        EXPECT_EQ(wa->ExtraPPos(lead, 2), 0) << c.what;
      }
  }
}

// A wave with steep feet and a rounded top shows as a peak only over 10
// samples; that scale is used from 50 samples behind the T end on.
TEST(BaselinePWave, TheWideScaleOnlyAwayFromTheTEnd) {
  for (int offset : {45, 100}) {
    auto wa = segment({});
    const int c = kPrevTEnd + offset;
    // 0 -> 12 in three steps of 4, then 1 a sample up to 17, and back.
    const int shape[] = {17, 16, 15, 14, 13, 12, 8, 4, 0};
    for (int k = 0; k < 9; ++k) {
      wa->EcgSamples(kLead, c - k) = static_cast<std::int16_t>(shape[k]);
      wa->EcgSamples(kLead, c + k) = static_cast<std::int16_t>(shape[k]);
    }
    FindBaselinePWave(*wa, 1, 2, kLead);
    EXPECT_EQ(wa->ExtraPPos(kLead, 2), offset == 45 ? 0 : c) << offset;
    if (offset == 100) {
      EXPECT_EQ(wa->PAmplitudeBL(kLead, 2), 17);
    }
  }
}

TEST(BaselinePWave, TheSegmentAndItsEnds) {
  struct Case {
    const char* what;
    int prevTEnd, point1, point6;
    bool found;
  };
  const Case cases[] = {
      {"ends 140 before point 1", kPrevTEnd, 540, 580, true},
      {"140 samples to point 1: no search", kPrevTEnd, 445, 485, false},
      {"point 6 stands in for a missing point 1", kPrevTEnd, 0, 580, true},
      {"without points 1 and 6 no search", kPrevTEnd, 0, 0, false},
      // Without the previous T end there is no segment; the search must not
      // start at the record's first samples (it would read before sample 1).
      {"without the previous T end no search", 0, 540, 580, false},
  };
  for (const Case& c : cases) {
    auto wa = segment({{400, 20}, {30, 20}});
    wa->Xt(1, 1) = static_cast<std::int16_t>(c.prevTEnd);
    wa->ColumnPoints.Point1(1, 2) = static_cast<std::int16_t>(c.point1);
    wa->ColumnPoints.Point6(1, 2) = static_cast<std::int16_t>(c.point6);
    FindBaselinePWave(*wa, 1, 2, kLead);
    EXPECT_EQ(wa->ExtraPPos(kLead, 2), c.found ? 400 : 0) << c.what;
  }
}

// The feet are looked for 25 samples either side of the peak and never before
// the record's first samples, wherever the T end lies.
TEST(BaselinePWave, EarlyTEndAndRecordStart) {
  for (int prevTEnd : {1, 3, 20}) {
    auto wa = segment({{prevTEnd + 8, 20}});
    wa->Xt(1, 1) = static_cast<std::int16_t>(prevTEnd);
    wa->ColumnPoints.Point1(1, 2) = 400;
    FindBaselinePWave(*wa, 1, 2, kLead);
    EXPECT_EQ(wa->ExtraPPos(kLead, 2), prevTEnd + 8) << prevTEnd;
  }
}

}  // namespace
}  // namespace talvesk::analysis
