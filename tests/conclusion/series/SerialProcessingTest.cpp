#include <gtest/gtest.h>

#include <map>

#include "ConclusionFixtures.h"
#include "DatabaseTestSupport.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/AnswerGenitive.h"
#include "conclusion/series/ConclusionBatch.h"
#include "conclusion/Tables.h"
#include "conclusion/series/SerialProcessing.h"
#include "database/store/StudyColumns.h"

namespace talvesk::conclusion {
namespace {

const std::vector<int> kAllLeads = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> kNoV1V2 = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12};

// What the measurement of one study gives (set here directly).
struct Measured {
  std::vector<int> leads;
  float rate = 70;
  int rhythmFlag1 = 0;
  bool refused = false;
  std::map<int, float> st{};  // ST level of a lead, when not the normal one
};

QByteArray leadBlob(const std::vector<int>& leads) {
  QByteArray b(12, '\0');
  for (std::size_t k = 0; k < leads.size(); ++k) b[static_cast<qsizetype>(k)] = static_cast<char>(leads[k]);
  return b;
}

// A patient with four resting ECGs: 10 January, 20 February, 1 March (V1 and
// V2 missing) and 1 May 2024; the first is a consulted study.
class SerialProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The composite serial answers the dynamics tests name, with texts of their own.
    kb = test::authoredKnowledgeBase();
    nameAnswer(84, "Ишемия миокарда", "Ишемия", 20);
    nameAnswer(76, "Уменьшение ишемии", "Уменьш.ишемии", 21);
    nameAnswer(81, "Уменьшение повреждения", "Уменьш.повр.", 22);
    patient = test::addPatient(db(), QStringLiteral("ЛЕБЕДЕВ"));
    add(QDate(2024, 1, 10), {kAllLeads, 70, 0}, 1);
    add(QDate(2024, 2, 20), {kAllLeads, 72, 1}, 0);
    add(QDate(2024, 3, 1), {kNoV1V2, 76, 0}, 0);
    add(QDate(2024, 5, 1), {kAllLeads, 74, 0}, 0);
    loadSeries();
  }
  void nameAnswer(int k, const char* phrase, const char* shortName, int category) {
    AnswerRecord& a = kb.answers.at(static_cast<std::size_t>(k - 1));
    a.number = static_cast<i16>(k);
    a.phrase = phrase;
    a.shortName = shortName;
    a.setMark = 2;
    a.category = static_cast<i16>(category);
  }
  void add(QDate day, Measured m, int consulting) {
    const int id = test::addStudy(db(), patient, QDateTime(day, QTime(9, 0)), {{"CONSULTING", consulting}});
    test::addEcg(db(), id, 0, {{"STROK", static_cast<int>(m.leads.size())}, {"LEADS", leadBlob(m.leads)}});
    ids.push_back(id);
    measured[id] = m;
  }
  void loadSeries() {
    QString why;
    ASSERT_TRUE(series.LoadPacientStudies(db(), patient, ids.back(), std::nullopt, {}, &why)) << why.toStdString();
    ASSERT_EQ(series.PacientStudyIDs, ids);
  }
  MeasureStudy measure() {
    return [this](int id, analysis::WorkArea& wa, RhythmFlags& flags, std::string*) {
      const Measured& m = measured.at(id);
      test::setMeasuredLeads(wa, m.leads);
      test::setNormalEcg(wa);
      wa.TC(0, 31) = m.rate;
      wa.Css = static_cast<std::int16_t>(m.rate);
      flags.RhythmFlag1 = m.rhythmFlag1;
      wa.AnalysisFailed = m.refused ? 1 : 0;
      for (const auto& [lead, level] : m.st) wa.TC(lead, 12) = level;
      return true;
    };
  }
  // A processor with an engine of its own: nothing carries over from an earlier one.
  std::unique_ptr<SerialProcessor> processor() {
    engine = std::make_unique<ConclusionEngine>(kb);
    inputs = {};
    auto p = std::make_unique<SerialProcessor>(db(), *engine, inputs, tmp.path(), measure());
    p->setSeries(series, patient);
    return p;
  }
  void processInOrder(SerialProcessor& p, const std::vector<int>& order) {
    for (int i : order) {
      std::string why;
      ASSERT_TRUE(p.ProcessSerialECG(i, &why)) << why;
    }
  }
  QVariant column(int index, const char* name) {
    return test::select(db(), "SELECT * FROM study WHERE id = :id", {{"id", ids[static_cast<std::size_t>(index)]}})
        .at(0)
        .at(QString::fromLatin1(name).toUpper());
  }
  SerialStat stat(int index) {
    const QByteArray b = column(index, "stat").toByteArray();
    EXPECT_EQ(b.size(), 882);
    std::array<std::uint8_t, SerialStat::kBytes> bytes{};
    std::memcpy(bytes.data(), b.constData(), std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(b.size())));
    return SerialStat::decode(bytes);
  }
  db::Connection& db() { return base.db(); }

  test::TempDir tmp;
  test::TemplateCopy base;
  KnowledgeBase kb;
  int patient = 0;
  std::vector<int> ids;
  std::map<int, Measured> measured;
  store::PacientStudies series;
  std::unique_ptr<ConclusionEngine> engine;
  ConclusionInputs inputs;
};

