/*
 * Tests the rule base as text source and as binary rule files. The first tests take a base through
 * parsing, validation, writing, loading and formatting and expect nothing to change, or feed the
 * validator small faulty sources. The RuleFiles tests write the authored base into a temporary
 * folder, damage or empty single files and check what LoadKnowledgeBase reports. The last one
 * carries a damaged base on to MakeConclusion, which must refuse it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ConclusionFixtures.h"
#include "conclusion/Conclusion.h"
#include "conclusion/KbSource.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::conclusion {
namespace {

using test::TempDir;

std::string slurp(const std::filesystem::path& p) { return test::readFile(p); }

KbSourceText authoredSource() {
  return {slurp(std::filesystem::path(TALVESK_KB_SOURCE) / "main.kb"),
          slurp(std::filesystem::path(TALVESK_KB_SOURCE) / "serial.kb")};
}

// Writes `kb`, loads it back and checks that nothing was lost.
KnowledgeBase throughFiles(const KnowledgeBase& kb, const std::filesystem::path& dir) {
  // Problems found while loading stay in the returned base, so callers assert complete() before
  // they use it.
  std::string error;
  EXPECT_TRUE(writeKnowledgeBase(kb, dir, &error)) << error;
  return LoadKnowledgeBase(dir);
}

TEST(KnowledgeBaseSource, AuthoredSourceIsValidAndComesBackFromTheCompiledFiles) {
  const KbSourceText src = authoredSource();
  std::vector<std::string> errors, notes;
  const KnowledgeBase parsed = parseKnowledgeBase(src, errors);
  validateKnowledgeBase(parsed, errors, notes);
  // Parser and validator add to one list, so this single check covers both. The validator's notes
  // are collected but do not fail the test.
  ASSERT_TRUE(errors.empty()) << errors.front();

  TempDir tmp;
  const KnowledgeBase loaded = throughFiles(parsed, tmp / "US");
  ASSERT_TRUE(loaded.complete()) << loaded.errors.front();
  const KbSourceText back = formatKnowledgeBase(loaded, errors);
  EXPECT_TRUE(errors.empty());
  // The rule files carry no comments, so these are stripped first. The rest is compared as exact
  // text: the authored files must keep the formatter's own layout and number style, or this fails
  // even when the rules are equal.
  EXPECT_EQ(back.main, stripSourceComments(src.main));
  EXPECT_EQ(back.serial, stripSourceComments(src.serial));
}

// Every field of every record type survives source -> files -> source, so the
// source can express whatever the files hold.
TEST(KnowledgeBaseSource, EveryFieldSurvivesTheRoundTrip) {
  // A field left at zero would pass even if the source dropped it, since it would come back as
  // zero anyway. A new field in a record type therefore needs a non-zero value here.
  KnowledgeBase kb;
  kb.mainProgram = {-5, 1, -6, 1, -7, 1, 2, -9, 3};
  kb.serialProgram = {-5, 1};
  auto& c = test::at(kb.codes, 3);
  c = test::codeCondition(3, 21, {9, 12, 13}, 6, {1, 2, 12}, 2);
  c.match = 2;
  c.mark = 1;
  c.printed = test::leadList({7, 8});
  auto& p = test::at(kb.params, 2);
  p = test::paramCondition(2, 12, 4, -0.5f, 1);
  p.addend = 0.25f;
  p.scope = 15;
  auto& r = test::at(kb.relations, 1);
  r.number = 1; r.scope = 1; r.p1 = 29; r.p2 = 31; r.form = 4; r.op = 4; r.k = -0.00175f; r.t = 0.555f;
  r.leadMode = 2; r.leads = r.printed = test::leadList({5});
  auto& l = test::at(kb.leadRelations, 2);
  l.scope = 1; l.p1 = 7; l.p2 = 10; l.lead1 = 5; l.lead2 = 9; l.form = 3; l.op = 3; l.t = 28;
  auto& cc = test::at(kb.compounds, 1);
  // The three arrays run in parallel by slot: slot 1 is a negated param 2. Slot 2 names compound
  // 1, which is this very record. The validator would report that, but this test does not call it
  // and checks only that the fields are carried over.
  cc.kinds = {1, 2, 5, 7, 0}; cc.numbers = {3, 2, 1, 2, 0}; cc.negation = {0, 1, 0, 0, 0};
  cc.combination = 2; cc.leadMode = 10; cc.leadCount = 1; cc.section = 4; cc.mark = 1;
  cc.leads = test::leadList({1, 2}); cc.printed = test::leadList({3}); cc.text = "составное"; cc.note = 1;
  kb.notes = {"примечание"};
  auto& n = test::at(kb.countings, 1);
  n.minimum = 2; n.text = "счёт"; n.region = 3; n.kinds[0] = 2; n.numbers[0] = 2; n.kinds[1] = 7; n.numbers[1] = 1;
  auto& t = test::at(kb.textItems, 1);
  t.placement = 2; t.texts = {"(парная)", "(ранняя)"}; t.kinds[0][0] = 1; t.numbers[0][0] = 3; t.required[1][0] = 1;
  t.kinds[1][0] = 2; t.numbers[1][0] = 2;
  auto& a = test::at(kb.answers, 2);
  a = test::answerRecord(2, "Фраза", 5, 5, 1, 2);
  a.explain = 1; a.setMark = 1; a.textItems = {1, 0, 0, 0};
  a.itemKinds[2] = 2; a.itemNumbers[2] = 2; a.itemRuleOut[2] = 1;
  a.vetoKinds[2][0] = 7; a.vetoNumbers[2][0] = 1; a.vetoRuleOut[2][0] = 1;
  a.exclKinds[0] = 1; a.exclNumbers[0] = 3; a.exclRuleOut[0] = 1;
  a.serialCode = 4; a.gateCode = 5; a.gateKind = 1; a.gateNumber = 3; a.gateValue = 1;
  a.findingSection = 3; a.linkGroup = 2; a.companionGroup = 1; a.category = 7; a.sectionCode = 17;
  test::at(kb.answers, 1) = test::answerRecord(1, "Первая", 2, 1, 3);
  kb.order.order[0] = 2;
  kb.order.order[1] = 1;
  kb.order.groupNames[1] = "группа";
  kb.order.groupMembers[1] = {1, 2, 0, 0, 0, 0, 0, 0};
  kb.order.answerGroup[1] = 2;
  // The serial tables use the same record types as the main ones, so the filled records are reused
  // to cover their separate files.
  test::at(kb.serialCompounds, 1) = cc;
  test::at(kb.serialCountings, 1) = n;
  test::at(kb.serialRelations, 1) = r;
  auto& sc = test::at(kb.serialConditions, 1);
  sc.used = 1; sc.answers = {1, 2}; sc.source = 1; sc.useRegions = 1; sc.mode = 3; sc.regions = {1, 2};
  // The padding comes first because the lines below index the second record directly.
  test::padTable(kb.changeRecords, 4);
  kb.changeRecords[1].text = "Изменение"; kb.changeRecords[1].answers = {1, 2, 0, 0}; kb.changeRecords[1].kinds = {2, 0};
  kb.changeRecords[1].numbers = {2, 0};
  // Entry 4 is spread over parallel arrays, and the same index in each makes up one item.
  kb.serialItems.answers[4] = 2; kb.serialItems.gateMode[4] = 1; kb.serialItems.codes[4] = {1, 2, 3, 4, 5, 6};
  kb.serialItems.kinds[4] = {1, 0, 0, 0}; kb.serialItems.numbers[4] = {3, 0, 0, 0}; kb.serialItems.required[4] = {1, 0, 0, 0};

  TempDir tmp;
  const KnowledgeBase loaded = throughFiles(kb, tmp / "a");
  ASSERT_TRUE(loaded.complete()) << loaded.errors.front();
  std::vector<std::string> errors;
  // Formatting and parsing share the error list, so the check below catches a problem from either.
  const KnowledgeBase reparsed = parseKnowledgeBase(formatKnowledgeBase(loaded, errors), errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  // Both bases are written by the same function, so a byte that differs between folders a and b
  // was lost or changed in the source text.
  const KnowledgeBase again = throughFiles(reparsed, tmp / "b");
  for (const auto& spec : ruleFileSpecs())
    EXPECT_EQ(slurp(tmp / "a" / spec.name), slurp(tmp / "b" / spec.name)) << spec.name;
}

TEST(KnowledgeBaseSource, ValidatorNamesWhatTheEngineCannotTakeOnTrust) {
  // The phrase is 81 characters, one over the limit of 80. The string is a variable of its own
  // because the case table keeps only a pointer from c_str(), which must stay valid through the
  // loop.
  const std::string longPhrase = "answer 1\n  phrase: \"" + std::string(81, 'x') + "\"\n\norder\n  answers: 1\n";
  struct Case {
    const char* source;
    const char* problem;
  };
  // Each source is cut down to what brings out its problem. Where an order block is present, the
  // answer is listed for writing, so "never written" is not what the case shows. A name in
  // brackets is checked against its number: "31 (ЧСС)" agrees, "31 (QRS)" does not.
  const Case cases[] = {
      {"program\n  answers: 5\n", "points beyond its table"},
      {"code 1\n  scope: 1\n  index: 50\n", "code index 50"},
      {"param 1\n  scope: 1\n  param: 47\n  op: >\n  threshold: 1\n", "parameter 47"},
      {"param 1\n  scope: 1\n  param: 31 (ЧСС)\n  op: 6\n  threshold: 1\n", "operation 6"},
      {"param 1\n  scope: 1\n  param: 31 (QRS)\n  op: >\n  threshold: 1\n", "does not match"},
      {"param 1\n  param: 31\n  op: >\n  threshold: 1\n\nanswer 1\n  phrase: \"x\"\n  item: param 1\n\norder\n  answers: 1\n",
       "never evaluated"},
      {"answer 1\n  phrase: \"x\"\n  item: answer 1\n\norder\n  answers: 1\n", "never counts as evidence"},
      {"answer 1\n  phrase: \"x\"\n  item: code 4\n\norder\n  answers: 1\n", "beyond its table"},
      {"answer 1\n  phrase: \"x\"\n  grade: 2\n", "never written"},
      {longPhrase.c_str(), "exceeds 80"},
      {"compound 1\n  term: compound 1\n", "refers to itself"},
      {"code 1\n  scope: 1\n  index: 21\n  values: 9\n  mode: share\n  leads: I II\n", "lead count"},
      {"answer 1\n  phrase: \"x\"\n  item: code 1 region 9\n\ncode 1\n  scope: 1\n  index: 21\n  values: 9\n\norder\n  answers: 1\n",
       "region outside"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors, notes;
    const KnowledgeBase kb = parseKnowledgeBase({c.source, ""}, errors);
    validateKnowledgeBase(kb, errors, notes);
    // The messages are joined and searched, so a source may raise further problems without failing
    // its case.
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    EXPECT_NE(all.find(c.problem), std::string::npos) << c.source << "\n--- got:\n" << all;
  }
}

class RuleFiles : public ::testing::Test {
 public:
  // Writes the complete set of files again on each call, which the damage test uses to undo the
  // previous case.
  void SetUp() override {
    ASSERT_TRUE(test::authoredKnowledgeBase().complete());
    std::string error;
    ASSERT_TRUE(writeKnowledgeBase(test::authoredKnowledgeBase(), us, &error)) << error;
  }
  // Cuts `by` bytes off the end. `by` must not exceed the file's size, since the unsigned
  // subtraction would wrap to a huge length.
  void truncate(const std::string& name, std::uintmax_t by) {
    const auto size = std::filesystem::file_size(us / name);
    std::filesystem::resize_file(us / name, size - by);
  }
  std::string allErrors(const KnowledgeBase& kb) {
    std::string all;
    for (const auto& e : kb.errors) all += e + "\n";
    return all;
  }
  TempDir tmp;
  // Must stay below `tmp`: members are initialised in the order of declaration, and this path is
  // built from it.
  std::filesystem::path us = tmp / "US";
};

TEST_F(RuleFiles, CompleteFilesLoadWithoutProblems) {
  const KnowledgeBase kb = LoadKnowledgeBase(us);
  EXPECT_TRUE(kb.complete()) << allErrors(kb);
  EXPECT_EQ(kb.answers.size(), test::authoredKnowledgeBase().answers.size());
  // The state files are created empty, and an existing one is left as it was.
  EXPECT_EQ(std::filesystem::file_size(us / "uss.tmp"), 0u);
  EXPECT_EQ(std::filesystem::file_size(us / "usd.tmp"), 0u);
  // The content is arbitrary; it only shows whether a second load empties or rewrites the file.
  test::writeFile(us / "uss.tmp", "abc");
  LoadKnowledgeBase(us);
  EXPECT_EQ(test::readFile(us / "uss.tmp"), "abc");
}

TEST_F(RuleFiles, DamagedFilesAreNamedAndMakeTheBaseIncomplete) {
  struct Case {
    const char* file;
    std::function<void(RuleFiles&)> damage;
    const char* problem;
  };
  // A cut inside a record is reported as a size that is no multiple, while a cut by whole records
  // shows up as a wrong count: 180 bytes off ud91.dta leave 3 records of 4. The us8.dta case
  // writes 41 records of 206 bytes, a clean multiple, so only the capacity check for 40 can catch
  // it.
  const Case cases[] = {
      {"us3.dta", [](RuleFiles& f) { f.truncate("us3.dta", 1); }, "не кратна"},
      {"us7.dta", [](RuleFiles& f) { f.truncate("us7.dta", 785 + 100); }, "не кратна"},
      {"us0.dta", [](RuleFiles& f) { f.truncate("us0.dta", 2000); }, "0 записей вместо 1"},
      {"us1.dta", [](RuleFiles& f) { std::filesystem::remove(f.us / "us1.dta"); }, "файл не найден"},
      {"ud91.dta", [](RuleFiles& f) { f.truncate("ud91.dta", 180); }, "3 записей вместо 4"},
      {"us8.dta", [](RuleFiles& f) { test::writeFile(f.us / "us8.dta", std::string(41 * 206, '\0')); }, "ёмкости таблицы 40"},
      {"us2.dta",
       [](RuleFiles& f) {
         std::string bytes = test::readFile(f.us / "us2.dta");
         // Records of this file are 70 bytes long, so offset 70 is the low byte of the second
         // record's number; it changes from 2 to 7 while the size stays right.
         bytes[70] = 7;  // the second record claims number 7
         test::writeFile(f.us / "us2.dta", bytes);
       },
       "запись 2 несёт номер 7"},
  };
  for (const auto& c : cases) {
    // Restores the file damaged by the case before, so that each load sees one fault only.
    SetUp();
    c.damage(*this);
    const KnowledgeBase kb = LoadKnowledgeBase(us);
    EXPECT_FALSE(kb.complete()) << c.file;
    const std::string all = allErrors(kb);
    EXPECT_NE(all.find((us / c.file).string()), std::string::npos) << all;
    EXPECT_NE(all.find(c.problem), std::string::npos) << all;
  }
}

TEST_F(RuleFiles, OptionalAndEmptyFilesAreNoProblem) {
  // A missing ud6.dta is accepted, unlike us1.dta in the test above, and an empty us6.dta simply
  // gives an empty counting table.
  std::filesystem::remove(us / "ud6.dta");
  test::writeFile(us / "us6.dta", "");
  std::string notes;
  // Two notes more than the base keeps: 16 and 17 are dropped without an error, and the last one
  // left is note 15.
  for (int i = 1; i <= 17; ++i) notes += "note " + std::to_string(i) + "\r\n";
  test::writeFile(us / "ust.dta", notes);
  const KnowledgeBase kb = LoadKnowledgeBase(us);
  EXPECT_TRUE(kb.complete()) << allErrors(kb);
  EXPECT_TRUE(kb.countings.empty());
  ASSERT_EQ(kb.notes.size(), 15u);
  EXPECT_EQ(kb.notes.back(), "note 15");
}

// A truncated rule file refuses the conclusion with one clear line naming the
// file, instead of concluding from a partial rule set.
TEST_F(RuleFiles, ConclusionFromADamagedBaseIsRefusedWithTheFileName) {
  // The override is global to the process, so it is taken back at the end of the test. The log is
  // opened before the load, so that messages from loading or concluding end up in it.
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp / "Errors.log");
  truncate("us3.dta", 10);
  const KnowledgeBase kb = LoadKnowledgeBase(us);
  ConclusionEngine engine(kb);
  auto wa = test::measuredWorkArea(tmp.path());
  // With a normal ECG in the work area, the refusal can only come from the rule base.
  test::setNormalEcg(*wa);
  MakeConclusion(*wa, engine, ConclusionInputs{});
  EXPECT_EQ(test::zaklLines(tmp.path()),
            (std::vector<std::string>{"1", "2", std::string(kIncompleteKnowledgeBaseLine) + "us3.dta "}));
  // No answer number may remain in the result either, since the caller reads it apart from the
  // written lines.
  EXPECT_EQ(wa->ConclusionResult[0], 0);
  EXPECT_EQ(wa->ConclusionResult[1], 0);
  EXPECT_FALSE(wa->ZaklFile.isOpen());
  EXPECT_NE(test::readCp1251(tmp / "Errors.log").find("us3.dta"), std::string::npos);
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::conclusion
