// The consultation's device-server client against the fake centre: the
// words of the upload for each dispatch policy, the delivery in queue.ini and
// the kept copy, the centre's events reaching the GUI thread in order, the
// ends of the listening, and the synchronous commands 10, 24, 27 and 28.
#include "tele/ConsultationUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::tele {
namespace {
namespace fs = std::filesystem;
using test::FakeCentre;
using test::Peer;

// Shared by the fake centre and the client settings, since both sides must scramble with the same
// key. Its Cyrillic letters make it more than plain ASCII.
constexpr const char* kKey = "ключ-7";

// Reads the bytes unconverted, so that packages can be compared exactly. A file that cannot be
// opened gives an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the owner's handlers saw, each checked to run on the GUI thread.
struct Seen {
  // One entry per handler call, as the signal's name, a colon and its text, so that one vector
  // comparison checks both order and content.
  std::vector<std::string> events;
  // Set once and not cleared by later events, so a single call on a wrong thread shows at the end
  // of the test.
  bool offGuiThread = false;
  bool done = false;
};

class ConsultationUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    fs::create_directories(dir.path() / "Temp");
    package = dir.path() / "Temp" / "290126101500.zip";
    // The length is given because the literal contains a zero byte. Without it the string would
    // end there, after 13 characters.
    std::ofstream(package, std::ios::binary) << std::string("PK\x03\x04 package \x00\xff bytes", 20);
  }

  ConsultationUpload::Settings settings(int policy = 0) {
    ConsultationUpload::Settings s;
    s.host = "127.0.0.1";
    s.port = centre.port();
    s.deviceId = "dev-5";
    s.deviceName = "WS-5";
    s.key = kKey;
    s.dispatchPolicy = policy;
    s.dataPath = dir.path();
    s.tempFolder = dir.path() / "Temp";
    s.waits = allWaits(5000);
    s.idleMs = 20;
    // The upload gets the address of the flag, so the flag must outlive it. A fixture member does,
    // as the uploads are locals of the test bodies.
    s.sendFinished = &sendFinished;
    return s;
  }

  QueuedStudy study() { return {321, "Сидоров Иван", "29.01.2026 10:15:00", 1960, "М"}; }

  // The owner's side: every signal connected queued to a receiver of the
  // GUI thread.
  void connect(ConsultationUpload& u) {
    // Each slot below keeps its own copy of this lambda, so it stays usable after connect()
    // returns. The copies still point at the fixture, which has to outlive the deliveries.
    auto gui = [this](std::string what) {
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) seen.offGuiThread = true;
      seen.events.push_back(std::move(what));
    };
    // A queued slot runs in the receiver's thread, and only while that thread processes events.
    // Nothing reaches `seen` until the test runs its event loop, so `seen` needs no lock.
    QObject::connect(&u, &ConsultationUpload::delivered, &receiver,
                     [=](int m, QString text) { gui("delivered:" + std::to_string(m) + ":" + text.toStdString()); },
                     Qt::QueuedConnection);
    // The status text arrives as Windows-1251 bytes and is converted here to compare with the
    // UTF-8 literals. The expert and result bytes are recorded as they come.
    QObject::connect(&u, &ConsultationUpload::status, &receiver,
                     [=](QByteArray t) { gui("status:" + cp::cp1251ToUtf8(t.toStdString())); }, Qt::QueuedConnection);
    QObject::connect(&u, &ConsultationUpload::expert, &receiver,
                     [=](QByteArray t) { gui("expert:" + t.toStdString()); }, Qt::QueuedConnection);
    QObject::connect(&u, &ConsultationUpload::result, &receiver,
                     [=](QByteArray t) { gui("result:" + t.toStdString()); }, Qt::QueuedConnection);
    QObject::connect(&u, &ConsultationUpload::error, &receiver,
                     [=](QString t) { gui("error:" + t.toStdString()); }, Qt::QueuedConnection);
    // This slot touches `seen` directly and so names `this` in its capture. The others reach the
    // fixture only through their copy of the lambda.
    QObject::connect(&u, &ConsultationUpload::done, &receiver, [=, this] {
      gui("done");
      seen.done = true;
    }, Qt::QueuedConnection);
  }

  // Runs the GUI thread's events until `done` came (bounded).
  bool runUntilDone(int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!seen.done && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return seen.done;
  }

  // The centre's side of an upload: the words up to the package, noted, then
  // the status 0 and the measurement id.
  static void readUpload(Peer& p, int policy, std::int32_t measurementId) {
    // Each read stands in a statement of its own, because the words must be taken off the
    // connection in the order sent and the operands of one expression have no fixed order.
    std::string words = std::to_string(p.word());
    const std::string expertRaw = p.text();
    // The size noted after the slash is that of the raw bytes received: "E1,E2" is logged as
    // expert:E1,E2/5, and no expert as expert:/0.
    words += "|expert:" + test::deobfuscate(expertRaw, p.key()) + "/" + std::to_string(expertRaw.size());
    words += "|" + std::to_string(p.word());
    // Only policy 1 sends this additional word. Reading it under another policy would take the
    // next word in its place and shift everything up to the package.
    if (policy == 1) words += "|" + std::to_string(p.word());
    words += "|" + std::to_string(p.word());
    words += "|" + std::to_string(p.word());
    p.note(words);
    // The package comes as its size followed by that many scrambled bytes.
    const std::int32_t size = p.word();
    p.note("package:" + test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key()));
    p.send(0);
    p.send(measurementId);
  }

  test::TempDir dir;
  FakeCentre centre{kKey};
  fs::path package;
  std::atomic<bool> sendFinished{false};
  QObject receiver;
  Seen seen;
};

