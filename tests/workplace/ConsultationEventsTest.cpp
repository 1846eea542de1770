// The work place's handling of a connected upload's events: a whole road
// against the fake centre (delivery, status, expert, two results, the answer
// stored and the queue entry finished), then the handlers one by one: the
// status codes, the expert types, errors shown once, a malformed result, an
// answer for a study no longer open, printing by the setting, and a storing
// failure that still re-enables the queue timer.

#include "workplace/ConsultationEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "DatabaseTestSupport.h"
#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "tele/ConsultationUpload.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;

// Both ends get this same value: the fake centre is built with it and the upload is given it as
// its key in the whole-road test. Change it for both together.
constexpr const char* kKey = "ключ-9";

// Every call is recorded as one text in the order it came, so comparing a single vector checks the
// order across different kinds of calls as well as their contents.
struct Ui : IConsultationEventsUi {
  // The study the work place claims to show. Tests set it to studyId, or to studyId + 1 to stand
  // for another study being open.
  int open = 0;
  std::vector<std::string> seen;
  void closeProgress() override { seen.push_back("close"); }
  // The colour becomes the prefix. Whatever is neither red nor blue is recorded as green, so a
  // further colour would also read "green:".
  void showMessageLine(const QString& t, MessageColour c) override {
    seen.push_back(std::string(c == MessageColour::Red ? "red:" : c == MessageColour::Blue ? "blue:" : "green:") +
                   t.toStdString());
  }
  void showError(const QString& t) override { seen.push_back("error:" + t.toStdString()); }
  void enableQueueTimer() override { seen.push_back("timer"); }
  int openStudyId() override { return open; }
  void showAnswerOfOpenStudy() override { seen.push_back("tab"); }
  void beep() override { seen.push_back("beep"); }
  void disableConsultButton() override { seen.push_back("button off"); }
  void printAnswer(int id, const QString& title) override {
    seen.push_back("print:" + std::to_string(id) + ":" + title.toStdString());
  }
  void hospitalDocument(int id, const QByteArray&) override { seen.push_back("hospital:" + std::to_string(id)); }
  void deliveredOpenStudy(int id, int m) override {
    seen.push_back("delivered:" + std::to_string(id) + ":" + std::to_string(m));
  }
  // The events seen other than closing the progress window.
  std::vector<std::string> acts() const {
    // Lets tests compare the order of the visible actions without counting how often the progress
    // window was closed. A test that cares about the closing compares seen itself.
    std::vector<std::string> out;
    for (const auto& s : seen)
      if (s != "close") out.push_back(s);
    return out;
  }
};

// The conclusion is encoded from the bytes as given. The code page conversion around the whole
// text leaves it alone, since base64 is plain ASCII: "first" travels as Zmlyc3Q= either way. The
// tactic is what row() later shows as CONSULTING.
std::string resultXml(int tactic, int meas, const std::string& expert, const std::string& consultant,
                      const std::string& conclusion) {
  return cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><TaktCode>" +
                          std::to_string(tactic) + "</TaktCode><MeasID>" + std::to_string(meas) +
                          "</MeasID><ExpertID>" + expert + "</ExpertID><ConsultantName>" + consultant +
                          "</ConsultantName><ResultRV dt:dt=\"bin.base64\" "
                          "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">" +
                          QByteArray::fromStdString(conclusion).toBase64().toStdString() + "</ResultRV></ROOT>");
}

