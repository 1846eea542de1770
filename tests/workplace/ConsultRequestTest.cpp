// The consult commands of the work place against the fake centre: the
// connection step with a dial-up service that counts its dials and can fail
// the first, the address and profile checks, the experts counted on line,
// the questions of an old, delivered or consulted study, the expert menu and
// what the send is handed.
#include "workplace/ConsultRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "FakeCentre.h"
#include "FakeCentreExperts.h"
#include "FakeSocksProxy.h"
#include "FlakyDialUp.h"
#include "StoreFixture.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kKey = "k-7";

// The work place's windows, scripted: every question's answer is set
// before the command, and what was shown is kept in order.
class ScriptedUi final : public IConsultUi {
 public:
  void setConsultEnabled(bool on) override {
    enabled = on;
    seen.push_back(on ? "enable" : "disable");
  }
  void showLine(const QString& t) override { seen.push_back("line:" + t.toStdString()); }
  void hideLine() override { seen.push_back("hide"); }
  void pause(milliseconds d) override { paused += d; }
  void information(const QString& t) override { seen.push_back("info:" + t.toStdString()); }
  bool askYesNo(const QString& t) override {
    seen.push_back("ask:" + t.toStdString());
    return yes;
  }
  void error(const QString& t) override { seen.push_back("error:" + t.toStdString()); }
  bool confirmPatientData() override {
    seen.push_back("patient");
    return patientOk;
  }
  std::optional<std::string> operatorPhone() override { return phone; }
  bool confirmResend(const QString& t) override {
    seen.push_back("resend:" + t.toStdString());
    return resend;
  }
  void questionnaire() override { seen.push_back("questionnaire"); }
  std::optional<ExpertChoice> chooseExpert(std::vector<tele::ExpertRow> rows, int mode) override {
    listed.push_back(rows);
    seen.push_back("experts:" + std::to_string(mode));
    if (choices.empty()) return std::nullopt;
    auto c = choices.front();
    choices.erase(choices.begin());
    return c;
  }
  void showProgress(const QString&) override { seen.push_back("progress"); }
  void closeProgress() override {}

  bool has(const std::string& s) const { return std::find(seen.begin(), seen.end(), s) != seen.end(); }

  bool enabled = true, yes = true, patientOk = true, resend = true;
  std::optional<std::string> phone = std::string("Оператор;+7900");
  std::vector<std::optional<ExpertChoice>> choices;
  std::vector<std::vector<tele::ExpertRow>> listed;
  std::vector<std::string> seen;
  milliseconds paused{0};
};

class ConsultRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    writeProfile("Север");
    test::fillRecord(record, "Иванов Пётр Сергеевич", year{1950} / 3 / 2, TSex::sMale, kInput);
    record.PacientNum = 321;
    record.setAddress("ул. Мира, 1");
    test::serveExperts(centre);
    centre.onDevice(24, [](test::Peer& p) {
      p.note("cancel:" + std::to_string(p.word()));
      p.send(0);
    });
  }

  void writeProfile(const std::string& zone) {
    const fs::path device = program.path() / "Profile" / "Devices" / "dev-1";
    fs::create_directories(device);
    test::writeFile(device / "DATA.XML", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>WS</Name><Password>" +
                                             std::string(kKey) + "</Password><Zone>" + cp::utf8ToCp1251(zone) +
                                             "</Zone></ROOT>");
  }

  ConsultSettings settings() {
    ConsultSettings s;
    s.ServerIP = "127.0.0.1";
    s.ServerPort = centre.port();
    s.programDir = program.path();
    s.dataPath = program.path();
    s.ecgIni = program.path() / "ecg.ini";
    s.waits = tele::allWaits(5000);
    s.registrationSite = "centre.example";
    return s;
  }

  // The links of the settings' entries over `dialUp`.
  void useDialUp(std::shared_ptr<platform::IDialUp> dialUp, platform::DialUpSettings entries = {"Модем", "", "", "", "", ""}) {
    links = std::make_unique<platform::DialUpLinks>(std::move(dialUp), entries, false);
  }

  ConsultRequest request(ConsultSettings s) {
    ConsultContext c;
    c.record = &record;
    c.justRegistered = &justRegistered;
    c.patientDataConfirmed = &confirmed;
    c.reselect = [this](int id) { reselected.push_back(id); };
    c.probe = [this](const std::string&, int) {
      ++probes;
      return centreAnswers;
    };
    c.dialUp = links.get();
    c.consultantName = [this](int, QString& name) {
      name = consultant;
      return !consultant.isEmpty();
    };
    c.longRecordingPatient = [] { return false; };
    c.edition = [] { return 2; };
    c.now = [this] { return now; };
    c.send = [this](const ConsultOrder& o) {
      orders.push_back(o);
      return true;
    };
    return ConsultRequest(std::move(s), std::move(c), ui);
  }

  bool notSentWritten() const {
    return IniFile(program.path() / "NotSendedQueue.ini").readString("321", "NotSendedStatusCode", "-") == "0";
  }

  static constexpr local_seconds kInput = local_days(year{2026} / 3 / 10) + hours(9);
  test::TempDir program;
  test::FakeCentre centre{kKey};
  std::unique_ptr<platform::DialUpLinks> links;
  TPacientInfo record;
  bool justRegistered = false, confirmed = false, centreAnswers = true;
  int probes = 0;
  QString consultant;
  local_seconds now = kInput + hours(1);
  std::vector<int> reselected;
  std::vector<ConsultOrder> orders;
  ScriptedUi ui;
};

