/*
 * Runs the engine's WriteAnswerText on single answer records and compares the line it puts into
 * t_zakl.txt. Each test sets regions, measured values or text flags first, then writes, closes the
 * file and reads it back. The work area and the engine's tables carry over between writes, so
 * tests with several cases call SetUp again in between.
 */
#include <gtest/gtest.h>

#include "ConclusionFixtures.h"

namespace talvesk::conclusion {
namespace {

using Lines = std::vector<std::string>;

// The answer line as the writer composes it from regions, texts and rates.
class AnswerText : public ::testing::Test {
 protected:
  // The engine must be bound again after every new work area, as the previous one is destroyed by
  // the assignment.
  void SetUp() override {
    wa = test::measuredWorkArea(tmp.path());
    engine.bind(*wa, inputs);
    engine.ClearConclusionTables();
  }
  // Answers are numbered from 1: the record sits at answer - 1, while AnswerRegions is indexed by
  // the number itself.
  std::string line(int answer, std::vector<int> regions) {
    test::at(kb.answers, answer) = test::answerRecord(answer, "Изменения", 3, 2, 1);
    for (int m : regions) engine.AnswerRegions[static_cast<std::size_t>(answer)][static_cast<std::size_t>(m)] = 1;
    // Starts the file afresh, dropping the "1" that measuredWorkArea wrote; the "1" expected below
    // therefore comes from WriteAnswerText.
    SetUpFile();
    engine.WriteAnswerText(kb.answers[static_cast<std::size_t>(answer - 1)]);
    wa->ZaklFile.close();
    const Lines lines = test::zaklLines(tmp.path());
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "1");
    EXPECT_EQ(lines.back(), "0");
    return lines.size() == 3 ? lines[1] : std::string();
  }
  void SetUpFile() { wa->ZaklFile.rewrite(tmp / "t_zakl.txt"); }
  test::TempDir tmp;
  KnowledgeBase kb;
  ConclusionInputs inputs;
  ConclusionEngine engine{kb};
  std::unique_ptr<analysis::WorkArea> wa;
};

TEST_F(AnswerText, RegionsAndTheirFixedPhrases) {
  struct Case {
    std::vector<int> regions;
    const char* text;
  } cases[] = {
      {{}, "-Изменения"},
      {{2}, "-Изменения нижней обл. "},
      {{5, 1}, "-Изменения передней, боковой обл. "},
      {{1, 2, 3, 5}, "-Изменения обшир. передне-нижн. "},
      {{1, 2, 3}, "-Изменения глубок. перегородочн. "},
      {{1, 2, 5}, "-Изменения циркулярно-верхушечн. "},
      {{1, 3, 5}, "-Изменения обшир. передн. "},
  };
  int answer = 4;
  for (const auto& c : cases) {
    // Clears the regions of the case before. Otherwise {2} followed by {5, 1} would add up to {1,
    // 2, 5} and give a different phrase.
    SetUp();
    EXPECT_EQ(line(answer, c.regions), c.text);
  }
  SetUp();
  EXPECT_EQ(line(3, {2}), "-Изменения");  // answer 3 never names regions
}

TEST_F(AnswerText, RatesOfEpisodesAndAtrialWaves) {
  // All three values are set, but answer 87 prints only the 152; answer 49 below uses the other
  // two, as 3:1 and 288.
  wa->TC(0, 35) = 152;
  wa->TC(0, 36) = 288;
  wa->SummaryCodes[34] = 3;
  EXPECT_EQ(line(87, {}), "-Изменения (152 уд/мин.) ");
  SetUp();
  wa->TC(0, 36) = 288;
  wa->SummaryCodes[34] = 3;
  EXPECT_EQ(line(49, {}), "-Изменения 3:1 (ЧПС 288 уд/мин.) ");
  SetUp();
  EXPECT_EQ(line(49, {}), "-Изменения");  // nothing measured, nothing printed
}

TEST_F(AnswerText, TextItemsBeforeAndAfterThePhrase) {
  auto& before = test::at(kb.textItems, 1);
  before.placement = 2;
  before.texts = {"Выраженные", "Умеренные"};
  auto& after = test::at(kb.textItems, 2);
  after.placement = 1;
  after.texts = {"(парные)", "(редкие)"};
  // The arguments are item and variant, both from 1: item 1 supplies its first text, item 2 its
  // second. Placement 2 puts a text before the phrase, 1 after it.
  engine.textFlag(1, 1) = 1;
  engine.textFlag(2, 2) = 1;
  test::at(kb.answers, 10) = test::answerRecord(10, "изменения", 3, 2, 1);
  kb.answers[9].textItems = {1, 2, 0, 0};
  SetUpFile();
  engine.WriteAnswerText(kb.answers[9]);
  wa->ZaklFile.close();
  EXPECT_EQ(test::zaklLines(tmp.path()), (Lines{"1", "-Выраженные изменения (редкие)", "0"}));
}

}  // namespace
}  // namespace talvesk::conclusion