TEST(SerialStatRecord, KeepsEveryCounterAtItsPlace) {
  SerialStat s;
  s.answers[1] = 1;
  s.answers[115] = -2;
  s.regions[30][7] = 3;
  s.groups[4] = 4;
  s.items[52] = 5;
  s.tactics[0] = 6;
  s.rhythmFlags[1] = 7;
  s.leads[4][12] = 8;
  const auto bytes = s.encode();
  struct Case { std::size_t offset; int value; };
  for (const Case c : {Case{0, 1}, Case{228, -2}, Case{230 + 2 * (29 * 7 + 6), 3}, Case{650 + 6, 4}, Case{658 + 102, 5},
                       Case{762, 6}, Case{778, 7}, Case{786 + 2 * (3 * 12 + 11), 8}})
    EXPECT_EQ(static_cast<std::int16_t>(bytes[c.offset] | bytes[c.offset + 1] << 8), c.value) << c.offset;
  EXPECT_EQ(SerialStat::decode(bytes), s);
}

TEST_F(SerialProcessingTest, SeriesWritesTheColumnsAndChoosesTheReferences) {
  auto p = processor();
  BatchResultFile batch = BatchResultFile::empty(45356.5, ids.front(), ids.back() + 1);
  p->setBatchFile(&batch);
  std::string why;
  ASSERT_TRUE(p->ProcessPatientSeries(&why)) << why;

  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(column(i, "tpr").toByteArray().size(), 2824);
    EXPECT_EQ(column(i, "din2").toByteArray().size(), 1155);
    EXPECT_EQ(column(i, "x6").toByteArray().size(), 960);
    EXPECT_FALSE(column(i, "comment").toString().isEmpty());
    EXPECT_FALSE(column(i, "z1").isNull());
    EXPECT_EQ(column(i, "rezdin").isNull(), i == 0);
    EXPECT_EQ(column(i, "rezdin_op").isNull(), i == 0);
  }
  // Index 1 takes ECG 0; index 2 takes ECG 0, whose leads cover the current
  // ones; index 3: the previous ECG lacks V1 and V2, and ECG 1, more than 20
  // days after ECG 0, is chosen.
  EXPECT_TRUE(column(0, "base").isNull());
  EXPECT_EQ(column(1, "base").toInt(), ids[0]);
  EXPECT_EQ(column(2, "base").toInt(), ids[0]);
  EXPECT_EQ(column(3, "base").toInt(), ids[1]);
  EXPECT_EQ(p->ReferenceIndex, 1);
  EXPECT_FALSE(p->CoveredPrev);
  EXPECT_TRUE(p->CoveredRef);
  // The reference of index 1 is its previous ECG: no second comparison.
  EXPECT_EQ(column(1, "rezdin_op").toByteArray(), QByteArray(117, '\0'));
  // The last comparison written is the one with the older reference.
  const auto zakl = test::zaklLines(tmp.path());
  EXPECT_NE(std::find(zakl.begin(), zakl.end(), "            По сравнению с ЭКГ  N " + std::to_string(ids[1]) + "  от 20.02.2024"),
            zakl.end());

  // The statistics add up along the series.
  const SerialStat s0 = stat(0), s3 = stat(3);
  EXPECT_EQ(s0.tactics, (std::array<std::int16_t, 8>{}));
  EXPECT_EQ(s3.tactics[0], 3);  // one per comparison
  EXPECT_EQ(s0.rhythmFlags[1], 0);
  EXPECT_EQ(s3.rhythmFlags[1], 1);
  const int code = column(0, "z1").toInt();
  ASSERT_GT(code, 0);
  EXPECT_EQ(s0.answers[static_cast<std::size_t>(code)], 1);
  EXPECT_GE(s3.answers[static_cast<std::size_t>(code)], 3);

  // Each processed study's record sits at its place; the id after them stays empty.
  for (int i = 0; i < 4; ++i) {
    const BatchRecord* r = batch.find(ids[static_cast<std::size_t>(i)]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->conclusion[1], column(i, "z1").toInt());
  }
  EXPECT_EQ(batch.records.back().conclusion, (std::array<std::uint8_t, 11>{}));
  ASSERT_TRUE(writeBatchResultFile(tmp.path() / "s.dta", batch, &why));
  const auto reread = readBatchResultFile(tmp.path() / "s.dta", &why);
  ASSERT_TRUE(reread) << why;
  EXPECT_EQ(encodeBatchResultFile(*reread), encodeBatchResultFile(batch));
}