TEST_F(ConsultRequestTest, ButtonCountsTheZonesExpertsAndHandsTheSnapshotOn) {
  IniFile(program.path() / "ecg.ini").writeString("options", "ExpertIDDefault", "F1");
  ConsultSettings s = settings();
  s.InputPhoneNumber = true;
  ConsultRequest r = request(s);
  r.BtnConsultClick();
  ASSERT_EQ(orders.size(), 1u) << ::testing::PrintToString(ui.seen);
  const ConsultOrder& o = orders[0];
  EXPECT_EQ(o.expertsOnline, 1) << "F1 only: F2 is off line, C1 a cardiologist, S1 of another zone";
  EXPECT_EQ(o.expertsId, "F1");
  EXPECT_EQ(o.operatorPhone, "Оператор;+7900");
  EXPECT_EQ(o.sending.id, 321);
  EXPECT_EQ(o.sending.FIO, "ИВАНОВ ПЁТР СЕРГЕЕВИЧ");
  EXPECT_EQ(o.sending.DateTime, "10.03.2026 9:00:00");
  EXPECT_EQ(o.sending.GR, 1950);
  EXPECT_EQ(o.sending.POL, "М");
  EXPECT_EQ(o.sendingEdition, 2);
  EXPECT_EQ(o.device.DeviceFolder, "dev-1");
  EXPECT_EQ(o.patientRequestXml,
            cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version>"
                             "<ResultVersion>1</ResultVersion><Name>ИВАНОВ ПЁТР СЕРГЕЕВИЧ</Name> <BirthDate>02.03.1950"
                             "</BirthDate><Gender>М</Gender><Address>УЛ. МИРА, 1</Address><Zone>Север</Zone></ROOT>"));
  EXPECT_TRUE(r.ConsultationSent);
  EXPECT_FALSE(r.SendFinished) << "the upload thread sets it at its end";
  EXPECT_EQ(r.WorkstationZone, "Север");
  EXPECT_EQ(ui.seen.front(), "disable");
  EXPECT_EQ(ui.seen.back(), "enable");
  EXPECT_EQ(probes, 0) << "no dial-up entry: no check";
}

// Each check that stops the button ends with nothing sent and the button enabled.
TEST_F(ConsultRequestTest, MissingAddressProfileOrZoneStopsTheButton) {
  struct Case {
    const char* what;
    std::function<void(ConsultSettings&)> prepare;
    std::string shown;
  };
  const std::vector<Case> table = {
      {"no address", [](ConsultSettings& s) { s.ServerIP = "  "; }, "info:Укажите IP-адрес сервера!"},
      {"no zone", [this](ConsultSettings&) { writeProfile(""); }, "info:Укажите зону!"},
      {"no profile",
       [this](ConsultSettings&) { fs::remove_all(program.path() / "Profile" / "Devices"); },
       "info:Зарегистрируйтесь на сервере!"},
  };
  for (const Case& c : table) {
    ui = ScriptedUi();
    ConsultSettings s = settings();
    c.prepare(s);
    request(s).BtnConsultClick();
    EXPECT_TRUE(orders.empty()) << c.what;
    EXPECT_TRUE(ui.has(c.shown)) << c.what << ::testing::PrintToString(ui.seen);
    EXPECT_TRUE(ui.enabled) << c.what;
  }
  EXPECT_EQ(centre.deviceConnections() + centre.itemsConnections(), 0);
}