class ConsultationEventsTest : public ::testing::Test {
 protected:
  // A new fixture is built for each test, so the study starts unsent, sendFinished starts false,
  // and no queue.ini or Answer.ini exists until a handler or a test writes one.
  ConsultationEventsTest() {
    test::ensureCoreApplication();
    const int patient = test::addPatient(db.db(), QStringLiteral("СИДОРОВ"));
    studyId = test::addStudy(db.db(), patient, QDateTime(QDate(2026, 1, 29), QTime(10, 15)), {{"SEND", 0}});
    fs::create_directories(dir.path() / "Temp");
    ConsultationEvents::Settings s;
    s.dataPath = dir.path();
    s.tempFolder = dir.path() / "Temp";
    s.sendFinished = &sendFinished;
    events = std::make_unique<ConsultationEvents>(s, [this] { return &db.db(); }, ui);
    // The 3 comes back as Edition in the queue entry. The last argument decides the ending of the
    // expert message: the 2 here leaves it plain, while a 0 adds kNoDoctorsOnline.
    events->BeginSend(sending(), 3, false, 2);
  }
  // The date repeats that of the study row made in the constructor, and line() repeats name and
  // date again, so the three have to change together. The name is spelt unlike the patient's
  // СИДОРОВ, which shows that the messages take it from this entry and not from the database.
  tele::QueuedStudy sending() { return {studyId, "Сидоров Иван", "29.01.2026 10:15:00", 1960, "М"}; }
  std::string line() { return std::to_string(studyId) + " Сидоров Иван 29.01.2026 10:15:00"; }
  IniFile file(const char* name) { return IniFile(dir.path() / name); }
  // Gives decision|consulting|send|consultant in one text. An untouched study reads "|0|0|-"; a
  // stored answer with tactic 4 reads "answer|4|1|DR. WHO". The LEFT JOIN keeps the row when no
  // consultant is set, which then shows as "-".
  std::string row() {
    const auto r = test::select(db.db(),
                                "SELECT s.decision, s.consulting, s.send, k.name FROM study s "
                                "LEFT JOIN consultant k ON k.id = s.consultant_id WHERE s.id = :id",
                                {{"id", studyId}});
    const QVariant name = r[0].at("NAME");
    return r[0].at("DECISION").toByteArray().toStdString() + "|" + r[0].at("CONSULTING").toString().toStdString() +
           "|" + r[0].at("SEND").toString().toStdString() + "|" + (name.isNull() ? "-" : name.toString().toStdString());
  }
  // An answer takes two results, and the second is the one that gets stored. The first carries
  // other values (tactic 1, "first"), so storing the wrong one would show in row().
  void twoResults(const std::string& second) {
    events->OnServerResult(QByteArray::fromStdString(resultXml(1, 9, "E1", "x", "first")));
    events->OnServerResult(QByteArray::fromStdString(second));
  }

  test::TemplateCopy db;
  test::TempDir dir;
  int studyId = 0;
  std::atomic<bool> sendFinished{false};
  Ui ui;
  // Declared last so that it is destroyed first: it was given ui, the address of sendFinished and
  // a way to the database, which must all outlive it.
  std::unique_ptr<ConsultationEvents> events;
};

// The delivery: its text on the message line when there is one (an
// unattended send has none), the study row marked sent with the centre's id;
// an id of 0 names nothing at the centre and leaves the row unsent. Either
// way the send counts as delivered.
TEST_F(ConsultationEventsTest, ADeliveryMarksTheStudySentOnlyUnderAMeasurementId) {
  struct Case {
    int measurementId;
    const char* text;
    int send, idserv;
    std::vector<std::string> acts;
  };
  const std::string id = std::to_string(studyId);
  // The case with id 0 has to come first. Both cases share one study row and nothing sets SEND
  // back, so after the other case the row would already read 1 and 9.
  for (const Case& c : {Case{0, "", 0, 0, {"delivered:" + id + ":0"}},
                        Case{9, "ЭКГ доставлена на сервер", 1, 9,
                             {"blue:ЭКГ доставлена на сервер", "delivered:" + id + ":9"}}}) {
    ui.seen.clear();
    // Starting a send clears the delivered mark left by the case before, which the next line
    // checks. An empty text doubles as the sign of an unattended send.
    events->BeginSend(sending(), 3, c.text[0] == '\0', 1);
    EXPECT_FALSE(events->studyDelivered());
    events->OnDelivered(c.measurementId, QString::fromUtf8(c.text));
    EXPECT_TRUE(events->studyDelivered());
    EXPECT_EQ(ui.acts(), c.acts);
    const auto r = test::select(db.db(), "SELECT send, idserv FROM study WHERE id = :id", {{"id", studyId}});
    EXPECT_EQ(r[0].at("SEND").toInt(), c.send) << c.measurementId;
    EXPECT_EQ(r[0].at("IDSERV").toInt(), c.idserv) << c.measurementId;
  }
}

