// Recording through a monitor library loaded from CommDll/: the fake library
// of this folder stands in for libKVX_USB.so / libKVX_STM.so and records a
// synthetic ECG of known beats. End to end on a copy of the template
// database: a new patient registered and recorded, the rows stored,
// lastnum.dta advanced, the study opened, measured and concluded by the work
// place. To run the same against the real serial library, copy
// libKVX_STM.so in place of the fake (TALVESK_MONITOR_LIBRARY below) and
// start the cardiomodule simulator on a pseudo-terminal first.

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "SyntheticEcg.h"
#include "RegistrationFixture.h"
#include "TestApplication.h"
#include "WorkplaceFixture.h"
#include "archive/PatientForm.h"
#include "core/IniFile.h"
#include "devices/CardiomoduleRegistration.h"
#include "devices/LastNumFile.h"
#include "devices/ui/MonitorWindowRun.h"
#include "devices/ui/RegCMWindow.h"
#include "platform/MonitorExports.h"

namespace talvesk::devices {
namespace {

// The binding's entry type is the libraries' own.
static_assert(std::is_same_v<MonitorCreateEntry, TfmCGKVXMonitor_Create_t>);

TEST(CardiomoduleRecordingTest, ANewPatientIsRecordedStoredNumberedAndMeasuredInTheWorkPlace) {
  Registration r;
  TLastNumRecord last;
  ASSERT_EQ(WriteLastNum(r.w.data.path(), 41, last), 0);
  const RegistrationOutcome o = r.run();
  ASSERT_EQ(o.kind, RegistrationOutcome::Kind::Stored) << o.message.toStdString();
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.modes, std::vector<int>{7});
  EXPECT_EQ(r.rows("pacient"), 1);
  EXPECT_EQ(r.rows("study"), 1);
  EXPECT_EQ(r.rows("ecg"), 1);
  ASSERT_EQ(ReadLastNum(r.w.data.path(), last), 0);
  EXPECT_EQ(last.Number, 42);