TEST_F(SerialProcessingTest, AnyOrderGivesTheResultsOfTheSeriesInOrder) {
  // Index 3 first: its never-processed predecessors are processed before it.
  processInOrder(*processor(), {3});
  const auto first = test::dataSnapshot(db());
  EXPECT_EQ(stat(3).tactics[0], 3);
  // Again, in another order, each time with a fresh processor and engine.
  processInOrder(*processor(), {2, 0, 3, 1});
  EXPECT_EQ(test::dataSnapshot(db()), first);
  processInOrder(*processor(), {0, 1, 2, 3});
  EXPECT_EQ(test::dataSnapshot(db()), first);
  auto p = processor();
  processInOrder(*p, {3, 3, 1, 2});
  EXPECT_EQ(test::dataSnapshot(db()), first);
}

TEST_F(SerialProcessingTest, RefusedAnalysisKeepsTheStoredResults) {
  processInOrder(*processor(), {0, 1, 2});
  const QByteArray tpr = column(2, "tpr").toByteArray(), din2 = column(2, "din2").toByteArray();
  const SerialStat before = stat(2);
  measured[ids[2]].refused = true;
  measured[ids[2]].rate = 150;
  processInOrder(*processor(), {2});
  EXPECT_EQ(column(2, "tpr").toByteArray(), tpr);
  EXPECT_EQ(column(2, "din2").toByteArray(), din2);
  EXPECT_EQ(column(2, "comment").toString(), QStringLiteral("отказ"));
  EXPECT_EQ(column(2, "z1").toInt(), 0);
  // A refused ECG is not concluded, so nothing of it is compared.
  EXPECT_EQ(column(2, "rezdin").toByteArray(), QByteArray(117, '\0'));
  // The refused conclusion is not counted: only the comparison's tactic count remains.
  const SerialStat after = stat(2);
  EXPECT_EQ(after.tactics, before.tactics);
  EXPECT_LE(after.answers[static_cast<std::size_t>(column(0, "z1").toInt())],
            before.answers[static_cast<std::size_t>(column(0, "z1").toInt())] - 1);
}

