// The work place and the patient's studies kept at the centre: the earlier-ECG
// menu, the list without the local studies, the load of one measurement, and
// the background load of the two latest, against the centre's stand-in.
#include "workplace/CentreComparisons.h"
#include "tele/ConsultationUpload.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "CentrePackageFixture.h"
#include "DatabaseTestSupport.h"
#include "StoreFixture.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;

// The fake centre and the endpoint both take this key, so the two sides of the exchange agree on
// it.
constexpr const char* kKey = "key-8";
constexpr std::int32_t kServerPatient = 380;

// Study 13 is the one in work, so the menu holds 12 and 11, then the centre's names from last to
// first. A local item's tag is its study id. A centre item's tag is minus its one-based place in
// the list: "020223080000" stands second and gets -2.
TEST(PredEcgMenuTest, LocalNearestFirstThenTheCentresLastToFirst) {
  store::PacientStudies s;
  s.PacientStudyIDs = {11, 12, 13};
  s.PacientStudyDates = {QDateTime(QDate(2024, 1, 5), QTime(9, 0)), QDateTime(QDate(2024, 2, 6), QTime(10, 0, 5)),
                         QDateTime(QDate(2024, 3, 7), QTime(11, 0))};
  // A centre name is a stamp of day, month, year, hour, minute and second, two digits each:
  // "010223080000" becomes 01.02.2023 08:00:00 in the caption.
  const std::optional<std::vector<std::string>> centre = std::vector<std::string>{"010223080000", "020223080000"};
  const std::vector<PredEcgItem> items = predEcgItems(s, 13, centre);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].caption, QStringLiteral("06.02.2024 10:00:05"));
  EXPECT_EQ(items[0].tag, 12);
  EXPECT_EQ(items[1].tag, 11);
  EXPECT_EQ(items[2].caption, QStringLiteral("02.02.2023 08:00:00 (на сервере)"));
  EXPECT_EQ(items[2].tag, -2);
  EXPECT_EQ(items[3].caption, QStringLiteral("01.02.2023 08:00:00 (на сервере)"));
  EXPECT_EQ(items[3].tag, -1);

  // Nothing is earlier than study 11, and an absent centre list adds no items, just as an empty
  // one adds none. From study 12 there is one item, study 11, because the later study 13 is left
  // out.
  EXPECT_TRUE(predEcgItems(s, 11, std::nullopt).empty()) << "the first study and no centre list";
  EXPECT_EQ(predEcgItems(s, 11, std::vector<std::string>{}).size(), 0u);
  EXPECT_EQ(predEcgItems(s, 12, std::nullopt).size(), 1u);
}

// Each test gets its own database copy, program folder and fake centre. The lists built by list()
// hold callbacks into these members, so a list must not outlive the fixture.
class CentreListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    test::fillRecord(record, "Петров Пётр Иванович", std::chrono::year{1950} / 5 / 12, TSex::sMale,
                     test::at(2024, 3, 20, 9, 0, 0));
  }
  archive::CentreEndpoint endpoint() const { return test::loopbackEndpoint(centre, "dev-8", kKey, "Север"); }
  CentreStudyList list(archive::CentreReach reach = archive::CentreReach::Answered) {
    CentreStudyList::Services s;
    s.endpoint = [this] { return std::optional(endpoint()); };
    // The reach is fixed when the list is built and ignores the flag it is called with, so a test
    // can play a failed dial or a silent centre without touching the network.
    s.reach = [reach](bool) { return reach; };
    s.work = [this] { return &base.db(); };
    s.settings = test::testSettings();
    s.tempDir = program.path() / "Temp";
    // Messages gather in the fixture, not in the list, so one vector shows what several lists
    // said, in order.
    s.message = [this](const QString& m) { messages.push_back(m); };
    s.showProgress = [this](const QString& t) { progress.push_back(t); };
    return CentreStudyList(std::move(s));
  }
  void addThree() {
    for (const char* name : {"010124100000", "020124100000", "030124100000"}) {
      test::CentreMeasurement m;
      m.name = name;
      m.fio = "ПЕТРОВ ПЁТР ИВАНОВИЧ";
      // Just the middle measurement carries a tactic and an answer. The tactic 3 is what later
      // appears in the study row's consulting column.
      if (std::string(name) == "020124100000") {
        m.tactic = 3;
        m.answer = {1, 2};
      }
      patient.add(m);
    }
  }
  int studies() { return test::count(base.db(), "SELECT COUNT(*) FROM study"); }

  test::TemplateCopy base;
  test::TempDir program;
  // The centre is declared before the patient, which is built on it, so it is also destroyed after
  // the patient.
  test::FakeCentre centre{kKey};
  test::CentreOfOnePatient patient{centre, kServerPatient};
  TPacientInfo record;
  std::vector<QString> messages, progress;
};

