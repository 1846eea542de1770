// The report's values: integral indices, verdicts, detail codes and the
// heart regions' grades, and the wave tables' cells.
#include <gtest/gtest.h>

#include "twa/AlternansReport.h"

using namespace talvesk::twa;

namespace {

// A wave of `n` leads whose mean EAR is `ear[i]` (none where negative).
WaveAlternans wave(std::vector<long double> ear) {
  // The name table is built from the lead count, and the index check below gives a lead without an
  // entry an empty name instead of reading past the table.
  WaveAlternans w;
  const auto names = alternansLeadNames(ear.size());
  for (std::size_t i = 0; i < ear.size(); ++i) {
    TLeadAlternans l;
    l.LeadName = i < names.size() ? names[i] : "";
    if (ear[i] >= 0) {
      // The sum and count differ on purpose: an `ear` of 5 is stored as 10 over 2, so code that
      // took the sum for the mean would be caught. A negative value skips this block and leaves
      // the lead with no EAR and no AR.
      l.EARSum = 2 * ear[i];
      l.EARCount = 2;
      l.ARSum = ear[i];
      l.ARCount = 1;
    }
    w.push_back(l);
  }
  return w;
}

}  // namespace

TEST(AlternansReportTest, TopThreeTakesTheLargestInLeadOrder) {
  // The two fives and the three add up to 13; the negative entry has no mean and takes no place.
  EXPECT_EQ(topThreeEar(wave({1, 5, 3, 5, 0.5, -1})), 13.0L) << "equal values both enter";
  EXPECT_EQ(topThreeEar(wave({2, -1, -1})), 2.0L) << "fewer leads leave places at 0";
  EXPECT_EQ(topThreeEar(wave({0, 0, 0, -1})), 0.0L);
  EXPECT_EQ(topThreeEar(wave({1, 2, 3, 4})), 9.0L);
}

TEST(AlternansReportTest, VerdictBoundsBelongToTheLowerStep) {
  // With a threshold of 6 the steps lie at 2.5 x 6 = 15 and 5 x 6 = 30. A value exactly on a step
  // still gets the milder verdict.
  EXPECT_EQ(verdict(15, 6), "в пределах нормы");
  EXPECT_EQ(verdict(15.05L, 6), "патологичная");
  EXPECT_EQ(verdict(30, 6), "патологичная");
  EXPECT_EQ(verdict(30.05L, 6), "выраженно патологичная");
}

TEST(AlternansReportTest, GradeBoundsWithTheDefaultThreshold) {
  const struct {
    long double value;
    int grade;
  } cases[] = {{-1, 0}, {0, 0}, {0.1L, 0}, {15, 0}, {15.01L, 1}, {20, 1}, {20.01L, 2}, {25, 2}, {25.01L, 3},
               {30, 3}, {30.01L, 4}, {35, 4}, {35.01L, 5}, {40, 5}, {40.01L, 6}, {45, 6}, {45.01L, 7}, {1000, 7}};
  // From 15 upwards each further 5 begun adds one grade: 20 is still 1, 20.01 is 2. Above 45 the
  // grade stays at 7, as 1000 shows.
  for (const auto& c : cases) EXPECT_EQ(alternansGrade(c.value, 6), c.grade) << static_cast<double>(c.value);
}