  // The monitor saw a rest ECG of twelve leads of 10 s, the firmware read
  // again after the wake-up, and the record's number.
  const std::string seen = r.program.windowLog();
  EXPECT_NE(seen.find("leads=12\nseconds=10\nsamples=2500\ntype=0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("firmware=13"), std::string::npos) << seen;
  EXPECT_NE(seen.find("verification=0"), std::string::npos);
  EXPECT_NE(seen.find("modelFlag=1"), std::string::npos);
  EXPECT_EQ(r.firmwareReads, 2);

  // The loaded study holds the synthetic ECG the monitor recorded.
  test::SyntheticEcgSpec spec;
  const test::SyntheticEcg truth = test::generateSyntheticEcg(spec);
  for (std::uint8_t lead : {1, 2, 7, 12})
    for (int i : {1, 400, 2500}) EXPECT_EQ(r.w.ecg.GetSample(lead, i), truth.sample(lead, i)) << int(lead) << " " << i;

  // The work place measures and concludes it as it does an archive study.
  r.w.flags.EntryKind = 1;
  r.w.flags.NewRegistration = true;
  r.w.model->SelectPacient(o.studyId, true);
  EXPECT_FALSE(r.w.model->AnalysisFailed());
  const std::vector<QVariant> stored = test::storedResults(r.w.c(), o.studyId);
  EXPECT_EQ(stored[13].toByteArray().size(), 2824);  // the measurement
  EXPECT_FALSE(stored[0].toString().trimmed().isEmpty());  // the conclusion
}

TEST(CardiomoduleRecordingTest, ARegistrationAgainReplacesTheStudysEcgOrMakesANewStudyOfThePatient) {
  Registration r;
  std::vector<bool> timer;
  r.s.queueTimer = [&timer](bool on) { timer.push_back(on); };
  const RegistrationOutcome first = r.run();
  ASSERT_EQ(first.kind, RegistrationOutcome::Kind::Stored) << first.message.toStdString();
  EXPECT_EQ(timer, (std::vector<bool>{false, true}));
  const int firstRow = test::count(r.w.c(), "SELECT MAX(id) FROM ecg");

  // "Повт.рег." of the study open in the work place: its ECG is replaced.
  r.setup.workMode = 2;
  r.setup.existingStudyId = first.studyId;
  const RegistrationOutcome again = r.run();
  ASSERT_EQ(again.kind, RegistrationOutcome::Kind::Stored) << again.message.toStdString();
  EXPECT_EQ(again.studyId, first.studyId);
  EXPECT_EQ(r.rows("study"), 1);
  EXPECT_EQ(r.rows("ecg"), 1);
  EXPECT_GT(test::count(r.w.c(), "SELECT MAX(id) FROM ecg"), firstRow);

  // With RepeatRegistration the patient gets a new study.
  r.setup.RepeatRegistration = true;
  const RegistrationOutcome repeated = r.run();
  ASSERT_EQ(repeated.kind, RegistrationOutcome::Kind::Stored) << repeated.message.toStdString();
  EXPECT_NE(repeated.studyId, first.studyId);
  EXPECT_EQ(r.rows("pacient"), 1);
  EXPECT_EQ(r.rows("study"), 2);
  EXPECT_EQ(r.rows("ecg"), 2);
}

TEST(CardiomoduleRecordingTest, TwoElectrodeGroupsOfTwentySecondsMakeOneTwelveLeadEcg) {
  Registration r;
  r.setup.RegMethod = 2;
  r.g.ECGDlitelnost = 20;
  const RegistrationOutcome o = r.run();
  ASSERT_EQ(o.kind, RegistrationOutcome::Kind::Stored) << o.message.toStdString();
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1], QStringLiteral("Наложите электроды! (Группа 2: aVR, aVL, aVF, V4, V5, V6) "));
  EXPECT_EQ(r.w.ecg.Header.LeadsCount, 12);
  EXPECT_EQ(r.w.ecg.SamplesCount, 5000);
  EXPECT_EQ(r.w.ecg.Header.Strok, 6);
  const test::SyntheticEcg truth = test::generateSyntheticEcg({});
  // Each stored lead came from the group channel that recorded it (III and
  // aVL are derived from I and II when the study is read back).
  for (std::uint8_t lead : {1, 2, 4, 6, 7, 8, 9, 10, 11, 12})
    for (int i : {300, 2500 + 300, 5000})
      EXPECT_EQ(r.w.ecg.GetSample(lead, i), truth.sample(lead, (i - 1) % 2500 + 1)) << int(lead) << " " << i;
}

TEST(CardiomoduleRecordingTest, VerificationAndCancelledRecordingsStoreNothing) {
  {
    Registration r;
    r.g.VerificationMode = true;
    EXPECT_EQ(r.run().kind, RegistrationOutcome::Kind::Verification);
    EXPECT_NE(r.program.windowLog().find("verification=1"), std::string::npos);
    EXPECT_EQ(r.rows("study"), 0);
    EXPECT_EQ(r.rows("ecg"), 0);
  }
  {
    Registration r;
    ::setenv("FAKE_KVX_RESULT", "2", 1);
    EXPECT_EQ(r.run().kind, RegistrationOutcome::Kind::Cancelled);
    ::unsetenv("FAKE_KVX_RESULT");
    EXPECT_EQ(r.rows("study"), 0);
    EXPECT_EQ(r.modes, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(r.w.data.path() / kLastNumFile));
  }
}

TEST(CardiomoduleRecordingTest, AMissingLibraryOrEntryPointIsNamedAndNothingIsStored) {
  struct Case {
    int code;
    const char* library;
    const char* named;
  };
  for (const Case c : {Case{4, nullptr, "CommDll/libKVX_STM.so"}, Case{2, TALVESK_FAKE_KVX_NO_CREATE, "TfmCGKVXMonitor_Create"}}) {
    SCOPED_TRACE(c.named);
    Registration r(c.code, c.library);
    const RegistrationOutcome o = r.run();
    EXPECT_EQ(o.kind, RegistrationOutcome::Kind::NotRecorded);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(r.messages[0].contains(QString::fromUtf8(c.named))) << r.messages[0].toStdString();
    EXPECT_EQ(r.rows("pacient"), 0);
    EXPECT_EQ(r.rows("study"), 0);
    EXPECT_EQ(r.modes, std::vector<int>{0});
    EXPECT_TRUE(r.program.windowLog().empty());
  }
}

// The entry frame as a stand-in: every check passes, the fields are those of
// the registration above.
class FakeEntry final : public IRegistrationEntry {
 public:
  explicit FakeEntry(Registration& r) : m_r(r) {}
  QWidget* widget() override { return m_widget; }  // the window takes it over
  void prepareNewStudy() override { ++prepared; }
  bool check(bool* onlyBirthYear) override {
    ++checks;
    *onlyBirthYear = false;
    return accept;
  }
  bool store(TPacientInfo& record, QString* error) override {
    if (quickSurname.isEmpty()) return m_r.s.storeEntry(record, error);
    archive::EntryValues v;
    v.fio = quickSurname;
    v.name = quickName;
    v.pantr = quickPatronymic;
    v.birthYear = QStringLiteral("0");
    archive::StoreOptions o;
    o.now = QDateTime::currentDateTime();
    o.currentYear = o.now.date().year();
    return archive::storePacient(v, record, m_r.w.c(), o, error);
  }
  void showQuickNames(const QString& surname, const QString& name, const QString& patronymic) override {
    quickSurname = surname;
    quickName = name;
    quickPatronymic = patronymic;
  }
  QString quickSurname, quickName, quickPatronymic;
  int prepared = 0, checks = 0;
  bool accept = true;

