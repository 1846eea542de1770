// The synchronisation with the centre against the fake device server: the
// archives of command 28 (31 studies at least, a patient never split), the
// marks of the studies the centre took, a blank-named patient, an archive
// the centre refuses, and the consultation form's time-out.

#include "workplace/CentreSynchronisation.h"

#include <gtest/gtest.h>

#include <mutex>

#include "DatabaseTestSupport.h"
#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "ZipEntries.h"
#include "core/CodePage.h"
#include "core/OperationsLog.h"
#include "core/Xml1251.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;

// The fake centre and the upload settings are both built with this one value, so the two ends of
// the exchange agree on it.
constexpr const char* kKey = "sync-key";

// The LocalID of every study document of an archive.
std::vector<int> studiesOf(const std::string& bytes) {
  std::vector<int> ids;
  for (const auto& [name, data] : test::zipEntries(bytes)) {
    // Entry names are matched with backslashes as separators, so only a data.xml somewhere below a
    // Measurements folder counts as a study.
    if (name.find("\\Measurements\\") == std::string::npos || !name.ends_with("\\data.xml")) continue;
    XmlDocument doc;
    // A document that does not parse adds no id, so it shows up as a smaller archive size in the
    // tests. A LocalID that is not a number makes std::stoi throw.
    if (doc.read(data)) ids.push_back(std::stoi(xmlText(doc.root().child("LocalID"))));
  }
  return ids;
}

// Runs the synchronisation against a fake centre on the local host. The centre's handler notes the
// study ids of each archive, and the user interface hooks note what the user would see, in order,
// so a test can compare both with the marks left in the database.
class SynchronisationTest : public ::testing::Test {
 protected:
  SynchronisationTest() {
    test::ensureCoreApplication();
    centre.onDevice(28, [this](test::Peer& p) {
      const std::int32_t size = p.word();
      const std::vector<int> ids = studiesOf(test::deobfuscate(p.bytes(static_cast<std::size_t>(size)), p.key()));
      int number = 0;
      {
        // The archive is noted before the refusal is decided, so refused archives count in sizes()
        // too. Taking the count under the same lock makes number this archive's own position,
        // starting at 1.
        std::lock_guard lock(mutex);
        archives.push_back(ids);
        number = static_cast<int>(archives.size());
      }
      if (number == refuse) {
        p.send(-1);
        return;
      }
      std::string reply = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT>";
      // The reply names each accepted study and its number at the centre: study 7 gives
      // <ID7>5007</ID7>. sentCount() relies on the same offset of 5000.
      for (int id : ids) reply += "<ID" + std::to_string(id) + ">" + std::to_string(5000 + id) + "</ID" + std::to_string(id) + ">";
      p.sendText(reply + "</ROOT>");
    });
    // By default the centre answers and each question gets a yes. dialUp is left unset, and the
    // tests that need dialling supply it.
    ui.centreAnswers = [] { return true; };
    ui.ask = [this](const QString& q) {
      seen.push_back("ask:" + q.toStdString());
      return true;
    };
    ui.warn = [this](const QString& t) { seen.push_back("warn:" + t.toStdString()); };
    ui.inform = [this](const QString& t) { seen.push_back("inform:" + t.toStdString()); };
    ui.progress = [this](const QString& t) { progress.push_back(t.toStdString()); };
    ui.startAnswerPoll = [this] { seen.push_back("poll"); };
    settings.serverIp = QStringLiteral("127.0.0.1");
    settings.showSynchronyze = true;
  }
  SyncArchiveUpload upload() {
    // Each archive goes through a new ConsultationUpload, and the port is read when the archive is
    // sent, not when the callback is made.
    return [this](const fs::path& zip, const std::vector<int>& ids) {
      tele::ConsultationUpload::Settings s;
      s.host = "127.0.0.1";
      s.port = centre.port();
      s.deviceId = "dev-1";
      s.deviceName = "WS-1";
      s.key = kKey;
      s.waits = tele::allWaits(5000);
      tele::ConsultationUpload u(s, {});
      return u.UploadArchive(zip, ids);
    };
  }
  // The minute goes straight into a QTime, so it must stay within 0 to 59. SEND 0 makes the study
  // one that still has to go.
  int study(int patient, int minute) {
    return test::addStudy(db.db(), patient, QDateTime(QDate(2026, 2, 1), QTime(9, minute)), {{"SEND", 0}});
  }
  SyncReport run() { return SynchroniseWithCentre(db.db(), dir.path(), settings, ui, upload()); }
  int sentCount() {
    // Both marks must be right: the sent flag and the centre's number taken from its reply. A
    // study flagged as sent with another number is not counted.
    return test::scalar(db.db(), "SELECT COUNT(*) FROM study WHERE send = 1 AND idserv = id + 5000").toInt();
  }
  std::vector<std::size_t> sizes() {
    std::vector<std::size_t> out;
    for (const auto& a : archives) out.push_back(a.size());
    return out;
  }

