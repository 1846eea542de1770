/*
 * Drives the conclusion step over measurement tables that are set by hand, then checks the answer
 * text, the stored grade and the answer codes. The fixture first fills a work area with a normal
 * ECG; a test then overwrites the few cells that show a finding and calls `conclude()`. That call
 * runs a new engine over the tables and reads the text back from the fixture's temporary
 * directory, so the cells must be set before it. Tests that loop over cases call `SetUp()` again
 * for each one, which brings back the normal tables. The last test takes the other route and lets
 * the measurement driver start the conclusion as one of its stages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ConclusionFixtures.h"
#include "analysis/MeasurementDriver.h"
#include "conclusion/Conclusion.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::conclusion {
namespace {

using Lines = std::vector<std::string>;

// Answer lines are compared whole, so the two leading spaces are part of the expected text.
const std::string kSinusNote = "  синусовый ритм: P положительный в I, II, не положительный в aVR";

// Tables of single findings, shared by the tests that name them.
void completeLbbb(analysis::WorkArea& w) {
  w.TC(0, 28) = 0.15f;
  // Leads are numbered I, II, III, aVR, aVL, aVF, V1 to V6 from 1, so these are I, aVL, V5 and V6,
  // each given the notched R code.
  for (int l : {1, 5, 11, 12}) w.LeadComplexFlags(l, 6) = 6;
  // V1 gives its evidence as a shape code here; `lbbbRS` further down reaches the same answer with
  // R and S amplitudes in V1 instead.
  w.LeadComplexFlags(7, 8) = 8;
}
void completeRbbb(analysis::WorkArea& w) {
  w.TC(0, 28) = 0.13f;
  w.LeadComplexFlags(7, 6) = 5;
  w.TC(1, 27) = 0.06f;
  w.TC(12, 27) = 0.06f;
}
// Row 0 holds values of the whole record. The voltage is entered there directly, and the R and S
// of the single leads stay normal.
void sokolowLvh(analysis::WorkArea& w) { w.TC(0, 39) = 40; }
void firstDegreeAvBlock(analysis::WorkArea& w) { w.TC(0, 25) = 0.24f; }

// A finding, the tables that show it and the answer line that names it.
struct Finding {
  // Used only in failure messages.
  const char* finding;
  std::function<void(analysis::WorkArea&)> tables;
  // The tests that use this type look for an equal line, so the leading dash and any trailing
  // space must be given.
  std::string line;
};
const Finding kCompleteLbbb{"complete LBBB", completeLbbb, "-Полная блокада левой ножки пучка Гиса"};
const Finding kCompleteRbbb{"complete RBBB", completeRbbb, "-Полная блокада правой ножки пучка Гиса"};
const Finding kSokolowLvh{"LVH by Sokolow", sokolowLvh, "-Признаки гипертрофии левого желудочка"};
const Finding kFirstDegreeAvBlock{"first-degree AV block", firstDegreeAvBlock, "-AV-блокада I степени"};

class Conclusion : public ::testing::Test {
 protected:
  // Tests also call this in the middle of a loop: it replaces the work area, so nothing set for
  // one case reaches the next. `inputs` and `din2` are not reset here.
  void SetUp() override {
    wa = test::measuredWorkArea(tmp.path());
    test::setNormalEcg(*wa);
  }
  Lines conclude(const KnowledgeBase& kb = test::authoredKnowledgeBase()) {
    // The engine is local, so no answer state survives from one call to the next; its result bytes
    // have to be copied out before it goes away.
    ConclusionEngine engine(kb);
    MakeConclusion(*wa, engine, inputs);
    din2 = engine.CurrentDin2;
    return test::zaklLines(tmp.path());
  }
  // Slot 0 holds the grade, so the answer codes are read from 1 to 10. Empty slots are dropped and
  // the order of the slots is kept.
  std::vector<int> codes() const {
    std::vector<int> c;
    for (int k = 1; k <= 10; ++k)
      if (wa->ConclusionResult[static_cast<std::size_t>(k)] != 0) c.push_back(wa->ConclusionResult[static_cast<std::size_t>(k)]);
    return c;
  }
  test::TempDir tmp;
  ConclusionInputs inputs;
  std::unique_ptr<analysis::WorkArea> wa;
  std::array<u8, kDin2Size> din2{};
};

TEST_F(Conclusion, NormalRecord) {
  // Each answer is a "1", its text line and a "0", followed by its explanation lines if it has
  // them. The first "1" belongs to no answer: it is there even when no conclusion is written.
  EXPECT_EQ(conclude(), (Lines{"1", "1", "-Синусовый ритм", "0", "1", "-Нормальное положение ЭОС", "0", "3", "9"}));
  EXPECT_EQ(wa->ConclusionResult[0], 1);
  EXPECT_EQ(codes(), (std::vector<int>{4, 9}));
  EXPECT_EQ(summaryText(*wa), "Синус.ритм,Положение ЭОС");
  EXPECT_FALSE(wa->ZaklFile.isOpen());
}

TEST_F(Conclusion, NormalRecordWithTheNormaParagraph) {
  // The flag adds a "2" section between the answers and the closing "3", and puts the single word
  // in the summary in place of the short names. The grade stays 1.
  inputs.ShowNormaFlag = 1;
  EXPECT_EQ(conclude(), (Lines{"1", "1", "-Синусовый ритм", "0", "1", "-Нормальное положение ЭОС", "0", "2", " Норма ",
                               "1", "3", "9"}));
  EXPECT_EQ(wa->ConclusionResult[0], 1);
  EXPECT_EQ(summaryText(*wa), "   Норма ");
}

TEST_F(Conclusion, HeartRate35IsUrgent) {
  wa->TC(0, 31) = 35;
  // The rate is kept in two places that different rules read, so both are set to describe one
  // consistent record.
  wa->Css = 35;
  EXPECT_EQ(conclude(), (Lines{"1", "1", "-Синусовая брадикардия", "0", kSinusNote, "  ЧСС < 60 в минуту",
                               "  возраст от 16 лет или не указан", "1", "-Нормальное положение ЭОС", "0", "2", " Cito", "3", "9",
                               "10", "3", "-Срочно показать врачу "}));
  EXPECT_EQ(wa->ConclusionResult[0], 7);
  // Code 46 takes the place of the normal rhythm's 4, while the normal axis, 9, stays.
  EXPECT_EQ(codes(), (std::vector<int>{46, 9}));
}

// The rate rule applies to a measured rate only: 0 means "not measured".
TEST_F(Conclusion, UnmeasuredHeartRateIsNotUrgent) {
  // Zero lies below any lower rate limit, so a plain "less than" test would raise this record to
  // grade 7.
  wa->TC(0, 31) = 0;
  conclude();
  EXPECT_EQ(wa->ConclusionResult[0], 1);
}

// Sinus bradycardia counts with grade 2 while the stage-1 rate is above 40.
TEST_F(Conclusion, BradycardiaGradeFollowsTheCycleRate) {
  wa->TC(0, 31) = 45;
  // The two rates lie on either side of the limit: 41 is above 40 and gives grade 2, while 40 is
  // not and gives 5. The table rate stays at 45 in both cases, so only `Css` can cause the
  // difference.
  for (auto [css, grade] : {std::pair{41, 2}, std::pair{40, 5}}) {
    SetUp();
    wa->TC(0, 31) = 45;
    wa->Css = static_cast<std::int16_t>(css);
    const Lines lines = conclude();
    EXPECT_EQ(wa->ConclusionResult[0], grade) << css;
    // The line for the doctor is expected once for grade 5 and not at all for grade 2.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "-Показать врачу  "), grade > 3 ? 1 : 0) << css;
  }
}

TEST_F(Conclusion, VerificationWritesNoConclusion) {
  wa->VerificationMode = 1;
  // A rate of 35 would otherwise give grade 7, so a result of 0 shows that the conclusion was
  // skipped and not merely normal.
  wa->TC(0, 31) = 35;
  EXPECT_EQ(conclude(), (Lines{"1"}));
  EXPECT_EQ(wa->ConclusionResult[0], 0);
  EXPECT_FALSE(wa->ZaklFile.isOpen());
}

// A record marked as paced (either referral code) names the paced rhythm, and
// the conduction, hypertrophy and PR findings that its paced complexes would
// otherwise show are not stated over them; unmarked, the same tables state
// the finding and no paced rhythm.
TEST_F(Conclusion, PacedRecordNamesThePacedRhythmAndNotWhatPacingMimics) {
  const std::string paced = "-Ритм электрокардиостимулятора";
  const Finding cases[] = {kCompleteLbbb, kCompleteRbbb, kSokolowLvh, kFirstDegreeAvBlock};
  auto named = [](const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const auto& c : cases) {
    // The value doubles as the index of the referral code to fill; 0 means that neither is filled.
    for (int marked : {0, 4, 5}) {  // unmarked, code 21 first, code 21 second
      SetUp();
      c.tables(*wa);
      if (marked) wa->SummaryCodes[marked] = analysis::kPacingDiagnosisCode;
      const Lines lines = conclude();
      EXPECT_EQ(named(lines, paced), marked != 0) << c.finding << ", marked " << marked;
      // The unmarked run is the control: it proves that the tables do show the finding, so its
      // absence in the marked runs is due to the pacing code.
      EXPECT_EQ(named(lines, c.line), marked == 0) << c.finding << ", marked " << marked;
      const auto stated = codes();
      // The rhythm must be stored once as code 50, whichever of the two places holds the mark.
      EXPECT_EQ(std::count(stated.begin(), stated.end(), 50), marked != 0 ? 1 : 0) << c.finding << ", marked " << marked;
      if (marked) {
        EXPECT_GE(wa->ConclusionResult[0], 2) << c.finding;
      }
    }
  }
}

// The reference pass keeps the results (din2) and writes nothing.
TEST_F(Conclusion, ReferencePassWritesNoText) {
  wa->ComparisonPass = 1;
  // The tables need a finding that differs from normal, or the result bytes would not show that
  // the rules had run.
  wa->TC(0, 31) = 120;
  EXPECT_EQ(conclude(), (Lines{"1"}));
  // Answer n has its state at index n - 1, hence 34 - 1.
  EXPECT_EQ(din2[34 - 1], 4);  // sinus tachycardia found
}

TEST_F(Conclusion, RecommendationIsWrittenInItsSection) {
  wa->LeadComplexFlags(1, 1) = 3;  // P negative in I
  wa->TC(1, 7) = 2;
  wa->TC(1, 10) = 8;               // S deeper than R in I
  wa->LeadComplexFlags(1, 5) = 3;  // T negative in I
  wa->LeadComplexFlags(4, 1) = 2;  // P upright in aVR
  const Lines lines = conclude();
  // Must stop the test on failure, because `lines.end() - 5` is undefined for a shorter vector.
  ASSERT_GE(lines.size(), 5u);
  const Lines tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (Lines{"3", "9", "1", "Возможно перепутаны электроды на руках. Рекомендуется повторная запись", "0"}));
  // The recommendation is also stored as an answer code, 64, after the codes of the findings.
  EXPECT_EQ(codes().back(), 64);
}

// A rule set of eleven answers that all hold: the first ten codes are kept,
// the eleventh still raises the grade. The numbers are ones the driver's fixed
// rules leave alone.
TEST_F(Conclusion, ElevenAnswersKeepTheFirstTen) {
  const std::vector<int> numbers = {4, 8, 9, 10, 12, 17, 30, 31, 32, 34, 36};
  KnowledgeBase kb;
  kb.codes.push_back(test::codeCondition(1, 21, {1}, 0, {}, 0));
  // Match mode 2 means "none of the listed values", so the condition holds when the code is not 1.
  kb.codes[0].match = 2;  // the rhythm is not "irregular": true here
  kb.mainProgram[0] = -7;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    // Only the eleventh answer carries grade 6; the others have 2. The final grade can therefore
    // be 6 only if the answer without a code slot was still counted.
    test::at(kb.answers, n) = test::answerRecord(n, "Ответ " + std::to_string(n), i == 10 ? 6 : 2, 1, 1);
    kb.answers[static_cast<std::size_t>(n - 1)].shortName = "Сокращение " + std::to_string(n);
    // Slot 0 of the program is already taken, so the answers start at 1, while the output order
    // starts at 0.
    kb.mainProgram[i + 1] = static_cast<i16>(n);
    kb.order.order[i] = static_cast<i16>(n);
  }
  test::padTable(kb.changeRecords, 4);
  Lines want{"1"};
  for (int n : numbers) want.insert(want.end(), {"1", "-Ответ " + std::to_string(n), "0"});
  want.insert(want.end(), {"3", "9", "10", "3", "-Показать врачу  "});
  EXPECT_EQ(conclude(kb), want);
  EXPECT_EQ(codes(), std::vector<int>(numbers.begin(), numbers.begin() + 10));
  EXPECT_EQ(wa->ConclusionResult[0], 6);
  // The summary of eleven short names is cut at 100 characters.
  EXPECT_EQ(cp::utf8ToCp1251(summaryText(*wa)).size(), 100u);
  // A search from position 0 tests the beginning only, because the end is cut. Three names of 12
  // characters and four of 13, each with its comma, fill 3 x 13 + 4 x 14 = 95 characters, which
  // leaves five letters of the eighth name.
  EXPECT_EQ(summaryText(*wa).rfind("Сокращение 4,Сокращение 8,", 0), 0u);
}

// Condition 1.72 caps the urgency at 6 and keeps " Cito" away.
TEST_F(Conclusion, ConditionSeventyTwoCapsTheUrgency) {
  KnowledgeBase kb;
  test::at(kb.codes, 72) = test::codeCondition(72, 21, {1});
  // Condition 72 sits at index 71. In mode 2 it holds here because the normal record does not have
  // the listed value 1.
  kb.codes[71].match = 2;
  test::padTable(kb.changeRecords, 4);
  // The rule set has no answers, so the grade comes from the rate alone; a rate this low gives 7
  // where condition 72 does not hold.
  wa->TC(0, 31) = 30;
  EXPECT_EQ(conclude(kb), (Lines{"1", "3", "9", "10", "3", "-Показать врачу  "}));
  EXPECT_EQ(wa->ConclusionResult[0], 6);
}

// Generated findings: the measurement tables a record with the finding gives.
// The conclusion names the finding and none of the others listed here.
TEST_F(Conclusion, KnownFindingsAreNamed) {
  using Case = Finding;
  // Writes both copies of the rate, since the urgency and the bradycardia grade read different
  // ones.
  auto setRate = [](analysis::WorkArea& w, int rate) {
    w.TC(0, 31) = static_cast<float>(rate);
    w.Css = static_cast<std::int16_t>(rate);
  };
  const Case cases[] = {
      {"sinus tachycardia", [&](analysis::WorkArea& w) { setRate(w, 120); }, "-Синусовая тахикардия"},
      {"sinus bradycardia", [&](analysis::WorkArea& w) { setRate(w, 45); }, "-Синусовая брадикардия"},
      kFirstDegreeAvBlock,
      {"atrial fibrillation",
       [&](analysis::WorkArea& w) {
         w.SummaryCodes[6] = 9;
         // Code 1 means that no P is coded. It is set in all twelve leads, and the PQ below is set
         // to "not measured" to agree with it.
         for (int l = 1; l <= 12; ++l) w.LeadComplexFlags(l, 1) = 1;
         w.TC(0, 25) = 0;
         // 88 keeps the plain wording. At 95 the line also names the tachysystolic form, and a
         // comparison of whole lines would then fail.
         setRate(w, 88);
       },
       "-Фибрилляция предсердий"},
      {"atrial flutter",
       [](analysis::WorkArea& w) {
         w.SummaryCodes[6] = 12;
         w.SummaryCodes[34] = 2;
         // This rate is printed in the expected line, so the two must change together.
         w.TC(0, 36) = 300;
         for (int l = 1; l <= 12; ++l) w.LeadComplexFlags(l, 1) = 1;
       },
       "-Трепетание предсердий, правильная форма 2:1 (ЧПС 300 уд/мин.) "},
      kCompleteLbbb,
      kCompleteRbbb,
      {"left axis deviation",
       [](analysis::WorkArea& w) {
         // The axis is given both as an angle and as a class code, and the two must agree.
         w.TC(0, 16) = -40;
         w.SummaryCodes[2] = 7;
       },
       "-Резкое отклонение ЭОС влево"},
      {"low voltage",
       [](analysis::WorkArea& w) {
         for (int l = 1; l <= 6; ++l) w.TC(l, 45) = 3;
       },
       "-Низкий вольтаж QRS в отведениях от конечностей"},
      kSokolowLvh,
  };
  auto named = [](const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  SetUp();
  // Without this control, a line written for every record would pass the positive checks below.
  const Lines normal = conclude();
  for (const auto& other : cases) EXPECT_FALSE(named(normal, other.line)) << "normal record names " << other.finding;
  for (const auto& c : cases) {
    SetUp();
    c.tables(*wa);
    const Lines lines = conclude();
    EXPECT_TRUE(named(lines, c.line)) << c.finding;
    // The case itself is skipped by comparing addresses, so both loops must take references into
    // the same array; copies would never be equal.
    for (const auto& other : cases)
      if (&other != &c) {
        EXPECT_FALSE(named(lines, other.line)) << c.finding << " also names " << other.finding;
      }
  }
}

// The authored criteria at and around their limits, on tables set directly.
// Each case states (or does not state) one answer line, and where the line's
// evidence matters, one explanation line beside it.
TEST_F(Conclusion, AuthoredCriteriaAtTheirLimits) {
  using W = analysis::WorkArea;
  auto setRate = [](W& w, int rate) {
    w.TC(0, 31) = static_cast<float>(rate);
    w.Css = static_cast<std::int16_t>(rate);
  };
  // An irregular rhythm whose irregularity the analysis puts down to a
  // block of the given rhythm kind.
  auto blockPauses = [](W& w, int kind) {
    w.SummaryCodes[9] = 3;
    w.SummaryCodes[6] = static_cast<std::int16_t>(kind);
  };
  auto rbbbWidth = [](W& w, float qrs) {
    w.TC(0, 28) = qrs;
    w.LeadComplexFlags(7, 6) = 6;  // notched R in V1
    for (int l : {1, 12}) {
      // At 0.03 s the S fails the test of length, so only the second half of the rule, S wider
      // than R, can hold. The negative value in the next cell stands for that.
      w.TC(l, 27) = 0.03f;   // S not longer than 40 ms ...
      w.TC(l, 22) = -0.01f;  // ... but wider than the R
    }
  };
  auto lbbbRS = [](W& w) {
    w.TC(0, 28) = 0.15f;
    for (int l : {1, 5, 11, 12}) w.LeadComplexFlags(l, 6) = 6;
    w.TC(7, 7) = 2;
    w.TC(7, 10) = 15;
  };
  auto rvh = [](W& w, float qrs) {
    // The voltages are the same for every caller, so only the QRS width decides: 0.09 s states the
    // hypertrophy and 0.12 s does not.
    w.TC(0, 28) = qrs;
    w.TC(7, 7) = 9;
    w.TC(7, 10) = 3;
  };
  auto qtc455 = [&](W& w, int sex) {  // QTc 0.455 s by the linear correction
    // Sex codes: 1 is a man, 2 a woman and 0 not given.
    w.SummaryCodes[1] = static_cast<std::uint8_t>(sex);
    setRate(w, 70);
    // The correction adds 0.00175 s for each beat above 60: 0.4375 + 10 x 0.00175 = 0.455. A
    // change of the rate above needs a new QT here.
    w.TC(0, 29) = 0.4375f;
  };
  auto stV2V3 = [](W& w, int sex, int age) {
    w.SummaryCodes[1] = static_cast<std::uint8_t>(sex);
    w.TC(0, 15) = static_cast<float>(age);
    for (int l : {8, 9}) w.TC(l, 12) = 2.2f;
  };
  struct Case {
    const char* what;
    std::function<void(W&)> tables;
    // Only the beginning has to match, so a short text in a negative case rules out every longer
    // form: "-Низкий вольтаж QRS" covers both the limb and the chest leads.
    std::string line;     // an answer line (its beginning)
    bool stated;
    // Compared whole, spaces included. When left empty, no explanation is checked.
    std::string evidence = "";  // an explanation line that must follow it
  };
  const Case cases[] = {
      {"rate 95 is sinus tachycardia", [&](W& w) { setRate(w, 95); }, "-Синусовая тахикардия", true, " ЧСС >  90 "},
      {"rate 90 is not", [&](W& w) { setRate(w, 90); }, "-Синусовая тахикардия", false},
      {"rate 58 is sinus bradycardia", [&](W& w) { setRate(w, 58); }, "-Синусовая брадикардия", true, "  ЧСС < 60 в минуту"},
      {"rate 60 is not", [&](W& w) { setRate(w, 60); }, "-Синусовая брадикардия", false},
      {"PQ 0.10 s is short", [](W& w) { w.TC(0, 25) = 0.10f; }, "-Укорочение интервала PQ", true, "  длит. PQ < 0.12 сек"},
      {"PQ not measured is not", [](W& w) { w.TC(0, 25) = 0; }, "-Укорочение интервала PQ", false},
      {"fibrillation at 95 is tachysystolic",
       [&](W& w) {
         w.SummaryCodes[6] = 9;
         setRate(w, 95);
       },
       "-Фибрилляция предсердий (тахисистолическая форма)", true},
      {"bifid P in I is sinus", [](W& w) { w.LeadComplexFlags(1, 1) = 5; }, "-Синусовый ритм", true},
      {"biphasic P in II, positive part larger, is sinus",
       [](W& w) {
         w.LeadComplexFlags(2, 1) = 4;
         // A value below 1 goes with the larger positive part and one above 1 with the larger
         // negative part; the next case uses 1.5.
         w.TC(2, 2) = 0.5f;
       },
       "-Синусовый ритм", true},
      {"biphasic P in II, negative part larger, is not",
       [](W& w) {
         w.LeadComplexFlags(2, 1) = 4;
         w.TC(2, 2) = 1.5f;
       },
       "-Синусовый ритм", false},
      {"no P coded in aVR does not veto sinus", [](W& w) { w.LeadComplexFlags(4, 1) = 1; }, "-Синусовый ритм", true},
      {"positive P in aVR is not sinus", [](W& w) { w.LeadComplexFlags(4, 1) = 2; }, "-Синусовый ритм", false},
      {"wandering pacemaker is not sinus", [](W& w) { w.SummaryCodes[6] = 4; }, "-Синусовый ритм", false},
      {"irregular sinus rhythm is sinus arrhythmia", [](W& w) { w.SummaryCodes[9] = 2; }, "-Синусовая аритмия", true},
      {"premature beats explain the irregularity",
       [](W& w) {
         w.SummaryCodes[9] = 2;
         w.SummaryCodes[17] = 2;
       },
       "-Синусовая аритмия", false},
      {"a blocked atrial premature beat likewise",
       [](W& w) {
         w.SummaryCodes[9] = 2;
         w.SummaryCodes[6] = 15;
       },
       "-Синусовая аритмия", false},
      // The pauses of a sinoatrial or AV block make the rhythm irregular by
      // dropped beats, not by a phasic change of the sinus rate.
      {"a sinoatrial block's pauses are not sinus arrhythmia", [&](W& w) { blockPauses(w, 7); }, "-Синусовая аритмия",
       false},
      {"nor those of a sinoatrial Wenckebach block", [&](W& w) { blockPauses(w, 11); }, "-Синусовая аритмия", false},
      {"nor those of a Mobitz I block", [&](W& w) { blockPauses(w, 10); }, "-Синусовая аритмия", false},
      {"the block itself is still stated", [&](W& w) { blockPauses(w, 7); }, "-Синоатриальная блокада II степени", true},
      {"notched R in V1, S in I and V6 wider than R: complete RBBB", [&](W& w) { rbbbWidth(w, 0.13f); },
       "-Полная блокада правой ножки пучка Гиса", true, " во всех отв I V6   S длиннее 0.04 сек или шире R"},
      {"the same at QRS 0.115 s: incomplete RBBB", [&](W& w) { rbbbWidth(w, 0.115f); },
       "-Неполная блокада правой ножки пучка Гиса", true},
      {"S in I and V6 neither long nor wide: no RBBB",
       [&](W& w) {
         rbbbWidth(w, 0.13f);
         w.TC(12, 22) = 0.01f;
       },
       "-Полная блокада правой ножки пучка Гиса", false},
      {"rS in V1: complete LBBB", [&](W& w) { lbbbRS(w); }, "-Полная блокада левой ножки пучка Гиса", true},
      {"a complete LBBB is shown to a doctor", [&](W& w) { lbbbRS(w); }, "-Показать врачу", true},
      {"RVH voltage with a narrow QRS", [&](W& w) { rvh(w, 0.09f); }, "-Признаки гипертрофии правого желудочка", true},
      {"RVH voltage with QRS 0.12 s is not RVH", [&](W& w) { rvh(w, 0.12f); },
       "-Признаки гипертрофии правого желудочка", false},
      {"ST depression in V4 and V5",
       [](W& w) {
         for (int l : {10, 11}) {
           // Just past the -0.5 mm limit; the shape code on the next line marks the depression as
           // horizontal.
           w.TC(l, 12) = -0.6f;
           w.LeadComplexFlags(l, 12) = 1;
         }
       },
       "-Депрессия ST, признаки ишемии миокарда боковой", true},
      {"every chest lead below 10 mm",
       [](W& w) {
         // The rule needs all six chest leads, so each one is set below its 10 mm limit.
         for (int l = 7; l <= 12; ++l) w.TC(l, 45) = 8;
       },
       "-Низкий вольтаж QRS в грудных отведениях", true, "  размах QRS < 10 мм во всех грудных отведениях"},
      {"the analysis's own low-voltage code alone is not low voltage", [](W& w) { w.SummaryCodes[12] = 2; },
       "-Низкий вольтаж QRS", false},
      {"axis class -30..0",
       [](W& w) {
         w.TC(0, 16) = -10;
         w.SummaryCodes[2] = 6;
       },
       "-Отклонение ЭОС влево", true},
      {"axis -35 is the marked deviation",
       [](W& w) {
         w.TC(0, 16) = -35;
         w.SummaryCodes[2] = 7;
       },
       "-Резкое отклонение ЭОС влево", true},
      {"supraventricular escape beats", [](W& w) { w.SummaryCodes[20] = 2; },
       "-Наджелудочковые выскальзывающие сокращения", true},
      {"aberrant escape beats", [](W& w) { w.SummaryCodes[30] = 2; }, "-Аберрантные выскальзывающие сокращения", true},
      {"a ventricular beat after a long pause", [](W& w) { w.SummaryCodes[7] = 2; },
       "-Желудочковые выскальзывающие сокращения", true},
      {"QTc 0.455 s in a man", [&](W& w) { qtc455(w, 1); }, "-Удлинение интервала QT", true,
       "  QTc >= 0.45 сек (мужчины)"},
      {"QTc 0.455 s in a woman", [&](W& w) { qtc455(w, 2); }, "-Удлинение интервала QT", false},
      {"QTc 0.455 s, sex not given", [&](W& w) { qtc455(w, 0); }, "-Удлинение интервала QT", false},
      {"ST up 2.2 mm in V2-V3, man of 50", [&](W& w) { stV2V3(w, 1, 50); }, "-Признаки острого повреждения миокарда",
       true},
      {"the same, sex not given", [&](W& w) { stV2V3(w, 0, 50); }, "-Признаки острого повреждения миокарда", false},
      {"Cornell voltage 30 mm, sex not given",
       [](W& w) {
         w.SummaryCodes[1] = 0;
         // 12.5 + 18 = 30.5 mm is above 28, the limit for men, which also serves when the sex is
         // not given. The QTc and V2-V3 cases treat an unknown sex the other way and state
         // nothing.
         w.TC(5, 7) = 12.5f;
         w.TC(9, 10) = 18;
       },
       "-Признаки гипертрофии левого желудочка", true, "  R aVL + S V3 > 28 мм (мужчины; пол не указан)"},
      {"RV1 + SV5 beyond 10.5 mm reads its limit",
       [](W& w) {
         // 8 + 4 = 12 mm, above the limit of 10.5.
         w.TC(7, 7) = 8;
         w.TC(11, 10) = 4;
       },
       "-Признаки гипертрофии правого желудочка", true, " R (V1)  +  S (V5)  > 10.5 мм "},
  };
  for (const auto& c : cases) {
    SetUp();
    c.tables(*wa);
    const Lines lines = conclude();
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.line, 0) == 0; });
    EXPECT_EQ(at != lines.end(), c.stated) << c.what;
    // Also keeps `at + 1` below from stepping past the end when the answer is absent.
    if (at == lines.end() || c.evidence.empty()) continue;
    // The next "1" opens another answer, so an explanation found after it would belong to that
    // one. If none follows, the search runs to the end of the text.
    auto end = std::find(at + 1, lines.end(), "1");
    EXPECT_NE(std::find(at, end, c.evidence), end) << c.what << ": no line \"" << c.evidence << "\"";
  }
}

// ST depression is ruled out, not stated, under cardiac glycosides.
TEST_F(Conclusion, StDepressionUnderGlycosidesIsToBeRuledOut) {
  for (int l : {2, 3, 6}) {
    wa->TC(l, 12) = -1.0f;
    wa->LeadComplexFlags(l, 12) = 1;  // horizontal
  }
  const Lines stated = conclude();
  const std::string line = "-Депрессия ST, признаки ишемии миокарда нижней обл. ";
  auto pos = std::find(stated.begin(), stated.end(), line);
  ASSERT_NE(pos, stated.end());
  // The line after the answer is its "0", so the first explanation is two lines on.
  EXPECT_EQ(*(pos + 2), " в отв II III aVF  ST ниже -0.5 мм ");
  EXPECT_EQ(std::find(stated.begin(), stated.end(), std::string(25, ' ') + "Исключить "), stated.end());
  // The first run used the same work area, so the tables are built anew and the glycoside code is
  // the only difference between the two runs.
  SetUp();
  for (int l : {2, 3, 6}) {
    wa->TC(l, 12) = -1.0f;
    wa->LeadComplexFlags(l, 12) = 1;
  }
  wa->SummaryCodes[13] = 1;
  const Lines ruledOut = conclude();
  pos = std::find(ruledOut.begin(), ruledOut.end(), std::string(25, ' ') + "Исключить ");
  ASSERT_NE(pos, ruledOut.end());
  // The heading opens its own part of the text, right after the "3". The answer's "1" comes next,
  // so the unchanged answer line is found two lines below the heading.
  EXPECT_EQ(*(pos - 1), "3");
  EXPECT_EQ(*(pos + 2), line);
}

TEST_F(Conclusion, Din2HoldsStatesRegionsAndTextFlags) {
  // ST elevation >= 1 mm in II, III and aVF: acute injury of the inferior region.
  for (int l : {2, 3, 6}) wa->TC(l, 12) = 2.0f;
  wa->TC(0, 31) = 120;  // tachycardia: sinus compound with rate text flags unset
  const Lines lines = conclude();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-Признаки острого повреждения миокарда нижней обл. "), lines.end());
  EXPECT_EQ(din2[95 - 1], 5);
  // The bytes of answer 95 are reached at 107 + 8 x 95 = 867, so this check reads index 869 and
  // the next one 872.
  EXPECT_EQ(din2[107 + 8 * 95 + 2], 1);
  EXPECT_EQ(din2[107 + 8 * 95 + 5], 0);
  EXPECT_EQ(din2[34 - 1], 4);
  EXPECT_EQ(wa->ConclusionResult[0], 7);
  // Its section comes from its regions: the inferior region grades section 9.
  EXPECT_EQ(wa->FindingGrades[9], 7);
  // Section 8 must stay at 0: the finding is graded under its region and not in a second section
  // as well.
  EXPECT_EQ(wa->FindingGrades[8], 0);
}

// The conclusion runs after the stages of the measurement driver, on the
// program's own rule set.
TEST_F(Conclusion, RunsAfterTheMeasurementStages) {
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp / "Errors.log");
  ConclusionEngine engine(test::authoredKnowledgeBase());
  analysis::AnalysisStages stages;
  // The tables are filled inside a stage and not before the call, so the expected grade can appear
  // only if the conclusion runs after that stage.
  stages.AnalyseRhythm = [](analysis::WorkArea& w) {
    test::setNormalEcg(w);
    w.TC(0, 31) = 35;
  };
  auto record = test::flatRecord(12, 10);
  auto area = analysis::makeWorkArea();
  // This area is separate from the fixture's own; it needs the same directory so that `zaklLines`
  // reads the text written for it.
  area->DataPath = tmp.path();
  const auto withConclusion = stagesWithConclusion(engine, inputs, stages);
  analysis::AnalyseStudy(*area, record, nullptr, withConclusion);
  const Lines lines = test::zaklLines(tmp.path());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), "-Срочно показать врачу ");
  EXPECT_EQ(area->ConclusionResult[0], 7);
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::conclusion