// The command word and the fixed words of the upload by dispatch policy.
TEST_F(ConsultationUploadTest, UploadWordsByDispatchPolicy) {
  // The 3 after the expert is the priority given to StartUpload. Policies 1 and 2 share command 33
  // and differ in the word 4, which only policy 1 sends.
  struct Case {
    int policy;
    std::string command, words;
  };
  const std::vector<Case> table = {
      {0, "cmd:26", "0|expert:E1,E2/5|3|86400|1"},
      {1, "cmd:33", "0|expert:E1,E2/5|3|4|86400|1"},
      {2, "cmd:33", "0|expert:E1,E2/5|3|86400|1"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.policy);
    // A new centre for each case, so its log starts empty and the indexes below hold.
    FakeCentre server(kKey);
    // Both commands are served in every case, so a client that picks the wrong one is shown by the
    // logged command and not by an unanswered connection.
    for (int cmd : {26, 33})
      server.onDevice(cmd, [policy = c.policy](Peer& p) {
        readUpload(p, policy, 77);
        // Event 5 ends the listening. Its text is not passed on: only the delivery and the end are
        // recorded.
        p.send(5);
        p.sendText("конец");
      });
    auto s = settings(c.policy);
    s.port = server.port();
    seen = {};
    ConsultationUpload u(s, study());
    connect(u);
    u.StartUpload(package, 3, "E1,E2");
    ASSERT_TRUE(runUntilDone());
    const auto log = server.log(5);
    // Must stop the test when entries are lacking, since the log is indexed right after.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "id:dev-5");
    EXPECT_EQ(log[1], "name:WS-5");
    EXPECT_EQ(log[2], c.command);
    EXPECT_EQ(log[3], c.words);
    EXPECT_EQ(log[4], "package:" + readFile(package));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"delivered:77:ЭКГ доставлена на сервер", "done"}));
  }
}