TEST(AlternansReportTest, NoMeanEarGivesNormAndGapsAndZeroGrades) {
  AlternansRun run{wave(std::vector<long double>(12, -1)), wave(std::vector<long double>(12, -1)),
                   wave(std::vector<long double>(12, -1))};
  AlternansGrades grades;
  // Filling with 5 separates a region that is set to 0 from one that is left alone; a zeroed array
  // could not show the difference.
  grades.fill(5);
  const AlternansReport r = buildReport(run, {}, {17, "Иванов И.И.", "01.02.2026 10:11:12"}, grades);
  EXPECT_EQ(r.header, "№ 17 Иванов И.И. 01.02.2026 10:11:12");
  EXPECT_EQ(r.rhythmVerdict, "в пределах нормы");
  EXPECT_EQ(r.instabilityVerdict, "в пределах нормы");
  EXPECT_EQ(r.integral[1][1], "0.0");
  // The norm cell holds 2.5 x 6, from the default threshold, even though no lead was measured.
  EXPECT_EQ(r.integral[1][2], "15.0");
  for (const DetailRow& d : r.details) EXPECT_EQ(d.cell, (ReportCell{"--", true})) << d.code;
  for (const int region : {1, 2, 4, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(grades[static_cast<std::size_t>(region)], 0) << region;
  EXPECT_EQ(grades[3], 5) << "region 3 is never written";
  for (const WaveTable& t : r.waves)
    for (std::size_t row = 1; row < 4; ++row) EXPECT_EQ(t.rows[row][1], (ReportCell{"--", true}));
}

TEST(AlternansReportTest, DetailCodesOfTwelveLeads) {
  // I 1, II 2, III 3, aVR 4, aVL 5, aVF 6, V1 7 .. V6 12 on the T wave; P twice that.
  std::vector<long double> t, p;
  for (int i = 1; i <= 12; ++i) {
    t.push_back(i);
    p.push_back(2 * i);
  }
  // The waves stand in the order T, P, QRS. P is doubled so that a code fed by the wrong wave
  // gives a different number.
  AlternansRun run{wave(t), wave(p), wave(t)};
  AlternansGrades grades{};
  const AlternansReport r = buildReport(run, {}, {}, grades);
  const long double right = 7 + 8 + 0.125L * 3 + 0.25L * 6 + 0.125L * 4;  // 17.375
  const long double left = 11 + 12 + 0.25L * 1 + 0.25L * 5;               // 24.5
  EXPECT_EQ(r.details[0].value, right);
  EXPECT_EQ(r.details[1].value, left);
  EXPECT_EQ(r.details[2].value, 2 * right);
  EXPECT_EQ(r.details[3].value, 2 * left);
  EXPECT_EQ(r.details[0].cell, (ReportCell{"17.4", false}));
  EXPECT_EQ(r.details[1].name, "Деполяризация ЛП");
  EXPECT_EQ(grades[1], 1);  // 17.375
  EXPECT_EQ(grades[4], 2);  // 24.5
  EXPECT_EQ(grades[2], 4);  // 34.75
  for (int region = 5; region <= 10; ++region) EXPECT_EQ(grades[static_cast<std::size_t>(region)], 7);  // 49
  // The rhythm index is the top three of T, and the instability index the top three of P: 24 + 22
  // + 20 = 66.
  EXPECT_EQ(r.rhythm, 12 + 11 + 10);
  EXPECT_EQ(r.instability, 2 * 33);
  EXPECT_EQ(r.rhythmVerdict, "выраженно патологичная");  // 33 above 5 x 6
  EXPECT_EQ(r.instabilityVerdict, "выраженно патологичная");
  // 15 < 24 <= 30: pathological; the integral norm is 2.5 x A.
  AlternansRun lower{wave({8, 8, 8}), wave({5, 5, 5}), wave({1})};
  // T gives 8 + 8 + 8 = 24. P gives 5 + 5 + 5 = 15, which is exactly on the lower bound and
  // therefore still normal.
  const AlternansReport l = buildReport(lower, {}, {}, grades);
  EXPECT_EQ(l.rhythmVerdict, "патологичная");
  EXPECT_EQ(l.instabilityVerdict, "в пределах нормы");
}

TEST(AlternansReportTest, DetailCodesOfSixLeadsAndAMissingLead) {
  AlternansRun run{wave({1, 2, 3, 4, 5, 6}), wave({1, 2, 3, 4, -1, 6}), wave({1, 2, 3, 4, 5, 6})};
  AlternansGrades grades{};
  const AlternansReport r = buildReport(run, {}, {}, grades);
  // Six leads have no chest leads, so other weights apply: the right code is 1.5 + 1 + 6 + 2 =
  // 10.5 and the left one 1 + 1 + 5 = 7.
  EXPECT_EQ(r.details[0].value, 0.5L * 3 + 0.5L * 2 + 6 + 0.5L * 4);
  EXPECT_EQ(r.details[1].value, 1 + 0.5L * 2 + 5);
  EXPECT_EQ(r.details[2].value, 0.5L * 3 + 0.5L * 2 + 6 + 0.5L * 4);
  // One missing lead voids the whole sum that needs it; it is not counted as 0. The right code of
  // the same wave does not use aVL and keeps its value.
  EXPECT_EQ(r.details[3].value, -1) << "aVL of the P wave has no mean EAR";
  EXPECT_EQ(r.details[3].cell, (ReportCell{"--", true}));
  EXPECT_EQ(grades[5], 0);
}

TEST(AlternansReportTest, WaveCellsAreMarkedFromTheirThresholds) {
  WaveAlternans t(4);
  const auto names = alternansLeadNames(6);
  for (std::size_t i = 0; i < t.size(); ++i) t[i].LeadName = names[i];
  t[0].ARSum = 5.9L, t[0].ARCount = 1, t[0].EARSum = 12, t[0].EARCount = 2;                          // below both
  t[1].ARSum = 12, t[1].ARCount = 2, t[1].EARSum = 7, t[1].EARCount = 1, t[1].SPathologyCount = 1;  // at both
  t[2].ARSum = 3, t[2].ARCount = 1;                                                                   // AR only
  AlternansRun run{t, t, t};
  AlternansGrades grades{};
  AlternansSettings s;
  s.EAR_Threshold = 7;
  const AlternansReport r = buildReport(run, s, {}, grades);
  const WaveTable& w = r.waves[0];
  EXPECT_EQ(w.title, "Альтернация зубца Т");
  EXPECT_EQ(w.rows[1][0].text, "Средняя альтернация T (AR) (Класс.)");
  EXPECT_EQ(r.waves[2].rows[2][0].text, "Средняя альтернация QRS (EAR)");
  // A row holds its caption in cell 0 and then one cell for each lead, so lead `t[i]` is found in
  // column i + 1.
  ASSERT_EQ(w.rows[0].size(), 5u);
  EXPECT_EQ(w.rows[0][2], (ReportCell{"II", false}));
  EXPECT_EQ(w.rows[1][1], (ReportCell{"5.9", false}));
  EXPECT_EQ(w.rows[1][2], (ReportCell{"6.0", true}));
  EXPECT_EQ(w.rows[2][1], (ReportCell{"6.0", false}));
  EXPECT_EQ(w.rows[2][2], (ReportCell{"7.0", true}));
  // The last row is empty for a measured lead without findings and says "да" when the count is
  // above 0. Lead III has an AR but no EAR, and there this row shows the gap mark too.
  EXPECT_EQ(w.rows[3][1], (ReportCell{"", false}));
  EXPECT_EQ(w.rows[3][2], (ReportCell{"да", true}));
  EXPECT_EQ(w.rows[3][3], (ReportCell{"--", true}));
  EXPECT_EQ(w.rows[2][3], (ReportCell{"--", true}));
  EXPECT_EQ(w.rows[1][4], (ReportCell{"--", true}));
}