// In expert mode the commands log in with the expert profile of the last
// server under Servers, keyed with the expert's password, through that
// profile's proxy; without a Servers folder they end without a word.
TEST_F(ConsultRequestTest, ExpertModeConnectsWithTheExpertProfileOfServers) {
  test::FakeSocksProxy proxy;
  fs::remove_all(program.path() / "Profile" / "Devices");
  const fs::path server = program.path() / "Servers" / "S1" / "Profile";
  fs::create_directories(server / "Experts" / "exp-7");
  // The stored password is not the key: the expert's own is.
  test::writeFile(server / "Experts" / "exp-7" / "DATA.XML",
                  cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>EXP</Name>"
                                   "<Password>stored</Password><Zone>Север</Zone></ROOT>"));
  test::writeFile(server / "DWRServerExpert.ini", "[START]\r\nProxy=1\r\nHost=127.0.0.1\r\nPort=" +
                                                      std::to_string(proxy.port()) + "\r\nName=user\r\nPassword=secret\r\n");
  ConsultSettings s = settings();
  s.centre = {true, kKey};

  request(s).BtnConsultClick();
  ASSERT_EQ(orders.size(), 1u) << ::testing::PrintToString(ui.seen);
  EXPECT_EQ(orders[0].device.DeviceFolder, "exp-7");
  EXPECT_EQ(orders[0].device.DevicePassword, kKey);
  EXPECT_EQ(orders[0].expertsOnline, 1) << "the centre understood the expert's key";

  // The experts window's list goes through the expert profile's proxy.
  orders.clear();
  ui = ScriptedUi();
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "F2", "Врач F2", false});
  request(s).SendToConsultation();
  ASSERT_EQ(orders.size(), 1u) << ::testing::PrintToString(ui.seen);
  EXPECT_GE(proxy.connections(), 1);
  const std::vector<std::string> proxied = proxy.log();
  EXPECT_NE(std::find(proxied.begin(), proxied.end(), "socks5 login user/secret granted"), proxied.end())
      << ::testing::PrintToString(proxied);
  const std::vector<std::string> seen = centre.log();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "id:exp-7"), seen.end()) << ::testing::PrintToString(seen);

  // No Servers folder: each command ends silently, the button enabled.
  fs::remove_all(program.path() / "Servers");
  const int connections = centre.deviceConnections() + centre.itemsConnections();
  orders.clear();
  ui = ScriptedUi();
  ConsultRequest r = request(s);
  r.BtnConsultClick();
  r.SendToConsultation();
  r.ExpertMenu(1);
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.enabled);
  for (const std::string& step : ui.seen) EXPECT_NE(step.rfind("info:", 0), 0u) << step;
  EXPECT_EQ(centre.deviceConnections() + centre.itemsConnections(), connections);
}

TEST_F(ConsultRequestTest, ConnectionStepProbesThenDialsUpToThreeRounds) {
  struct Case {
    const char* what;
    bool setConnect;
    bool answers;
    int failFirst;  // dials before the link comes up; -1 never
    int dials;
    bool sent;
  };
  const std::vector<Case> table = {
      {"kept connected", true, false, -1, 0, true},
      {"centre answers", false, true, -1, 0, true},
      {"dialled at once", false, false, 0, 1, true},
      {"second round", false, false, 1, 2, true},
      {"three rounds fail", false, false, -1, 3, false},
  };
  for (const Case& c : table) {
    ui = ScriptedUi();
    orders.clear();
    fs::remove(program.path() / "NotSendedQueue.ini");
    auto dialUp = std::make_shared<test::FlakyDialUp>(c.failFirst);
    useDialUp(dialUp);
    centreAnswers = c.answers;
    probes = 0;
    ConsultSettings s = settings();
    s.SetConnect = c.setConnect;
    request(s).BtnConsultClick();
    EXPECT_EQ(dialUp->dials("Модем"), c.dials) << c.what;
    EXPECT_EQ(orders.size(), c.sent ? 1u : 0u) << c.what;
    EXPECT_EQ(probes, c.setConnect ? 0 : 1) << c.what;
    EXPECT_TRUE(ui.enabled) << c.what;
    EXPECT_EQ(notSentWritten(), !c.sent) << c.what;
    if (c.dials > 0) {
      EXPECT_TRUE(ui.has(c.sent ? "line:Соединение установлено!" : "line:Соединение не установлено!")) << c.what;
      EXPECT_EQ(ui.paused, milliseconds(5000 * c.dials)) << c.what << ": five seconds after each dial";
    }
  }
}

