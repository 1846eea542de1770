// The sample studies of a fresh run folder, prepared on a copy of the
// template database by the steps of talvesk_samples: the patients against the
// records' own labels, their names, the signals, the returning patients, and
// each study as the work place measures and stores it.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "RealEcg.h"
#include "WorkplaceFixture.h"
#include "database/Query.h"

namespace talvesk::workplace {
namespace {

namespace fs = std::filesystem;
using test::WorkplaceDb;

// Just after midnight, so a study of "today" a few hours back falls on the day before.
const QDateTime kPrepared(QDate(2025, 3, 1), QTime(1, 15, 42));

int ageAt(const QDate& day, const std::chrono::year_month_day& birth) {
  return PatientAge(day.year(), day.month(), day.day(), static_cast<int>(birth.year()),
                    static_cast<int>(static_cast<unsigned>(birth.month())),
                    static_cast<int>(static_cast<unsigned>(birth.day())));
}

bool endsWith(const QString& s, std::initializer_list<const char*> suffixes) {
  for (const char* x : suffixes)
    if (s.endsWith(QString::fromUtf8(x))) return true;
  return false;
}

class SampleStudiesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new WorkplaceDb;
    QString error;
    auto planned = planSampleSet(test::realEcgDir(), kPrepared, &error);
    ASSERT_TRUE(planned) << error.toStdString();
    plan = new std::vector<PlannedSample>(std::move(*planned));
    ids = new std::vector<int>;
    ASSERT_TRUE(prepareSampleStudies(*w->model, *plan, ids, &error)) << error.toStdString();
  }
  static void TearDownTestSuite() {
    delete ids;
    delete plan;
    delete w;
  }
  void SetUp() override { ASSERT_EQ(ids->size(), plan->size()); }

  static WorkplaceDb* w;
  static std::vector<PlannedSample>* plan;
  static std::vector<int>* ids;
};
WorkplaceDb* SampleStudiesTest::w = nullptr;
std::vector<PlannedSample>* SampleStudiesTest::plan = nullptr;
std::vector<int>* SampleStudiesTest::ids = nullptr;

// Loaded as the work place loads a study, every patient has the sex of the
// record's labels and, at the study's date, its age: the age the
// measurement is given.
TEST_F(SampleStudiesTest, PatientsHaveTheSexAndAgeOfTheLabelsAtTheStudyDate) {
  for (std::size_t i = 0; i < ids->size(); ++i) {
    SCOPED_TRACE((*plan)[i].csv.filename().string());
    const auto labels = test::loadRealEcgPatient((*plan)[i].csv);
    ASSERT_TRUE(labels);
    TPacientInfo record;
    TW12ECGObj ecg;
    QString error;
    ASSERT_TRUE(w->model->loadStudyInto((*ids)[i], record, ecg, &error)) << error.toStdString();
    EXPECT_EQ(record.Sex() == TSex::sMale, labels->male);
    EXPECT_EQ(analysisRecordOf(record).PatientAge, labels->age);
    const QVariant gender =
        test::scalar(w->c(), "SELECT p.gender FROM pacient p JOIN study s ON s.pacient_id = p.id WHERE s.id = :id",
                     {{"id", (*ids)[i]}});
    EXPECT_EQ(gender.toInt(), labels->male ? 1 : 0);
  }
}

// Surname, name and patronymic in the form of the patient's sex; the
// patronymic ends as a patronymic does.
TEST_F(SampleStudiesTest, NamesAreInTheFormOfThePatientsSex) {
  db::Query q(w->c().newQuery("SELECT fam, name, pname, gender FROM pacient"));
  ASSERT_TRUE(q.exec()) << q.error().toStdString();
  int patients = 0;
  while (q.next()) {
    ++patients;
    const QString fam = q.value(0).toString().trimmed(), name = q.value(1).toString().trimmed(),
                  pname = q.value(2).toString().trimmed();
    SCOPED_TRACE((fam + ' ' + name + ' ' + pname).toStdString());
    ASSERT_FALSE(fam.isEmpty() || name.isEmpty() || pname.isEmpty());
    if (q.value(3).toInt() == 1) {
      EXPECT_TRUE(endsWith(pname, {"ОВИЧ", "ЕВИЧ", "ИЧ"}));
      EXPECT_FALSE(endsWith(pname, {"НА"}));
      EXPECT_FALSE(endsWith(fam, {"А", "АЯ"}));
      EXPECT_FALSE(endsWith(name, {"А", "Я"}));
    } else {
      EXPECT_TRUE(endsWith(pname, {"ОВНА", "ЕВНА", "ИЧНА"}));
      EXPECT_TRUE(endsWith(fam, {"ОВА", "ЕВА", "ИНА", "АЯ"}));
      EXPECT_TRUE(endsWith(name, {"А", "Я"}));
    }
  }
  EXPECT_EQ(patients, static_cast<int>(sampleSet().size()));
}

