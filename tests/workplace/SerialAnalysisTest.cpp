#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DatabaseTestSupport.h"
#include "RealEcg.h"
#include "SyntheticEcg.h"
#include "WorkplaceFixture.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/BatchResultFile.h"
#include "conclusion/series/ConclusionBatch.h"
#include "core/CodePage.h"
#include "core/PacientInfo.h"
#include "workplace/SerialAnalysis.h"

namespace talvesk::workplace {
namespace {

using test::WorkplaceDb;

const char* const kPatient = "МОРОЗОВ ИГОРЬ ПЕТРОВИЧ";

// Ten seconds of sinus rhythm at a known rate: RR of `rr` samples at 250 per second.
SampleEcg sinusRhythm(int rr) {
  test::SyntheticEcgSpec spec;
  spec.rr = {rr};
  const test::SyntheticEcg e = test::generateSyntheticEcg(spec);
  SampleEcg s;
  s.leads = e.leads;
  s.samples = e.samples;
  return s;
}

std::vector<std::string> lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::istringstream utf8(cp::cp1251ToUtf8(text.str()));
  std::vector<std::string> out;
  for (std::string l; std::getline(utf8, l);) out.push_back(l.empty() || l.back() != '\r' ? l : l.substr(0, l.size() - 1));
  return out;
}

// A patient with four generated resting ECGs of ten seconds: 60, 75, 60 and
// 100 beats per minute, so 10, 12, 10 and 16 cycles.
class SerialAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QDateTime first(QDate(2024, 1, 10), QTime(9, 0));
    const int days[] = {0, 41, 51, 112};
    for (int k = 0; k < 4; ++k) {
      QString error;
      const int id = storeSampleStudy(w.c(), {kPatient, std::chrono::year{1956} / 4 / 12, TSex::sMale, first.addDays(days[k])},
                                      sinusRhythm(kRr[k]), &error);
      ASSERT_GT(id, 0) << error.toStdString();
      ids.push_back(id);
    }
  }
  void process(int studyId, SerialStudyResult* result = nullptr) {
    QString error;
    ASSERT_TRUE(ProcessSerialStudy(w.c(), w.kb, 1, w.data.path(), studyId, result, &error)) << error.toStdString();
  }
  QVariant column(int k, const char* name) {
    return test::select(w.c(), "SELECT * FROM study WHERE id = :id", {{"id", ids[static_cast<std::size_t>(k)]}})
        .at(0)
        .at(QString::fromLatin1(name).toUpper());
  }
  // Makes the stored signal of a study unreadable.
  // The work place with the serial analysis on, opening stored studies from
  // the archive.
  void serialWorkPlace() {
    WorkplaceOptions o;
    o.SerialAnalis = 2;
    w.remake(o);
    w.flags.EntryKind = 3;
    w.flags.OpenedFromArchive = true;
    w.flags.NewRegistration = false;
  }
  void damageEcg(int studyId) {
    test::run(w.c(), "UPDATE ecg SET ecgdata = :d WHERE study_id = :id", {{"d", QByteArray("\x01\x02", 2)}, {"id", studyId}});
  }

  static constexpr int kRr[4] = {250, 200, 250, 150};
  WorkplaceDb w;
  std::vector<int> ids;
};

TEST_F(SerialAnalysisTest, GeneratedSeriesIsMeasuredAndProcessedAlikeInAnyOrder) {
  // The last study first: its three predecessors are measured and processed before it.
  SerialStudyResult last;
  process(ids[3], &last);
  ASSERT_TRUE(last.processed);
  const int cycles[] = {10, 12, 10, 16};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(column(k, "cikl1").toInt(), cycles[k]);
    EXPECT_EQ(column(k, "tpr").toByteArray().size(), 2824);
    EXPECT_EQ(column(k, "stat").toByteArray().size(), 882);
    EXPECT_EQ(column(k, "rezdin").isNull(), k == 0);
  }
  EXPECT_EQ(column(1, "base").toInt(), ids[0]);
  EXPECT_EQ(last.conclusion[1], column(3, "z1").toInt());
  EXPECT_EQ(last.summary, column(3, "comment").toString().toStdString());
  // The dynamics of the last study: its tactic code is stored, its text ends with a tactic.
  const auto takt = lines(w.data.path() / "t_takt.txt");
  ASSERT_FALSE(takt.empty());
  EXPECT_EQ(takt.front(), "3");
  EXPECT_NE(std::find(takt.begin(), takt.end(), "9"), takt.end());
  EXPECT_FALSE(column(3, "takt").isNull());

  const auto first = test::dataSnapshot(w.c());
  for (int k : {2, 0, 3, 1}) process(ids[static_cast<std::size_t>(k)]);
  EXPECT_EQ(test::dataSnapshot(w.c()), first);
}