TEST_F(SerialProcessingTest, IndexOutsideTheSeriesDoesNothing) {
  const auto before = test::dataSnapshot(db());
  auto p = processor();
  for (int index : {-1, 4}) {
    std::string why;
    EXPECT_TRUE(p->ProcessSerialECG(index, &why));
  }
  EXPECT_EQ(test::dataSnapshot(db()), before);
}

TEST_F(SerialProcessingTest, TrendTableMarksMissingLeadsAndLeavesTheAnalysisAlone) {
  auto p = processor();
  std::string why;
  ASSERT_TRUE(p->ProcessPatientSeries(&why)) << why;
  const float rate = p->workArea().TC(0, 31);
  const auto dynamics = engine->DynamicsRecord;
  const auto grades = engine->KBState;

  TrendTable t;
  ASSERT_TRUE(BuildTrendTable(db(), series, t, &why)) << why;
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.omitted, 0);
  const float rates[] = {70, 72, 76, 74};
  for (std::size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t.rows[r].params[1], rates[r]);
    EXPECT_FLOAT_EQ(t.rows[r].params[4], 0.09f);
    for (int n = 1; n <= 12; ++n) {
      const bool missing = r == 2 && (n == 7 || n == 8);
      for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(t.rows[r].leads[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] == TrendTable::kNoLead, missing)
            << n << "," << k;
    }
    for (int b = 0; b <= 16; ++b) EXPECT_EQ(t.rows[r].dynamics[static_cast<std::size_t>(b)], 0) << b;
  }
  // The stored comparison of index 3 is in its row from byte 17 on.
  const QByteArray rezdin = column(3, "rezdin").toByteArray();
  for (int b = 29; b <= 116; ++b) EXPECT_EQ(t.rows[3].dynamics[static_cast<std::size_t>(b)], static_cast<std::uint8_t>(rezdin[b]));
  // The analysis of the last study is still what it was.
  EXPECT_EQ(p->workArea().TC(0, 31), rate);
  EXPECT_EQ(engine->DynamicsRecord, dynamics);
  EXPECT_EQ(engine->KBState, grades);
}

TEST_F(SerialProcessingTest, ComparisonRunOverProcessedStudiesChangesNothing) {
  auto p = processor();
  std::string why;
  ASSERT_TRUE(p->ProcessPatientSeries(&why)) << why;
  ASSERT_TRUE(writeBatchResultFile(tmp.path() / "z.dta", BatchResultFile::empty(45356.5, 1, 0), nullptr));
  const auto before = test::dataSnapshot(db());
  ConclusionEngine e(test::authoredKnowledgeBase());
  ConclusionInputs in;
  ConclusionBatch batch(db(), test::authoredKnowledgeBase(), tmp.path(), ids.back(), storedResultsAnalysis(db(), e, in));
  ASSERT_TRUE(batch.run({"z", "n", std::to_string(ids.front()), std::to_string(ids.back())}, 45356.5).ran);
  EXPECT_EQ(test::dataSnapshot(db()), before);
}

}  // namespace
}  // namespace talvesk::conclusion