// The stored ECG rows hold distinct signals: no study is compared with itself.
TEST_F(SampleStudiesTest, NoTwoStudiesHoldTheSameSignal) {
  db::Query q(w->c().newQuery("SELECT ecgdata FROM ecg"));
  ASSERT_TRUE(q.exec()) << q.error().toStdString();
  std::set<QByteArray> hashes;
  int rows = 0;
  while (q.next()) {
    ++rows;
    hashes.insert(QCryptographicHash::hash(q.value(0).toByteArray(), QCryptographicHash::Sha256));
  }
  EXPECT_EQ(rows, static_cast<int>(ids->size()));
  EXPECT_EQ(hashes.size(), ids->size());
}

// At least two patients come back: two or more studies of one patient
// record, of one sex and near ages, dated months apart.
TEST_F(SampleStudiesTest, TwoPatientsOrMoreHaveStudiesMonthsApart) {
  std::map<int, std::vector<std::size_t>> byPatient;
  for (std::size_t i = 0; i < ids->size(); ++i)
    byPatient[test::scalar(w->c(), "SELECT pacient_id FROM study WHERE id = :id", {{"id", (*ids)[i]}}).toInt()].push_back(i);
  int returning = 0;
  for (const auto& [patient, studies] : byPatient) {
    if (studies.size() < 2) continue;
    ++returning;
    for (std::size_t k = 1; k < studies.size(); ++k) {
      const PlannedSample& earlier = (*plan)[studies[k - 1]];
      const PlannedSample& later = (*plan)[studies[k]];
      SCOPED_TRACE(later.csv.filename().string());
      EXPECT_GE(earlier.patient.recorded.daysTo(later.patient.recorded), 56);
      EXPECT_NE(earlier.csv, later.csv);
      const auto a = test::loadRealEcgPatient(earlier.csv), b = test::loadRealEcgPatient(later.csv);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->male, b->male);
      EXPECT_LE(std::abs(a->age - b->age), 1);
    }
  }
  EXPECT_GE(returning, 2);
}

// Each study went through the work place as a fresh registration: measured
// without refusal, concluded, stored with one statistics row; opened again
// from the archive it measures to the results stored, byte for byte.
TEST_F(SampleStudiesTest, EveryStudyIsMeasuredAndStoredAsTheWorkPlaceStoresIt) {
  EXPECT_EQ(test::count(w->c(), "SELECT COUNT(*) FROM statistic"), static_cast<int>(ids->size()));
  for (std::size_t i = 0; i < ids->size(); ++i) {
    const int id = (*ids)[i];
    SCOPED_TRACE((*plan)[i].csv.filename().string());
    const std::vector<QVariant> stored = test::storedResults(w->c(), id);
    const QString comment = stored[0].toString().trimmed();
    EXPECT_FALSE(comment.isEmpty());
    EXPECT_NE(comment, QString::fromUtf8(kRefusedSummary));
    EXPECT_EQ(stored[13].toByteArray().size(), 2824);  // tpr
    EXPECT_GT(stored[16].toInt(), 3);                  // cycles

    w->flags.EntryKind = 3;
    w->flags.OpenedFromArchive = true;
    w->flags.NewRegistration = false;
    w->katalog.StudyNum = id;
    w->chooser.list.clear();
    w->chooser.answer.reset();
    w->model->SelectPacient(id, true);
    EXPECT_FALSE(w->model->AnalysisFailed());
    EXPECT_EQ(test::storedResults(w->c(), id), stored);
    w->model->FormClose();
  }
}

// The later ECG of a returning patient opens with the earlier one as its
// comparison, and both are measured.
TEST_F(SampleStudiesTest, LaterStudyOfAReturningPatientComparesWithTheEarlierOne) {
  const auto at = [&](const char* record) {
    for (std::size_t i = 0; i < plan->size(); ++i)
      if ((*plan)[i].csv.stem() == record) return (*ids)[i];
    return 0;
  };
  const int earlier = at("cinc_E07503"), later = at("cinc_E07505");
  ASSERT_TRUE(earlier > 0 && later > 0);
  w->flags.EntryKind = 3;
  w->flags.OpenedFromArchive = true;
  w->flags.NewRegistration = false;
  w->katalog.StudyNum = later;
  w->chooser.list = {earlier};
  w->chooser.answer = earlier;
  w->model->SelectPacient(later, true);
  EXPECT_EQ(w->model->ComparisonState(), 2);
  EXPECT_FALSE(w->model->AnalysisFailed());
  w->model->FormClose();
}