TEST_F(ConsultRequestTest, SecondEntryIsDialledBehindTheFirstOnly) {
  auto dialUp = std::make_shared<test::FlakyDialUp>(0);
  useDialUp(dialUp, {"Модем", "", "", "Канал", "", ""});
  centreAnswers = false;
  request(settings()).BtnConsultClick();
  EXPECT_EQ(dialUp->dials("Модем"), 1);
  EXPECT_EQ(dialUp->dials("Канал"), 1);
  EXPECT_EQ(orders.size(), 1u);

  // A first entry that never comes up leaves the second alone.
  auto dead = std::make_shared<test::FlakyDialUp>(-1);
  useDialUp(dead, {"Модем", "", "", "Канал", "", ""});
  orders.clear();
  request(settings()).BtnConsultClick();
  EXPECT_EQ(dead->dials("Модем"), 3);
  EXPECT_EQ(dead->dials("Канал"), 0);
  EXPECT_TRUE(orders.empty());
}

TEST_F(ConsultRequestTest, OldStudyIsAskedFromOneSecondPastFiveDays) {
  for (auto [age, asked] : {std::pair{seconds(days(5)), false}, std::pair{seconds(days(5)) + seconds(1), true}}) {
    ui = ScriptedUi();
    ui.yes = false;
    orders.clear();
    now = kInput + age;
    request(settings()).BtnConsultClick();
    EXPECT_EQ(ui.has("ask:Данная ЭКГ устарела! Произвести отправку?"), asked) << age.count();
    EXPECT_EQ(orders.size(), asked ? 0u : 1u) << age.count();
    EXPECT_TRUE(ui.enabled);
  }
  // An unattended send asks nothing.
  ui = ScriptedUi();
  ui.yes = false;
  orders.clear();
  ConsultRequest r = request(settings());
  r.UnattendedSend = true;
  r.BtnConsultClick();
  EXPECT_EQ(orders.size(), 1u);
}

TEST_F(ConsultRequestTest, StudyAtTheCentreIsCancelledThereBeforeItGoesAgain) {
  IniFile queue(program.path() / "queue.ini");
  queue.writeString("88", "ID", "321");
  queue.writeString("88", "StatusCode", "4");
  queue.writeString("88", "Status", "что-то");
  ui.resend = false;
  request(settings()).BtnConsultClick();
  EXPECT_TRUE(ui.has("resend:ЭКГ на сервер уже доставлена. \n\n Повторить отправку?"));
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.enabled);

  ui = ScriptedUi();
  request(settings()).BtnConsultClick();
  ASSERT_EQ(orders.size(), 1u);
  const auto log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "cancel:88"), log.end());
}

TEST_F(ConsultRequestTest, ConsultedStudyIsSentAgainOnlyWhenTheUserSaysSo) {
  consultant = QStringLiteral("Петрова А.А.");
  ui.yes = false;
  request(settings()).BtnConsultClick();
  EXPECT_TRUE(ui.has("ask:ЭКГ уже проконсультировал врач Петрова А.А.!\nЕще раз отправить?"));
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.enabled);
}

TEST_F(ConsultRequestTest, CentreThatCannotCountItsExpertsLeavesTheStudyNotSent) {
  centre.itemsAfterName = -2;  // the items-data login is refused
  request(settings()).BtnConsultClick();
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.has("info:Сервер не отвечает!"));
  EXPECT_TRUE(notSentWritten());
  EXPECT_TRUE(ui.enabled);
}

TEST_F(ConsultRequestTest, FreshRegistrationNeedsItsPatientDataConfirmed) {
  justRegistered = true;
  ui.patientOk = false;
  request(settings()).BtnConsultClick();
  EXPECT_TRUE(ui.has("info:Необходимо отредактировать данные!"));
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.enabled);

  ui = ScriptedUi();
  request(settings()).BtnConsultClick();
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(reselected, std::vector<int>{321});
  EXPECT_EQ(orders.size(), 1u);
  ui = ScriptedUi();
  request(settings()).BtnConsultClick();
  EXPECT_FALSE(ui.has("patient")) << "confirmed once is enough";
}

