// The whole-record summary: generated records measured through stages 1 to 3
// against the generator's lead amplitudes, hand-filled lead tables for the
// boundaries, and every real ECG.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "CycleFixtures.h"
#include "RealEcg.h"
#include "StageFourFixtures.h"
#include "StageThreeFixtures.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/LeadComplexes.h"
#include "analysis/LeadForms.h"
#include "analysis/NameTables.h"
#include "analysis/RecordQT.h"
#include "analysis/RecordSummary.h"
#include "core/CodePage.h"

namespace talvesk::analysis {
namespace {

// ---- generated records ---------------------------------------------------------

// Stages 1 to 3 and the stage-4 steps before the summary, on a 12-lead record.
std::unique_ptr<WorkArea> measuredForSummary(AnalysisRecord& record) {
  std::vector<std::string> zakl;
  auto wa = test::measuredToStageTwo(record, &zakl);
  EXPECT_TRUE(zakl.empty()) << (zakl.empty() ? "" : zakl.front());
  if (!zakl.empty()) return nullptr;
  ApproximateLeadComplexes(*wa);
  EXPECT_EQ(wa->AnalysisFailed, 0);
  if (wa->AnalysisFailed) return nullptr;
  RemeasureCycles(*wa, 0);
  for (int k = 1; k <= wa->LeadCount; ++k) SetLeadPForm(*wa, wa->LeadOrder[k]);
  ClassifyLeadForms(*wa);
  EXPECT_EQ(wa->AnalysisFailed, 0);
  MeasureRecordQT(*wa);
  return wa;
}

// A normal beat whose limb leads I and II carry monophasic QRS triangles of
// `lead1` and `lead2` sample units at the same offsets, so that every derived
// lead is a triangle too and its net QRS is known.
test::SyntheticEcgSpec limbAxisSpec(int lead1, int lead2) {
  test::SyntheticEcgSpec spec;
  spec.samples = 5000;
  spec.rr = {210};
  spec.normal.leads[0].qrs = {{0, 0}, {11, lead1}, {22, 0}};
  spec.normal.leads[1].qrs = {{0, 0}, {11, lead2}, {22, 0}};
  return spec;
}

struct GeneratedAxis {
  int theta;  // direction of the generator's QRS vector, degrees
  int cls;
};

// The axis is taken from the net QRS of I and aVF, as the generator made them:
// I = M cos(theta), II = M cos(theta - 60), aVF = II - I/2 (truncated).
TEST(RecordSummaryGenerated, AxisFromTheGeneratorsLimbLeads) {
  const GeneratedAxis cases[] = {
      {15, 5}, {45, 4}, {-15, 6}, {-45, 7}, {105, 2}, {135, 1},
  };
  constexpr double M = 150;
  for (const auto& c : cases) {
    const double th = c.theta * std::numbers::pi / 180;
    const int lead1 = static_cast<int>(std::lround(M * std::cos(th)));
    const int lead2 = static_cast<int>(std::lround(M * std::cos(th - std::numbers::pi / 3)));
    const int aVF = test::deriveLeads(static_cast<std::int16_t>(lead1), static_cast<std::int16_t>(lead2)).aVF;
    const double truth = std::atan2(aVF, lead1) * 180 / std::numbers::pi;

    auto ecg = test::generateSyntheticEcg(limbAxisSpec(lead1, lead2));
    auto record = test::recordFrom(ecg);
    record.PatientAge = 45;
    auto wa = measuredForSummary(record);
    ASSERT_TRUE(wa) << c.theta;
    SummarizeRecord(*wa);
    EXPECT_NEAR(wa->TC(0, 16), truth, 3.0) << "theta " << c.theta;
    EXPECT_EQ(wa->TC(0, 16), std::nearbyint(wa->TC(0, 16)));
    EXPECT_EQ(wa->SummaryCodes[2], c.cls) << "theta " << c.theta << ", angle " << wa->TC(0, 16) << " "
                                          << AxisClassNames(wa->SummaryCodes[2]).value_or("?");
  }
}

// The normal template: V1 S 1.1 mV, V5 R 1.6 mV, V6 R 1.3 mV; R first exceeds
// S in V4, so the transition lies at V3; QRS 22 samples (0.088 s) in every lead.
TEST(RecordSummaryGenerated, ChestLeadsAndQrsOfTheNormalTemplate) {
  auto ecg = test::generateSyntheticEcg(limbAxisSpec(120, 130));
  auto record = test::recordFrom(ecg);
  record.PatientAge = 45;
  auto wa = measuredForSummary(record);
  ASSERT_TRUE(wa);
  SummarizeRecord(*wa);
  EXPECT_NEAR(wa->TC(0, 39), 16.0 + 11.0, 1.5) << "Sokolow: S in V1 plus R in V5";
  EXPECT_EQ(wa->TC(0, 39), wa->TC(7, 10) + wa->TC(11, 7));
  EXPECT_EQ(wa->SummaryCodes[15], 3) << "transition zone V3";
  EXPECT_EQ(wa->SummaryCodes[12], 0) << "no low voltage";
  EXPECT_NEAR(wa->TC(0, 28), 0.088, 0.016);
  EXPECT_EQ(wa->TC(0, 15), 45.0f);
  EXPECT_EQ(wa->SummaryCodes[1], 0) << "no sex letter: the sex is not known";
  EXPECT_EQ(wa->SummaryCodes[11], 0) << "identical beats do not alternate";
  EXPECT_EQ(wa->TC(0, 31), wa->Css);
}

// Limb leads of at most 0.5 mV: low voltage in the limb leads.
TEST(RecordSummaryGenerated, SmallLimbLeadsAreLowVoltage) {
  auto spec = limbAxisSpec(40, 45);
  for (int k : {0, 1}) {
    spec.normal.leads[static_cast<std::size_t>(k)].p.amplitude /= 2;
    spec.normal.leads[static_cast<std::size_t>(k)].t.amplitude /= 2;
  }
  auto ecg = test::generateSyntheticEcg(spec);
  auto record = test::recordFrom(ecg);
  record.PatientAge = 45;
  auto wa = measuredForSummary(record);
  ASSERT_TRUE(wa);
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->SummaryCodes[12], 2);
}


// ---- hand-filled lead tables ---------------------------------------------------

// One column of `channels` leads, no cycles, an adult's record.
std::unique_ptr<WorkArea> tableArea(int channels = 12) {
  auto wa = test::layoutArea(channels);
  wa->LeadCountCopy = static_cast<std::uint8_t>(channels);
  wa->PatientAge = 45;
  return wa;
}

void setQrs(WorkArea& wa, int n, double r, double s, double q = 0) {
  wa.TC(n, 7) = static_cast<float>(r);
  wa.TC(n, 10) = static_cast<float>(s);
  wa.TC(n, 4) = static_cast<float>(q);
}

struct AxisCase {
  const char* name;
  double r1, s1, q1;  // lead I
  double r6, s6;      // aVF
  int angle, cls;
  double r4 = 0, s4 = 0;  // aVR
  double r2 = 0, s2 = 0;  // II
};

TEST(RecordSummaryAxis, AngleAndClassFromLeadIAndAVF) {
  const AxisCase cases[] = {
      {"45 degrees", 10, 0, 0, 10, 0, 45, 4},
      {"along lead I", 10, 0, 0, 0, 0, 0, 5},
      {"exactly 30 is horizontal", 10, 0, 0, 5.7735, 0, 30, 5},
      {"exactly 70 is vertical", 1, 0, 0, 2.7475, 0, 70, 3},
      {"Q counts in lead I", 10, 0, 4, 10, 0, 59, 4},
      {"I zero, aVF up", 0, 0, 0, 10, 0, 90, 3},
      {"I zero, aVF down", 0, 0, 0, 0, 10, -90, 7},
      {"I negative, aVF up, aVR upright", 0, 10, 0, 10, 0, 135, 1, 5, 1},
      {"I negative, aVF up, aVR negative", 0, 10, 0, 10, 0, 135, 2, 1, 5},
      {"I and aVF negative", 0, 10, 0, 0, 10, -135, 7},
      {"just right of 90, I mainly negative", 3, 5, 0, 10, 0, 101, 2},
      {"just right of 90, I R above S and Q", 5, 3, 3, 10, 0, 96, 3},
      {"-22 with II negative is sharply left", 10, 0, 0, 0, 4, -30, 7, 0, 0, 1, 3},
      {"-39 with II upright is left", 10, 0, 0, 0, 8, -30, 6, 0, 0, 5, 1},
      {"-45 is not moved", 10, 0, 0, 0, 10, -45, 7, 0, 0, 5, 1},
      {"-175 side: small negative aVF with an upright R", 0, 20, 0, 2, 1.5, 175, 1, 5, 1},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    // aVF's Q keeps the -175/175 case's upright R above its S and Q.
    setQrs(*wa, 1, c.r1, c.s1, c.q1);
    setQrs(*wa, 6, c.r6, c.s6, c.r6 == 2 ? 1 : 0);
    setQrs(*wa, 4, c.r4, c.s4);
    setQrs(*wa, 2, c.r2, c.s2);
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->TC(0, 16), c.angle) << c.name;
    EXPECT_EQ(wa->SummaryCodes[2], c.cls) << c.name;
  }
}

