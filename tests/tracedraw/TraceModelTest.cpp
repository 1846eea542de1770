// The trace view's geometry and rules, by tables: speed and amplitude rules,
// scroll ranges, the record's shown length by source kind, the lead layout and
// the physical size at a given resolution.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PacientInfo.h"
#include "tracedraw/TraceModel.h"

using namespace talvesk;
using namespace talvesk::trace;

namespace {

// A model of `seconds` of twelve flat leads, shown in `mode` on a 1000-pixel picture.
TraceModel flatModel(double seconds, TECGGraphMode mode = TECGGraphMode::gmFull, TLeadsMask shown = masks::kTwelve) {
  TraceModel m;
  const int n = static_cast<int>(seconds * 250);
  std::vector<int> leads;
  std::vector<std::vector<std::int16_t>> s;
  for (int l = 1; l <= 12; ++l) leads.push_back(l), s.emplace_back(static_cast<std::size_t>(n), std::int16_t{0});
  m.loadChannels(leads, s, 250);
  m.setGraphMode(mode);
  m.setPictureSize(1041, 4000);
  m.ShowLeads(shown);
  return m;
}

}  // namespace

TEST(TraceModel, ScaleRules) {
  struct Case {
    double seconds;
    TECGGraphMode mode;
    TScale asked, expected;
  } const cases[] = {
      {10, TECGGraphMode::gmFull, TScale::hs6_25, TScale::hs12_5},
      {20, TECGGraphMode::gmFull, TScale::hs6_25, TScale::hs6_25},
      {20, TECGGraphMode::gmHalfLeft, TScale::hs6_25, TScale::hs12_5},
      {20, TECGGraphMode::gmHalfRight, TScale::hs6_25, TScale::hs12_5},
      {10, TECGGraphMode::gmFull, TScale::hs100, TScale::hs100},
      {10, TECGGraphMode::gmHalfLeft, TScale::hs50, TScale::hs50},
  };
  for (const auto& c : cases) {
    TraceModel m = flatModel(c.seconds, c.mode);
    m.setScale(c.asked);
    EXPECT_EQ(m.Scale(), c.expected) << c.seconds << " s, mode " << int(c.mode) << ", asked " << int(c.asked);
  }
}

TEST(TraceModel, LongLeadViewsTakeTheirSpeedWhateverIsAsked) {
  TPacientInfo record;
  record.setLongLeadType(2);  // 3 minutes at 125 samples per second
  TraceModel m;
  m.LoadPacientECG(record, 2);
  EXPECT_EQ(m.Frequency(), 125);
  EXPECT_EQ(m.AvailableLeads(), masks::kI_V3);
  for (TScale asked : {TScale::hs25, TScale::hs100, TScale::hs6_25}) {
    m.setGraphMode(TECGGraphMode::gmFull);
    m.setScale(asked);
    EXPECT_EQ(m.Scale(), TScale::hs12_5);
    m.setGraphMode(TECGGraphMode::gmHalfRight);
    m.setScale(asked);
    EXPECT_EQ(m.Scale(), TScale::hs6_25);
  }
  EXPECT_EQ(m.captionOf(0), "II");  // a long-lead number outside 1..12 shows lead II
}

TEST(TraceModel, ScanningRulesByShownLeads) {
  struct Case {
    TLeadsMask shown;
    TScanning asked, expected;
  } const cases[] = {
      {masks::kTwelve, TScanning::vs025, TScanning::vs1}, {masks::kTwelve, TScanning::vs05, TScanning::vs1},
      {masks::kLimb, TScanning::vs025, TScanning::vs05},  {masks::kLimb, TScanning::vs05, TScanning::vs05},
      {masks::kLeadII, TScanning::vs4, TScanning::vs2},   {masks::kLeadII, TScanning::vs025, TScanning::vs025},
      {masks::kStandard, TScanning::vs4, TScanning::vs4},
  };
  for (const auto& c : cases) {
    TraceModel m = flatModel(10, TECGGraphMode::gmFull, c.shown);
    m.setScanning(c.asked);
    EXPECT_EQ(m.Scanning(), c.expected) << "mask " << c.shown << " asked " << int(c.asked);
  }
}

TEST(TraceModel, StepsStopAtTheirEnds) {
  TraceModel m = flatModel(20, TECGGraphMode::gmFull, masks::kStandard);
  m.setScale(TScale::hs12_5);
  EXPECT_FALSE(m.ScaleDown());  // the step down stops at 12.5 mm/s
  m.setScale(TScale::hs100);
  EXPECT_FALSE(m.ScaleUp());
  m.setScanning(TScanning::vs025);
  EXPECT_FALSE(m.ScanningUp());
  EXPECT_TRUE(m.ScanningDown());
  EXPECT_EQ(m.Scanning(), TScanning::vs05);
}

TEST(TraceModel, HorizontalScrollRanges) {
  struct Case {
    double seconds;
    TECGGraphMode mode;
    TScale scale;
    int maximum;
  } const cases[] = {
      {10, TECGGraphMode::gmFull, TScale::hs25, 0},      {10, TECGGraphMode::gmFull, TScale::hs50, 250},
      {10, TECGGraphMode::gmFull, TScale::hs100, 750},   {10, TECGGraphMode::gmHalfLeft, TScale::hs25, 125},
      {60, TECGGraphMode::gmFull, TScale::hs25, 1250},   {60, TECGGraphMode::gmFull, TScale::hs12_5, 500},
      {60, TECGGraphMode::gmFull, TScale::hs6_25, 125},  {5, TECGGraphMode::gmFull, TScale::hs25, 0},
  };
  for (const auto& c : cases) {
    TraceModel m = flatModel(c.seconds, c.mode);
    m.setScale(c.scale);
    EXPECT_EQ(m.scrollMaximum(), c.maximum) << c.seconds << " s scale " << int(c.scale);
  }
  // A position past a new, shorter range is lowered to it; the first drawn
  // sample follows the position in millimetres of paper.
  TraceModel m = flatModel(60);
  m.setScrollPosition(1000);
  EXPECT_EQ(m.firstDrawnSample(), 10000);
  m.setScale(TScale::hs12_5);
  EXPECT_EQ(m.scrollPosition(), 500);
}

