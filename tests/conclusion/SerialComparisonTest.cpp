/*
 * Checks what the conclusion says when an ECG is compared with an earlier one of the same patient.
 * Most tests conclude two synthetic ECGs in turn on one engine, carry the first one's results,
 * findings and lead list over to the second, and then examine the written text together with the
 * engine's dynamics record. The order matters, since the second conclusion reads what the first
 * left behind. Others call a single step of the comparison directly, or check the phrase table
 * against the authored rule set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ConclusionFixtures.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/AnswerGenitive.h"
#include "conclusion/Conclusion.h"

namespace talvesk::conclusion {
namespace {

using Lines = std::vector<std::string>;
using Change = std::function<void(analysis::WorkArea&)>;

// A count of whole days from the end of 1899; a fraction added to it is the time of day, which the
// header line does not show.
constexpr double kMarch5th2024 = 45356;
const std::string kHeader = "            По сравнению с ЭКГ  N 17  от 05.03.2024";

// Two ECGs of one patient: the reference (a normal ECG with `ref` applied) is
// concluded first, its results kept as TP and its findings block as din2;
// then the current ECG (a normal ECG with `cur` applied) is concluded with
// the comparison.
class SerialComparison : public ::testing::Test {
 protected:
  // Returns the text of the second conclusion. Both write to the same directory, so the first text
  // has to be finished with before the second run.
  Lines compare(const Change& ref, const Change& cur) {
    wa = test::measuredWorkArea(tmp.path());
    test::setNormalEcg(*wa);
    ref(*wa);
    wa->ComparisonPass = 1;
    MakeConclusion(*wa, engine, inputs);
    // Copied before the engine is used again, because the next conclusion fills CurrentDin2 with
    // its own findings.
    inputs.ReferenceDin2 = engine.CurrentDin2;
    inputs.RefLeadCount = wa->LeadCount;
    inputs.RefLeadPresent.fill(0);
    // LeadOrder lists lead numbers by position from 1, while RefLeadPresent is indexed by the lead
    // number itself.
    for (int k = 1; k <= wa->LeadCount; ++k) inputs.RefLeadPresent[static_cast<std::size_t>(wa->LeadOrder[k])] = 1;
    analysis::KeepComparisonResults(*wa, 2);
    // The work area is replaced on the next line, so the kept results have to be copied out of it
    // first.
    const auto kept = wa->TP;
    wa = test::measuredWorkArea(tmp.path());
    wa->TP = kept;
    wa->ComparisonNumber = 17;
    wa->ComparisonDate = kMarch5th2024 + 0.4;
    test::setNormalEcg(*wa);
    // Applied on top of the normal ECG, so a change has to set only what differs from normal.
    cur(*wa);
    wa->ComparisonPass = 2;
    MakeConclusion(*wa, engine, inputs);
    return test::zaklLines(tmp.path());
  }
  // The comparison's part of the text: from its "8" marker through its "7".
  static Lines comparisonPart(const Lines& all) {
    // Markers are matched as whole lines. If there is no "8", from is already the end, the second
    // search finds nothing and the result is empty.
    auto from = std::find(all.begin(), all.end(), "8");
    auto to = std::find(from, all.end(), "7");
    return to == all.end() ? Lines{} : Lines(from, to + 1);
  }
  test::TempDir tmp;
  ConclusionInputs inputs;
  ConclusionEngine engine{test::authoredKnowledgeBase()};
  std::unique_ptr<analysis::WorkArea> wa;
};

const Change kSame = [](analysis::WorkArea&) {};

TEST_F(SerialComparison, UnchangedEcgHasNoDynamics) {
  const Lines all = compare(kSame, kSame);
  // The fifth line holds the parameter changes and is empty here because no value differs; later
  // tests read that line as part[4].
  EXPECT_EQ(comparisonPart(all), (Lines{"8", "3", kHeader, "0", "", "1", " без динамики", "7"}));
  EXPECT_EQ(engine.DynamicsRecord, (std::array<u8, kDynamicsSize>{}));
  EXPECT_EQ(engine.SameLeadSet, 1);
  EXPECT_EQ(engine.ComparisonGrade, 0);
}

// Pins the layout of the parameter line: a sign on each change, two decimals for PQ and QRS, three
// for QTc, whole numbers for rate and axis, the axis padded after its sign so that 3 degrees reads
// "+ 3".
TEST_F(SerialComparison, ParameterChangesAreWrittenWithSignsAndWidths) {
  // Rate 70 -> 95, QRS 0.09 -> 0.12, PQ 0.16 -> 0.14, axis +60 -> +63.
  const Lines all = compare(kSame, [](analysis::WorkArea& w) {
    w.TC(0, 31) = 95;
    w.TC(0, 28) = 0.12f;
    w.TC(0, 25) = 0.14f;
    w.TC(0, 16) += 3;
  });
  const Lines part = comparisonPart(all);
  ASSERT_GE(part.size(), 6u);
  EXPECT_EQ(Lines(part.begin(), part.begin() + 4), (Lines{"8", "3", kHeader, "0"}));
  // QTc(B) 0.38 (1/sqrt(60/95) - 1/sqrt(60/70)) = 0.0677; QTc(F) with cube roots 0.0428.
  EXPECT_EQ(part[4], "PQ -0.02   QRS +0.03   QTc(B) +0.068   QTc(F) +0.043   ЧСС +25   Эл.о + 3");
  EXPECT_EQ(part[5], "1");
  // The serial set reports the rate and the QRS changes and nothing says " без динамики".
  EXPECT_NE(std::find(part.begin(), part.end(), "-Учащение ритма"), part.end());
  EXPECT_NE(std::find(part.begin(), part.end(), "-Расширение комплекса QRS"), part.end());
  EXPECT_EQ(std::find(part.begin(), part.end(), " без динамики"), part.end());
  EXPECT_EQ(engine.ComparisonGrade, 4);
}

TEST_F(SerialComparison, ChangesWithinTheTolerancesAreNoDynamics) {
  // Rate +20, QRS +0.02, QT +0.04, axis +2: on the thresholds, not beyond them.
  const Lines part = comparisonPart(compare(kSame, [](analysis::WorkArea& w) {
    w.TC(0, 31) = 90;
    w.TC(0, 28) = 0.11f;
    w.TC(0, 16) += 2;
  }));
  // Eight lines, as many as for an unchanged ECG, so no serial statement was added.
  ASSERT_EQ(part.size(), 8u);
  EXPECT_EQ(part[6], " без динамики");
  // An axis change of 2 degrees is left out of the parameter line, while the change of 3 degrees
  // in the test above is printed.
  EXPECT_EQ(part[4].find("Эл.о"), std::string::npos);
}

// Sets the rhythm code, the flag in column 1 of all twelve leads, and PQ to 0, the interval having
// no meaning without a P wave.
const Change kAtrialFibrillation = [](analysis::WorkArea& w) {
  w.SummaryCodes[6] = 9;
  for (int l = 1; l <= 12; ++l) w.LeadComplexFlags(l, 1) = 1;
  w.TC(0, 25) = 0;
};

// The statement is quoted in the nominative after "Не регистрируется", unlike the appearance line,
// which needs the genitive.
TEST_F(SerialComparison, StatementThatDisappeared) {
  const Lines part = comparisonPart(compare(kAtrialFibrillation, kSame));
  EXPECT_NE(std::find(part.begin(), part.end(), "-Не регистрируется Фибрилляция предсердий"), part.end());
  EXPECT_EQ(engine.DynamicsRecord[0], 1);
  // Item codes start after index 32, so item n is read at 32 + n.
  EXPECT_EQ(engine.DynamicsRecord[32 + 1], 1);  // item 1 improved
}

TEST_F(SerialComparison, StatementThatAppeared) {
  const Lines part = comparisonPart(compare(kSame, kAtrialFibrillation));
  EXPECT_NE(std::find(part.begin(), part.end(), "-Отмеч. появление фибрилляции предсердий"), part.end());
  EXPECT_EQ(engine.DynamicsRecord[0], 5);        // serial mode: the largest code
  EXPECT_EQ(engine.DynamicsRecord[32 + 1], 5);
  EXPECT_EQ(engine.DynamicsRecord[1], 4);        // conduction code of a new fibrillation
}

// Every statement the serial items report has its genitive, so no line reads
// "появление" followed by a nominative; a phrase outside the table is left as
// it stands.
TEST(SerialPhrases, EveryReportedStatementHasItsGenitive) {
  const KnowledgeBase& kb = test::authoredKnowledgeBase();
  int items = 0;
  for (i16 a : kb.serialItems.answers) {
    if (a <= 0) continue;
    ++items;
    // Answer numbers count from 1, so the number is checked against the table size before a - 1 is
    // used as an index.
    ASSERT_LE(static_cast<std::size_t>(a), kb.answers.size());
    const std::string& phrase = kb.answers[static_cast<std::size_t>(a - 1)].phrase;
    EXPECT_TRUE(hasGenitive(phrase)) << "answer " << a << ": " << phrase;
    // Having an entry is not enough: the genitive must also differ from the phrase it replaces.
    EXPECT_NE(genitivePhrase(phrase), phrase) << "answer " << a;
  }
  // Without this, a rule set with no serial items would pass with nothing checked.
  EXPECT_GT(items, 0);
  EXPECT_EQ(genitivePhrase("Полная блокада левой ножки пучка Гиса"), "полной блокады левой ножки пучка Гиса");
  EXPECT_EQ(genitivePhrase("Неизвестное утверждение"), "Неизвестное утверждение");
}

TEST_F(SerialComparison, StatementPresentInBothIsNotReported) {
  const Lines part = comparisonPart(compare(kAtrialFibrillation, kAtrialFibrillation));
  for (const auto& l : part) EXPECT_EQ(l.find("Фибрилляция"), std::string::npos) << l;
}

// expected runs from the first line of the rate comparison to the closing "7"; answer is 0 when
// the rate change is too small to be stated.
struct PacedCase {
  float refRate, curRate;
  Lines expected;
  int answer;
};

// A change of exactly 10 is already stated: 80 to 90 gives tachycardia and 60 to 50 bradycardia,
// while 89 and 51 give nothing.
TEST_F(SerialComparison, PacedRhythmIsComparedByRateOnly) {
  const std::vector<PacedCase> cases = {
      {80, 90, {"- отмечается появление Тахикардии. Исключить ошибку кардиостимуляции", "   ЧСС  10", "2", " Cito", "7"}, 28},
      {80, 89, {"7"}, 0},
      {60, 50, {"- отмечается появление Брадикардии. Исключить ошибку кардиостимуляции", "   ЧСС -10", "2", " Cito", "7"}, 29},
      {60, 51, {"7"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.curRate);
    const Lines all = compare([&](analysis::WorkArea& w) { w.TC(0, 31) = c.refRate; },
                              [&](analysis::WorkArea& w) {
                                w.TC(0, 31) = c.curRate;
                                // Only the current ECG carries the pacing code; the reference
                                // differs from normal in its rate alone.
                                w.SummaryCodes[4] = analysis::kPacingDiagnosisCode;
                              });
    // The paced ECG's own paragraphs come first, then the rate comparison.
    const auto paced = std::find(all.begin(), all.end(), "-Ритм электрокардиостимулятора");
    ASSERT_NE(paced, all.end());
    // The search starts at the pacemaker paragraph because an expected first line as short as "7"
    // could match earlier text.
    const auto from = std::find(paced, all.end(), c.expected.front());
    // Guards the slice below, which would otherwise run past the end of the text.
    ASSERT_GE(all.end() - from, static_cast<long>(c.expected.size()));
    EXPECT_EQ(Lines(from, from + static_cast<long>(c.expected.size())), c.expected);
    // The "8" marker opens the ordinary comparison, which a paced ECG does not get.
    EXPECT_EQ(std::find(all.begin(), all.end(), "8"), all.end());
    if (c.answer != 0) {
      EXPECT_EQ(engine.grade(c.answer), 5);
      EXPECT_EQ(wa->ConclusionResult[1], c.answer);
      EXPECT_EQ(engine.DynamicsRecord[0], 6);
    }
  }
}

// Calls the comparison step alone on a prepared list of codes. The rate rises from 70 to 95, so
// code 28 enters at index 1 and 4 and 9 move one place to the right; index 0 keeps its 3.
TEST_F(SerialComparison, PacedRateCodeGoesFirstWithoutLosingACode) {
  wa = test::measuredWorkArea(tmp.path());
  test::setNormalEcg(*wa);
  wa->TP = analysis::currentResults(*wa);
  // Here the pacing code is in the reference alone, and that is enough for the comparison by rate.
  wa->TP.SummaryCodes[4] = analysis::kPacingDiagnosisCode;
  wa->TC(0, 31) = 95;
  wa->ConclusionResult = {3, 4, 9, 0, 0, 0, 0, 0, 0, 0, 0};
  wa->ComparisonPass = 2;
  engine.bind(*wa, inputs);
  int urgency = 3;
  std::string summary;
  engine.WriteSerialComparison(urgency, summary);
  EXPECT_EQ(wa->ConclusionResult, (std::array<u8, 11>{3, 28, 4, 9, 0, 0, 0, 0, 0, 0, 0}));
}

// V2 and V3 are depressed as well, so a septal change would be there to report if the region were
// compared.
TEST_F(SerialComparison, MissingV1V2LeavesTheSeptumOutOfTheComparison) {
  // Horizontal ST depression by 1.5 mm in II, III, aVF and V2, V3; the current ECG lacks V1 and V2.
  auto depress = [](analysis::WorkArea& w) {
    for (int L : {2, 3, 6, 8, 9}) {
      w.TC(L, 12) -= 1.5f;
      w.LeadComplexFlags(L, 12) = 1;
    }
  };
  const Lines part = comparisonPart(compare(kSame, [&](analysis::WorkArea& w) {
    depress(w);
    // The ten remaining leads are packed from position 1 without gaps, and LeadCount is set to
    // match.
    int k = 0;
    for (int L = 1; L <= 12; ++L)
      if (L != 7 && L != 8) w.LeadOrder[++k] = static_cast<std::int16_t>(L);
    w.LeadCount = static_cast<std::uint8_t>(k);
  }));
  EXPECT_EQ(engine.SameLeadSet, 0);
  // The conditional applies to the whole test on g: regions 3 and 7 expect 0, the others 1.
  for (int g = 1; g <= kRegions; ++g) EXPECT_EQ(engine.RegionComparable[static_cast<std::size_t>(g)], g == 3 || g == 7 ? 0 : 1) << g;
  EXPECT_NE(std::find(part.begin(), part.end(), "-Появление депрессии сегмента ST нижней обл. "), part.end());
  // Region codes start after index 2, so region g is read at 2 + g.
  EXPECT_EQ(engine.DynamicsRecord[2 + 2], 3);  // inferior region marked
  EXPECT_EQ(engine.DynamicsRecord[2 + 3], 0);  // the septum cannot be compared
}

// The counterpart of the test above: with all leads present the septum joins the inferior region
// in one line.
TEST_F(SerialComparison, SameLeadsCompareTheSeptumToo) {
  const Lines part = comparisonPart(compare(kSame, [](analysis::WorkArea& w) {
    for (int L : {2, 3, 6, 7, 8, 9}) {
      w.TC(L, 12) -= 1.5f;
      w.LeadComplexFlags(L, 12) = 1;
    }
  }));
  EXPECT_NE(std::find(part.begin(), part.end(), "-Появление депрессии сегмента ST нижней, перегородочной обл. "), part.end());
  EXPECT_EQ(engine.DynamicsRecord[2 + 3], 3);
}

// The ischaemia answers of the comparison, by region, at their limits: each
// states its line, and the leads it found go into the ST and T table with
// the earlier and the current values.
TEST_F(SerialComparison, IschaemiaChangesAreStatedWithTheirTable) {
  using W = analysis::WorkArea;
  auto st = [](std::vector<int> leads, float mm, int slope = 1) {
    // Captured by value, since the returned function runs after the arguments of st are gone.
    return [=](W& w) {
      for (int L : leads) {
        w.TC(L, 12) = mm;
        w.LeadComplexFlags(L, 12) = static_cast<std::int16_t>(slope);
      }
    };
  };
  // Column 14 takes the depth of the negative T as a positive number, and column 13, the positive
  // T, is cleared so that the wave has one direction.
  auto negT = [](std::vector<int> leads, float mm) {
    return [=](W& w) {
      for (int L : leads) {
        w.TC(L, 13) = 0;
        w.TC(L, 14) = mm;
      }
    };
  };
  struct Case {
    const char* what;
    Change ref, cur;
    std::string line;  // "" = no ischaemia line and no table
    std::string tableRow = "";
  };
  // Several cases sit just inside a limit: 1.5 mm of elevation is stated in the limb leads but not
  // in V1-V3, and a negative T going from 1.5 to 2.5 mm is not stated.
  const Case cases[] = {
      {"new ST elevation in II, III, aVF", kSame, st({2, 3, 6}, 1.5f), "-Появление подъёма сегмента ST нижней обл. ",
       " II | 0.0| 1.5| 2.5| 2.5| 0.0| 0.0|"},
      {"elevation in V1-V3 short of 2 mm", kSame, st({7, 8, 9}, 1.5f), ""},
      {"new horizontal ST depression of 0.6 mm in V5, V6", kSame, st({11, 12}, -0.6f),
       "-Появление депрессии сегмента ST боковой обл. "},
      {"upsloping depression is not stated", kSame, st({11, 12}, -0.6f, 2), ""},
      {"depression in V4-V6", kSame, st({10, 11}, -0.8f), "-Появление депрессии сегмента ST боковой обл. "},
      {"new negative T of 2 mm in V2-V4", kSame, negT({8, 9, 10}, 2), "-Появление отрицательных зубцов T передней обл. "},
      {"a negative T only 1 mm deeper", negT({8, 9, 10}, 1.5f), negT({8, 9, 10}, 2.5f), ""},
      {"ST elevation that regressed", st({2, 3, 6}, 2.0f), kSame, "-Уменьшение подъёма сегмента ST нижней обл. "},
      {"ST depression that regressed", st({11, 12}, -1.0f), kSame,
       "-Уменьшение депрессии сегмента ST и отрицательных зубцов T боковой обл. "},
  };
  for (const auto& c : cases) {
    const Lines part = comparisonPart(compare(c.ref, c.cur));
    const bool table = std::find(part.begin(), part.end(), "Отв.|   ST    |    T+   |    T-   |") != part.end();
    if (c.line.empty()) {
      EXPECT_FALSE(table) << c.what;
      // Only the start of a line is compared, so any region named after these words would be
      // caught.
      for (const char* p : {"-Появление подъёма", "-Появление депрессии", "-Появление отрицательных", "-Уменьшение"})
        EXPECT_EQ(std::find_if(part.begin(), part.end(), [&](const std::string& l) { return l.rfind(p, 0) == 0; }),
                  part.end())
            << c.what;
      continue;
    }
    EXPECT_NE(std::find(part.begin(), part.end(), c.line), part.end()) << c.what;
    EXPECT_TRUE(table) << c.what;
    if (!c.tableRow.empty()) {
      const auto row = std::find_if(part.begin(), part.end(), [&](const std::string& l) { return l.rfind(" II |", 0) == 0; });
      // A missing row is compared as an empty string, so the test reports a mismatch and does not
      // read past the end. The row gives earlier and current values in pairs for ST, T+ and T-.
      EXPECT_EQ(row == part.end() ? std::string() : *row, c.tableRow) << c.what;
    }
  }
}

TEST_F(SerialComparison, AnswerSetConditionModes) {
  wa = test::measuredWorkArea(tmp.path());
  engine.bind(*wa, inputs);
  engine.ClearConclusionTables();
  // Changed after bind, so the engine has to read these inputs in place. A state sits at the
  // answer number minus 1, and the mark of region m at 107 + 8 * 35 + m, here 389.
  inputs.ReferenceDin2[35 - 1] = 4;  // answer 35 at state 4 in the reference
  inputs.ReferenceDin2[107 + 8 * 35 + 2] = 1;
  struct Case { int mode; u8 useRegions; i16 region; int expected; };
  // Modes 0 and 1 ask whether the reference lacks or has the answer: region 2 is marked, so mode 1
  // holds there and fails for region 3, where mode 0 holds. Modes 2 and 3 give 0 and 1 while the
  // current ECG's tables are empty.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 1}, Case{2, 0, 0, 0}, Case{3, 0, 0, 1},
                       Case{1, 1, 2, 1}, Case{1, 1, 3, 0}, Case{0, 1, 3, 1}}) {
    SerialCondition r;
    r.number = 4;
    r.answers[0] = 35;
    r.mode = static_cast<i16>(c.mode);
    r.useRegions = c.useRegions;
    r.regions[0] = c.region;
    engine.EvalAnswerSetCondition(r);
    EXPECT_EQ(engine.value(10, 4), c.expected) << c.mode << " " << int(c.useRegions) << " " << c.region;
  }
}

}  // namespace
}  // namespace talvesk::conclusion