TEST_F(ConsultationUploadTest, DeliveryWritesTheQueueAndKeepsACopy) {
  centre.onDevice(26, [](Peer& p) {
    readUpload(p, 0, 4242);
    p.send(5);
    p.sendText("");
  });
  auto s = settings();
  // With no expert on line the delivered text is expected to carry an addition, while the status
  // stored in queue.ini stays the plain one.
  s.expertsOnline = false;
  ConsultationUpload u(s, study());
  connect(u);
  u.StartUpload(package, 1, "");
  ASSERT_TRUE(runUntilDone());
  EXPECT_TRUE(sendFinished);
  EXPECT_EQ(centre.log(4)[3], "0|expert:/0|1|86400|1") << "an empty expert id is the length 0 alone";
  ASSERT_FALSE(seen.events.empty());
  EXPECT_EQ(seen.events[0], std::string("delivered:4242:") + kDeliveredText + kNoDoctorsOnline);
  IniFile queue(dir.path() / "queue.ini");
  EXPECT_EQ(queue.readString("4242", "ID", ""), "321");
  EXPECT_EQ(queue.readString("4242", "Status", ""), kDeliveredStatus);
  EXPECT_EQ(queue.readString("4242", "FIO", ""), "Сидоров Иван");
  EXPECT_EQ(queue.readString("4242", "GR", ""), "1960");
  // The default "?" tells a key that is present but empty from one that is absent.
  EXPECT_EQ(queue.readString("4242", "ExpertsID", "?"), "");
  // The copy keeps the package's file name and lies in a folder named after the measurement id the
  // centre gave, here Temp/4242.
  EXPECT_EQ(readFile(dir.path() / "Temp" / "4242" / package.filename()), readFile(package));
}

// Status, expert, an unknown event, then two results: the handlers in that
// order on the GUI thread, the second result ending the listening.
TEST_F(ConsultationUploadTest, EventsReachTheGuiThreadInOrder) {
  centre.onDevice(26, [](Peer& p) {
    readUpload(p, 0, 9);
    p.send(2);
    p.sendText(cp::utf8ToCp1251("ЭКГ доставлена эксперту"));
    p.send(4);
    p.sendText("<ROOT><Type>1</Type></ROOT>");
    // The unknown event 7 comes without a text. The client must go straight on to the next event
    // word; reading a text here would swallow the result that follows.
    p.send(7);
    p.send(1);
    p.sendText("<ROOT><TaktCode>1</TaktCode></ROOT>");
    p.send(1);
    p.sendText("<ROOT><TaktCode>2</TaktCode></ROOT>");
    // Sent after the second result, when the client no longer listens, so it must not appear among
    // the events.
    p.send(2);
    p.sendText("after the end");
  });
  ConsultationUpload u(settings(), study());
  connect(u);
  u.StartUpload(package, 1, "E1");
  ASSERT_TRUE(runUntilDone());
  EXPECT_FALSE(seen.offGuiThread);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"delivered:9:ЭКГ доставлена на сервер",
                                                   "status:ЭКГ доставлена эксперту", "expert:<ROOT><Type>1</Type></ROOT>",
                                                   "result:<ROOT><TaktCode>1</TaktCode></ROOT>",
                                                   "result:<ROOT><TaktCode>2</TaktCode></ROOT>", "done"}));
}

TEST_F(ConsultationUploadTest, ErrorEventsAndFailuresEndWithDone) {
  struct Case {
    std::function<void(Peer&)> events;
    std::string last;  // the event before done
  };
  const std::vector<Case> table = {
      {[](Peer& p) {
         p.send(3);
         p.sendText(cp::utf8ToCp1251("ошибка эксперта"));
       },
       "error:ошибка эксперта"},
      {[](Peer& p) { p.send(-2); }, "error:" + deviceStatusText(-2)},
      {[](Peer& p) { p.send(5); p.sendText("x"); }, "delivered:9:ЭКГ доставлена на сервер"},
      // The centre closes without an end event.
      {[](Peer& p) { p.close(); }, "delivered:9:ЭКГ доставлена на сервер"},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    FakeCentre server(kKey);
    server.onDevice(26, [&, i](Peer& p) {
      readUpload(p, 0, 9);
      table[i].events(p);
    });
    auto s = settings();
    s.port = server.port();
    seen = {};
    ConsultationUpload u(s, study());
    connect(u);
    u.StartUpload(package, 1, "");
    ASSERT_TRUE(runUntilDone());
    // Needed before the index below: with fewer than two events, size() - 2 would wrap round to a
    // huge number.
    ASSERT_GE(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[seen.events.size() - 2], table[i].last);
  }
}