TEST_F(CentreListTest, ListLeavesOutLocalStampsAndLoadsImportAndShrinkIt) {
  addThree();
  CentreStudyList l = list();
  // The names passed here are the stamps already held locally. The centre has three studies, one
  // stamp matches, and two names remain.
  l.request(record, {"020124100000"}, false);
  EXPECT_EQ(l.ServerPacientID, kServerPatient);
  ASSERT_TRUE(l.ServerECGNames);
  EXPECT_EQ(*l.ServerECGNames, (std::vector<std::string>{"010124100000", "030124100000"}));
  const auto requests = patient.requestsSeen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], tele::PatientRequestXml(record.FIO(), "12.05.1950", "М", "", "Север", false));

  // The last name in the list is loaded, imported as a study, and then dropped from the list, so a
  // second call would go on to 010124100000.
  const int id = l.loadLast();
  EXPECT_GT(id, 0);
  EXPECT_EQ(*l.ServerECGNames, std::vector<std::string>{"010124100000"});
  EXPECT_EQ(test::scalar(base.db(), "SELECT inputdatetime FROM study WHERE id = :id", {{QStringLiteral("id"), id}})
                .toDateTime(),
            QDateTime(QDate(2024, 1, 3), QTime(10, 0)));
  EXPECT_EQ(progress, (std::vector<QString>{QString::fromUtf8(archive::kLoadingText), QString()}));

  // The same measurement again: the unpacked copy, the same study.
  EXPECT_EQ(l.loadByName("030124100000"), id);
  // The name has already left the list, yet loading by name still finds the study. The count stays
  // at one because the repeat did not go back to the centre.
  EXPECT_EQ(patient.downloadsOf("030124100000"), 1);
  EXPECT_EQ(studies(), 1);
}

TEST_F(CentreListTest, ChoiceNeedsAConnectionAndSomethingMissing) {
  addThree();
  EXPECT_FALSE(list(archive::CentreReach::DialFailed).namesToChoose(record, {}, false));
  EXPECT_FALSE(list(archive::CentreReach::NoAnswer).namesToChoose(record, {}, false));
  // Here the centre answers, but all three of its studies are held locally. The result is again no
  // choice, with a message different from the two for a missing connection.
  EXPECT_FALSE(list().namesToChoose(record, {"010124100000", "020124100000", "030124100000"}, false));
  EXPECT_EQ(messages, (std::vector<QString>{QString::fromUtf8(kNotConnected), QString::fromUtf8(kServerSilentTryAgain),
                                            QString::fromUtf8(kNoOtherCentreStudies)}));
  EXPECT_EQ(patient.requestsSeen().size(), 1u) << "no patient request without a connection";
  const auto names = list().namesToChoose(record, {"020124100000"}, false);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"010124100000", "030124100000"}));
  // A load by name with a silent centre returns 0 in place of a study id and leaves no row behind.
  EXPECT_EQ(list(archive::CentreReach::NoAnswer).loadByName("010124100000"), 0);
  EXPECT_EQ(studies(), 0);
}

TEST_F(CentreListTest, ChoiceWindowLoadsEveryTickedNameWithoutTouchingTheList) {
  addThree();
  CentreStudyList l = list();
  l.request(record, {}, false);
  const auto done = l.loadNames({"010124100000", "020124100000"});
  ASSERT_EQ(done.size(), 2u);
  EXPECT_FALSE(done[0].answerStored);
  EXPECT_TRUE(done[1].answerStored);
  // loadNames works from the names it is given and leaves the list alone, unlike loadLast, so all
  // three names are still there after two loads.
  EXPECT_EQ(l.ServerECGNames->size(), 3u);
  EXPECT_EQ(messages.back(), QString::fromUtf8(archive::kLoadFinished));
  EXPECT_EQ(test::scalar(base.db(), "SELECT consulting FROM study WHERE id = :id",
                         {{QStringLiteral("id"), done[1].studyId}})
                .toInt(),
            3);
}

