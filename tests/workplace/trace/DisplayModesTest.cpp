// The display modes by table: which views are visible, the leads, halves,
// speed and amplitude they get, per mode, record kind and "Грудные справа".
#include <gtest/gtest.h>

#include "workplace/trace/DisplayModes.h"

using namespace talvesk::trace;

namespace {
// Header slots 1 to 12 hold their own numbers whatever the layout, so slot 0 alone tells a
// two-column layout (6) from the default 12. previousMode keeps its default, so a test that
// depends on the mode shown before must set it.
ModeInputs inputs(int mode, int source, bool grright, int layout = 12) {
  ModeInputs in;
  in.mode = mode;
  in.header[0] = static_cast<std::int16_t>(layout);
  for (int w = 1; w <= 12; ++w) in.header[std::size_t(w)] = static_cast<std::int16_t>(w);
  in.header[15] = static_cast<std::int16_t>(source);
  in.grright = grright;
  // The short and long settings differ so that an expected value shows which pair a view took: in
  // mode 0, scale 2 comes out as hs25 on the main view and longscale 1 as hs12_5 on the strip.
  in.scale = 2, in.scanning = 1, in.longscale = 1, in.longscanning = 2;
  in.previousMask = masks::kTwelve;
  return in;
}
}  // namespace

TEST(DisplayModes, ViewsLeadsAndScalesPerMode) {
  struct Case {
    int mode, source;
    bool grright;
    int layout;
    // Lead n is bit n, so all twelve leads make 8190. In the first row 910 = 2+4+8+128+256+512,
    // leads 1-3 and 7-9, and 7280 holds the other six; with grright the split becomes 126 (1-6)
    // and 8064 (7-12).
    TLeadsMask main, din, strip;  // 0 = hidden
    TECGGraphMode mainMode;
    std::optional<TScale> mainScale;
    std::optional<TScanning> mainScanning;
  } const cases[] = {
      {0, 1, false, 12, 910, 7280, 4, TECGGraphMode::gmHalfLeft, TScale::hs25, TScanning::vs2},
      {0, 1, true, 12, 126, 8064, 4, TECGGraphMode::gmHalfLeft, TScale::hs25, TScanning::vs2},
      {0, 5, false, 6, 14, 112, 4, TECGGraphMode::gmHalfLeft, TScale::hs25, TScanning::vs2},
      {1, 1, false, 12, 8190, 0, 0, TECGGraphMode::gmFull, TScale::hs25, TScanning::vs2},
      {1, 2, false, 12, 8190, 0, 0, TECGGraphMode::gmFull, TScale::hs25, TScanning::vs2},
      {2, 1, false, 12, 126, 0, 0, TECGGraphMode::gmFull, TScale::hs25, TScanning::vs1},
      {2, 2, false, 12, 126, 0, 0, TECGGraphMode::gmFull, TScale::hs50, TScanning::vs1},
      {6, 1, false, 12, 8190, 8190, 0, TECGGraphMode::gmHalfRight, TScale::hs25, TScanning::vs2},
      {9, 1, false, 12, 8190, 8190, 0, TECGGraphMode::gmHalfRight, TScale::hs25, TScanning::vs2},
      {7, 1, false, 12, 8190, 14, 0, TECGGraphMode::gmHalfLeft, TScale::hs12_5, TScanning::vs2},
      {8, 1, false, 12, 8190, 126, 0, TECGGraphMode::gmHalfLeft, TScale::hs12_5, TScanning::vs2},
  };
  for (const auto& c : cases) {
    const auto plan = planViewMode(inputs(c.mode, c.source, c.grright, c.layout));
    // Ends the whole test at a mode without a plan, because the checks below dereference the
    // optional.
    ASSERT_TRUE(plan) << c.mode;
    // A hidden view counts as mask 0, so whatever leads it still carries are not compared.
    EXPECT_EQ(plan->main.visible ? plan->main.leads : 0, c.main) << "mode " << c.mode << " source " << c.source;
    EXPECT_EQ(plan->din.visible ? plan->din.leads : 0, c.din) << "mode " << c.mode;
    EXPECT_EQ(plan->longLead.visible ? plan->longLead.leads : 0, c.strip) << "mode " << c.mode;
    EXPECT_EQ(plan->main.graphMode, c.mainMode) << c.mode;
    EXPECT_EQ(plan->main.scale, c.mainScale) << c.mode;
    EXPECT_EQ(plan->main.scanning, c.mainScanning) << c.mode;
  }
  // The strip below the layout takes the long-lead settings, 50 mm/s for source kind 2.
  EXPECT_EQ(planViewMode(inputs(0, 1, false))->longLead.scale, TScale::hs12_5);
  EXPECT_EQ(planViewMode(inputs(0, 2, false))->longLead.scale, TScale::hs50);
  // The comparison record is on the left.
  EXPECT_TRUE(planViewMode(inputs(6, 1, false))->din.comparisonRecord);
  EXPECT_EQ(planViewMode(inputs(6, 1, false))->din.graphMode, TECGGraphMode::gmHalfLeft);
}