// A split R in aVF counts with both peaks, and an angle beyond 155 whose aVF
// R is smaller than its S comes out at -175.
TEST(RecordSummaryAxis, SplitRAndTheLeftBorderOfTheCircle) {
  auto wa = tableArea();
  setQrs(*wa, 1, 0, 20);
  wa->TC(6, 5) = 2;
  wa->TC(6, 6) = 2;
  wa->TC(6, 7) = 1;
  wa->TC(6, 8) = 0.5f;
  wa->TC(6, 10) = 1.5f;  // net 2 + 2 - 1.5 = 2.5: atan(2.5 / -20) -> 173
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 16), -175);
  EXPECT_EQ(wa->SummaryCodes[2], 7);
}

// aVL at -30 and aVF at +90 degrees give the direction of a vector of known
// angle: a vector along lead I is 0 degrees, one perpendicular to aVL 60.
TEST(RecordSummaryAxis, FourChannelRecordLedByAVLAndAVF) {
  const struct {
    int theta, cls;
  } cases[] = {{0, 5}, {20, 5}, {45, 4}, {60, 4}, {80, 3}, {100, 3}, {150, 1}, {-20, 6}, {-60, 7}, {-120, 7}, {-170, 7}};
  for (const auto& c : cases) {
    auto wa = tableArea(4);
    for (int k = 1; k <= 4; ++k) wa->LeadOrder[k] = static_cast<std::int16_t>(k + 4);  // aVL, aVF, V1, V2
    const double th = c.theta * std::numbers::pi / 180;
    const double aVL = 10 * std::cos(th + std::numbers::pi / 6), aVF = 10 * std::sin(th);
    setQrs(*wa, 5, std::max(aVL, 0.0), std::max(-aVL, 0.0));
    setQrs(*wa, 6, std::max(aVF, 0.0), std::max(-aVF, 0.0));
    wa->SummaryCodes[15] = 9;
    SummarizeRecord(*wa);
    EXPECT_NEAR(wa->TC(0, 16), c.theta, 1.0) << c.theta;
    EXPECT_EQ(wa->SummaryCodes[2], c.cls) << c.theta;
    EXPECT_EQ(wa->SummaryCodes[15], 9) << "no transition zone with four channels";
  }
  // No net QRS in aVL: 60 degrees, or -120 with a negative aVF.
  for (const auto& [r6, s6, angle] : {std::tuple{5.0, 0.0, 60}, std::tuple{0.0, 5.0, -120}}) {
    auto wa = tableArea(4);
    for (int k = 1; k <= 4; ++k) wa->LeadOrder[k] = static_cast<std::int16_t>(k + 4);
    setQrs(*wa, 5, 3, 3);
    setQrs(*wa, 6, r6, s6);
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->TC(0, 16), angle);
  }
}