// The background load: the check and the list on the load's thread, the two
// latest imported on this thread.
TEST_F(CentreListTest, BackgroundLoadImportsTheLatestTwoLastFirst) {
  addThree();
  CentreBackgroundLoad::Input in;
  // The probe succeeds at once, so the load needs no dialling here. The next test covers the other
  // branch.
  in.probe = [] { return true; };
  in.endpoint = endpoint();
  in.requestXml = archive::patientRequestOf(record, "Север", false);
  CentreStudyList l = list();
  std::vector<std::string> order;
  bool finished = false, connected = false, failed = false;
  CentreBackgroundLoad load(in);
  // These lambdas are connected without a context object, so Qt calls them directly in the thread
  // that emits the signal. They are connected before start() so that no signal is missed.
  QObject::connect(&load, &CentreBackgroundLoad::checkingDone, [&](bool c) { connected = c; });
  QObject::connect(&load, &CentreBackgroundLoad::failed, [&](const QString&) { failed = true; });
  QObject::connect(&load, &CentreBackgroundLoad::listed, [&](int id, const QStringList& missing) {
    std::vector<std::string> names;
    for (const QString& n : missing) names.push_back(n.toStdString());
    // The load delivers just the patient id and the missing names. takeList puts them into the
    // list, and loadLatest needs them there to know what to import.
    l.takeList(id, names);
    for (const auto& s : l.loadLatest())
      order.push_back(test::scalar(base.db(), "SELECT inputdatetime FROM study WHERE id = :id",
                                   {{QStringLiteral("id"), s.studyId}})
                          .toDateTime()
                          .toString(QStringLiteral("dd")).toStdString());
  });
  QObject::connect(&load, &CentreBackgroundLoad::finished, [&] { finished = true; });
  load.start();
  ASSERT_TRUE(test::spinUntil([&] { return finished; }));
  EXPECT_TRUE(connected);
  EXPECT_FALSE(failed);
  EXPECT_EQ(order, (std::vector<std::string>{"03", "02"})) << "C, then B";
  ASSERT_TRUE(l.ServerECGNames);
  EXPECT_EQ(*l.ServerECGNames, std::vector<std::string>{"010124100000"}) << "A stays";
  EXPECT_EQ(studies(), 2);
}

TEST_F(CentreListTest, DestroyedDuringTheDialWaitItNeverLists) {
  addThree();
  static test::ScriptedDialUp dialUp;  // outlives the load's thread
  auto inWait = std::make_shared<std::atomic<bool>>(false);  // shared with the load's thread
  CentreBackgroundLoad::Input in;
  in.reach.dialUp.entry = QStringLiteral("Центр");
  in.probe = [] { return false; };
  // The settings are captured by copy, so the connector does not depend on the local input object.
  // The static dialUp needs no capture.
  in.connector = [settings = in.reach.dialUp] {
    return std::make_unique<platform::NetConnector>(dialUp, settings);
  };
  // The replaced wait raises the flag and sleeps 5 ms whatever time was asked, so the attempts
  // follow quickly and the test knows when the load is between them.
  in.sleep = [inWait](std::chrono::milliseconds) {
    *inWait = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  in.endpoint = endpoint();
  bool anything = false;
  {
    CentreBackgroundLoad load(in);
    QObject::connect(&load, &CentreBackgroundLoad::listed, [&](int, const QStringList&) { anything = true; });
    QObject::connect(&load, &CentreBackgroundLoad::finished, [&] { anything = true; });
    load.start();
    // Leaving the block before the flag is up would destroy the load at some other point than the
    // wait this test is about.
    ASSERT_TRUE(test::spinUntil([&] { return inWait->load(); }));
  }  // "Отменить": the window goes, the load with it
  // The count is taken after the load is destroyed. One attempt may still be under way then, so
  // the check below allows one more.
  const int dials = dialUp.dials;
  // With waits of 5 ms, 200 ms leaves room for many attempts if the load still ran. Processing
  // events afterwards would deliver a signal still waiting in the queue.
  QThread::msleep(200);
  QCoreApplication::processEvents();
  EXPECT_FALSE(anything);
  EXPECT_LE(dialUp.dials, dials + 1) << "the attempts stop";
  EXPECT_TRUE(patient.requestsSeen().empty()) << "no list is requested";
  EXPECT_EQ(studies(), 0);
}

}  // namespace
}  // namespace talvesk::workplace
