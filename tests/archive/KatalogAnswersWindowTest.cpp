// The archive window's answer poll against the fake centre: the timer's tick
// holds off while a recording runs, a poll stops the timer and arms it again
// when it ends (later after a failure), the command on demand, and an answer
// for the study open in the work place handed to the work place.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

#include "ArchiveFixture.h"
#include "FakeCentre.h"
#include "FakeSocksProxy.h"
#include "TestSupport.h"
#include "WorkstationFixture.h"
#include "archive/KatalogController.h"
#include "archive/ui/KatalogAnswers.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::archive {
namespace {

// The fake centre, the centre settings of the fixture and the device file written in the proxy
// test all have to carry this same key.
constexpr const char* kKey = "poll-key";

class KatalogAnswersTest : public ::testing::Test {
 protected:
  KatalogAnswersTest() {
    test::qtApp();
    // Every id in a request gets the same text, `answer`, which is "E" unless a test changes it.
    // `asked` goes up once per request, however many ids it holds.
    centre.onItems(31, [this](test::Peer& p) {
      const std::int32_t n = p.word();
      for (std::int32_t i = 0; i < n; ++i) {
        p.word();
        p.sendText(answer);
      }
      ++asked;
    });
    const int patient = test::addPatient(ws.work(), QStringLiteral("ПЕТРОВ"));
    study = test::addStudy(ws.work(), patient, QDateTime(QDate(2026, 1, 5), QTime(9, 0)), {{"SEND", 0}});
    // One entry without an expert list, so there is exactly one measurement to ask for in each
    // test.
    IniFile q(ws.state.config().DataPath / "queue.ini");
    q.writeInteger("500", "ID", study);
    ConnectionSettings settings;
    settings.DataPath = QString::fromStdString(katalog.base.folder().string());
    connections = std::make_unique<ArchiveConnections>(settings, [](const QString&) {});
    // The controller is given references to fixture members, which is why these are declared
    // before it; its callbacks do nothing here.
    controller = std::make_unique<KatalogController>(KatalogContext{
        *connections, katalog.state, numbers, katalog.current, comparison, ecg, loader, [](const QString&) {},
        [](int) {}, [] {}});
    AnswerHooks hooks;
    // Collects the study ids handed to the work place, so a test can tell a handover from an
    // announcement.
    hooks.answerArrived = [this](app::WorkstationState&, int id) { arrived.push_back(id); };
    answers = std::make_unique<KatalogAnswers>(ws.state, *controller, &ws.work(), hooks, nullptr);
    // Replaces the lookup of the centre with the fake one's address. The proxy test builds a
    // second object without this, so that the server profile is read.
    answers->centre = [this] {
      AnswerPoller::Centre c;
      c.host = QStringLiteral("127.0.0.1");
      c.port = centre.port();
      c.device = {"dev-2", "WS-2", kKey};
      c.waits = tele::allWaits(5000);
      return c;
    };
  }
  bool untilPollEnds() {
    QElapsedTimer t;
    t.start();
    // Waits for both the end of the poll and the timer being armed again, as the tests look at the
    // timer's interval straight afterwards. After 20 seconds it gives up, and the result is false
    // if the poll still runs.
    while ((answers->poller().running() || !answers->timer().isActive()) && t.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !answers->poller().running();
  }

  test::JournalWorkstation ws;
  test::ArchiveDb katalog;
  std::unique_ptr<ArchiveConnections> connections;
  store::StudyNumbers numbers;
  TPacientInfo comparison;
  TW12ECGObj ecg;
  StudyLoader loader{katalog.state, katalog.current, katalog.data.path()};
  std::unique_ptr<KatalogController> controller;
  test::FakeCentre centre{kKey};
  std::string answer = "E";
  std::atomic<int> asked{0};
  int study = 0;
  std::vector<int> arrived;
  std::unique_ptr<KatalogAnswers> answers;
};

TEST_F(KatalogAnswersTest, TickHoldsOffWhileRecordingAndPollsOtherwise) {
  // The timer is already running once the object is built; nothing has to start it.
  EXPECT_TRUE(answers->timer().isActive());
  EXPECT_EQ(answers->timer().interval(), kDecisionTimerMs);
  for (auto mode : {app::TTalveskWorkMode::twmCardiomodule, app::TTalveskWorkMode::twmCardiomodule2}) {
    ws.state.setTalveskWorkMode(mode);
    answers->DecisionTimerTimer();
    EXPECT_FALSE(answers->poller().running());
  }
  ws.state.setTalveskWorkMode(app::TTalveskWorkMode::twmKatalog);
  // A busy recording holds the tick off by itself, even in the archive's own mode, where a tick
  // would otherwise poll.
  ws.state.workplace().RecordingBusy = true;
  answers->DecisionTimerTimer();
  EXPECT_FALSE(answers->poller().running());

  ws.state.workplace().RecordingBusy = false;
  answers->DecisionTimerTimer();
  EXPECT_TRUE(answers->poller().running());
  EXPECT_FALSE(answers->timer().isActive()) << "no tick while a poll runs";
  answers->DecisionTimerTimer();  // a second tick starts nothing more
  ASSERT_TRUE(untilPollEnds());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(answers->timer().isActive());
  EXPECT_EQ(answers->timer().interval(), kDecisionTimerMs);
  EXPECT_FALSE(IniFile(ws.state.config().DataPath / "queue.ini").sectionExists("500")) << "\"E\" drops it";
}

TEST_F(KatalogAnswersTest, OnDemandDialsWhenTheCentreDoesNotAnswer) {
  int dials = 0;
  // The check of the centre is made to fail, so everything depends on dialUp: when it returns
  // false, the user sees the error and no poll starts.
  answers->centreAnswers = [](const AnswerPoller::Centre&) { return false; };
  answers->dialUp = [&] {
    ++dials;
    return false;
  };
  answers->BtnGetAnswersClick();
  EXPECT_EQ(dials, 1);
  EXPECT_EQ(ws.messages.texts("error"), std::vector<std::string>{"Соединение не установлено!"});
  EXPECT_FALSE(answers->poller().running());
  // The counter goes from 1 to 2, so this always returns true. centreAnswers still says no, yet
  // the poll starts: a successful dial-up is enough.
  answers->dialUp = [&] { return ++dials > 0; };
  answers->BtnGetAnswersClick();
  EXPECT_TRUE(answers->poller().running());
  ASSERT_TRUE(untilPollEnds());
  EXPECT_EQ(asked, 1);
}

TEST_F(KatalogAnswersTest, FailedPollArmsTheTimerLaterAndTheOpenStudyIsHandedOn) {
  centre.itemsAfterName = -2;
  answers->BtnGetAnswersClick();
  // Looked at before any events are handled for the poll's end, so this message comes from the
  // click and says nothing of the poll's outcome.
  EXPECT_EQ(ws.messages.texts("information"), std::vector<std::string>{"Запрос завершен!"});
  ASSERT_TRUE(untilPollEnds());
  // The login was refused, so the next tick is set by the retry interval; the successful poll
  // further down brings the usual one back.
  EXPECT_EQ(answers->timer().interval(), kDecisionRetryMs);

  // Lets the login through again, so that the next poll reaches the answer below.
  centre.itemsAfterName = 1;
  answer = cp::utf8ToCp1251(
      "<ROOT><TaktCode>2</TaktCode><ExpertID></ExpertID><ConsultantName>x</ConsultantName>"
      "<ResultRV>" + QByteArray("conclusion").toBase64().toStdString() + "</ResultRV></ROOT>");
  // The study counts as open through these two lines together: the work place is in the ECG mode
  // and its current record carries the study's id.
  ws.state.setTalveskWorkMode(app::TTalveskWorkMode::twmECGWork);
  ws.state.Talv_DB().Pacient().PacientNum = static_cast<std::uint32_t>(study);
  answers->DecisionTimerTimer();
  ASSERT_TRUE(untilPollEnds());
  EXPECT_EQ(arrived, std::vector<int>{study});
  EXPECT_EQ(answers->timer().interval(), kDecisionTimerMs);
  EXPECT_TRUE(ws.messages.texts("choose").empty()) << "the open study is not announced";
}

// The poll and the answers on demand reach the centre the way the server
// profile says: through its SOCKS proxy when it names one, and the proxy is
// what must answer before the poll starts.
TEST_F(KatalogAnswersTest, ThePollGoesThroughTheProfilesProxy) {
  test::FakeSocksProxy proxy;
  const std::filesystem::path profile = ws.state.config().ProgramDir / "Profile";
  std::filesystem::create_directories(profile / "Devices" / "dev-2");
  IniFile server(profile / "DWRServerDevice.ini");
  // The server file names both the centre and the proxy, and the device's own file below gives its
  // name and key. Together they replace what the fixture's `centre` function returns for the other
  // tests.
  server.writeString("Start", "ServerIP", "127.0.0.1");
  server.writeInteger("START", "ServerPort", centre.port());
  server.writeBool("START", "Proxy", true);
  server.writeString("START", "Host", "127.0.0.1");
  server.writeInteger("START", "Port", proxy.port());
  server.writeString("START", "Name", proxy.user);
  server.writeString("START", "Password", proxy.password);
  test::writeFile(profile / "Devices" / "dev-2" / "DATA.XML",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>WS-2</Name><Password>" +
                      std::string(kKey) + "</Password></ROOT>");
  KatalogAnswers byProfile(ws.state, *controller, &ws.work(), {}, nullptr);
  // Dial-up always fails here, so if the check before the poll did not get through the proxy, the
  // error message would appear.
  byProfile.dialUp = [] { return false; };
  byProfile.BtnGetAnswersClick();
  EXPECT_TRUE(ws.messages.texts("error").empty()) << "the proxy answers: no dial-up is needed";
  QElapsedTimer t;
  t.start();
  while (byProfile.poller().running() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(asked, 1);
  const std::vector<std::string> log = proxy.log();
  const auto through = [&](int port) {
    // The blank after the port belongs to the match: without it a port such as 4000 would also be
    // found at the start of 40001.
    const std::string line = "connect 127.0.0.1:" + std::to_string(port) + " ";
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; });
  };
  // The items server listens one port above the one in the profile, so the poll derives that
  // address itself and must take it through the proxy as well.
  EXPECT_TRUE(through(centre.port() + 1)) << "the items server, through the proxy: " << ::testing::PrintToString(log);
  EXPECT_FALSE(IniFile(ws.state.config().DataPath / "queue.ini").sectionExists("500"));

  // The proxy gone, the centre is not reached directly behind the profile's back.
  IniFile(profile / "DWRServerDevice.ini").writeInteger("START", "Port", 1);
  // The fake centre is still listening, so a direct connection would succeed; the error shows that
  // none was tried. The changed port counts for this click, so the profile is read again and not
  // kept from the first one.
  byProfile.BtnGetAnswersClick();
  EXPECT_EQ(ws.messages.texts("error"), std::vector<std::string>{"Соединение не установлено!"});
}

}  // namespace
}  // namespace talvesk::archive