// Whatever the day of the preparation, every planned patient is the label's
// age at each study's date, and the studies come in the order of recording.
TEST(SampleSetPlanTest, AgesHoldOnAnyDayOfPreparation) {
  for (const QDateTime& day : {QDateTime(QDate(2024, 2, 29), QTime(23, 59)), QDateTime(QDate(2026, 12, 28), QTime(17, 0)),
                               QDateTime(QDate(2027, 1, 1), QTime(0, 5)), QDateTime(QDate(2031, 6, 15), QTime(12, 0))}) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    QString error;
    const auto plan = planSampleSet(test::realEcgDir(), day, &error);
    ASSERT_TRUE(plan) << error.toStdString();
    for (std::size_t i = 0; i < plan->size(); ++i) {
      const PlannedSample& s = (*plan)[i];
      const auto labels = test::loadRealEcgPatient(s.csv);
      ASSERT_TRUE(labels);
      EXPECT_EQ(ageAt(s.patient.recorded.date(), s.patient.birth), labels->age) << s.csv.filename().string();
      EXPECT_EQ(s.patient.sex == TSex::sMale, labels->male);
      EXPECT_LE(s.patient.recorded, day);
      if (i > 0) {
        EXPECT_LE((*plan)[i - 1].patient.recorded, s.patient.recorded);
      }
    }
  }
}

TEST(SampleSetPlanTest, BirthDateMakesEveryAgeOrThereIsNone) {
  struct Case {
    std::vector<QDate> dates;
    std::vector<int> ages;
    bool exists;
  };
  const std::vector<Case> cases = {
      {{QDate(2025, 3, 1)}, {65}, true},
      {{QDate(2024, 5, 10), QDate(2025, 2, 1)}, {77, 77}, true},
      {{QDate(2024, 10, 8), QDate(2025, 4, 15)}, {77, 78}, true},           // a birthday between the two
      {{QDate(2024, 2, 29), QDate(2024, 3, 1)}, {40, 40}, true},
      {{QDate(2024, 1, 10), QDate(2025, 2, 10)}, {60, 60}, false},          // more than a year, one age
      {{QDate(2024, 1, 10), QDate(2024, 6, 10)}, {60, 62}, false},
      {{QDate(2024, 1, 10), QDate(2024, 6, 10)}, {61, 60}, false},          // younger later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dates.back().toString(Qt::ISODate).toStdString() + " " + std::to_string(c.ages.back()));
    const auto birth = birthDateForAges(c.dates, c.ages);
    ASSERT_EQ(birth.has_value(), c.exists);
    if (!birth) continue;
    for (std::size_t i = 0; i < c.dates.size(); ++i) EXPECT_EQ(ageAt(c.dates[i], *birth), c.ages[i]);
  }
}

// A copy of the records with one signal put in twice, or a returning patient
// whose second record is of the other sex, is refused before anything is
// stored, naming the record.
TEST(SampleSetPlanTest, TwiceTheSameSignalOrTheOtherSexIsRefused) {
  auto copyOfRecords = [](const test::TempDir& dir) {
    for (const auto& e : fs::directory_iterator(test::realEcgDir())) fs::copy_file(e.path(), dir.path() / e.path().filename());
  };
  {
    test::TempDir dir;
    copyOfRecords(dir);
    fs::copy_file(dir.path() / "cinc_E07501.csv", dir.path() / "cinc_E07502.csv", fs::copy_options::overwrite_existing);
    QString error;
    EXPECT_FALSE(planSampleSet(dir.path(), kPrepared, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cinc_E07502.csv"))) << error.toStdString();
  }
  {
    test::TempDir dir;
    copyOfRecords(dir);
    const fs::path json = dir.path() / "cinc_E07505.json";
    std::ifstream in(json);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto at = text.find("\"Female\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "\"Male\"");
    std::ofstream(json) << text;
    QString error;
    EXPECT_FALSE(planSampleSet(dir.path(), kPrepared, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cinc_E07505"))) << error.toStdString();
  }
}

}  // namespace
}  // namespace talvesk::workplace