TEST(RecordSummaryAxis, NoAxisWithoutTheLeadsForIt) {
  for (const auto& [channels, firstLead] : {std::pair{3, 1}, std::pair{4, 1}, std::pair{5, 6}}) {
    auto wa = tableArea(channels);
    if (firstLead == 6) wa->LeadOrder[1] = 6, wa->LeadOrder[2] = 5;
    setQrs(*wa, 1, 10, 0);
    setQrs(*wa, 5, 10, 0);
    setQrs(*wa, 6, 10, 0);
    wa->SummaryCodes[2] = 4;
    wa->TC(0, 16) = 50;
    wa->SummaryCodes[10] = 0;
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[2], 4) << channels;
    EXPECT_EQ(wa->TC(0, 16), 50) << channels;
    EXPECT_EQ(wa->SummaryCodes[10], 0) << channels;
  }
}

// With no net QRS in either lead the direction is open: class 0 "не опр.",
// not the -90 (sharply left) that the zero lead-I rule would give.
TEST(RecordSummaryAxis, NoNetQrsInEitherLeadLeavesTheAxisUndetermined) {
  for (int channels : {12, 4}) {
    auto wa = tableArea(channels);
    if (channels == 4)
      for (int k = 1; k <= 4; ++k) wa->LeadOrder[k] = static_cast<std::int16_t>(k + 4);
    setQrs(*wa, 1, 3, 3);
    setQrs(*wa, 5, 4, 4);
    setQrs(*wa, 6, 2, 2);
    wa->SummaryCodes[2] = 4;
    wa->TC(0, 16) = 50;
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[2], 0) << channels;
    EXPECT_EQ(AxisClassNames(wa->SummaryCodes[2]), "не опр.");
    EXPECT_EQ(wa->TC(0, 16), 0) << channels;
  }
}