TEST_F(ConsultationEventsTest, WholeRoadAgainstTheCentre) {
  test::FakeCentre centre(kKey);
  centre.onDevice(26, [](test::Peer& p) {
    // The reads must follow the upload's own order, as each takes the next bytes of the stream.
    // The package comes last, its length in front.
    p.word();
    p.text();
    for (int i = 0; i < 3; ++i) p.word();  // priority and the fixed words of policy 0
    p.bytes(static_cast<std::size_t>(p.word()));
    p.send(0);
    // The measurement id. It names the section in queue.ini and Answer.ini, the kept copy in Temp
    // and the study's IDSERV.
    p.send(9);
    // From here on the centre pushes events over the open connection, each led by its kind: 2
    // before a status text, 4 before the expert's XML, 1 before a result.
    p.send(2);
    p.sendText(cp::utf8ToCp1251("ЭКГ доставлена эксперту"));
    p.send(4);
    p.sendText(cp::utf8ToCp1251("<ROOT><Type>1</Type><Measurement><ID>9</ID></Measurement><Expert><Name>Петров"
                                "</Name><ID>E1</ID><Skype>petrov.s</Skype></Expert></ROOT>"));
    p.send(1);
    p.sendText(resultXml(1, 9, "E1", "Петров", "the first result"));
    p.send(1);
    p.sendText(resultXml(3, 9, "E1", "Петров", "{conclusion}"));
  });
  const fs::path package = dir.path() / "Temp" / "290126101500.zip";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the upload needs it.
  std::ofstream(package, std::ios::binary) << "PK package";
  tele::ConsultationUpload::Settings s;
  s.host = "127.0.0.1";
  s.port = centre.port();
  s.deviceId = "dev-9";
  s.deviceName = "WS-9";
  s.key = kKey;
  s.dataPath = dir.path();
  s.tempFolder = dir.path() / "Temp";
  s.waits = tele::allWaits(5000);
  s.idleMs = 20;
  s.sendFinished = &sendFinished;
  tele::ConsultationUpload upload(s, sending());
  QObject receiver;
  // Connected before the upload starts, so that none of its events can pass unheard.
  events->connectTo(upload, &receiver);
  // With the sent study open, the answer is shown in its tab and the queue entry is finished. With
  // another one open, neither happens.
  ui.open = studyId;
  upload.StartUpload(package, 0, "E1");
  QElapsedTimer t;
  t.start();
  // Events reach the handlers only while this loop runs them. It stops at the beep, yet the
  // expected list goes on to the timer, so those last actions must come within the same
  // processEvents call. After 20 seconds it gives up and the comparisons below fail.
  while (std::find(ui.seen.begin(), ui.seen.end(), "beep") == ui.seen.end() && t.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

  EXPECT_EQ(ui.acts(), (std::vector<std::string>{
                           "blue:ЭКГ доставлена на сервер", "delivered:" + std::to_string(studyId) + ":9",
                           "red:     ЭКГ доставлена эксперту № " + line(),
                           "blue:     ЭКГ  № " + line() + " доставлена на сервер",
                           "tab", "beep", "button off", "green:     Пришло заключение ЭКГ № " + line(), "timer"}));
  EXPECT_EQ(events->assignedExpertSkype().toStdString(), "petrov.s");
  // The values are those of the second result: tactic 3 and its conclusion. The consultant Петров
  // is stored in capitals.
  EXPECT_EQ(row(), "{conclusion}|3|1|ПЕТРОВ");
  EXPECT_TRUE(events->studyDelivered());
  EXPECT_EQ(test::select(db.db(), "SELECT idserv FROM study WHERE id = :id", {{"id", studyId}})[0].at("IDSERV").toInt(),
            9);
  // The only expert answered: the entry and its kept copy are gone.
  EXPECT_FALSE(file("queue.ini").sectionExists("9"));
  EXPECT_FALSE(fs::exists(dir.path() / "Temp" / "9"));
  const IniFile answers = file("Answer.ini");
  // The section is named by the centre's id, while ID inside it holds the study's own id.
  EXPECT_EQ(answers.readInteger("9", "ID", 0), studyId);
  EXPECT_EQ(answers.readString("9", "FIO"), "Сидоров Иван");
  EXPECT_EQ(answers.readString("9", "DateTime"), "29.01.2026 10:15:00");
}

TEST_F(ConsultationEventsTest, StatusTextsSetTheEntrysCode) {
  // No entry yet: only the message line.
  events->OnServerStatus(QStringLiteral("ЭКГ доставлена"));
  EXPECT_FALSE(fs::exists(dir.path() / "queue.ini"));
  EXPECT_EQ(ui.acts(), std::vector<std::string>{"red:     ЭКГ доставлена № " + line()});
  // The status handler is given no measurement id, so the entry for this study has to exist before
  // a status can be written to it.
  ASSERT_TRUE(tele::WriteDelivered(dir.path(), 9, sending(), ""));
  struct Case {
    const char* text;
    int code;
  };
  // The last case shows that the code follows the newest text and can go back from 3 to 2, and
  // that "доставлена" is enough without the rest of the sentence.
  for (const Case c : {Case{"ЭКГ доставлена эксперту", 2}, Case{"Эксперт отказался", 3}, Case{"доставлена", 2}}) {
    events->OnServerStatus(QString::fromUtf8(c.text));
    EXPECT_EQ(file("queue.ini").readInteger("9", "StatusCode", -1), c.code) << c.text;
    EXPECT_EQ(file("queue.ini").readString("9", "Status"), c.text);
  }
}

TEST_F(ConsultationEventsTest, ExpertEventsOfTypeOneOnly) {
  // This event is well formed and names a measurement, so its type alone keeps it out of the
  // queue.
  events->OnExpertAssigned("<ROOT><Type>2</Type><Measurement><ID>9</ID></Measurement></ROOT>");
  events->OnExpertAssigned("not xml");
  // Compared with seen and not acts(), because closing the progress window is all that an ignored
  // event does.
  EXPECT_EQ(ui.seen, (std::vector<std::string>{"close", "close"}));
  EXPECT_FALSE(fs::exists(dir.path() / "queue.ini"));

  events->BeginSend(sending(), 3, false, 0);
  events->OnExpertAssigned(QByteArray::fromStdString(cp::utf8ToCp1251(
      "<ROOT><Type>1</Type><Measurement><ID>12</ID></Measurement><Expert><Name>Иванов</Name></Expert></ROOT>")));
  const IniFile q = file("queue.ini");
  // No delivery was written beforehand: the expert event makes the entry itself, under the id from
  // its XML.
  EXPECT_EQ(q.readInteger("12", "ID", 0), studyId);
  EXPECT_EQ(q.readInteger("12", "StatusCode", -1), 1);
  EXPECT_EQ(q.readInteger("12", "Edition", -1), 3);
  EXPECT_EQ(q.readString("12", "Status"), "ЭКГ поступила в очередь к эксперту Иванов");
  EXPECT_EQ(ui.acts().back(), "blue:     ЭКГ  № " + line() + " доставлена на сервер" + tele::kNoDoctorsOnline);
}

TEST_F(ConsultationEventsTest, SameErrorTwiceIsShownOnce) {
  // Only the error just before counts. The second "сбой" is silent, but the fourth is shown again
  // because "другой" came between. The timer is enabled all four times.
  for (const char* e : {"сбой", "сбой", "другой", "сбой"}) events->OnServerError(QString::fromUtf8(e));
  EXPECT_EQ(ui.acts(), (std::vector<std::string>{"error:ОШИБКА: сбой", "timer", "timer", "error:ОШИБКА: другой",
                                                 "timer", "error:ОШИБКА: сбой", "timer"}));
  EXPECT_TRUE(sendFinished);
}

TEST_F(ConsultationEventsTest, OneResultOrAMalformedOneStoresNothing) {
  events->OnServerResult(QByteArray::fromStdString(resultXml(1, 9, "E1", "x", "only one")));
  events->ProcessServerResult();
  EXPECT_EQ(ui.acts(), std::vector<std::string>{"timer"});
  EXPECT_EQ(row(), "|0|0|-");

  ASSERT_TRUE(tele::WriteDelivered(dir.path(), 9, sending(), ""));
  ui.open = studyId;
  ui.seen.clear();
  events->BeginSend(sending(), 3, false, 2);
  // The XML breaks off inside ResultRV, so there is no conclusion to store. The arrival is still
  // announced, and the entry stays in the queue.
  twoResults("<ROOT><TaktCode>2</TaktCode><ResultRV>bad");
  events->ProcessServerResult();
  EXPECT_EQ(row(), "|0|0|-");
  EXPECT_TRUE(file("queue.ini").sectionExists("9")) << "left for the poll";
  EXPECT_FALSE(fs::exists(dir.path() / "Answer.ini"));
  EXPECT_EQ(ui.acts(), (std::vector<std::string>{"tab", "beep", "button off",
                                                 "green:     Пришло заключение ЭКГ № " + line(), "timer"}));
}

TEST_F(ConsultationEventsTest, AnswerForAStudyNoLongerOpenIsStoredButLeftToThePoll) {
  ASSERT_TRUE(tele::WriteDelivered(dir.path(), 9, sending(), "E1"));
  // The third and fourth values differ from the fixture's settings, and under them
  // hospitalDocument and printAnswer are called. The values go by position, so a field added to
  // Settings would shift them.
  events = std::make_unique<ConsultationEvents>(
      ConsultationEvents::Settings{dir.path(), dir.path() / "Temp", 2, true, &sendFinished}, [this] { return &db.db(); },
      ui);
  // The new object knows nothing of the send begun in the constructor.
  events->BeginSend(sending(), 3, false, 2);
  ui.open = studyId + 1;
  twoResults(resultXml(4, 9, "E1", "dr. who", "answer"));
  events->ProcessServerResult();
  // SEND is 1 although no delivery was reported in this test: storing the answer marks the study
  // sent too.
  EXPECT_EQ(row(), "answer|4|1|DR. WHO");
  EXPECT_TRUE(file("queue.ini").sectionExists("9"));
  EXPECT_FALSE(fs::exists(dir.path() / "Answer.ini"));
  EXPECT_EQ(ui.acts(), (std::vector<std::string>{"hospital:" + std::to_string(studyId), "beep", "button off",
                                                 "green:     Пришло заключение ЭКГ № " + line(), "timer"}));

  // Open, with printing asked for: the answer prints.
  ui.open = studyId;
  ui.seen.clear();
  // No new BeginSend: the same send takes another pair of results, and the later answer is handled
  // in full.
  twoResults(resultXml(4, 9, "E1", "dr. who", "answer 2"));
  events->ProcessServerResult();
  EXPECT_EQ(ui.acts()[1], "tab");
  // Index 5 comes after the hospital document, the tab, the beep, the button and the green line.
  EXPECT_EQ(ui.acts()[5], "print:" + std::to_string(studyId) + ":Талвеск-12. ЭКГ");
  EXPECT_FALSE(file("queue.ini").sectionExists("9"));
}

TEST_F(ConsultationEventsTest, StoringFailureIsShownAndTheQueueTimerComesBack) {
  events = std::make_unique<ConsultationEvents>(
      ConsultationEvents::Settings{dir.path(), dir.path() / "Temp", 0, false, &sendFinished},
      [] { return static_cast<db::Connection*>(nullptr); }, ui);
  events->BeginSend(sending(), 3, false, 2);
  twoResults(resultXml(4, 9, "E1", "x", "answer"));
  events->ProcessServerResult();
  const auto acts = ui.acts();
  // An ASSERT, because the lines below index both entries. The count also proves that an answer
  // which could not be stored is not announced: no beep and no green line.
  ASSERT_EQ(acts.size(), 2u);
  // Only the prefix is compared, which leaves the wording of the failure free.
  EXPECT_EQ(acts[0].rfind("error:ОШИБКА: ", 0), 0u);
  EXPECT_EQ(acts[1], "timer");
  EXPECT_TRUE(sendFinished);
}

}  // namespace
}  // namespace talvesk::workplace