TEST_F(ConsultRequestTest, VariantSendsToTheExpertChosenInTheWindow) {
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "F2", "Врач F2", false});
  ConsultRequest r = request(settings());
  r.SendToConsultation();
  ASSERT_EQ(orders.size(), 1u) << ::testing::PrintToString(ui.seen);
  EXPECT_EQ(orders[0].expertsId, "F2");
  EXPECT_EQ(orders[0].expertName, "Врач F2");
  EXPECT_EQ(orders[0].expertsOnline, 0) << "the chosen expert is off line";
  ASSERT_EQ(ui.listed.size(), 1u);
  std::vector<std::string> names;
  for (const auto& row : ui.listed[0]) names.push_back(row.id);
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "F2"})) << "the functional diagnosticians of the zone";

  // Sent to all: no expert named.
  orders.clear();
  ui = ScriptedUi();
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToAll, "F1", "Врач F1", true});
  request(settings()).SendToConsultation();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].expertsId, "");
  EXPECT_EQ(orders[0].expertsOnline, 1);

  // The window closed: nothing sent, the button enabled.
  orders.clear();
  ui = ScriptedUi();
  ui.enabled = false;
  request(settings()).SendToConsultation();
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(ui.enabled);
}

TEST_F(ConsultRequestTest, VariantAndMenuWithoutAddressNameTheRegistrationSite) {
  ConsultSettings s = settings();
  s.ServerIP = "";
  request(s).SendToConsultation();
  request(s).ExpertMenu(1);
  const std::string text = "info:" + MissingSettingsText("centre.example").toStdString();
  EXPECT_EQ(std::count(ui.seen.begin(), ui.seen.end(), text), 2);
  EXPECT_TRUE(orders.empty());
}

TEST_F(ConsultRequestTest, ExpertMenuBothKindsJoinsTheTwoExperts) {
  // The first window closed without a choice: the second never opens.
  request(settings()).ExpertMenu(3);
  EXPECT_EQ(std::count(ui.seen.begin(), ui.seen.end(), "experts:1"), 1);
  EXPECT_FALSE(ui.has("experts:2"));
  EXPECT_TRUE(orders.empty());

  ui = ScriptedUi();
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "F1", "Врач F1", true});
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "C1", "Врач C1", true});
  request(settings()).ExpertMenu(3);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].expertsId, "F1,C1");
  EXPECT_EQ(orders[0].expertName, "Врач F1");
  // The questionnaire comes before the cardiologists' window.
  const auto q = std::find(ui.seen.begin(), ui.seen.end(), "questionnaire");
  const auto c = std::find(ui.seen.begin(), ui.seen.end(), "experts:2");
  EXPECT_TRUE(q < c);
  ASSERT_EQ(ui.listed.size(), 2u);
  ASSERT_EQ(ui.listed[1].size(), 1u);
  EXPECT_EQ(ui.listed[1][0].id, "C1");
  EXPECT_FALSE(ui.has("disable")) << "the menu leaves the button alone";
}

TEST_F(ConsultRequestTest, ExpertMenuCancelsAnEarlierDeliveryWithoutAsking) {
  IniFile(program.path() / "queue.ini").writeString("91", "ID", "321");
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "C1", "Врач C1", true});
  request(settings()).ExpertMenu(2);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_FALSE(std::any_of(ui.seen.begin(), ui.seen.end(), [](const std::string& s) { return s.rfind("resend:", 0) == 0; }));
  const auto log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "cancel:91"), log.end());
}

// A command that stops before the upload leaves no send running.
TEST_F(ConsultRequestTest, StoppedCommandsLeaveNoSendRunning) {
  ConsultSettings s = settings();
  s.InputPhoneNumber = true;
  ui.phone.reset();
  ConsultRequest r = request(s);
  r.BtnConsultClick();
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(r.SendFinished) << "the phone list was not confirmed";

  ui = ScriptedUi();
  r.ExpertMenu(1);  // the experts window closed
  EXPECT_TRUE(orders.empty());
  EXPECT_TRUE(r.SendFinished);

  ui = ScriptedUi();
  ui.choices.push_back(ExpertChoice{ExpertChoice::ToChosen, "F1", "Врач F1", true});
  ConsultSettings always = settings();
  always.AlwaysDoctorSelect = true;
  ConsultRequest chosen = request(always);
  chosen.BtnConsultClick();
  ASSERT_EQ(orders.size(), 1u) << "the button runs the choosing variant";
  EXPECT_EQ(orders[0].expertsId, "F1");
  EXPECT_FALSE(chosen.SendFinished) << "the upload runs";
  EXPECT_TRUE(ui.enabled);
}

}  // namespace
}  // namespace talvesk::workplace