TEST(RecordSummaryAxis, DeepSInILeadsIIAndIII) {
  struct Case {
    const char* name;
    double s, r, sd;
    int cls;
  };
  const Case cases[] = {
      {"S above 4", 4.5, 9, 0.024, 8},
      {"S above 3, long", 3.5, 9, 0.06, 8},
      {"S above 3, short", 3.5, 9, 0.024, 6},
      {"S above 2, long, above 0.4 R", 2.5, 6, 0.06, 8},
      {"S above 0.65 R", 2, 3, 0.024, 8},
      {"S not above 1.4", 1.4, 3, 0.06, 6},
      {"S too short", 4.5, 9, 0.016, 6},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    for (int n = 1; n <= 3; ++n) {
      setQrs(*wa, n, c.r, c.s);
      wa->TC(n, 27) = static_cast<float>(c.sd);
    }
    setQrs(*wa, 6, 0, 0.2);  // with lead I's R above its S: an angle in -30..0
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[2], c.cls) << c.name;
    EXPECT_LT(wa->TC(0, 16), 0) << c.name << ": the angle is written all the same";
  }
}

// ---- chest leads -------------------------------------------------------------------

struct ChestCase {
  const char* name;
  std::array<double, 6> r, s;  // V1..V6
  int zone;
};

TEST(RecordSummaryChest, TransitionZone) {
  const ChestCase cases[] = {
      {"usual progression", {1, 3, 6, 10, 12, 10}, {10, 10, 8, 4, 2, 1}, 3},
      {"turn nearer the next lead", {1, 3, 2, 7, 12, 10}, {10, 10, 12, 4, 2, 1}, 4},
      {"margins alike, next lead larger", {1, 3, 2, 10, 12, 10}, {10, 10, 6, 6.1, 2, 1}, 3},
      {"reversed progression", {10, 8, 2, 2, 2, 1}, {1, 2, 8, 8, 8, 10}, 3},
      {"no turn", {10, 8, 8, 8, 8, 8}, {1, 2, 2, 2, 2, 2}, 0},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    for (int i = 0; i < 6; ++i) setQrs(*wa, 7 + i, c.r[static_cast<std::size_t>(i)], c.s[static_cast<std::size_t>(i)]);
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[15], c.zone) << c.name;
  }
}

TEST(RecordSummaryChest, LowVoltage) {
  struct Case {
    const char* name;
    double limb, chest;  // R of every limb and chest lead, S 0.5
    int code;
  };
  const Case cases[] = {
      {"small limb leads", 5.4, 15, 2},
      {"limb lead of 6", 5.5, 15, 1},
      {"small chest leads", 8, 9.5, 3},
      {"both small: limb first", 5, 9.5, 2},
      {"chest lead above 10", 8, 9.6, 1},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    wa->SummaryCodes[12] = 1;  // the reset value
    for (int n = 1; n <= 12; ++n) setQrs(*wa, n, n <= 6 ? c.limb : c.chest, 0.5);
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[12], c.code) << c.name;
  }
}