  test::TemplateCopy db;
  test::TempDir dir;
  test::FakeCentre centre{kKey};
  std::mutex mutex;
  std::vector<std::vector<int>> archives;
  // Position of the archive to refuse, counted from 1. Positions never reach 0, so 0 refuses none.
  int refuse = 0;
  SyncUi ui;
  SyncSettings settings;
  std::vector<std::string> seen, progress;
};

TEST_F(SynchronisationTest, FortyPatientsGoInArchivesOf31And9) {
  for (int i = 0; i < 40; ++i)
    study(test::addPatient(db.db(), QStringLiteral("ПАЦИЕНТ%1").arg(i)), i);
  const SyncReport r = run();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{31, 9}));
  EXPECT_EQ(r.sent.size(), 40u);
  EXPECT_EQ(sentCount(), 40);
  EXPECT_EQ(seen, (std::vector<std::string>{"poll", "ask:Отправить последние ЭКГ (40) на сервер?", "inform:Копирование завершено"}));
  // The progress counts studies cumulatively, 31 and then 31 + 9 = 40, and the closing empty text
  // clears the line.
  EXPECT_EQ(progress, (std::vector<std::string>{"  Идет копирование ЭКГ в городской архив 40 ...   ",
                                                "     Идет копирование ЭКГ в городской архив 31 из 40 ...   ",
                                                "     Идет копирование ЭКГ в городской архив 40 из 40 ...   ", ""}));
  EXPECT_TRUE(fs::exists(dir.path() / "Temp" / "arch.zip"));
}

TEST_F(SynchronisationTest, OnePatientsFortyStudiesGoInOneArchive) {
  const int p = test::addPatient(db.db(), QStringLiteral("ОДИН"));
  for (int i = 0; i < 40; ++i) study(p, i);
  const SyncReport r = run();
  // The patient's studies pass 31 partway through, yet the remaining 9 stay in the same archive.
  EXPECT_EQ(sizes(), std::vector<std::size_t>{40});
  EXPECT_EQ(sentCount(), 40);
  EXPECT_EQ(r.archives, 1);
}

TEST_F(SynchronisationTest, BlankNameStaysUnsentAndARefusedArchiveDoesNotStopTheRun) {
  for (int i = 0; i < 35; ++i) study(test::addPatient(db.db(), QStringLiteral("П%1").arg(i)), i);
  // Blanks alone compare equal to an empty surname in the database; a tab
  // passes the list's test but names nobody.
  const int blank = study(test::addPatient(db.db(), QStringLiteral("\t"), QStringLiteral(" "), QStringLiteral(" ")), 50);
  // Of 36 unsent studies the blank one is left out, so 35 go as 31 and 4. The first archive is
  // refused, which leaves 4 sent, 31 not accepted and 1 without a name, as the closing message
  // says.
  refuse = 1;
  const SyncReport r = run();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{31, 4}));
  EXPECT_EQ(r.blankNames, std::vector<int>{blank});
  EXPECT_EQ(r.failedArchives, 1);
  EXPECT_EQ(r.notSent.size(), 31u);
  EXPECT_EQ(sentCount(), 4);
  EXPECT_EQ(test::scalar(db.db(), "SELECT send FROM study WHERE id = :id", {{"id", blank}}).toInt(), 0);
  EXPECT_EQ(seen.back(), "inform:Копирование завершено\nОтправлено 4 из 36.\nНе приняты сервером: 31.\n"
                         "Без ФИО пациента, не отправлены: 1.");
}

