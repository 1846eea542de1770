// The experts' answers: the answer text and its defaults, the poll's batch
// and cursor, what each kind of answer does to the study row and the queue
// files, the poller against the fake centre (one at a time, no connection
// for an empty batch, a failing centre), and the send path's receiving.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>
#include <mutex>

#include "ArchiveFixture.h"
#include "FakeCentre.h"
#include "archive/ConsultationAnswers.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::archive {
namespace {

namespace fs = std::filesystem;
using test::Values;

// The fake centre is built with this key and centreOf() gives the poller the same one, so both
// sides agree. It is Cyrillic, so the key also travels as text beyond plain ASCII.
constexpr const char* kKey = "ключ-3";

// QCoreApplication keeps references to argc and argv for its whole life, so they are static and
// not locals. The instance is checked first because Qt allows one application object per process,
// and it is left in place for the tests that follow.
void ensureApp() {
  static int argc = 1;
  static char name[] = "test_archive";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// An answer text as the centre writes it (Windows-1251).
std::string answerXml(int tactic, const std::string& expert, const std::string& consultant, int edition,
                      const std::string& conclusion, const char* element = "ResultRV") {
  std::string x = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT>";
  // A negative tactic leaves the element out altogether, which is how the default is reached; 0 is
  // written, as it is an answer of its own kind.
  if (tactic >= 0) x += "<TaktCode>" + std::to_string(tactic) + "</TaktCode>";
  x += "<MeasID>77</MeasID><ExpertID>" + expert + "</ExpertID><ConsultantName>" + consultant +
       "</ConsultantName><DecEdition>" + std::to_string(edition) + "</DecEdition>";
  // An empty conclusion leaves out the whole result element. The base64 is taken from the string
  // before the change of code page, so the conclusion's bytes stay as the test gave them, while
  // names such as the consultant's are turned into Windows-1251.
  if (!conclusion.empty())
    x += std::string("<") + element + " xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">" +
         QByteArray::fromStdString(conclusion).toBase64().toStdString() + "</" + element + ">";
  x += "</ROOT>";
  return cp::utf8ToCp1251(x);
}

// Stands in for the program's windows and writes each call down as one line of text, so a test can
// compare both what was called and in which order. `open` stays 0, no study open, until a test
// sets it.
struct Windows : IAnswerWindows {
  int open = 0;
  std::vector<std::string> seen;
  int openStudyId() override { return open; }
  void refreshOpenStudy(int id) override { seen.push_back("refresh:" + std::to_string(id)); }
  void beep() override { seen.push_back("beep"); }
  void notice(int id, const QString& text) override {
    seen.push_back("notice:" + std::to_string(id) + ":" + text.toStdString());
  }
  void message(const QString& text) override { seen.push_back("message:" + text.toStdString()); }
  void print(int id) override { seen.push_back("print:" + std::to_string(id)); }
  void hospitalDocument(int id, const QByteArray& c) override {
    seen.push_back("hospital:" + std::to_string(id) + ":" + c.toStdString());
  }
};

TEST(CentreAnswerTest, ElementsAndTheirDefaults) {
  struct Case {
    const char* what;
    std::string text;
    int tactic, measurement, edition;
    std::string expert, consultant, conclusion;
  };
  // The defaults are tactic 1, measurement 0, edition 1 and empty texts. In the malformed case the
  // tactic 3 stands complete before the text breaks off, yet 1 is expected: a text that doesn't
  // parse gives nothing of what was read. Blanks around the expert's id are cut, " 12 " becoming
  // "12".
  const Case cases[] = {
      {"whole", answerXml(3, " 12 ", "Петров П.П.", 4, "{conclusion}"), 3, 77, 4, "12", "Петров П.П.", "{conclusion}"},
      {"no tactic", answerXml(-1, "5", "X", 2, "abc"), 1, 77, 2, "5", "X", "abc"},
      {"result xml first", answerXml(2, "5", "X", 2, "first", "ResultXML"), 2, 77, 2, "5", "X", "first"},
      {"malformed", "<ROOT><TaktCode>3</TaktCode><ResultRV>YWJj", 1, 0, 1, "", "", ""},
      {"empty", "", 1, 0, 1, "", "", ""},
      {"other root", "<ANSWER><TaktCode>3</TaktCode></ANSWER>", 1, 0, 1, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CentreAnswer a = ReadCentreAnswer(c.text);
    EXPECT_EQ(a.tactic, c.tactic);
    EXPECT_EQ(a.measurementId, c.measurement);
    EXPECT_EQ(a.edition, c.edition);
    EXPECT_EQ(a.expertId, c.expert);
    EXPECT_EQ(a.consultantName.toStdString(), c.consultant);
    EXPECT_EQ(a.conclusion.toStdString(), c.conclusion);
  }
  // Only Latin letters are raised; Cyrillic ones keep their case. The consultant names expected in
  // the study rows below follow from this: "dr. ivanov" becomes "DR. IVANOV", while "Сидоров"
  // stays.
  EXPECT_EQ(LatinUpper(QStringLiteral("dr. smith и петров")).toStdString(), "DR. SMITH и петров");
}

// A queue.ini of measurement ids in this order, each for study id + 1000.
void writeQueue(const fs::path& data, const std::vector<int>& ids) {
  IniFile ini(data / "queue.ini");
  // With automatic saving off, the sections reach the disk in the one save() below. The ASSERT
  // leaves only this helper when it fails, not the test that called it.
  ini.setAutoSave(false);
  for (int id : ids) ini.writeInteger(std::to_string(id), "ID", id + 1000);
  ASSERT_TRUE(ini.save());
}

TEST(AnswerBatchTest, WholeQueueOrTurnsOfFortyAfterTheCursor) {
  test::TempDir d;
  auto cursor = [&] { return tele::ReadLastMeasurementId(d.path()); };
  // Ids 100 to 140, one more than a batch holds, so the last one needs a turn of its own.
  std::vector<int> ids(41);
  for (int i = 0; i < 41; ++i) ids[static_cast<std::size_t>(i)] = 100 + i;
  const std::vector<int> first40(ids.begin(), ids.begin() + 40);

  // No queue: nothing asked, the cursor file not made.
  EXPECT_TRUE(TakeAnswerBatch(d.path()).ids.empty());
  EXPECT_FALSE(fs::exists(d.path() / "lastMeasurementIDFromQueue.ini"));

  // Exactly forty entries still count as a queue that fits: all are taken although the cursor
  // stands at 120, in the middle of them, and the cursor is put back to 0.
  writeQueue(d.path(), first40);
  tele::WriteLastMeasurementId(d.path(), 120);
  EXPECT_EQ(TakeAnswerBatch(d.path()).ids, first40);
  EXPECT_EQ(cursor(), 0);

  fs::remove(d.path() / "queue.ini");
  writeQueue(d.path(), ids);
  // With 41 entries the first turn takes 100 to 139 and leaves the cursor at 139, the last id
  // taken. The second finds only 140 after it, reaches the end and resets the cursor to 0, so the
  // third begins again at 100.
  EXPECT_EQ(TakeAnswerBatch(d.path()).ids, first40);
  EXPECT_EQ(cursor(), 139);
  EXPECT_EQ(TakeAnswerBatch(d.path()).ids, std::vector<int>{140});
  EXPECT_EQ(cursor(), 0);
  EXPECT_EQ(TakeAnswerBatch(d.path()).ids, first40);

  // A cursor past the last id costs one empty turn. It is reset all the same; otherwise each later
  // turn would find nothing either.
  tele::WriteLastMeasurementId(d.path(), 5000);
  EXPECT_TRUE(TakeAnswerBatch(d.path()).ids.empty());
  EXPECT_EQ(cursor(), 0);
}

TEST(AnswerBatchTest, SectionThatIsNoNumberIsLeftOut) {
  test::TempDir d;
  writeQueue(d.path(), {7, 8});
  IniFile ini(d.path() / "queue.ini");
  // Automatic saving is left on here, so the section is in the file before the batch is read from
  // it.
  ini.writeInteger("x9", "ID", 3);
  const AnswerBatch b = TakeAnswerBatch(d.path());
  EXPECT_EQ(b.ids, (std::vector<int>{7, 8}));
  EXPECT_EQ(b.skippedSections, std::vector<std::string>{"x9"});
}

class ProcessAnswersTest : public ::testing::Test {
 protected:
  ProcessAnswersTest() {
    ensureApp();
    const int patient = test::addPatient(c(), QStringLiteral("ПЕТРОВ"));
    // SEND and CONSULTING start at 0 and no decision is set, so row() gives "|0|0|-" for a study
    // that no answer has touched.
    for (int i = 0; i < 8; ++i) study[i] = test::addStudy(c(), patient, QDateTime(QDate(2024, 3, 5), QTime(10, i)),
                                                          {{"SEND", 0}, {"CONSULTING", 0}});
    fs::create_directories(temp.path());
    // The place holds bare pointers to the connection and to the recording windows. Both belong to
    // members declared before it and so outlive it.
    place.work = &c();
    place.dataPath = w.data.path();
    place.tempFolder = temp.path();
    place.windows = &windows;
  }
  db::Connection& c() { return w.c(); }
  // A queue entry of measurement `m` for study `s`.
  void queue(int m, int s, const std::string& experts = "", int edition = 0) {
    // Adds the entry and also makes the measurement's folder under the temp folder, so that a test
    // can see whether the folder goes together with the entry. The default edition 0 is below the
    // edition 1 that the answers usually carry, so such an answer counts as new.
    IniFile ini(w.data.path() / "queue.ini");
    ini.setAutoSave(false);
    const std::string n = std::to_string(m);
    ini.writeInteger(n, "ID", s);
    ini.writeString(n, "FIO", "Петров Иван");
    ini.writeString(n, "DateTime", "05.03.2024 10:00:00");
    ini.writeInteger(n, "GR", 1960);
    ini.writeString(n, "POL", "М");
    ini.writeString(n, "ExpertsID", experts);
    ini.writeInteger(n, "Edition", edition);
    ASSERT_TRUE(ini.save());
    fs::create_directories(temp.path() / n);
  }
  // Opens the file anew on each call; an object fetched before the processing would not show what
  // the processing wrote.
  IniFile file(const char* name) { return IniFile(w.data.path() / name); }
  // The study row's answer columns: decision, consulting, send, consultant's name.
  // ("-" for no consultant), as one text.
  std::string row(int s) {
    // The LEFT JOIN keeps the study's row when it has no consultant; an inner join would give no
    // rows and leave r[0] without an element.
    const auto r = test::select(c(),
                                "SELECT s.decision, s.consulting, s.send, k.name FROM study s "
                                "LEFT JOIN consultant k ON k.id = s.consultant_id WHERE s.id = :id",
                                {{"id", s}});
    const QVariant name = r[0].at("NAME");
    return r[0].at("DECISION").toByteArray().toStdString() + "|" + r[0].at("CONSULTING").toString().toStdString() +
           "|" + r[0].at("SEND").toString().toStdString() + "|" + (name.isNull() ? "-" : name.toString().toStdString());
  }

  test::ArchiveDb w;
  test::TempDir temp;
  int study[8] = {};
  Windows windows;
  AnswerPlace place;
};

// One poll over the kinds of answer texts, then the answers that follow.
TEST_F(ProcessAnswersTest, EachKindOfAnswerText) {
  queue(40, study[0]);              // no text at the centre
  queue(41, study[1]);              // malformed
  queue(42, study[2]);              // tactic 0
  queue(43, study[3], "", 2);       // edition already held
  queue(44, study[4]);              // the answer, centre distributed
  queue(45, study[5], "12, 15");    // two experts
  queue(46, study[6], "12");        // one expert, another answers
  queue(47, 99999);                 // a study no longer in the database
  // Texts belong to ids by position. answerXml() writes measurement 77 into every text, yet the
  // answers are expected under 44 to 47, so it is the id asked for that counts, not the one in the
  // text.
  const std::vector<int> ids{40, 41, 42, 43, 44, 45, 46, 47};
  const std::vector<std::string> texts{
      "E",
      "<ROOT><TaktCode>2",
      answerXml(0, "12", "dr. ivanov", 1, "zero"),
      answerXml(2, "12", "dr. ivanov", 2, "same edition"),
      answerXml(2, "12", "dr. ivanov", 1, "answer 44"),
      answerXml(3, "12", "Сидоров", 1, "answer 45 by 12"),
      answerXml(3, "15", "dr. other", 1, "answer 46 by 15"),
      answerXml(1, "", "dr. ivanov", 1, "answer 47"),
  };
  const AnswersReport r = ProcessPolledAnswers(place, ids, texts);
  // Only "E" takes an entry out of the queue without storing anything. The malformed text, tactic
  // 0 and the edition already held leave both the row and the entry as they were.
  EXPECT_EQ(r.dropped, std::vector<int>{40});
  EXPECT_EQ(r.stored, (std::vector<int>{44, 45, 46, 47}));
  // The announced list holds study ids, the other two measurement ids. 45 is announced although
  // expert 15 is still awaited; 46 is stored but not announced, because it came from an expert who
  // is not on its list. 47 is announced even though its study is gone.
  EXPECT_EQ(r.announced, (std::vector<int>{study[4], study[5], 99999}));

  for (int i : {0, 1, 2, 3}) EXPECT_EQ(row(study[i]), "|0|0|-") << i;
  // The answer's tactic lands in `consulting`, and `send` becomes 1 for each stored answer.
  EXPECT_EQ(row(study[4]), "answer 44|2|1|DR. IVANOV");
  EXPECT_EQ(row(study[5]), "answer 45 by 12|3|1|Сидоров");
  EXPECT_EQ(row(study[6]), "answer 46 by 15|3|1|DR. OTHER");

  const IniFile q = file("queue.ini");
  EXPECT_EQ(q.sections(), (std::vector<std::string>{"41", "42", "43", "45", "46"}));
  // The expert who answered is taken off the list: "12, 15" becomes "15". For 46 the answer came
  // from 15, so the list stays "12" and the entry goes on waiting.
  EXPECT_EQ(q.readString("45", "ExpertsID"), "15");
  EXPECT_EQ(q.readString("46", "ExpertsID"), "12");
  // The measurement's folder lives as long as its queue entry: 44 and 47 are finished and lose
  // theirs, 45 and 46 still wait and keep them.
  EXPECT_FALSE(fs::exists(temp.path() / "44"));
  EXPECT_FALSE(fs::exists(temp.path() / "47"));
  EXPECT_TRUE(fs::exists(temp.path() / "45"));
  EXPECT_TRUE(fs::exists(temp.path() / "46"));
  const IniFile a = file("Answer.ini");
  // Answer.ini gets a section for each stored answer, also where the queue entry stays, with the
  // patient's details copied from that entry.
  EXPECT_EQ(a.sections(), (std::vector<std::string>{"44", "45", "46", "47"}));
  EXPECT_EQ(a.readInteger("45", "ID", 0), study[5]);
  EXPECT_EQ(a.readString("45", "FIO"), "Петров Иван");
  EXPECT_EQ(a.readString("45", "DateTime"), "05.03.2024 10:00:00");
  EXPECT_EQ(a.readInteger("45", "GR", 0), 1960);
  EXPECT_EQ(a.readString("45", "POL"), "М");
  // The number in the notice is the study's id, not measurement 44; name and time come from the
  // queue entry. The polled notice starts with two blanks.
  const std::string notice = "  Пришло заключение ЭКГ № " + std::to_string(study[4]) + " Петров Иван 05.03.2024 10:00:00";
  ASSERT_GE(windows.seen.size(), 2u);
  EXPECT_EQ(windows.seen[0], "beep");
  EXPECT_EQ(windows.seen[1], "notice:" + std::to_string(study[4]) + ":" + notice);

  // The same answer of expert 12 again: stored once, not announced again;
  // expert 15's answer then ends the entry and is announced.
  windows.seen.clear();
  EXPECT_TRUE(ProcessPolledAnswers(place, {45}, {texts[5]}).stored.empty());
  EXPECT_TRUE(windows.seen.empty());
  // The later answer overwrites the earlier one in the row: decision, tactic and consultant are
  // now those of expert 15.
  const AnswersReport second = ProcessPolledAnswers(place, {45}, {answerXml(4, "15", "dr. other", 2, "answer 45 by 15")});
  EXPECT_EQ(second.announced, std::vector<int>{study[5]});
  EXPECT_FALSE(file("queue.ini").sectionExists("45"));
  EXPECT_FALSE(fs::exists(temp.path() / "45"));
  EXPECT_EQ(row(study[5]), "answer 45 by 15|4|1|DR. OTHER");
}

TEST_F(ProcessAnswersTest, OpenStudyIsRefreshedNotAnnouncedAndPrintingIsBySetting) {
  queue(50, study[0]);
  queue(51, study[1]);
  windows.open = study[0];
  place.protokolMessage = 2;
  place.parusFusion = true;
  ProcessPolledAnswers(place, {50, 51}, {answerXml(1, "", "a", 1, "c50"), answerXml(1, "", "a", 1, "c51")});
  // The hospital document comes first for each answer. Then the open study is refreshed and the
  // other one printed, and with this setting there is neither beep nor notice.
  EXPECT_EQ(windows.seen, (std::vector<std::string>{"hospital:" + std::to_string(study[0]) + ":c50",
                                                    "refresh:" + std::to_string(study[0]),
                                                    "hospital:" + std::to_string(study[1]) + ":c51",
                                                    "print:" + std::to_string(study[1])}));
  windows.seen.clear();
  queue(52, study[2]);
  // Study 52 is not the open one, so with setting 1 and no hospital document an answer is stored
  // without a single window call.
  place.protokolMessage = 1;
  place.parusFusion = false;
  ProcessPolledAnswers(place, {52}, {answerXml(1, "", "a", 1, "c52")});
  EXPECT_TRUE(windows.seen.empty());
}

TEST_F(ProcessAnswersTest, ReceivingForOneStudyOrTheWholeQueue) {
  queue(60, study[0], "12, 15");
  queue(61, study[1]);
  queue(62, study[2]);
  int asked = 0;
  // Counts how often the centre would be contacted; study 99999 has no queue entry, so the
  // function must not be called.
  auto none = [&](const std::vector<int>&) {
    ++asked;
    return std::vector<std::string>{};
  };
  EXPECT_TRUE(ReceiveServerAnswers(place, 99999, none).stored.empty());
  EXPECT_EQ(asked, 0) << "no entry: no connection";

  std::vector<int> seenIds;
  auto texts = [&](const std::vector<int>& ids) {
    seenIds = ids;
    std::vector<std::string> out;
    // Remembers the ids asked for and answers "E" for 62 alone, so one pass over the whole queue
    // has both an entry to store and one to drop.
    for (int id : ids) out.push_back(id == 62 ? "E" : answerXml(2, "12", "x", 1, "r" + std::to_string(id)));
    return out;
  };
  EXPECT_EQ(ReceiveServerAnswers(place, study[1], texts).stored, std::vector<int>{61});
  EXPECT_EQ(seenIds, std::vector<int>{61});
  // Study id 0 means the whole queue. 61 went with the call before, so 60 and 62 are what is left
  // to ask.
  const AnswersReport all = ReceiveServerAnswers(place, 0, texts);
  EXPECT_EQ(seenIds, (std::vector<int>{60, 62}));
  EXPECT_EQ(all.stored, std::vector<int>{60});
  EXPECT_EQ(all.dropped, std::vector<int>{62});
  // The expert list is not looked at: the entry goes after storing; no consultant.
  EXPECT_TRUE(file("queue.ini").sections().empty());
  EXPECT_EQ(row(study[0]), "r60|2|1|-");
  // On this path the text arrives through message(), without a study id and without the leading
  // blanks of the polled notice.
  EXPECT_EQ(windows.seen.front(), "beep");
  EXPECT_EQ(windows.seen[1], "message:Пришло заключение ЭКГ № " + std::to_string(study[1]) +
                                 " Петров Иван 05.03.2024 10:00:00");
}

// The poller against the fake centre's items-data server.
class AnswerPollerTest : public ProcessAnswersTest {
 protected:
  AnswerPollerTest() {
    // The request is a count followed by that many ids, and each id gets its reply in the same
    // order. Tests fill `texts` before Start(), so the map does not change while a request is
    // served.
    centre.onItems(31, [this](test::Peer& p) {
      const std::int32_t count = p.word();
      std::string asked;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = p.word();
        asked += (i ? "," : "") + std::to_string(id);
        std::string text;
        {
          std::lock_guard lock(mutex);
          const auto it = texts.find(id);
          if (it != texts.end()) text = it->second;
        }
        // -1 in place of a text tells the poller that the centre has none for this id; the first
        // poller test shows such an entry being dropped.
        if (text.empty()) p.send(-1);
        else p.sendText(text);
      }
      p.note("asked:" + asked);
    });
  }
  AnswerPoller::Centre centreOf() {
    AnswerPoller::Centre s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = centre.port();
    s.device = {"dev-3", "WS-3", kKey};
    s.waits = tele::allWaits(5000);
    return s;
  }
  // The flag is taken by reference, since it changes inside processEvents() when the finished
  // signal arrives; a copy would stay false for the full 20 seconds. False as the result means the
  // time ran out.
  bool runUntil(const bool& flag) {
    QElapsedTimer t;
    t.start();
    while (!flag && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return flag;
  }

  test::FakeCentre centre{kKey};
  std::mutex mutex;
  std::map<int, std::string> texts;
};

TEST_F(AnswerPollerTest, OnePollAtATimeAndTheAnswersStored) {
  queue(70, study[0]);
  queue(71, study[1]);
  texts[70] = answerXml(2, "", "dr. x", 1, "poll answer");
  struct Result {
    bool done = false, ok = false;
    int stored = 0;
  } result;
  AnswerPoller poller;
  // The handler writes into `result` by reference; `result` is declared before the poller and so
  // is still there when the poller is destroyed.
  QObject::connect(&poller, &AnswerPoller::finished, [&](bool ok, QString, int stored) {
    result = {true, ok, stored};
  });
  ASSERT_TRUE(poller.Start(place, centreOf()));
  EXPECT_FALSE(poller.Start(place, centreOf())) << "a second poll while one runs";
  ASSERT_TRUE(runUntil(result.done));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.stored, 1);
  EXPECT_FALSE(poller.running());
  EXPECT_EQ(row(study[0]), "poll answer|2|1|DR. X");
  EXPECT_EQ(file("queue.ini").sections(), std::vector<std::string>{}) << "71 had no text: dropped";
  const auto log = centre.log(4);
  // Both ids go out in one request over one connection, not one connection per measurement.
  EXPECT_NE(std::find(log.begin(), log.end(), "asked:70,71"), log.end());
  EXPECT_EQ(centre.itemsConnections(), 1);
}

TEST_F(AnswerPollerTest, EmptyQueueMakesNoConnectionAndAFailingCentreStoresNothing) {
  bool done = false, ok = false;
  AnswerPoller poller;
  QObject::connect(&poller, &AnswerPoller::finished, [&](bool k, QString, int) {
    done = true;
    ok = k;
  });
  // An empty queue is no failure: Start() accepts it, and the finished signal comes with ok
  // although neither of the centre's servers was contacted.
  ASSERT_TRUE(poller.Start(place, centreOf()));
  ASSERT_TRUE(runUntil(done));
  EXPECT_TRUE(ok);
  EXPECT_EQ(centre.itemsConnections() + centre.deviceConnections(), 0);

  queue(80, study[0]);
  texts[80] = answerXml(2, "", "dr. x", 1, "never stored");
  centre.itemsAfterName = -2;  // the login is refused
  // Without this reset runUntil() would return at once on the first poll's flag, and `ok` would
  // still be that poll's true.
  done = false;
  ASSERT_TRUE(poller.Start(place, centreOf()));
  ASSERT_TRUE(runUntil(done));
  EXPECT_FALSE(ok);
  EXPECT_EQ(row(study[0]), "|0|0|-");
  // A failed exchange leaves the entry queued, so the measurement is not lost to later polls.
  EXPECT_TRUE(file("queue.ini").sectionExists("80"));
}

// A poller that goes while a silent centre holds its exchange does not wait
// for it, and what the exchange brings back later is dropped.
TEST_F(AnswerPollerTest, GoingWhileTheCentreIsSilentDoesNotWait) {
  queue(90, study[0]);
  texts[90] = answerXml(2, "", "dr. x", 1, "too late");
  centre.itemsSilentAfterName = true;
  auto poller = std::make_unique<AnswerPoller>();
  ASSERT_TRUE(poller->Start(place, centreOf()));
  QElapsedTimer t;
  t.start();
  // The poller is destroyed in the middle of its exchange. The limit of 2000 ms lies well below
  // the 5000 set in centreOf(), so a destructor that waited for the exchange would exceed it.
  poller.reset();
  EXPECT_LT(t.elapsed(), 2000);
  // The exchange ends with the centre's wait; nothing reaches the study.
  QElapsedTimer w;
  // Runs past the 5000 wait and keeps handling events, because a late result delivered through the
  // event loop would otherwise go unnoticed.
  w.start();
  while (w.elapsed() < 6000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(row(study[0]), "|0|0|-");
}

}  // namespace
}  // namespace talvesk::archive