namespace talvesk::conclusion {
namespace {

std::vector<std::string> taktLines(const std::filesystem::path& dir) { return test::readCp1251Lines(dir / "t_takt.txt"); }

TEST_F(SerialProcessingTest, DynamicsTextWithoutFindings) {
  auto p = processor();
  processInOrder(*p, {0, 1});
  EXPECT_EQ(taktLines(tmp.path()), (std::vector<std::string>{"3", "     По сравнению с предыдущей ЭКГ от 10.01.24 без динамики", "9",
                                                             "3", "Динамика ЭКГ не требует обращения к врачу-функционалисту"}));
  EXPECT_EQ(column(1, "takt").toInt(), 0);
  // Against an older base ECG both comparisons are named, each date once.
  processInOrder(*p, {2});
  EXPECT_EQ(taktLines(tmp.path()), (std::vector<std::string>{"3", "     По сравнению с предыдущей ЭКГ от 20.02.24 без динамики",
                                                             "     По сравнению с базовой ЭКГ  от 10.01.24 без динамики", "9",
                                                             "3", "Динамика ЭКГ не требует обращения к врачу-функционалисту"}));
}

TEST_F(SerialProcessingTest, UrgentFindingLeadsTheTacticAndIsStoredAsItsCode) {
  auto p = processor();
  processInOrder(*p, {0, 1});
  const auto& kb = test::authoredKnowledgeBase();
  // A statement that appeared is named in the genitive.
  const std::string first = genitivePhrase(engine->answer(kb.serialItems.answers[0])->phrase);
  const std::string second = genitivePhrase(engine->answer(kb.serialItems.answers[7])->phrase);
  ASSERT_EQ(first, "фибрилляции предсердий");
  p->PrevDynamics.fill(0);
  p->PrevDynamics[0] = 2;
  p->PrevDynamics[33] = 7;  // item 1 appeared, urgent
  p->PrevDynamics[40] = 3;  // item 8 appeared
  engine->AnswerGrade(64) = 2;
  std::string why;
  ASSERT_TRUE(p->WriteDynamicsText(1, &why)) << why;
  EXPECT_EQ(taktLines(tmp.path()),
            (std::vector<std::string>{"3", "3", "Возможно перепутаны электроды на руках", "1",
                                      "-по сравнению с предыдущей ЭКГ отмечается появление " + second, "9", "15",
                                      "СРОЧНО отправьте ЭКГ врачу-функционалисту", "1",
                                      "-по сравнению с предыдущей ЭКГ от 10.01.24 отмечается появление " + first}));
  EXPECT_EQ(column(1, "takt").toInt(), 15);
  EXPECT_EQ(column(1, "z_d1").toInt(), kb.serialItems.answers[0]);
  EXPECT_EQ(column(1, "z_d2").toInt(), kb.serialItems.answers[7]);
}

TEST_F(SerialProcessingTest, TenParagraphsAtMostAndTheCommentKeepsItsLength) {
  auto p = processor();
  processInOrder(*p, {0, 1});
  // Two electrode notes, every serial item and the four overload groups: twelve paragraphs.
  p->PrevDynamics.fill(0);
  p->PrevDynamics[0] = 2;
  p->PrevDynamics[116] = 2;
  for (int i = 1; i <= 52; ++i) p->PrevDynamics[static_cast<std::size_t>(32 + i)] = 3;
  for (int g = 1; g <= 4; ++g) p->PrevDynamics[static_cast<std::size_t>(28 + g)] = 2;
  engine->AnswerGrade(64) = 2;
  std::string why;
  ASSERT_TRUE(p->WriteDynamicsText(1, &why)) << why;
  EXPECT_TRUE(p->DynamicsTruncated);
  const auto lines = taktLines(tmp.path());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "1"), 8);  // six items and two groups found room
  EXPECT_LE(column(1, "Comment_din").toString().size(), 100);
  EXPECT_NE(column(1, "z_d8").toInt(), 0);
  EXPECT_EQ(column(1, "z_d9").toInt(), 0);
  EXPECT_EQ(column(1, "takt").toInt(), 11);
}

}  // namespace
}  // namespace talvesk::conclusion

