#include <gtest/gtest.h>

#include "WorkplaceFixture.h"
#include "core/CodePage.h"
#include "workplace/AnalysisRun.h"

namespace talvesk::workplace {
namespace {

TEST(AnalysisRunTest, HistoryContextOfTheComparisonEcg) {
  struct Case {
    DiagnosisHeader current, comparison;
    int M;
    int code1, code2, days;
  };
  const Case cases[] = {
      {{20, 7, 0}, {0, 0, 0}, 11, 12, 0, 9},    // fresh infarct: 9 days at the older ECG
      {{40, 7, 0}, {0, 0, 0}, 11, 7, 0, 29},    // older than two weeks then
      {{10, 7, 0}, {0, 0, 0}, 11, 0, 0, 0},     // the infarct came after the older ECG
      {{40, 12, 0}, {0, 7, 0}, 11, 12, 0, 0},   // the older ECG already carries it: only the code itself
      {{0, 6, 0}, {0, 0, 0}, 59, 6, 0, 0},      // ischaemia within 60 days
      {{0, 6, 0}, {0, 0, 0}, 60, 0, 0, 0},
      {{0, 3, 15}, {0, 0, 0}, 100, 15, 3, 0},   // 10..20 first, then 1..5 within a year
      {{0, 3, 15}, {0, 0, 0}, 365, 15, 0, 0},
      {{0, 0, 15}, {0, 0, 0}, 10, 15, 0, 0},    // the second code handed on as it is
  };
  for (const Case& c : cases) {
    int days = 0;
    const HistoryContext ctx = comparisonContext(c.current, c.comparison, c.M, &days);
    EXPECT_EQ(ctx.code1, c.code1) << c.current.daysAfterInfarct << "/" << c.M;
    EXPECT_EQ(ctx.code2, c.code2);
    EXPECT_EQ(days, c.days);
  }
}

TEST(AnalysisRunTest, HistoryContextOfTheCurrentEcg) {
  EXPECT_EQ(currentContext({0, 0, 0}, {10, 7, 0}, 11).code1, 7);   // 21 days
  EXPECT_EQ(currentContext({0, 0, 0}, {2, 12, 0}, 11).code1, 12);  // 13 days
  EXPECT_EQ(currentContext({0, 0, 0}, {40, 7, 0}, 11).code1, 0);   // 51: no longer fresh
  EXPECT_EQ(currentContext({0, 7, 0}, {10, 7, 0}, 11).code1, 0);   // the current one says it itself
  const HistoryContext both = currentContext({0, 0, 0}, {0, 4, 16}, 500);
  EXPECT_EQ(both.code1, 4);
  EXPECT_EQ(both.code2, 16);
}

TEST(AnalysisRunTest, AgeAndDays) {
  EXPECT_EQ(PatientAge(2024, 3, 5, 1956, 3, 5), 68);
  EXPECT_EQ(PatientAge(2024, 3, 4, 1956, 3, 5), 67);
  EXPECT_EQ(PatientAge(2024, 2, 28, 1956, 3, 1), 67);
  EXPECT_EQ(daysBetweenPlusOne(45000.9, 45010.1), 11);
}

TEST(AnalysisRunTest, SerialTacticsTakeTheLinesAfterMarkerNineFirst) {
  const std::vector<std::string> lines{"1", cp::utf8ToCp1251("Первая строка"), "12", cp::utf8ToCp1251("Вторая строка"),
                                       "9", cp::utf8ToCp1251("После девяти"), "10", cp::utf8ToCp1251("После десяти"),
                                       "ab", "7"};
  const StudyTakt t = parseStudyTakt(lines);
  ASSERT_EQ(t.lines.size(), 4u);
  EXPECT_EQ(t.lines[0], (store::ZaklLine{"После девяти", 10}));   // style of marker 12 carried on
  EXPECT_EQ(t.lines[1], (store::ZaklLine{"После десяти", 14}));
  EXPECT_EQ(t.lines[2], (store::ZaklLine{"Первая строка", 1}));
  EXPECT_EQ(t.lines[3], (store::ZaklLine{"Вторая строка", 10}));
  EXPECT_EQ(t.lastTacticCode, 12);
}

// A flat line has no cycle to measure: the refusal must not carry the codes
// of the comparison ECG analysed just before it.
TEST(AnalysisRunTest, RefusedCurrentEcgKeepsNoCodesOfTheComparison) {
  test::TempDir data;
  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(TALVESK_US_DIR);
  const SampleEcg good = test::realEcg("cinc_E07500");
  AnalysisInput in;
  auto fill = [](analysis::AnalysisRecord& r, const SampleEcg* e, int number, double date) {
    r.LeadList[0] = 12;
    for (int k = 1; k <= 12; ++k) r.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
    if (e)
      for (int lead = 1; lead <= 12; ++lead)
        for (int i = 1; i <= e->samples; ++i) r.sample(lead, i) = e->leads[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(i - 1)];
    r.PacientNum = number;
    r.RecordSeconds = 10;
    r.InputDate = date;
    r.PatientAge = 60;
  };
  fill(in.current, nullptr, 2, 45010);
  in.comparison.emplace();
  fill(*in.comparison, &good, 1, 45000);
  in.settings.comparisonDue = true;
  in.settings.dataPath = data.path();
  auto wa = analysis::makeWorkArea();
  const AnalysisOutcome o = AnalisECG(*wa, in, kb);
  EXPECT_EQ(o.ComparisonState, 2);
  EXPECT_TRUE(o.comparisonDin2.has_value());
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.summary, kRefusedSummary);
  EXPECT_EQ(o.conclusion, (std::array<std::uint8_t, 11>{}));
  EXPECT_EQ(o.tpr.size(), 2824u);
  EXPECT_EQ(o.x6.size(), 960u);
  EXPECT_EQ(o.rr.size(), 964u);
}

}  // namespace
}  // namespace talvesk::workplace