TEST(RecordSummaryChest, ElectricalPosition) {
  struct Case {
    double rF, sF, rL, sL;  // aVF, aVL
    const char* position;
  };
  // V1 mainly negative, V6 mainly positive.
  const Case cases[] = {
      {10, 1, 10, 1, "промежут."},   // both like V6
      {10, 1, 1, 10, "вертикальн."}, // aVL like V1
      {10, 1, 1, 1, "полувертик."},  // aVL small
      {1, 1, 10, 1, "полугоризонт"}, // aVF small
      {1, 10, 10, 1, "горизонт."},   // aVF like V1
      {1, 1, 1, 1, "неопред."},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    setQrs(*wa, 7, 1, 10);
    setQrs(*wa, 12, 10, 1);
    setQrs(*wa, 6, c.rF, c.sF);
    setQrs(*wa, 5, c.rL, c.sL);
    SummarizeRecord(*wa);
    EXPECT_EQ(HeartPositionNames(wa->SummaryCodes[10]), c.position) << c.position;
  }
}

TEST(RecordSummaryChest, SokolowIndexTakesTheTallerROfV5AndV6) {
  auto wa = tableArea();
  setQrs(*wa, 7, 1, 12);
  setQrs(*wa, 11, 20, 1);
  setQrs(*wa, 12, 25, 1);
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 39), 37.0f);
  setQrs(*wa, 12, 20, 1);
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 39), 32.0f);
}

// ---- header and rate values -------------------------------------------------------

TEST(RecordSummaryHeader, BloodPressureClass) {
  struct Case {
    int systolic, diastolic, age, code;
  };
  const Case cases[] = {
      {0, 80, 40, 0},     // missing pressure: left at its reset value
      {120, 0, 40, 0},
      {120, 80, 40, 1},   // mean 93.3, due 90.9
      {160, 100, 40, 2},  // mean 120 above 1.2 x 90.9
      {130, 85, 17, 2},   // under 19: due 82.4, 1.2 x 82.4 = 98.9
      {130, 85, 19, 1},   // due 83.36: 100 not above 100.03
      {162, 96, 65, 2},   // above 60: due 97.77 (the age line would give 99.9)
      {160, 94, 71, 2},   // above 70: due 96.13
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    setHeaderWord(wa->RecordHeader, header::SystolicPressure, static_cast<std::int16_t>(c.systolic));
    setHeaderWord(wa->RecordHeader, header::DiastolicPressure, static_cast<std::int16_t>(c.diastolic));
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[3], c.code) << c.systolic << "/" << c.diastolic << " at " << c.age;
  }
}

TEST(RecordSummaryHeader, SexFromTheHeaderLetter) {
  struct Case {
    const char* name;
    unsigned char letter;
    int code;
  };
  const Case cases[] = {
      {"DOS м", 0xAC, 1}, {"DOS М", 0x8C, 1}, {"Windows М", 0xCC, 1},
      {"DOS ж", 0xA6, 2}, {"DOS Ж", 0x86, 2}, {"Windows Ж", 0xC6, 2},
      // Neither letter: the sex is not known, and no woman's threshold applies.
      {"Windows м (DOS ь)", 0xEC, 0}, {"none", 0, 0},
  };
  for (const auto& c : cases) {
    auto wa = tableArea();
    setHeaderString(wa->RecordHeader, header::SexLetter, 1, c.letter ? std::string(1, static_cast<char>(c.letter)) : "");
    wa->PatientAge = 5;  // a child counts as a man for the QT norm, not here
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[1], c.code) << c.name;
    EXPECT_EQ(SexNames(wa->SummaryCodes[1]).value_or(""), c.code == 1 ? "Муж." : c.code == 2 ? "Жен." : "");
  }
}

TEST(RecordSummaryHeader, CodesAndRatesCopied) {
  auto wa = tableArea();
  setHeaderWord(wa->RecordHeader, header::DiagnosCode1, 12);
  setHeaderWord(wa->RecordHeader, header::DiagnosCode2, 34);
  setHeaderWord(wa->RecordHeader, header::Medication, 5);
  setHeaderWord(wa->RecordHeader, header::Constitution, 2);
  setHeaderWord(wa->RecordHeader, header::DaysAfterInfarct, 17);
  wa->Css = 72;
  wa->micss = 65;
  wa->macss = 80;
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->SummaryCodes[4], 12);
  EXPECT_EQ(wa->SummaryCodes[5], 34);
  EXPECT_EQ(wa->SummaryCodes[13], 5);
  EXPECT_EQ(wa->SummaryCodes[16], 2);
  EXPECT_EQ(wa->TC(0, 34), 17);
  EXPECT_EQ(wa->TC(0, 31), 72);
  EXPECT_EQ(wa->TC(0, 32), 65);
  EXPECT_EQ(wa->TC(0, 33), 80);
  EXPECT_EQ(wa->TC(0, 15), 45);
  setHeaderWord(wa->RecordHeader, header::DaysAfterInfarct, -3);
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 34), 0);
}