TEST_F(SynchronisationTest, NothingUnsentOrNoCentre) {
  run();
  // The answer poll starts before the list of unsent studies turns out to be empty. When the
  // centre does not answer, as below, not even the poll starts.
  EXPECT_EQ(seen, (std::vector<std::string>{"poll", "warn:В архиве нет неотправленных ЭКГ!"}));
  seen.clear();
  study(test::addPatient(db.db(), QStringLiteral("А")), 1);
  ui.centreAnswers = [] { return false; };
  run();
  EXPECT_EQ(seen, std::vector<std::string>{"warn:Сервер не отвечает! Повторите попытку!"});
  EXPECT_TRUE(archives.empty());
}

TEST_F(SynchronisationTest, DialUpFirstWhenTheCentreDoesNotAnswer) {
  study(test::addPatient(db.db(), QStringLiteral("А")), 1);
  int probes = 0, dials = 0;
  // The first 99 probes fail, so the run sees a silent centre however often it asks, while code
  // that probes in a loop would still come to an end.
  ui.centreAnswers = [&] { return ++probes > 99; };
  ui.dialUp = [&] {
    ++dials;
    return false;
  };
  run();
  EXPECT_EQ(dials, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"warn:Соединение не установлено!"});
  EXPECT_EQ(progress, (std::vector<std::string>{"     Идет проверка соединения!   ", "",
                                                "     Идет установка соединения!   ", ""}));
  // Dialled: the run goes on though the probe still fails.
  seen.clear();
  ui.dialUp = [] { return true; };
  const SyncReport r = run();
  // The upload reaches the fake centre directly, whatever the probe says, so a successful dial is
  // enough for the study to go.
  EXPECT_EQ(r.sent.size(), 1u);
  ui.centreAnswers = [] { return true; };
  ui.dialUp = [&] {
    ADD_FAILURE() << "no dial while the centre answers";
    return false;
  };
  run();
  // The previous run has already sent the only study, so this one ends with nothing left to send.
  EXPECT_EQ(seen.back(), "warn:В архиве нет неотправленных ЭКГ!");
}

TEST_F(SynchronisationTest, ConsultationFormStopsAtTheStudyNotDelivered) {
  const int p = test::addPatient(db.db(), QStringLiteral("КОНС"));
  const int a = study(p, 1), b = study(p, 2);
  study(p, 3);
  settings.sendOnConsulting = true;
  std::vector<std::string> sends;
  // With this callback, studies go one at a time with their position and the total. Returning
  // false for the second ends the run, so the third is never offered.
  const SyncReport r = SynchroniseWithCentre(db.db(), dir.path(), settings, ui, upload(), [&](int id, int k, int n) {
    sends.push_back(std::to_string(id) + ":" + std::to_string(k) + "/" + std::to_string(n));
    return id == a;
  });
  EXPECT_EQ(sends, (std::vector<std::string>{std::to_string(a) + ":1/3", std::to_string(b) + ":2/3"}));
  EXPECT_EQ(r.stoppedAt, b);
  EXPECT_EQ(seen.back(), "warn:Передача прервана на исследовании №" + std::to_string(b) +
                             "!\nБыло отправлено 1 из 3!\nПовторите попытку снова!");
  // Delivery through the form takes the place of the archives, so the centre receives no command
  // 28.
  EXPECT_TRUE(archives.empty());
}

}  // namespace
}  // namespace talvesk::workplace