namespace talvesk::conclusion {
namespace {

// Entries of the dynamics record: the ischaemia grade, a region's grade and
// code, a composite item.
constexpr std::size_t kIschaemia = 2;
constexpr std::size_t regionGrade(int r) { return static_cast<std::size_t>(2 + r); }
constexpr std::size_t compositeItem(int s) { return static_cast<std::size_t>(84 + s); }

TEST_F(SerialProcessingTest, NewIschaemiaNamesItsRegionsAndTheLeadsWhoseStRose) {
  measured[ids[1]].st[7] = 2.5f;  // V1 raised above its limit of 2.0
  auto p = processor();
  processInOrder(*p, {0, 1});
  p->PrevDynamics.fill(0);
  p->PrevDynamics[0] = 2;
  p->PrevDynamics[kIschaemia] = 4;
  p->PrevDynamics[regionGrade(1)] = 4;  // anterior
  p->PrevDynamics[regionGrade(3)] = 4;  // septal
  p->PrevDynamics[compositeItem(16)] = 4;
  std::string why;
  ASSERT_TRUE(p->WriteDynamicsText(1, &why)) << why;
  EXPECT_EQ(taktLines(tmp.path()),
            (std::vector<std::string>{"3", "9", "12", "Отправьте ЭКГ врачу-функционалисту в дневное время", "1",
                                      "-Появилось по сравнению с предыдущей ЭКГ от 10.01.24 Ишемия миокарда передней, перегородочной обл.",
                                      "0", " такой уровень ST ранее регистрировался в отв. V1 ни разу   "}));
  EXPECT_EQ(column(1, "takt").toInt(), 12);
  EXPECT_EQ(column(1, "z_d1").toInt(), 84);
  EXPECT_EQ(column(1, "Comment_din").toString(), QStringLiteral("Ишемия"));
  EXPECT_EQ(p->UrgentItemGrade, 4);

  // After a bundle branch block went away the same change counts one grade more.
  p->PrevDynamics[67] = 1;  // serial item 35 improved
  ASSERT_TRUE(p->WriteDynamicsText(1, &why)) << why;
  const auto lines = taktLines(tmp.path());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " После разблокирования -Появилось по сравнению с предыдущей ЭКГ от 10.01.24 Ишемия миокарда передней, "
                      "перегородочной обл."),
            lines.end());
  EXPECT_EQ(column(1, "takt").toInt(), 13);
}

TEST_F(SerialProcessingTest, OneConductionFindingByRegionAndTheClinicalCodeSetsItsGrade) {
  auto p = processor();
  processInOrder(*p, {0, 1});
  p->PrevDynamics.fill(0);
  p->PrevDynamics[0] = 2;
  p->PrevDynamics[compositeItem(10)] = 3;
  p->PrevDynamics[compositeItem(11)] = 3;  // a second one of the group is not told
  p->PrevDynamics[9 + 2] = 2;              // the code of the inferior region
  p->ClinicalCode1 = 2;
  std::string why;
  ASSERT_TRUE(p->WriteDynamicsText(1, &why)) << why;
  const std::string phrase = engine->answer(SerialAnswerList[10])->phrase;
  EXPECT_EQ(taktLines(tmp.path()),
            (std::vector<std::string>{"3", "9", "12", "Отправьте ЭКГ врачу-функционалисту в дневное время", "1",
                                      "-Продолжается по сравнению с предыдущей ЭКГ от 10.01.24 " + phrase + " под вопросом нижней обл.",
                                      "0"}));
  EXPECT_EQ(p->UrgentItemGrade, 4);
  EXPECT_EQ(column(1, "z_d2").toInt(), 0);
}