TEST(RecordSummaryHeader, SystolicIndexAndTheRhythmsWithoutIt) {
  for (int kind : {0, 1, 4, 6, 9, 10, 12}) {
    auto wa = tableArea();
    wa->QTNorm = 0.40f;
    wa->RecordQT = 0.44f;
    wa->R_R = 200;  // 0.8 s: 55 - 50
    wa->SummaryCodes[6] = static_cast<std::int16_t>(kind);
    wa->SummaryCodes[14] = 7;
    SummarizeRecord(*wa);
    const bool without = kind == 4 || kind == 6 || kind == 9 || kind == 10;
    EXPECT_EQ(wa->TC(0, 46), without ? 0 : 5) << kind;
    EXPECT_EQ(wa->SummaryCodes[14], without ? 1 : 7) << kind;
    EXPECT_EQ(wa->RecordDueQT, 0.40f);
  }
  auto wa = tableArea();
  wa->RecordQT = 0.44f;
  wa->R_R = 200;
  wa->TC(0, 46) = 3;
  wa->RecordDueQT = 0.3f;
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 46), 3) << "no due QT: left as it was";
  EXPECT_EQ(wa->RecordDueQT, 0.0f);
}

// ---- record QRS ------------------------------------------------------------------

// Every lead admissible by size; q per lead 1..12.
void setQrsDurations(WorkArea& wa, const std::array<double, 12>& q) {
  for (int n = 1; n <= 12; ++n) {
    setQrs(wa, n, 8, 2);
    wa.TC(n, 28) = static_cast<float>(q[static_cast<std::size_t>(n - 1)]);
    wa.TC(n, 22) = 1;
  }
}

// An adult's record takes the longest lead when its R is split, or the
// runner-up when that one's split R is large; a record of few leads the
// longest lead; anything else the mean over the leads.
TEST(RecordSummaryQrs, BestLeadRunnerUpOrMean) {
  struct Case {
    const char* name;
    int channels, age;
    std::array<double, 12> q;
    int split;          // the lead given form code 6 = 5 and R peaks of `peak`
    double peak;
    float qrs;
  };
  const std::array<double, 12> longIII = {0.088, 0.088, 0.112, 0.088, 0.088, 0.088, 0.088, 0.088, 0.088, 0.088, 0.088, 0.088};
  const std::array<double, 12> longIIandAVR = {0.08, 0.10, 0.08, 0.11, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08};
  const Case cases[] = {
      {"best lead with a split R", 12, 45, longIII, 3, 3, 0.112f},
      {"a child's record takes the mean", 12, 10, longIII, 3, 3, 0.088f},
      {"runner-up with a wide split R", 12, 45, longIIandAVR, 2, 8, 0.10f},
      {"runner-up's split R not above 7", 12, 45, longIIandAVR, 2, 7, 0.082f},
      {"few leads", 3, 45, {0.08, 0.10, 0.09}, 0, 0, 0.10f},
  };
  for (const auto& c : cases) {
    auto wa = tableArea(c.channels);
    wa->PatientAge = static_cast<std::int16_t>(c.age);
    setQrsDurations(*wa, c.q);
    if (c.split) {
      wa->LeadComplexFlags(c.split, 6) = 5;
      wa->TC(c.split, 5) = static_cast<float>(c.peak);
      wa->TC(c.split, 6) = static_cast<float>(c.peak);
    }
    SummarizeRecord(*wa);
    EXPECT_FLOAT_EQ(wa->TC(0, 28), c.qrs) << c.name;
  }
}