TEST_F(ConsultationUploadTest, LoginFailureAndMissingPackageReachTheErrorHandler) {
  // The centre refuses the login after the device id. The owner then gets the error and the end,
  // and no queue entry is written because nothing was delivered.
  centre.afterId = -2;
  {
    ConsultationUpload u(settings(), study());
    connect(u);
    u.StartUpload(package, 1, "");
    ASSERT_TRUE(runUntilDone());
    EXPECT_EQ(seen.events, (std::vector<std::string>{"error:" + deviceStatusText(-2), "done"}));
    EXPECT_FALSE(fs::exists(dir.path() / "queue.ini"));
  }
  centre.afterId = 0;
  // The login succeeds this time, so the failure comes from the package that does not exist.
  centre.onDevice(26, [](Peer& p) { p.word(); });
  seen = {};
  ConsultationUpload u(settings(), study());
  connect(u);
  u.StartUpload(dir.path() / "missing.zip", 1, "");
  ASSERT_TRUE(runUntilDone());
  ASSERT_EQ(seen.events.size(), 2u);
  // Checks only that the entry begins with "error:", leaving the wording open.
  EXPECT_EQ(seen.events[0].rfind("error:", 0), 0u);
}

TEST_F(ConsultationUploadTest, SilentCentreListensUntilTerminated) {
  // The centre answers the upload and then sends no event. The measurement id 0 is a valid one and
  // must not be taken for a failure.
  centre.onDevice(26, [](Peer& p) { readUpload(p, 0, 0); });
  ConsultationUpload u(settings(), study());
  connect(u);
  u.StartUpload(package, 1, "");
  QElapsedTimer t;
  t.start();
  while (seen.events.empty() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(seen.events, std::vector<std::string>{"delivered:0:ЭКГ доставлена на сервер"});
  EXPECT_FALSE(u.Wait(200)) << "still listening";
  // Measurement id 0: the entry is section 0.
  EXPECT_EQ(IniFile(dir.path() / "queue.ini").readString("0", "ID", ""), "321");
  u.Terminate();
  EXPECT_TRUE(u.Wait(20000));
  // The end is a queued signal, so the event loop has to run for it to be recorded even though the
  // upload has already finished.
  ASSERT_TRUE(runUntilDone());
  EXPECT_EQ(seen.events.back(), "done");
}

TEST_F(ConsultationUploadTest, UnattendedSendDoesNotListen) {
  centre.onDevice(26, [](Peer& p) { readUpload(p, 0, 12); });
  auto s = settings();
  s.unattended = true;
  ConsultationUpload u(s, study());
  connect(u);
  u.StartUpload(package, 1, "");
  ASSERT_TRUE(runUntilDone());
  // The centre sends no end event, yet the upload ends by itself after the delivery. The delivered
  // text is empty in this mode.
  EXPECT_EQ(seen.events, (std::vector<std::string>{"delivered:12:", "done"}));
}

TEST_F(ConsultationUploadTest, CreatePacient) {
  struct Case {
    std::function<void(Peer&)> reply;
    std::string outcome;
  };
  // The reply is a length and then that many scrambled bytes. "5123" becomes the id 5123, "abc" is
  // no number and is reported as the error text, and length 0 fails with no details.
  const std::vector<Case> table = {
      {[](Peer& p) { p.send(4); p.sendRaw(test::obfuscate("5123", p.key())); }, "5123"},
      {[](Peer& p) { p.send(3); p.sendRaw(test::obfuscate("abc", p.key())); }, "пациент не создан, ошибка: abc"},
      {[](Peer& p) { p.send(0); }, "пациент не создан"},
  };
  for (const Case& c : table) {
    FakeCentre server(kKey);
    server.onDevice(10, [&](Peer& p) {
      p.note("request:" + p.plainText());
      c.reply(p);
      // The client sends a closing 0 after every reply, including those that make CreatePacient
      // throw. The log check below covers all three cases.
      p.note("closing:" + std::to_string(p.word()));
    });
    auto s = settings();
    s.port = server.port();
    ConsultationUpload u(s, study());
    // Holds either the returned id or the exception's text, so one table column covers success and
    // failure.
    std::string outcome;
    try {
      outcome = std::to_string(u.CreatePacient("<ROOT/>"));
    } catch (const CentreError& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome);
    const auto log = server.log(5);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], "request:<ROOT/>");
    EXPECT_EQ(log[4], "closing:0");
  }
}