TEST_F(SerialAnalysisTest, StudyThatCannotBeLoadedIsAFailureWithItsReason) {
  damageEcg(ids[0]);
  QString error;
  SerialStudyResult r;
  EXPECT_FALSE(ProcessSerialStudy(w.c(), w.kb, 1, w.data.path(), ids[0], &r, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(column(0, "tpr").isNull());
}

// The batch comparison that measures every study again from its signal.
TEST_F(SerialAnalysisTest, BatchRemeasureConcludesTheSignalAndLeavesTheDatabaseAlone) {
  // A fifth study whose signal is damaged: skipped with a line.
  QString error;
  const int broken = storeSampleStudy(w.c(), {kPatient, std::chrono::year{1956} / 4 / 12, TSex::sMale,
                                              QDateTime(QDate(2024, 6, 1), QTime(9, 0))},
                                      sinusRhythm(200), &error);
  ASSERT_GT(broken, ids.back()) << error.toStdString();
  damageEcg(broken);
  ASSERT_TRUE(conclusion::writeBatchResultFile(w.data.path() / "z.dta", conclusion::BatchResultFile::empty(45356.5, 1, 0), nullptr));
  const auto before = test::dataSnapshot(w.c());

  conclusion::ConclusionEngine engine(w.kb);
  conclusion::ConclusionInputs inputs;
  inputs.ShowNormaFlag = 1;
  conclusion::ConclusionBatch batch(w.c(), w.kb, w.data.path(), broken,
                                    conclusion::measuredStudyAnalysis(storedStudyMeasurement(w.c(), w.data.path()), engine, inputs));
  const auto outcome = batch.run({"z", "m", std::to_string(ids.front()), std::to_string(broken)}, 45356.5);
  ASSERT_TRUE(outcome.ran) << outcome.message;
  ASSERT_EQ(batch.report().size(), 2u);
  EXPECT_EQ(batch.report()[1].rfind(std::to_string(broken) + " пропущено: ", 0), 0u) << batch.report()[1];

  std::string why;
  const auto file = conclusion::readBatchResultFile(w.data.path() / "m.dta", &why);
  ASSERT_TRUE(file) << why;
  // Each generated ECG gets the conclusion the work place's own analysis gives it.
  for (int id : ids) {
    auto record = std::make_unique<TPacientInfo>();
    ASSERT_TRUE(w.loader->LoadStudy(w.c(), *record, id, w.ecg, &error)) << error.toStdString();
    AnalysisInput in;
    in.current = analysisRecordOf(*record);
    in.settings.dataPath = w.data.path();
    auto wa = analysis::makeWorkArea();
    const AnalysisOutcome o = AnalisECG(*wa, in, w.kb);
    EXPECT_EQ(file->find(id)->conclusion, o.conclusion) << id;
  }
  EXPECT_EQ(file->find(ids[2])->conclusion, file->find(ids[0])->conclusion);
  EXPECT_EQ(file->find(broken)->conclusion, (std::array<std::uint8_t, 11>{}));
  EXPECT_EQ(test::dataSnapshot(w.c()), before);
}

// Real ECGs of different people stored as one patient's series: every study
// is measured, concluded, compared and stored, whatever the findings.
TEST(SerialAnalysisRealEcgTest, SeriesOfRealEcgsIsProcessedWhole) {
  WorkplaceDb w;
  const auto files = test::realEcgFiles();
  ASSERT_GE(files.size(), 6u);
  std::vector<int> ids;
  for (std::size_t k = 0; k < 6; ++k)
    ids.push_back(w.store(files[k].stem().string(), kPatient, QDateTime(QDate(2023, 1, 5), QTime(9, 0)).addDays(20 * static_cast<int>(k))));
  QString error;
  SerialStudyResult r;
  ASSERT_TRUE(ProcessSerialStudy(w.c(), w.kb, 1, w.data.path(), ids.back(), &r, &error)) << error.toStdString();
  EXPECT_TRUE(r.processed);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const auto row = test::select(w.c(), "SELECT stat, rezdin, takt FROM study WHERE id = :id", {{"id", ids[k]}}).at(0);
    EXPECT_EQ(row.at(QStringLiteral("STAT")).toByteArray().size(), 882) << k;
    EXPECT_EQ(row.at(QStringLiteral("REZDIN")).isNull(), k == 0) << k;
    EXPECT_EQ(row.at(QStringLiteral("TAKT")).isNull(), k == 0) << k;
  }
  const auto takt = lines(w.data.path() / "t_takt.txt");
  ASSERT_FALSE(takt.empty());
  EXPECT_EQ(takt.front(), "3");
}

// The work place with the serial analysis on processes the opened study as
// an ECG of its series and shows that conclusion.
TEST_F(SerialAnalysisTest, WorkPlaceWithSerialAnalysisTakesTheSeriesConclusion) {
  serialWorkPlace();
  w.katalog.StudyNum = ids[1];
  w.model->SelectPacient(ids[1], true);
  EXPECT_FALSE(column(1, "rezdin").isNull());
  EXPECT_EQ(column(1, "base").toInt(), ids[0]);
  EXPECT_FALSE(column(0, "stat").isNull());  // the series was processed from its start
  EXPECT_EQ(w.talv.Pacient().ConclusionResult[1], column(1, "z1").toInt());
  EXPECT_EQ(w.talv.Pacient().Comment(), column(1, "comment").toString().toStdString());
}

// The base study of serial mode: a study after the first of its series is
// compared with its previous study and with the base its series processing
// chose; the first study of a series has neither.
TEST_F(SerialAnalysisTest, TheSelectionComparesWithTheStudysBase) {
  serialWorkPlace();
  for (int k = 3; k >= 0; --k) {
    SCOPED_TRACE("study " + std::to_string(k));
    w.katalog.StudyNum = ids[static_cast<std::size_t>(k)];
    w.model->SelectPacient(ids[static_cast<std::size_t>(k)], true);
    const int base = column(k, "base").toInt();
    if (k == 0) {
      EXPECT_EQ(w.model->PrevStudyID, 0);
      EXPECT_EQ(w.model->BaseStudyID, 0);
      EXPECT_EQ(w.model->comparison().PacientNum, 0u);
      EXPECT_FALSE(w.model->ComparisonIsBase);
      EXPECT_FALSE(w.model->tabs().enabled[2]);
      EXPECT_TRUE(w.talv.Lines().DinamikaBaseLines.empty());
      continue;
    }
    EXPECT_EQ(w.model->PrevStudyID, ids[static_cast<std::size_t>(k - 1)]);
    ASSERT_GT(base, 0) << "the series processing chose a base";
    EXPECT_EQ(w.model->BaseStudyID, base);
    EXPECT_TRUE(w.model->ComparisonIsBase);
    EXPECT_EQ(static_cast<int>(w.model->comparison().PacientNum), base);
    EXPECT_EQ(w.model->comparison().FIO(), kPatient) << "the base study is loaded";
    // The comparison with the base has a tab of its own only when the base
    // is not the previous study.
    EXPECT_EQ(w.model->tabs().enabled[2], base != ids[static_cast<std::size_t>(k - 1)]);
    // The study stays the one in work, with the conclusion of its series.
    EXPECT_EQ(static_cast<int>(w.model->current().PacientNum), ids[static_cast<std::size_t>(k)]);
    EXPECT_EQ(w.talv.Pacient().ConclusionResult[1], column(k, "z1").toInt());
    // Its serial tactics from t_takt.txt, and the tactic stored.
    EXPECT_FALSE(w.talv.Lines().TaktikaDinLines.empty());
    EXPECT_FALSE(column(k, "takt").isNull());
  }
}

TEST_F(SerialAnalysisTest, ABaseStudyThatNoLongerExistsIsChosenAnew) {
  serialWorkPlace();
  w.katalog.StudyNum = ids[3];
  w.model->SelectPacient(ids[3], true);
  const int chosen = column(3, "base").toInt();
  ASSERT_GT(chosen, 0);
  // The base named by the row is gone.
  test::run(w.c(), "UPDATE study SET base = 999999 WHERE id = :id", {{"id", ids[3]}});
  w.model->SelectBaseStudy(ids[3]);
  EXPECT_EQ(column(3, "base").toInt(), chosen) << "the series' reference, stored again";
  EXPECT_EQ(w.model->BaseStudyID, chosen);
  EXPECT_EQ(static_cast<int>(w.model->comparison().PacientNum), chosen);

  // Without a comparison record the base is not looked at.
  w.model->comparison().PacientNum = 0;
  w.model->SelectBaseStudy(ids[3]);
  EXPECT_EQ(w.model->BaseStudyID, 0);
  EXPECT_TRUE(w.talv.Lines().DinamikaBaseLines.empty());
}

}  // namespace
}  // namespace talvesk::workplace
