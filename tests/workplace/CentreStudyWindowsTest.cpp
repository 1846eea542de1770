// The work place's windows of the centre's studies, offscreen: the choice of
// the missing measurements, and the background load against the centre's
// stand-in (the two latest imported, then the window closes itself; a cancel
// during the dial-up waits closes it at once without a list).
#include "workplace/ui/CentreStudyWindows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "CentrePackageFixture.h"
#include "DatabaseTestSupport.h"
#include "StoreFixture.h"
#include "TeleUiTestSupport.h"
#include "TestSupport.h"

namespace talvesk::workplace {
namespace {

constexpr const char* kKey = "key-w";
constexpr std::int32_t kServerPatient = 52;

TEST(StudyOnServerListTest, ListsOldestFirstAndLoadsTheTickedInListOrder) {
  test::ensureWidgetApplication();
  std::vector<std::vector<std::string>> loads;
  TFStudyOnServerList w({"020315101500", "011214093000", "150307101502"},
                        [&loads](const std::vector<std::string>& n) { loads.push_back(n); });
  w.show();
  ASSERT_EQ(w.chStList->count(), 3);
  EXPECT_EQ(w.chStList->item(0)->text(), QStringLiteral("15.03.07 10:15"));
  EXPECT_EQ(w.chStList->item(1)->text(), QStringLiteral("01.12.14 09:30"));
  EXPECT_EQ(w.chStList->item(2)->text(), QStringLiteral("02.03.15 10:15"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.chStList->item(i)->checkState(), Qt::Unchecked);

  w.btnSelectAll->click();
  EXPECT_TRUE(w.btnLoad->isEnabled());
  w.btnDeselectAll->click();
  EXPECT_FALSE(w.btnLoad->isEnabled());
  w.chStList->item(2)->setCheckState(Qt::Checked);
  w.chStList->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(w.btnLoad->isEnabled());
  w.btnLoad->click();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0], (std::vector<std::string>{"150307101502", "020315101500"}));
  EXPECT_EQ(w.result(), QDialog::Accepted);

  TFStudyOnServerList none({"011214093000"}, [&loads](const std::vector<std::string>& n) { loads.push_back(n); });
  none.show();
  none.btnLoad->click();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_TRUE(loads[1].empty()) << "nothing ticked still ends the window through its load";
}

TEST(LoadProcessingTest, StageBarsStepAsTheTimersTick) {
  EXPECT_EQ(checkingPercent(1), 4);
  EXPECT_EQ(checkingPercent(2), 8);
  EXPECT_EQ(checkingPercent(25), 96);
  EXPECT_EQ(checkingPercent(26), 100);
  EXPECT_EQ(listPercent(1), 2) << "2.5 to the even 2";
  EXPECT_EQ(listPercent(3), 8) << "7.5 to the even 8";
  EXPECT_EQ(listPercent(40), 100);
}

class LoadProcessingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureWidgetApplication();
    for (const char* name : {"010124100000", "020124100000", "030124100000"}) {
      test::CentreMeasurement m;
      m.name = name;
      patient.add(m);
    }
    test::fillRecord(record, "Петров Пётр Иванович", std::chrono::year{1950} / 5 / 12, TSex::sMale,
                     test::at(2024, 3, 20, 9, 0, 0));
  }
  archive::CentreEndpoint endpoint() const { return test::loopbackEndpoint(centre, "dev-w", kKey); }
  CentreStudyList list() {
    CentreStudyList::Services s;
    s.endpoint = [this] { return std::optional(endpoint()); };
    s.work = [this] { return &base.db(); };
    s.settings = test::testSettings();
    s.tempDir = program.path() / "Temp";
    return CentreStudyList(std::move(s));
  }
  TFECGLoadProcessing::LoadLatest loader(CentreStudyList& l) {
    return [&l](int id, const std::vector<std::string>& missing, const std::function<void(int)>& prepare,
                const std::function<void()>& step) {
      l.takeList(id, missing);
      prepare(static_cast<int>(std::min<std::size_t>(2, missing.size())));
      l.loadLatest(step);
    };
  }

  test::TemplateCopy base;
  test::TempDir program;
  test::FakeCentre centre{kKey};
  test::CentreOfOnePatient patient{centre, kServerPatient};
  TPacientInfo record;
};

TEST_F(LoadProcessingWindowTest, ImportsTheTwoLatestAndClosesItself) {
  CentreStudyList l = list();
  CentreBackgroundLoad::Input in;
  in.probe = [] { return true; };
  in.endpoint = endpoint();
  in.requestXml = archive::patientRequestOf(record, "", false);
  bool closed = false;
  TFECGLoadProcessing w(in, loader(l), [&closed] { closed = true; });
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Загрузка ЭКГ"));
  w.show();
  EXPECT_TRUE(w.pnlChecking->isVisible());
  EXPECT_FALSE(w.pnlList->isVisible());
  ASSERT_TRUE(test::spinUntil([&] { return closed; }));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_FALSE(w.pnlConnect->isVisibleTo(&w));
  EXPECT_FALSE(w.pnlLoad->isVisibleTo(&w));
  EXPECT_TRUE(w.pnlList->isVisibleTo(&w));
  EXPECT_TRUE(w.lblListComplete->isVisibleTo(&w));
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 2);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study WHERE inputdatetime < :t",
                        {{QStringLiteral("t"), QDateTime(QDate(2024, 1, 2), QTime(0, 0))}}),
            0)
      << "A stays at the centre";
  EXPECT_EQ(*l.ServerECGNames, std::vector<std::string>{"010124100000"});
  EXPECT_GE(w.pbList->value(), 2 * ((100 - 0) / 4)) << "two half-steps per name";
}

TEST_F(LoadProcessingWindowTest, CancelDuringTheDialWaitClosesAtOnce) {
  static test::ScriptedDialUp dialUp;  // outlives the load's thread
  CentreStudyList l = list();
  CentreBackgroundLoad::Input in;
  in.reach.dialUp.entry = QStringLiteral("Центр");
  in.probe = [] { return false; };
  in.connector = [settings = in.reach.dialUp] { return std::make_unique<platform::NetConnector>(dialUp, settings); };
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  in.sleep = [waiting](std::chrono::milliseconds) {
    *waiting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  in.endpoint = endpoint();
  bool closed = false;
  TFECGLoadProcessing w(in, loader(l), [&closed] { closed = true; });
  w.show();
  ASSERT_TRUE(test::spinUntil([&] { return waiting->load(); }));
  EXPECT_EQ(w.lblChecking->text().isEmpty(), false);
  QTest::mouseClick(w.btnCancel, Qt::LeftButton);
  EXPECT_TRUE(closed) << "at once";
  EXPECT_FALSE(w.isVisible());
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_TRUE(patient.requestsSeen().empty());
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 0);
}

}  // namespace
}  // namespace talvesk::workplace