TEST(TraceModel, ShownLengthBySourceKind) {
  struct Case {
    int source, recordSeconds;
    double seconds;
  } const cases[] = {{0, 10, 4.0}, {2, 10, 5.2}, {3, 10, 5.0}, {1, 10, 10.0}, {5, 0, 10.0}, {5, 20, 20.0}};
  for (const auto& c : cases) {
    TPacientInfo record;
    record.LeadList.fill(0);
    for (int k = 1; k <= 12; ++k) record.LeadList[std::size_t(k)] = std::int16_t(k);
    record.LeadList[15] = std::int16_t(c.source);
    record.RecordSeconds = c.recordSeconds;
    TraceModel m;
    m.LoadPacientECG(record, 1);
    EXPECT_DOUBLE_EQ(m.Seconds(), c.seconds) << "source " << c.source;
    EXPECT_EQ(m.samplesPerChannel(), static_cast<int>(std::nearbyint(250 * c.seconds)));
  }
}

TEST(TraceModel, AvailableLeadsFromTheHeader) {
  TPacientInfo record;
  record.LeadList.fill(0);
  record.LeadList[1] = 2, record.LeadList[2] = 7, record.LeadList[15] = 5;
  TraceModel m;
  m.LoadPacientECG(record, 1);
  EXPECT_EQ(m.AvailableLeads(), leadBit(2) | leadBit(7));
  record.LeadList[15] = 4;
  record.LeadList[1] = 0;
  m.LoadPacientECG(record, 1);
  EXPECT_EQ(m.AvailableLeads(), leadBit(1));  // one-lead source with no lead named: lead I
  // A mask sharing no lead with what the record holds shows nothing.
  m.ShowLeads(leadBit(5));
  EXPECT_EQ(m.VisibleLeadsCount(), 0);
  EXPECT_TRUE(m.baselines().empty());
}

TEST(TraceModel, CaptionBarWidthSetting) {
  struct Case {
    int given, used;
  } const cases[] = {{70, 20}, {40, 40}, {9, 20}, {10, 10}, {60, 60}};
  for (const auto& c : cases) EXPECT_EQ(TraceSettings{c.given}.checked().LeadCaptionsBarWidth, c.used) << c.given;
  EXPECT_EQ((TraceSettings{20, 7}.checked().GridType), 1);
}

TEST(TraceModel, PixelsPerCentimetreFitTheWidthOrTheDevice) {
  TraceModel m = flatModel(10);
  m.setPictureSize(1041, 800);
  EXPECT_DOUBLE_EQ(m.DotsPerCentimeter(), 40.0);  // (1041 - 40 - 1) / 25
  m.setGraphMode(TECGGraphMode::gmHalfLeft);
  EXPECT_DOUBLE_EQ(m.DotsPerCentimeter(), (1041 - 20 - 1) / 12.5);
  // At a printer's 300 dots per inch: 1 mV at 10 mm/mV is 10 mm, and one
  // second at 25 mm/s is 25 mm, whatever the width.
  const double dpc = 300 / 2.54;
  m.setGraphMode(TECGGraphMode::gmFull);
  m.setPictureSize(3000, 2000, dpc);
  m.setScanning(TScanning::vs1);
  EXPECT_NEAR(m.pixelsPerMillivolt() / dpc * 10, 10.0, 1e-9);
  EXPECT_NEAR(m.pixelsPerSample() * 250 / dpc * 10, 25.0, 1e-9);
  m.setScale(TScale::hs50);
  EXPECT_NEAR(m.pixelsPerSample() * 250 / dpc * 10, 50.0, 1e-9);
}

TEST(TraceModel, LayoutLeavesOutBlocksAboveTheLargeAmplitudeLimit) {
  TraceModel m;
  std::vector<std::int16_t> a(2500, 0), b(2500, 0);
  a[10] = 100, b[10] = 150;    // first blocks: max 150 over min 0
  a[300] = -4000, b[300] = 3500;  // 7500 units of overlap in block 12
  a[600] = -200, b[600] = 300;    // 500 units in block 24
  m.loadChannels({1, 2}, {a, b}, 250);
  m.setPictureSize(1041, 800);
  const double gap = std::nearbyint(40.0 / 10 * 6);
  EXPECT_TRUE(m.largeAmplitude());
  ASSERT_EQ(m.baselines().size(), 3u);
  EXPECT_EQ(m.baselines()[0], 104);  // the largest block maximum of lead I, plus 4
  EXPECT_EQ(m.baselines()[1], 104 + 500 + gap);
  EXPECT_EQ(m.baselines()[2], 0);  // lowest block minimum of the last lead
}

TEST(TraceModel, VerticalScrollAppearsWhenLeadsDoNotFit) {
  TraceModel m = flatModel(10);
  m.setPictureSize(1041, 4000);
  EXPECT_EQ(m.verticalMaximum(), 0);
  m.setScanning(TScanning::vs1);
  m.setPictureSize(1041, 50);
  EXPECT_GT(m.verticalMaximum(), 0);
  // With the bar shown, the drawn samples give way to the bar.
  EXPECT_EQ(m.drawnSamples(), 2500 - 20);
}