TEST(DisplayModes, LayoutOnSixChannelsDoesNothing) {
  ModeInputs in = inputs(0, 1, false);
  // The header still names twelve leads; the channel count alone makes mode 0 return an empty
  // optional, which a caller must test before using the plan.
  in.mainChannels = 6;
  EXPECT_FALSE(planViewMode(in));
}

TEST(DisplayModes, SixLeadsAlternateAndTakeOneMillivoltOnlyOnTheFirstPress) {
  ModeInputs in = inputs(2, 1, false);
  in.previousMode = 1;
  auto plan = planViewMode(in);
  EXPECT_EQ(plan->main.leads, masks::kLimb);
  EXPECT_EQ(plan->main.scanning, TScanning::vs1);
  // The first plan is fed back as the state before the second press. The leads then switch from
  // limb to chest and scanning comes back empty, so no amplitude is imposed again.
  in.previousMode = 2, in.previousMask = plan->main.leads;
  plan = planViewMode(in);
  EXPECT_EQ(plan->main.leads, masks::kChest);
  EXPECT_FALSE(plan->main.scanning);
  in.previousMask = plan->main.leads;
  EXPECT_EQ(planViewMode(in)->main.leads, masks::kLimb);
  // A two-column layout alternates I-III,V1-V3 and aVR-aVF,V4-V6.
  ModeInputs two = inputs(2, 1, false, 6);
  two.previousMask = masks::kI_III_V1_V3;
  EXPECT_EQ(planViewMode(two)->main.leads, masks::kAug_V4_V6);
  two.previousMask = masks::kAug_V4_V6;
  EXPECT_EQ(planViewMode(two)->main.leads, masks::kI_III_V1_V3);
}

TEST(DisplayModes, LeadDialogModes) {
  ModeInputs in = inputs(3, 1, false);
  // The second argument stands for the leads picked in the dialog and becomes the main view's
  // mask; dialogMask is what the dialog opens with and follows previousMask.
  auto plan = planViewMode(in, leadBit(7));
  EXPECT_TRUE(plan->asksLeads && plan->singleLead);
  EXPECT_EQ(plan->dialogMask, leadBit(1));  // several leads shown: lead I is proposed
  EXPECT_EQ(plan->main.leads, leadBit(7));
  EXPECT_EQ(plan->main.scanning, TScanning::vs05);
  in.previousMask = leadBit(9);
  EXPECT_EQ(planViewMode(in)->dialogMask, leadBit(9));
  in.mode = 4;
  plan = planViewMode(in, leadBit(2) | leadBit(8));
  EXPECT_FALSE(plan->singleLead);
  // Mode 4 proposes the lead shown before, still 9 from previousMask, and not the 2 and 8 just
  // passed.
  EXPECT_EQ(plan->dialogMask, leadBit(9));
  EXPECT_EQ(plan->main.scanning, TScanning::vs1);
}

TEST(DisplayModes, ProbeBesideTheMainEcg) {
  ModeInputs in = inputs(5, 1, false);
  in.probeLeadCount = 3;
  auto plan = planViewMode(in);
  EXPECT_EQ(plan->din.loadKind, 3);
  EXPECT_EQ(plan->din.leads, masks::kStandard);
  EXPECT_EQ(plan->din.graphMode, TECGGraphMode::gmHalfRight);
  // With these two fields set the probe takes the full panel and the limb leads, although
  // probeLeadCount is still 3, which gave the standard leads above.
  in.fullDopProbes = true;
  in.additRegType = 21;
  plan = planViewMode(in);
  EXPECT_FALSE(plan->main.visible);
  EXPECT_EQ(plan->din.graphMode, TECGGraphMode::gmFull);
  EXPECT_EQ(plan->din.leads, masks::kLimb);
}

TEST(DisplayModes, LongLeadBesideTheMainEcgAndHolterModesKeepTheViews) {
  for (int mode : {7, 8}) {
    auto in = inputs(mode, 1, false);
    const auto plan = planViewMode(in);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->din.loadKind, 2) << mode;
    EXPECT_EQ(plan->din.graphMode, TECGGraphMode::gmHalfRight) << mode;
    EXPECT_TRUE(plan->din.copyShowCssRR);
    EXPECT_FALSE(plan->longLead.visible);
    EXPECT_FALSE(plan->keepFrames);
    // With FullDopProbes the long lead takes the whole panel.
    in.fullDopProbes = true;
    const auto whole = planViewMode(in);
    EXPECT_FALSE(whole->main.visible) << mode;
    EXPECT_EQ(whole->din.graphMode, TECGGraphMode::gmFull) << mode;
  }
  // These modes still return a plan; keepFrames is what marks the views as staying as they are.
  for (int mode : {12, 18, 10}) EXPECT_TRUE(planViewMode(inputs(mode, 1, false))->keepFrames) << mode;
}

TEST(DisplayModes, HeartRateLabelKindsCycle) {
  TShowCSS_RR k = TShowCSS_RR::sNone;
  for (TShowCSS_RR want : {TShowCSS_RR::sRR, TShowCSS_RR::sCSS, TShowCSS_RR::sAll, TShowCSS_RR::sNone}) {
    // Each result is the input of the next step, so the fourth call checks that sAll wraps round
    // to sNone.
    k = nextShowCssRR(k);
    EXPECT_EQ(k, want);
  }
}