// The limit falls from 0.12 s until a quarter of the leads (3 of 12) reach it;
// the best lead and V1, V2 stay out. The second pass keeps the leads near the
// first mean, and a lead with form code 6 of 5 or more also when it is long.
TEST(RecordSummaryQrs, MeanOverTheLeadsReachingTheLoweredLimit) {
  const std::array<double, 12> q = {0.22, 0.20, 0.084, 0.084, 0.084, 0.084, 0.3, 0.3, 0.084, 0.084, 0.084, 0.084};
  auto wa = tableArea();
  wa->PatientAge = 10;
  setQrsDurations(*wa, q);
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.084f) << "first mean 0.097, then II left out";
  EXPECT_EQ(wa->TC(2, 22), 1) << "not shorter than the record";
  EXPECT_EQ(wa->TC(3, 22), 1);

  wa->LeadComplexFlags(2, 6) = 5;
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.097f);
  EXPECT_EQ(wa->TC(3, 22), 1) << "0.084 is not below 0.097 - 0.04";

  // Short complexes: found only when the limit reaches 0.06.
  setQrsDurations(*wa, {0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064, 0.064});
  wa->LeadComplexFlags(2, 6) = 0;
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.064f);
}

TEST(RecordSummaryQrs, WideV1RaisesTheRecordsQrs) {
  auto wa = tableArea();
  setQrsDurations(*wa, {0.088, 0.088, 0.088, 0.088, 0.04, 0.088, 0.13, 0.088, 0.088, 0.088, 0.088, 0.088});
  wa->LeadComplexFlags(7, 6) = 6;
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.13f);
  EXPECT_EQ(wa->TC(5, 22), 0) << "0.04 below 0.088 - 0.04";
  EXPECT_EQ(wa->TC(1, 22), 1);
  wa->SummaryCodes[6] = 9;  // not with fibrillation
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.088f);
}

TEST(RecordSummaryQrs, NoLeadLargeEnough) {
  auto wa = tableArea();
  setQrsDurations(*wa, {0.09, 0.09, 0.09, 0.09, 0.09, 0.09, 0.12, 0.09, 0.09, 0.09, 0.09, 0.09});
  for (int n = 1; n <= 12; ++n) setQrs(*wa, n, 3, 2);
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TC(0, 28), 0);
  wa->LeadComplexFlags(7, 6) = 5;
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(0, 28), 0.12f);
}

// ---- alternation and levels (one column of 20 cycles) ------------------------------

std::unique_ptr<WorkArea> cycleArea(int cycles = 20) {
  auto wa = tableArea();
  wa->Cikl[1] = static_cast<std::uint8_t>(cycles);
  for (int n = 1; n <= 12; ++n) {
    setQrs(*wa, n, 10, 5);
    for (int c = 0; c <= cycles; ++c) {
      wa->C3(n, c, 7) = 10;
      wa->C3(n, c, 10) = 5;
    }
  }
  return wa;
}

TEST(RecordSummaryAlternation, MoreThanAMinorityOfLeadsAlternating) {
  for (int leads : {0, 1, 2}) {
    auto wa = cycleArea();
    wa->SummaryCodes[11] = 1;
    for (int n = 1; n <= leads; ++n)
      for (int c = 2; c <= 20; c += 2) wa->C3(n, c, 7) = 17;
    SummarizeRecord(*wa);
    EXPECT_EQ(wa->SummaryCodes[11], leads > 1 ? 2 : 1) << leads;
  }
}

// A level fixture: lead 1 oscillates by 12 between the complexes of ten cycles.
std::unique_ptr<WorkArea> tqArea() {
  auto wa = cycleArea(10);
  wa->RR_[1] = 250;
  for (int i = 1; i <= kSampleRows; ++i) wa->EcgSamples(1, i) = static_cast<std::int16_t>((i / 3) % 2 ? 6 : -6);
  for (int c = 1; c <= 10; ++c) {
    wa->R(1, c) = static_cast<std::int16_t>(250 * c);
    wa->Qn(1, c) = static_cast<std::int16_t>(250 * c - 10);
    wa->ST(1, c) = static_cast<std::int16_t>(250 * c + 20);
    wa->Xt(1, c) = static_cast<std::int16_t>(250 * c + 100);
  }
  wa->Trem[1] = 3;
  return wa;
}

TEST(RecordSummaryLevels, SegmentWavesRaiseTheNoiseLevelButNeverLowerIt) {
  auto wa = tqArea();
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TQSegmentLength(1, 5), 140);
  const int level = wa->TQWaveLevel(1, 5);
  EXPECT_GT(level, 3);
  EXPECT_EQ(wa->Trem[1], level);
  EXPECT_FLOAT_EQ(wa->TC(1, 44), level / 10.0f);

  auto high = tqArea();
  high->Trem[1] = 40;
  SummarizeRecord(*high);
  EXPECT_EQ(high->Trem[1], 40);

  auto findings = tqArea();
  findings->Ar[9] = 1;
  SummarizeRecord(*findings);
  EXPECT_EQ(findings->Trem[1], 3) << "with fibrillation findings the segments are atrial waves";
}