TEST_F(ConsultationUploadTest, CancelCallAnswers) {
  // The answers 0 and -19 both count as cancelled, -20 gives false, and -21 throws with the code
  // in its text.
  const std::vector<std::pair<std::int32_t, std::string>> table = {
      {0, "true"}, {-19, "true"}, {-20, "false"}, {-21, "ошибка при отмене вызова, код ответа: -21"}};
  for (const auto& [answer, outcome] : table) {
    FakeCentre server(kKey);
    server.onDevice(24, [answer = answer](Peer& p) {
      p.note("measurement:" + std::to_string(p.word()));
      p.send(answer);
    });
    auto s = settings();
    s.port = server.port();
    ConsultationUpload u(s, study());
    std::string got;
    try {
      got = u.CancelCall(555) ? "true" : "false";
    } catch (const CentreError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, outcome) << answer;
    EXPECT_EQ(server.log(4)[3], "measurement:555");
  }
}

TEST_F(ConsultationUploadTest, ArchiveUploadsMarkThePackedStudies) {
  for (int command : {27, 28}) {
    SCOPED_TRACE(command);
    FakeCentre server(kKey);
    server.onDevice(command, [](Peer& p) {
      // The archive travels like the package, as a size and scrambled bytes, but the reply is one
      // XML text in place of a status and an id.
      const std::int32_t size = p.word();
      p.note("archive:" + test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key()));
      p.sendText(cp::utf8ToCp1251(
          "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><ID125>900</ID125><AREA125>Центр</AREA125>"
          "<ID7>901</ID7></ROOT>"));
    });
    auto s = settings();
    s.port = server.port();
    ConsultationUpload u(s, study());
    // Commands 27 and 28 have a method each, but take the same archive and read the same form of
    // reply.
    const auto marks = command == 27 ? u.UploadUnsentArchive(package, {125, 7, 3}) : u.UploadArchive(package, {125, 7, 3});
    // There is a mark for every study asked about: 125 gets 900 and its area, 7 gets 901 with an
    // empty area, and 3, which the reply does not mention, gets 0. The area stays in Windows-1251.
    EXPECT_EQ(marks, (std::vector<StudyMark>{{125, 900, cp::utf8ToCp1251("Центр")}, {7, 901, ""}, {3, 0, ""}}));
    EXPECT_EQ(server.log(4)[3], "archive:" + readFile(package));
  }
}

TEST_F(ConsultationUploadTest, ArchiveUploadWithAnEmptyOrBadReplyMarksNothing) {
  // An empty reply, an id that is no number and a text that is not XML all throw, so the caller
  // gets no list of marks that it could store.
  for (const std::string& reply : {std::string(), std::string("<ROOT><ID5>x</ID5></ROOT>"), std::string("not xml")}) {
    FakeCentre server(kKey);
    server.onDevice(28, [reply](Peer& p) {
      // The archive is read off the connection before the reply, so the client has finished
      // sending when it starts to read.
      p.bytes(static_cast<std::size_t>(p.word()));
      p.sendText(reply);
    });
    auto s = settings();
    s.port = server.port();
    ConsultationUpload u(s, study());
    EXPECT_THROW(u.UploadArchive(package, {5}), CentreError) << reply;
  }
}

}  // namespace
}  // namespace talvesk::tele
