/*
 * Checks how a record is turned into the work area that the measurement reads, and how the
 * four-point smoothing changes the samples there. The loading tests build a flat record, alter a
 * field or two and call LoadAnalysisRecord, which fills in the lead layout, sizes, header words
 * and presets, runs the column preparation hook when asked, and writes the samples back into the
 * record's WorkSamples. Where several records go through one work area, the tests show what is
 * renewed with each load and what survives it. The smoothing tests load no record: they set
 * FilterSampleCount and the samples by hand. Leads, columns and sample positions count from 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "AnalysisFixtures.h"
#include "analysis/Numeric.h"
#include "analysis/RecordLoading.h"

namespace talvesk::analysis {
namespace {

using test::flatRecord;

// Positions 1 to 12 become a zero-based vector, so that one comparison covers the whole order;
// slot 0 of the table is left out.
std::vector<int> leadOrder(const WorkArea& wa) {
  std::vector<int> v;
  for (int k = 1; k <= kLeads; ++k) v.push_back(wa.LeadOrder[k]);
  return v;
}

// Six channels stand for twelve leads recorded in two columns, so the order is 1, 2, 3, 7, 8, 9
// for the first column and 4, 5, 6, 10, 11, 12 for the second. A single channel counts as one
// lead, yet its order table is still filled up to 12.
TEST(LoadAnalysisRecord, LayoutAndPresetsByChannelCount) {
  struct Case {
    int channels;
    int columns;
    int leads;
    std::vector<int> order;
    // Compared as a whole block, so the thirteen values must follow the order of its members; the
    // last one is Preset13, 35 for twelve channels.
    DetectionPresetBlock presets;
  };
  const std::vector<Case> cases = {
      {12, 1, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 1, 2, 3, 4, 6, 10, 11, 11.0f, 1.0f, 20, 25, 35}},
      {6, 2, 12, {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}, {2, 1, 2, 2, 3, 3, 4, 5, 5.0f, 1.0f, 10, 13, 18}},
      {1, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 0, 1, 1, 1, 1, 1, 0.7f, 0.1f, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    auto wa = makeWorkArea();
    auto rec = flatRecord(c.channels, 10);
    LoadAnalysisRecord(*wa, rec, false, false);
    SCOPED_TRACE(c.channels);
    EXPECT_EQ(wa->ChannelCount, c.channels);
    EXPECT_EQ(wa->ColumnCount, c.columns);
    EXPECT_EQ(wa->LeadCount, c.leads);
    EXPECT_EQ(wa->LeadCountCopy, c.leads);
    EXPECT_EQ(leadOrder(*wa), c.order);
    EXPECT_EQ(wa->DetectionPresets, c.presets);
    EXPECT_EQ(wa->LeadLayoutValid, 1);
    // Names are looked up by lead number, not by position in the order: with six channels position
    // 4 holds lead 7, but name 4 is still AVR.
    EXPECT_EQ(wa->LeadNames[4], "AVR");
    EXPECT_EQ(wa->LeadNames[12], "V6");
  }
}

// A record of another kind keeps the lead order its loader gave: a six-channel
// record without its second recording is one column; a lead number outside
// 1..12 or a lead named twice makes the layout invalid.
TEST(LoadAnalysisRecord, OtherRecordKindsKeepTheLoadersLeadOrder) {
  struct Case {
    int channels;
    std::array<std::int16_t, kLeads> order;
    int columns, leads, valid;
  } cases[] = {
      {6, {1, 2, 3, 7, 8, 9, 0, 0, 0, 0, 0, 0}, 1, 6, 1},
      {6, {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12}, 2, 12, 1},
      {3, {1, 2, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 3, 0},
      // A lead named twice: its stages would index their tables with lead 0.
      {3, {1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 3, 0},
      {6, {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 1}, 2, 12, 0},
      // Positions beyond the leads do not count.
      {3, {1, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 3, 1},
  };
  for (const auto& c : cases) {
    auto wa = makeWorkArea();
    auto rec = flatRecord(c.channels, 10);
    // This kind makes the loader's own order count. The first two six-channel cases differ only in
    // positions 7 to 12: zeros there give one column of 6 leads, real numbers two columns of 12.
    rec.RecordKind = 1;
    rec.LeadOrder = c.order;
    LoadAnalysisRecord(*wa, rec, false, false);
    EXPECT_EQ(wa->ColumnCount, c.columns);
    EXPECT_EQ(wa->LeadCount, c.leads);
    // The order is kept as given even when it is invalid, 13 and repeated leads included; only
    // LeadLayoutValid tells the later steps not to use it.
    EXPECT_EQ(leadOrder(*wa), std::vector<int>(c.order.begin(), c.order.end()));
    EXPECT_EQ(wa->LeadLayoutValid, c.valid);
  }
}

// The length is 250 samples a second, capped at 15000: 5 s gives 1250, while 70 s would give 17500
// and is cut. The buffer is never shorter than 2500, and WindowCount is the length divided by
// 2500, so 1300 samples give 0.52. Without a positive duration the length comes from the device
// number, or is 2500.
TEST(LoadAnalysisRecord, RecordLengthAndDerivedSizes) {
  struct Case {
    int seconds;
    int device;
    int n;
    int bufLen;
    float windows;
  } cases[] = {
      {70, 0, 15000, 15000, 6.0f}, {60, 0, 15000, 15000, 6.0f}, {5, 0, 1250, 2500, 0.5f}, {10, 0, 2500, 2500, 1.0f},
      {20, 0, 5000, 5000, 2.0f},   {0, 2, 1300, 2500, 0.52f},   {0, 3, 1250, 2500, 0.5f}, {0, 1, 2500, 2500, 1.0f},
      {-4, 0, 2500, 2500, 1.0f},
  };
  for (const auto& c : cases) {
    auto wa = makeWorkArea();
    auto rec = flatRecord(12, c.seconds);
    // Slot 15 of the lead list carries the device number; the cases set it only together with a
    // duration of 0.
    rec.LeadList[15] = static_cast<std::int16_t>(c.device);
    LoadAnalysisRecord(*wa, rec, false, false);
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(wa->AnalysisSampleCount, c.n);
    EXPECT_EQ(wa->SampleBufLen, c.bufLen);
    EXPECT_EQ(wa->SampleBufEnd, c.bufLen + 200);
    EXPECT_FLOAT_EQ(wa->WindowCount, c.windows);
  }
}

TEST(LoadAnalysisRecord, CopiesSamplesAndWritesThemBack) {
  auto wa = makeWorkArea();
  auto rec = flatRecord(12, 10);
  rec.sample(1, 1) = 11;
  // Far beyond the 2500 samples of a 10 s record: 15200 is the end of the longest buffer, 15000 +
  // 200. The copy must therefore cover the whole storage, not just the analysed length.
  rec.sample(12, 15200) = -7;
  rec.LeadList[5] = 42;
  LoadAnalysisRecord(*wa, rec, false, false);
  EXPECT_EQ(wa->EcgSamples(1, 1), 11);
  EXPECT_EQ(wa->EcgSamples(12, 15200), -7);
  EXPECT_EQ(wa->RecordLeadList[5], 42);
  EXPECT_EQ(rec.WorkSamples, rec.MainSamples);  // unprepared: written back unchanged
}

TEST(LoadAnalysisRecord, PreparesEveryColumnOnlyWhenAsked) {
  for (int channels : {12, 6}) {
    auto wa = makeWorkArea();
    auto rec = flatRecord(channels, 10);
    std::vector<int> columns;
    AnalysisStages stages;
    stages.PrepareColumnSignals = [&](WorkArea& w, int column) {
      columns.push_back(column);
      w.EcgSamples(1, 5) = 99;  // the preparation's result is written back
    };
    // The hook is passed here too, so an empty list proves that the flag alone decides. It also
    // means the list checked after the second call holds that call's columns only.
    LoadAnalysisRecord(*wa, rec, false, false, stages);
    EXPECT_TRUE(columns.empty());
    LoadAnalysisRecord(*wa, rec, true, false, stages);
    EXPECT_EQ(columns, channels == 6 ? (std::vector<int>{1, 2}) : (std::vector<int>{1}));
    EXPECT_EQ(rec.WorkSamples[AnalysisRecord::index(1, 5)], 99);
    // Preparation reaches WorkSamples only; the main samples keep their values.
    EXPECT_EQ(rec.MainSamples[AnalysisRecord::index(1, 5)], 0);
  }
}

TEST(LoadAnalysisRecord, ComparisonNumberAndDateOnlyFromTheComparisonRecord) {
  auto wa = makeWorkArea();
  auto comparison = flatRecord(12, 10, 0, 501);
  comparison.InputDate = 45000.5;
  auto current = flatRecord(12, 10, 0, 777);
  current.InputDate = 45100.25;
  // The comparison record goes first into the same work area, so loading the current one must
  // leave 501 and its date alone while the analysed number becomes 777.
  LoadAnalysisRecord(*wa, comparison, false, true);
  LoadAnalysisRecord(*wa, current, false, false);
  EXPECT_EQ(wa->ComparisonNumber, 501);
  EXPECT_DOUBLE_EQ(wa->ComparisonDate, 45000.5);
  EXPECT_EQ(wa->AnalysedStudyNumber, 777);
  EXPECT_EQ(wa->TraceStudyNumber, 777);
}

// The checks run through LoadAnalysisRecord. Days after infarct are kept up to 90 and 91 becomes
// 0; a constitution of 0 or 2 is kept, while -1 and 3 become 0.
TEST(SetDetectionPresets, HeaderChecksAndSwitchReset) {
  struct Case {
    int days, wantDays, constitution, wantConstitution;
  } cases[] = {{91, 0, 3, 0}, {90, 90, -1, 0}, {0, 0, 2, 2}, {45, 45, 0, 0}};
  for (const auto& c : cases) {
    auto wa = makeWorkArea();
    auto rec = flatRecord(12, 10);
    setHeaderWord(rec.Header, header::DaysAfterInfarct, static_cast<std::int16_t>(c.days));
    setHeaderWord(rec.Header, header::Constitution, static_cast<std::int16_t>(c.constitution));
    // Leftovers of an earlier record, since one work area serves many. A failure flag that
    // survived would count against the next record; CallerContext goes back to 1, not to 0.
    wa->AnalysisFailed = 1;
    wa->StageTraceLevels[3] = 5;
    wa->ConclusionSwitch = 4;
    wa->CallerContext = 6;
    LoadAnalysisRecord(*wa, rec, false, false);
    EXPECT_EQ(headerWord(wa->RecordHeader, header::DaysAfterInfarct), c.wantDays);
    EXPECT_EQ(headerWord(wa->RecordHeader, header::Constitution), c.wantConstitution);
    EXPECT_EQ(wa->AnalysisFailed, 0);
    EXPECT_EQ(wa->StageTraceLevels[3], 0);
    EXPECT_EQ(wa->ConclusionSwitch, 0);
    EXPECT_EQ(wa->CallerContext, 1);
  }
}

TEST(LoadAnalysisRecord, ChannelCountOutsideOneToTwelveGetsNoLayoutAndNoPresets) {
  for (int channels : {0, 13, 255}) {
    auto wa = makeWorkArea();
    auto good = flatRecord(12, 10);
    LoadAnalysisRecord(*wa, good, false, false);
    // Makes sure there are presets to clear; otherwise the comparison with an empty block below
    // could pass without any reset.
    ASSERT_EQ(wa->DetectionPresets.Preset13, 35);
    auto bad = flatRecord(channels, 10);
    bool prepared = false;
    AnalysisStages stages;
    stages.PrepareColumnSignals = [&](WorkArea&, int) { prepared = true; };
    LoadAnalysisRecord(*wa, bad, true, false, stages);
    SCOPED_TRACE(channels);
    EXPECT_EQ(wa->LeadLayoutValid, 0);
    EXPECT_EQ(wa->LeadCount, 0);
    EXPECT_EQ(wa->DetectionPresets, DetectionPresetBlock{});  // not the previous record's
    EXPECT_FALSE(prepared);
  }
}

TEST(LoadAnalysisRecord, PacedModeBelongsToEachRecord) {
  auto wa = makeWorkArea();
  auto paced = flatRecord(12, 10);
  setHeaderWord(paced.Header, header::DiagnosCode2, kPacingDiagnosisCode);
  auto ordinary = flatRecord(12, 10);
  LoadAnalysisRecord(*wa, paced, false, false);
  EXPECT_EQ(wa->PacedMode, 1);
  LoadAnalysisRecord(*wa, ordinary, false, false);
  EXPECT_EQ(wa->PacedMode, 0);
  // The code moves from the second diagnosis word to the first, so each word is shown to switch
  // the mode on by itself. The ordinary record in between left the mode at 0, so the 1 comes from
  // this load.
  setHeaderWord(paced.Header, header::DiagnosCode2, 0);
  setHeaderWord(paced.Header, header::DiagnosCode1, kPacingDiagnosisCode);
  LoadAnalysisRecord(*wa, paced, false, false);
  EXPECT_EQ(wa->PacedMode, 1);
}

TEST(LoadAnalysisRecord, VerificationDropsReferralCodesBeforePresetsAndPreparation) {
  auto wa = makeWorkArea();
  wa->VerificationMode = 1;
  auto rec = flatRecord(12, 10);
  setHeaderWord(rec.Header, header::DiagnosCode1, kPacingDiagnosisCode);
  setHeaderWord(rec.Header, header::DiagnosCode2, 5);
  // Neither mode value, so a hook that is never called cannot pass for one that saw 0.
  int pacedSeenByPreparation = -1;
  AnalysisStages stages;
  // Read inside the hook because the order matters: the codes must be gone before the mode is set,
  // and the mode set before the preparation runs.
  stages.PrepareColumnSignals = [&](WorkArea& w, int) { pacedSeenByPreparation = w.PacedMode; };
  LoadAnalysisRecord(*wa, rec, true, false, stages);
  EXPECT_EQ(pacedSeenByPreparation, 0);
  EXPECT_EQ(headerWord(wa->RecordHeader, header::DiagnosCode1), 0);
  EXPECT_EQ(headerWord(wa->RecordHeader, header::DiagnosCode2), 0);
  EXPECT_EQ(headerWord(rec.Header, header::DiagnosCode1), kPacingDiagnosisCode);  // the record keeps them
}

// ---- AverageLeadSamples4 ---------------------------------------------------

TEST(AverageLeadSamples4, FourPointMovingAverageWithEdges) {
  auto wa = makeWorkArea();
  wa->FilterSampleCount = 12;
  const int x[] = {0, 4, 8, 1, 3, 10, -6, 2, 2, 5, 7, 9};
  for (int i = 1; i <= 12; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>(x[i - 1]);
  wa->EcgSamples(2, 5) = 100;
  wa->EcgSamples(1, 13) = 1234;  // beyond the count: untouched
  AverageLeadSamples4(*wa, 1);
  // Output i is the mean of samples i-2 to i+1, taken from the untouched input. Reusing values
  // already smoothed would change the result: sample 5 would get (3+4+3+10)/4 = 5 instead of 6.
  auto avg = [&](int i) { return roundHalfEven((x[i - 3] + x[i - 2] + x[i - 1] + x[i]) * 0.25); };
  for (int i = 3; i <= 10; ++i) EXPECT_EQ(wa->EcgSamples(1, i), avg(i)) << i;
  EXPECT_EQ(wa->EcgSamples(1, 1), avg(3));
  EXPECT_EQ(wa->EcgSamples(1, 2), avg(3));
  // The last two samples repeat the value at count - 2. Sample 11 has a full window of its own,
  // which would give 5.75, but takes the 4 of sample 10.
  EXPECT_EQ(wa->EcgSamples(1, 11), avg(10));
  EXPECT_EQ(wa->EcgSamples(1, 12), avg(10));
  EXPECT_EQ(wa->EcgSamples(1, 13), 1234);
  EXPECT_EQ(wa->EcgSamples(2, 5), 100);  // lead 2 not asked for
  // (0+4+8+1)/4 = 3.25 -> 3; (4+8+1+3)/4 = 4; (8+1+3+10)/4 = 5.5 -> 6; (1+3+10-6)/4 = 2
  EXPECT_EQ(wa->EcgSamples(1, 3), 3);
  EXPECT_EQ(wa->EcgSamples(1, 5), 6);
}

// A paced record: lead 1 a step wave plus a period-4 interference, which the
// subtraction removes exactly on the flat stretches; lead 2 an irregular wave,
// on which the corrected part differs from the plain average and shows where
// the correction ends.
TEST(AverageLeadSamples4, PacedRecordSubtractsPeriodFourInterference) {
  // The pacing code is put straight into the work area's header, and either diagnosis word must
  // turn the correction on.
  for (int word : {header::DiagnosCode1, header::DiagnosCode2}) {
    auto wa = makeWorkArea();
    setHeaderWord(wa->RecordHeader, word, kPacingDiagnosisCode);
    const int m = 1250;
    wa->FilterSampleCount = m;
    // The four values sum to zero, so any four consecutive samples cancel the interference and
    // leave a flat level unchanged.
    const int pattern[4] = {12, -4, -12, 4};
    std::vector<int> clean(m + 1);
    for (int i = 1; i <= m; ++i) {
      clean[i] = (i % 200 < 100) ? 0 : 40;
      wa->EcgSamples(1, i) = static_cast<std::int16_t>(clean[i] + pattern[(i - 1) % 4]);
      wa->EcgSamples(2, i) = static_cast<std::int16_t>((i * 7919) % 23 - 11 + pattern[(i - 1) % 4]);
    }
    // A copy taken before the call, as the smoothing overwrites the samples in place and the
    // expected averages below need the input.
    const auto raw = wa->EcgSamples;
    AverageLeadSamples4(*wa, 2);
    for (int i = 1; i <= m; ++i) ASSERT_EQ(wa->EcgSamplesRaw(1, i), raw(1, i));  // the unsmoothed lead is kept
    for (int i = 3; i < m - 40; ++i) {
      const int d = i % 200;
      // The wave steps at 0 and 100 of each 200 positions. Comparing only 21 to 79 keeps the
      // windows clear of both steps, and stopping 40 samples early keeps out the tail where the
      // correction ends.
      if (d > 20 && d < 80) {
        EXPECT_EQ(wa->EcgSamples(1, i), clean[i]) << "position " << i;
      }
    }
    std::vector<int> smooth(m + 1);
    for (int i = 3; i <= m - 2; ++i)
      smooth[i] = static_cast<int>(roundHalfEven((raw(2, i - 2) + raw(2, i - 1) + raw(2, i) + raw(2, i + 1)) * 0.25));
    smooth[1] = smooth[2] = smooth[3];
    smooth[m - 1] = smooth[m] = smooth[m - 2];
    // Finds the last position where the output differs from the plain average. With 1250 samples
    // it must lie from 1221 to 1238.
    int lastCorrected = 0;
    for (int i = 1; i <= m; ++i)
      if (wa->EcgSamples(2, i) != smooth[i]) lastCorrected = i;
    EXPECT_EQ(wa->EcgSamples(2, 1), smooth[1]);
    EXPECT_EQ(wa->EcgSamples(2, 2), smooth[2]);
    EXPECT_GT(lastCorrected, m - 30);
    // The output trails the last residual read (position m - 3) by 9 samples.
    EXPECT_LE(lastCorrected, m - 3 - 9);
  }
}

// With four samples the averaged range, 3 to count - 2, is empty, so there is no value to copy to
// the edges either.
TEST(AverageLeadSamples4, TooFewSamplesChangeNothing) {
  auto wa = makeWorkArea();
  wa->FilterSampleCount = 4;
  for (int i = 1; i <= 4; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>(i * 10);
  AverageLeadSamples4(*wa, 1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(wa->EcgSamples(1, i), i * 10);
}

}  // namespace
}  // namespace talvesk::analysis