TEST_F(SerialProcessingTest, PersistingIschaemiaSaysSinceWhenAndItsHistory) {
  auto p = processor();
  std::string why;
  ASSERT_TRUE(p->ProcessPatientSeries(&why)) << why;
  ASSERT_EQ(p->ReferenceIndex, 1);
  // The ECG of 1 March already showed it against its base, the one before did not.
  DynamicsBytes earlier{};
  earlier[kIschaemia] = 4;
  earlier[regionGrade(1)] = 4;
  QString qwhy;
  ASSERT_TRUE(series.SaveStudyRezdin(db(), 2, earlier, &qwhy)) << qwhy.toStdString();
  for (DynamicsBytes* d : {&p->PrevDynamics, &p->RefDynamics}) {
    d->fill(0);
    (*d)[0] = 2;
    (*d)[kIschaemia] = 4;
    (*d)[regionGrade(1)] = 4;
  }
  p->PrevDynamics[compositeItem(16)] = 3;
  p->RefDynamics[compositeItem(16)] = 5;
  ASSERT_TRUE(p->WriteDynamicsText(3, &why)) << why;
  EXPECT_EQ(taktLines(tmp.path()),
            (std::vector<std::string>{"3", "9", "13", "Обратитесь в поликлинику для коррекции лечения", "1",
                                      "-Ишемия миокарда передней обл., возникшее 01.03.24 cохраняется последние 61 дней (2 ЭКГ) "
                                      "при этом дальнейшее ухудшение передней обл.",
                                      "0", "3", " ещё ранее такого нарушения не было "}));
  EXPECT_EQ(column(3, "takt").toInt(), 13);
}

TEST_F(SerialProcessingTest, ImprovedIschaemiaAgainstThePreviousAndTheBaseEcg) {
  auto p = processor();
  std::string why;
  ASSERT_TRUE(p->ProcessPatientSeries(&why)) << why;
  struct Case {
    int index;
    bool againstBase;
    int item, region;
    std::string header, text;
  };
  const Case cases[] = {
      // Index 3: its previous ECG lacks V1 and V2, so the base ECG of 20 February tells the improvement.
      {3, true, 23, 5, "     По сравнению с базовой ЭКГ  от 20.02.24", "-Уменьшение повреждения боковой обл."},
      // Index 1: its previous ECG is its base and covers the leads.
      {1, false, 22, 2, "     По сравнению с предыдущей ЭКГ от 10.01.24", "-Уменьшение ишемии нижней обл."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    processInOrder(*p, {c.index});
    p->PrevDynamics.fill(0);
    p->RefDynamics.fill(0);
    DynamicsBytes& d = c.againstBase ? p->RefDynamics : p->PrevDynamics;
    d[0] = 1;
    d[compositeItem(c.item)] = 1;
    d[regionGrade(c.region)] = 1;
    ASSERT_TRUE(p->WriteDynamicsText(c.index, &why)) << why;
    EXPECT_EQ(taktLines(tmp.path()), (std::vector<std::string>{"3", "9", "3", "Динамика ЭКГ не требует обращения к врачу-функционалисту",
                                                               "3", c.header, "0", c.text}));
    EXPECT_EQ(column(c.index, "takt").toInt(), 1);
  }
}

}  // namespace
}  // namespace talvesk::conclusion

namespace talvesk::conclusion {
namespace {

// Regions 1 (передней) and 2 of a finding with their earlier counts: the
// least affected is named only when its count is at most half of the largest.
TEST(LessAffectedRegionsClause, NamesTheRegionsClearlyLessAffectedBefore) {
  const std::string front = std::string(RegionNames[1]);
  struct Case {
    std::vector<std::pair<int, int>> counts;
    bool byCompanions;
    std::string expected;
  } const cases[] = {
      {{{0, 0}, {4, 0}}, true, " но в " + front + " обл. впервые"},
      {{{2, 0}, {4, 0}}, true, " но в " + front + " обл. было 2 раз."},
      {{{0, 1}, {0, 3}}, false, " но в " + front + " обл. ухудшалось 1 раз."},
      {{{3, 0}, {4, 0}}, true, ""},   // not clearly less
      {{{0, 0}, {0, 0}}, true, ""},   // no history in either
      {{{0, 5}, {4, 5}}, false, ""},  // the links' counts decide here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(LessAffectedRegionsClause({1, 2}, c.counts, c.byCompanions), c.expected);
  }
  EXPECT_EQ(LessAffectedRegionsClause({1}, {{0, 0}}, true), "") << "one region is never less affected than itself";
}

}  // namespace
}  // namespace talvesk::conclusion
