// The work place's earlier-ECG menu with the centre's studies: a real ECG
// stored as the study in work, an earlier real ECG of the same patient kept at
// the centre (unpacked already, so no exchange is needed), chosen from the
// menu: it becomes a local study and the comparison ECG, and leaves the
// centre's list.
#include "workplace/CentreComparisons.h"

#include <gtest/gtest.h>

#include "CentreMeasurementPackage.h"
#include "DatabaseTestSupport.h"
#include "WorkplaceFixture.h"

namespace talvesk::workplace {
namespace {

constexpr std::int32_t kServerPatient = 61;

class WorkplaceCentreStudiesTest : public ::testing::Test {
 protected:
  WorkplaceCentreStudiesTest() : w(autoLoad()) {}
  static WorkplaceOptions autoLoad() {
    WorkplaceOptions o;
    o.AutoLoadECGFromServer = true;
    return o;
  }
  // An earlier recording of the patient at the centre, unpacked below Temp.
  void keepAtCentre(const std::string& name) {
    const SampleEcg e = test::realEcg("cinc_E07505");
    test::CentreMeasurement m;
    m.name = name;
    m.fio = "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ";
    m.birthDate = "12.04.1956";
    m.leads = 12;
    m.points = e.samples;
    m.sample = [e](int ch, int t) { return e.leads[static_cast<std::size_t>(ch - 1)][static_cast<std::size_t>(t)]; };
    package::ExtractPackage(test::centrePackage(kServerPatient, m), temp.path());
  }
  CentreStudyList makeList() {
    CentreStudyList::Services s;
    s.endpoint = [] {
      archive::CentreEndpoint e;  // never reached: everything is unpacked
      e.host = QStringLiteral("127.0.0.1");
      e.port = 9;
      return std::optional(e);
    };
    s.reach = [](bool) { return archive::CentreReach::Answered; };
    s.work = [this] { return &w.c(); };
    s.settings = test::testSettings();
    s.tempDir = temp.path();
    s.message = [this](const QString& m) { w.messages.push_back(m); };
    return CentreStudyList(std::move(s));
  }

  test::WorkplaceDb w;
  test::TempDir temp;
};

TEST_F(WorkplaceCentreStudiesTest, ACentreItemBecomesTheComparisonEcg) {
  const int id = w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.model->SelectPacient(id, true);
  keepAtCentre("010224080000");
  CentreStudyList list = makeList();
  list.takeList(kServerPatient, {"010224080000"});
  WorkplaceCentreStudies centre(*w.model, list);

  bool ask = false;
  std::vector<PredEcgItem> items = centre.FillPredECGItems(&ask);
  EXPECT_TRUE(ask) << "the first fill after the work place is shown asks the centre";
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].caption, QStringLiteral("01.02.2024 08:00:00 (на сервере)"));
  EXPECT_EQ(items[0].tag, -1);

  ASSERT_TRUE(centre.PredECGItemClick(items[0].tag)) << (w.messages.empty() ? "" : w.messages.back().toStdString());
  const int imported = static_cast<int>(w.model->comparison().PacientNum);
  EXPECT_GT(imported, 0);
  EXPECT_NE(imported, id);
  EXPECT_EQ(test::scalar(w.c(), "SELECT pacient_id FROM study WHERE id = :a", {{"a", imported}}),
            test::scalar(w.c(), "SELECT pacient_id FROM study WHERE id = :a", {{"a", id}}))
      << "the same patient";
  EXPECT_TRUE(list.ServerECGNames->empty());
  EXPECT_EQ(w.model->studies().PacientStudyCount(), 2);
  EXPECT_EQ(w.model->comparison().FIO(), "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ");

  // Analysed again with the new comparison ECG.
  w.model->SelectPacient(-1, false);
  EXPECT_FALSE(w.model->AnalysisFailed());

  centre.ServerListPending = false;
  items = centre.FillPredECGItems(&ask);
  EXPECT_FALSE(ask);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tag, imported) << "now a local earlier study";
}

TEST_F(WorkplaceCentreStudiesTest, EarlierAtTheFirstLocalStudyLoadsFromTheCentre) {
  const int id = w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  keepAtCentre("010224080000");
  keepAtCentre("150224080000");
  CentreStudyList list = makeList();
  list.takeList(kServerPatient, {"010224080000", "150224080000"});
  w.model->context().loadEarlierFromCentre = [&list] { return list.loadLast(); };
  w.model->context().centreHasEarlier = [&list] { return list.ServerECGNames && !list.ServerECGNames->empty(); };
  w.model->SelectPacient(id, true);
  ASSERT_EQ(w.model->ComparisonIndex(), 0);

  ASSERT_TRUE(w.model->ShowPredClick());
  EXPECT_EQ(w.model->ComparisonIndex(), 0) << "stays at the first study, which is the imported one";
  EXPECT_EQ(w.model->comparison().InputDate(), test::at(2024, 2, 15, 8, 0, 0));
  EXPECT_TRUE(w.model->ShowPredEnabled) << "one more at the centre";
  ASSERT_TRUE(w.model->ShowPredClick());
  EXPECT_EQ(w.model->comparison().InputDate(), test::at(2024, 2, 1, 8, 0, 0));
  EXPECT_FALSE(w.model->ShowPredEnabled);
  EXPECT_FALSE(w.model->ShowPredClick()) << "nothing more at the centre";
  EXPECT_EQ(w.model->studies().PacientStudyCount(), 3);
}

// "Загрузить" files the patient at the centre by the patient's own first two
// codes (as the consultation send does); the list requests go by the record's
// referral diagnoses.
TEST_F(WorkplaceCentreStudiesTest, TheLoadButtonFilesAPacemakerPatientByThePatientsOwnCodes) {
  const int id = w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.model->SelectPacient(id, true);
  CentreStudyList list = makeList();
  WorkplaceCentreStudies centre(*w.model, list);
  const QVariant patient = test::scalar(w.c(), "SELECT pacient_id FROM study WHERE id = :a", {{"a", id}});
  struct Case {
    QByteArray kd;
    int diagnosis1, diagnosis2;
    bool patientForm, recordForm;
  };
  const std::vector<Case> cases = {
      {test::words({21, 0}), 0, 0, true, false},
      {test::words({3, 21}), 0, 0, true, false},
      {test::words({3, 4, 21}), 0, 0, false, false},  // only the first two count
      {QByteArray(), 21, 0, false, true},
      {test::words({5, 6}), 0, 21, false, true},
  };
  for (const Case& c : cases) {
    test::run(w.c(), "UPDATE pacient SET kd = :kd WHERE id = :id", {{"kd", c.kd}, {"id", patient}});
    TPacientInfo& record = w.model->context().talvDb.Pacient();
    record.setDiagnosCode1(c.diagnosis1);
    record.setDiagnosCode2(c.diagnosis2);
    EXPECT_EQ(centre.patientIvr(), c.patientForm) << c.kd.toHex().toStdString();
    EXPECT_EQ(centre.ivr(), c.recordForm) << c.diagnosis1 << " " << c.diagnosis2;
  }
}

}  // namespace
}  // namespace talvesk::workplace