// Cycles without a segment count as none, whatever an earlier column or record
// left in the tables.
TEST(RecordSummaryLevels, CyclesWithoutASegmentReadNoOlderLevels) {
  auto clean = tqArea();
  SummarizeRecord(*clean);
  auto wa = tqArea();
  wa->TQSegmentLength.fillRow(1, 1, kMaxCycles, 100);
  wa->TQWaveLevel.fillRow(1, 1, kMaxCycles, 500);
  wa->R(1, 4) = 0;
  SummarizeRecord(*wa);
  EXPECT_EQ(wa->TQSegmentLength(1, 4), 0);
  EXPECT_EQ(wa->Trem[1], clean->Trem[1]);
}

TEST(RecordSummaryLevels, AtrialWaveLevels) {
  // A flutter lead in a flutter rhythm takes its flutter value.
  auto wa = cycleArea(10);
  wa->FlutterAmplitude[3] = -25;
  wa->FlutterAmplitude[4] = 25;
  wa->SummaryCodes[6] = 12;
  SummarizeRecord(*wa);
  EXPECT_FLOAT_EQ(wa->TC(4, 43), 2.5f);
  EXPECT_EQ(wa->TC(3, 43), 0);

  // With fibrillation findings: the mean wide P amplitude of the cycles with
  // atrial waves, weighted by how many show them; the ST spread when larger.
  auto af = cycleArea(10);
  af->Ar[9] = 1;
  for (int c = 1; c <= 10; ++c) {
    af->ColumnPoints.Point6(1, c) = static_cast<std::int16_t>(250 * c);
    af->P3(2, c, 9) = 5;
    af->ExtraPMeanAmp(2, c) = 4;
    af->C3(3, c, 12) = 1;
  }
  af->P3(3, 1, 9) = 5;
  af->ExtraPMeanAmp(3, 1) = 4;
  SummarizeRecord(*af);
  EXPECT_FLOAT_EQ(af->TC(2, 43), 0.36f) << "0.9 x 4 / 10";
  EXPECT_FLOAT_EQ(af->TC(3, 43), 1.0f) << "ST spread 1 above the wave level";
}

// ---- real ECGs -----------------------------------------------------------------------

bool summarizeRealRecord(const std::filesystem::path& file) {
  std::string name;
  const auto wa = test::realEcgAfterStageThree(file, &name, 50);
  if (!wa) return false;
  RemeasureCycles(*wa, 0);
  for (int k = 1; k <= wa->LeadCount; ++k) SetLeadPForm(*wa, wa->LeadOrder[k]);
  ClassifyLeadForms(*wa);
  MeasureRecordQT(*wa);
  const auto start = std::chrono::steady_clock::now();
  SummarizeRecord(*wa);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << name;
  EXPECT_GE(wa->SummaryCodes[2], 0) << name;
  EXPECT_LE(wa->SummaryCodes[2], 8) << name;
  EXPECT_GE(wa->TC(0, 16), -180) << name;
  EXPECT_LE(wa->TC(0, 16), 180) << name;
  EXPECT_GE(wa->SummaryCodes[15], 0) << name;
  EXPECT_LE(wa->SummaryCodes[15], 6) << name;
  EXPECT_GE(wa->SummaryCodes[10], 1) << name;
  EXPECT_LE(wa->SummaryCodes[10], 6) << name;
  EXPECT_GE(wa->TC(0, 28), 0) << name;
  EXPECT_LT(wa->TC(0, 28), 0.3) << name;
  for (int n = 1; n <= 12; ++n) EXPECT_GE(wa->TC(n, 44), 0) << name;
  return true;
}

TEST(RecordSummaryRealEcg, DiagnosedRecords) { test::expectMostRecordsReached(test::realEcgFiles(), summarizeRealRecord); }

TEST(RecordSummaryRealEcg, AnnotatedRecords) {
  test::expectMostRecordsReached(test::annotatedEcgFiles(), summarizeRealRecord);
}

}  // namespace
}  // namespace talvesk::analysis