 private:
  Registration& m_r;
  QWidget* m_widget = new QWidget;
};

TEST(CardiomoduleRecordingTest, TheWindowKeepsTheLengthTakesOnlyItsModeKeysAndRecordsFromItsButton) {
  Registration r;
  r.program.ini.writeInteger("options", "ECGDlitelnost", 15);
  FakeEntry entry(r);
  TFRegCM window(entry, r.s, r.g, r.w.talv.Pacient(), r.w.ecg, r.program.ini);
  window.prepare(1, {});
  EXPECT_EQ(entry.prepared, 1);
  EXPECT_EQ(window.rgECGDlitelnost->checkedId(), 0);
  EXPECT_EQ(window.rgECGDlitelnost->checkedButton()->text(), QStringLiteral("10 сек"));
  EXPECT_EQ(r.g.ECGDlitelnost, 10);
  EXPECT_FALSE(window.RzBitBtn5->isVisibleTo(&window));

  window.rgECGDlitelnost->button(2)->click();
  EXPECT_EQ(IniFile(r.program.dir.path() / "ecg.ini").readInteger("options", "ECGDlitelnost", 0), 30);
  EXPECT_EQ(r.g.ECGDlitelnost, 30);
  window.rgECGDlitelnost->button(0)->click();

  // "3" is no mode of the field: it empties it, and Enter then starts nothing.
  QTest::keyClick(window.eSelectedRegMode, Qt::Key_3);
  EXPECT_TRUE(window.eSelectedRegMode->text().isEmpty());
  QTest::keyClick(window.eSelectedRegMode, Qt::Key_Return);
  EXPECT_EQ(entry.checks, 0);

  // A refused entry records nothing.
  entry.accept = false;
  window.RzBitBtn1->click();
  EXPECT_EQ(entry.checks, 1);
  EXPECT_TRUE(r.program.windowLog().empty());

  entry.accept = true;
  QTest::keyClick(window.eSelectedRegMode, Qt::Key_1);
  QTest::keyClick(window.eSelectedRegMode, Qt::Key_Return);
  EXPECT_EQ(r.rows("study"), 1);
  EXPECT_EQ(r.modes, std::vector<int>{7});
  EXPECT_EQ(r.w.ecg.SamplesCount, 2500);

  // The quick registration records at once under the names it is given.
  const RegistrationOutcome quick = window.quickRegistration(QStringLiteral("2026123"), QStringLiteral("95"), QStringLiteral("7"));
  ASSERT_EQ(quick.kind, RegistrationOutcome::Kind::Stored) << quick.message.toStdString();
  EXPECT_EQ(entry.checks, 3);
  EXPECT_EQ(r.rows("pacient"), 2);
  EXPECT_EQ(test::count(r.w.c(), "SELECT COUNT(*) FROM pacient WHERE fam = '2026123' AND name = '95'"), 1);
}

}  // namespace
}  // namespace talvesk::devices
