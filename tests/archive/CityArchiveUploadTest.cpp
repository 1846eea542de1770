// The unsent studies uploaded to the city archive through the centre's device
// server: the packages, the archives and the marks, against the fake centre.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

#include "ArchiveFixture.h"
#include "FakeCentre.h"
#include "FakeSocksProxy.h"
#include "FlakyDialUp.h"
#include "archive/CityArchiveUpload.h"
#include "core/CodePage.h"
#include "core/Xml1251.h"
#include "core/ZipStream.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {
namespace {

namespace fs = std::filesystem;
using test::Values;

constexpr const char* kKey = "ключ";
const tele::TDeviceDescriptor kDevice{"dev-17", "WS-1", kKey};

void ensureApp() {
  static int argc = 1;
  static char name[] = "test_archive";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

std::int16_t word(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}
std::int32_t int32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// data.bin read back: lead names and the samples, lead by lead.
struct Signal {
  std::vector<std::string> names;
  std::vector<std::vector<std::int16_t>> samples;
};
Signal parseSignal(const std::string& b) {
  Signal s;
  const int n = word(b, 0);
  std::size_t at = 2;
  for (int l = 0; l < n; ++l) {
    const std::size_t len = static_cast<std::uint8_t>(b[at]);
    s.names.push_back(b.substr(at + 1, len));
    at += 1 + len;
    EXPECT_EQ(int32(b, at), 100);
    EXPECT_EQ(int32(b, at + 4), 0);
    EXPECT_EQ(b[at + 8], 1);
    at += 9;
  }
  s.samples.assign(static_cast<std::size_t>(n), {});
  EXPECT_EQ((b.size() - at) % (2u * static_cast<std::size_t>(n)), 0u);
  while (at + 2 * static_cast<std::size_t>(n) <= b.size())
    for (int l = 0; l < n; ++l, at += 2) s.samples[static_cast<std::size_t>(l)].push_back(word(b, at));
  return s;
}

std::string utf8(const std::string& cp1251Xml, const char* element) {
  XmlDocument doc;
  std::string error;
  EXPECT_TRUE(doc.read(cp1251Xml, &error)) << error;
  EXPECT_EQ(doc.encoding(), XmlEncoding::Windows1251);
  return xmlText(doc.root().child(element));
}

class CityArchiveUploadTest : public ::testing::Test {
 protected:
  CityArchiveUploadTest() {
    ensureApp();
    area = test::execProc(work(), "INSAREA", {{"NAME", "УЧАСТОК 7"}});
    // Dictionary keys begin at 23: that code has a name of its own.
    dia23 = test::execProc(work(), "INSDIAGN", {{"NAME", "ГИПЕРТОНИЯ"}});
    centre.onDevice(28, [this](test::Peer& p) {
      const std::int32_t n = p.word();
      const std::string zip = test::deobfuscate(p.bytes(static_cast<std::size_t>(n)), p.key());
      int number = 0;
      {
        std::lock_guard lock(mutex);
        archives.push_back(zip);
        number = static_cast<int>(archives.size());
      }
      if (number == failingArchive) {
        p.send(-1);
        return;
      }
      // The reply names every study of the archive by its LocalID.
      std::string reply = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT>";
      for (int id : localIds(zip))
        reply += "<ID" + std::to_string(id) + ">" + std::to_string(1000 + id) + "</ID" + std::to_string(id) + ">" +
                 "<AREA" + std::to_string(id) + ">" + toCp1251("ГОРОД") + "</AREA" + std::to_string(id) + ">";
      reply += "</ROOT>";
      p.sendText(reply);
    });
  }
  static std::string toCp1251(const std::string& s) { return cp::utf8ToCp1251(s); }
  // The study documents' LocalID values of an archive.
  static std::vector<int> localIds(const std::string& zip) {
    test::TempDir d;
    TZipArchive a(std::span(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
    std::vector<int> ids;
    if (!a.ExtractAll(d.path())) return ids;
    for (const auto& e : fs::recursive_directory_iterator(d.path()))
      if (e.path().filename() == "data.xml" && e.path().parent_path().parent_path().filename() == "Measurements")
        ids.push_back(std::stoi(utf8(test::readFile(e.path()), "LocalID")));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  db::Connection& work() { return w.c(); }
  int addStudy(int patient, const QDateTime& when, const Values& more = {}, int channels = 12, int strok = 12,
               std::initializer_list<int> leads = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    Values v{{"SEND", 0}, {"AREA_ID", area}};
    for (const auto& [k, x] : more) v[k] = x;
    const int s = test::addStudy(work(), patient, when, v);
    test::addEcgRow(work(), s, 0, channels, 2, 250, {{"STROK", strok}, {"LEADS", test::leadBytes(leads)}});
    return s;
  }
  CityUploadReport upload() {
    CityUploadUi ui;
    ui.serverAnswers = [] { return true; };
    ui.notify = [this](const QString& m) { notes.push_back(m); };
    return UploadUnsentToCityArchive(
        work(), temp.path(),
        [this](const fs::path& zip) {
          tele::DeviceServerClient client("127.0.0.1", centre.port(), nullptr, kDevice, tele::allWaits(5000));
          return client.UploadArchive(zip);
        },
        ui);
  }

  test::ArchiveDb w;
  test::TempDir temp;
  // What the centre's thread writes is declared before the centre, so it outlives it.
  std::mutex mutex;
  std::vector<std::string> archives;
  std::atomic<int> failingArchive{0};
  test::FakeCentre centre{kKey};
  std::vector<QString> notes;
  int area = 0, dia23 = 0;
};

TEST_F(CityArchiveUploadTest, ThirtyOneStudiesOfOnePatientAndFiveOfAnotherTravelInTwoArchives) {
  const int a = test::addPatient(work(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1960, 5, 17), {{"CARD", "К-12"}});
  const int b = test::addPatient(work(), "ПЕТРОВА", "АННА", "ИВАНОВНА", 0, QDate(1975, 1, 2));
  std::vector<int> ofA, ofB;
  for (int i = 0; i < 31; ++i) ofA.push_back(addStudy(a, QDateTime(QDate(2024, 1, 1 + i), QTime(9, 5, i))));
  for (int i = 0; i < 4; ++i) ofB.push_back(addStudy(b, QDateTime(QDate(2024, 2, 1 + i), QTime(10, 0))));
  // A study whose mark was never set goes too.
  ofB.push_back(addStudy(b, QDateTime(QDate(2024, 2, 9), QTime(7, 8, 9)), {{"SEND", QVariant()}}));
  const int earlier = addStudy(b, QDateTime(QDate(2023, 2, 1), QTime(10, 0)), {{"SEND", 1}});

  const CityUploadReport r = upload();
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.listed, 36);
  EXPECT_EQ(r.archives, 2);
  EXPECT_EQ(r.failedArchives, 0);
  EXPECT_EQ(notes, std::vector<QString>{"Копирование завершено"});
  ASSERT_EQ(archives.size(), 2u);
  EXPECT_EQ(localIds(archives[0]), ofA);
  EXPECT_EQ(localIds(archives[1]), ofB);

  // The second archive unpacked: one patient document, five study folders.
  test::TempDir d;
  TZipArchive zip(std::span(reinterpret_cast<const std::uint8_t*>(archives[1].data()), archives[1].size()));
  ASSERT_TRUE(zip.ExtractAll(d.path())) << zip.ErrorString();
  const fs::path patient = d.path() / std::to_string(b);
  const std::string doc = test::readFile(patient / "data.xml");
  EXPECT_EQ(doc.rfind("<?xml version='1.0' encoding='windows-1251'?>", 0), 0u);
  EXPECT_NE(doc.find(toCp1251("ПЕТРОВА АННА ИВАНОВНА")), std::string::npos);  // Windows-1251 bytes
  EXPECT_EQ(utf8(doc, "Name"), "ПЕТРОВА АННА ИВАНОВНА");
  EXPECT_EQ(utf8(doc, "BirthDate"), "02.01.1975");
  EXPECT_EQ(utf8(doc, "Gender"), "Ж");
  EXPECT_EQ(utf8(doc, "ID"), std::to_string(b));
  int folders = 0;
  for (const auto& e : fs::directory_iterator(patient / "Measurements")) {
    (void)e;
    ++folders;
  }
  EXPECT_EQ(folders, 5);
  const fs::path last = patient / "Measurements" / "090224070809";
  ASSERT_TRUE(fs::exists(last / "data.bin"));
  EXPECT_EQ(utf8(test::readFile(last / "data.xml"), "Area"), "УЧАСТОК 7");
  EXPECT_EQ(utf8(test::readFile(last / "data.xml"), "Strok"), "12");
  EXPECT_EQ(utf8(test::readFile(last / "data.xml"), "LenghtECGSec"), "2");
  const Signal s = parseSignal(test::readFile(last / "data.bin"));
  ASSERT_EQ(s.names.size(), 12u);
  EXPECT_EQ(s.names[0], "1");
  EXPECT_EQ(s.names[11], "12");
  ASSERT_EQ(s.samples[0].size(), 500u);  // 2 s at 250 a second
  for (int l : {1, 7, 12})
    for (int i : {1, 2, 100, 500})
      EXPECT_EQ(s.samples[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(i - 1)], test::fixtureSample(l, i))
          << "lead " << l << " sample " << i;

  // The reply's ids and areas marked every uploaded study.
  for (int id : ofA) {
    const auto v = test::select(work(), "SELECT send, idserv, source FROM study WHERE id = :id", {{"id", id}}).at(0);
    EXPECT_EQ(v.at("SEND").toInt(), 1);
    EXPECT_EQ(v.at("IDSERV").toInt(), 1000 + id);
    EXPECT_EQ(v.at("SOURCE").toString(), "ГОРОД");
  }
  EXPECT_EQ(test::count(work(), "SELECT COUNT(*) FROM study WHERE send = 1"), 37);
  EXPECT_TRUE(test::select(work(), "SELECT idserv FROM study WHERE id = :id", {{"id", earlier}}).at(0).at("IDSERV").isNull());
}

TEST_F(CityArchiveUploadTest, AFailedUploadLeavesItsStudiesUnsentAndTheNextArchiveGoes) {
  const int a = test::addPatient(work(), "ИВАНОВ");
  const int b = test::addPatient(work(), "ПЕТРОВ");
  for (int i = 0; i < 31; ++i) addStudy(a, QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0)));
  const int ofB = addStudy(b, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
  failingArchive = 1;
  const CityUploadReport r = upload();
  EXPECT_EQ(r.archives, 2);
  EXPECT_EQ(r.failedArchives, 1);
  EXPECT_EQ(r.marked, std::vector<int>{ofB});
  EXPECT_EQ(test::count(work(), "SELECT COUNT(*) FROM study WHERE COALESCE(send, 0) = 0 AND pacient_id = :p",
                        {{"p", a}}),
            31);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Копирование завершено\r\nНе отправлено архивов: 1 из 2");
  // The next run sends only what is still unsent.
  {
    std::lock_guard lock(mutex);
    archives.clear();
  }
  failingArchive = 0;
  EXPECT_EQ(upload().listed, 31);
}

TEST_F(CityArchiveUploadTest, TheWorkAreaLosesItsFoldersOnlyAndAPackingErrorStopsBeforeTheUnfinishedArchive) {
  const int a = test::addPatient(work(), "ИВАНОВ");
  const int b = test::addPatient(work(), "ПЕТРОВ");
  std::vector<int> ofA;
  for (int i = 0; i < 31; ++i) ofA.push_back(addStudy(a, QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0))));
  const int ofB = addStudy(b, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
  const fs::path arch = temp.path() / "arch";
  fs::create_directories(arch / "old" / "deep");
  test::writeFile(arch / "note.txt", "kept");
  test::writeFile(temp.path() / "beside.txt", "kept");
  // A file where B's package folder goes: the clearing keeps files, so B
  // cannot be packed.
  test::writeFile(arch / std::to_string(b), "in the way");
  const CityUploadReport r = upload();
  EXPECT_FALSE(fs::exists(arch / "old"));
  EXPECT_EQ(test::readFile(arch / "note.txt"), "kept");
  EXPECT_EQ(test::readFile(temp.path() / "beside.txt"), "kept");
  EXPECT_EQ(r.archives, 1);
  EXPECT_EQ(r.marked, ofA);
  EXPECT_TRUE(r.error.startsWith(QStringLiteral("CopyToCityArchive i=32 id=%1 p_id=%2: ").arg(ofB).arg(b)))
      << r.error.toStdString();
  EXPECT_EQ(archives.size(), 1u);
  EXPECT_EQ(test::scalar(work(), "SELECT COALESCE(send, 0) FROM study WHERE id = :id", {{"id", ofB}}).toInt(), 0);
}

TEST_F(CityArchiveUploadTest, ACentreThatDoesNotAnswerGetsNothing) {
  addStudy(test::addPatient(work(), "ИВАНОВ"), QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
  CityUploadUi ui;
  ui.serverAnswers = [] { return false; };
  ui.notify = [this](const QString& m) { notes.push_back(m); };
  bool called = false;
  const CityUploadReport r = UploadUnsentToCityArchive(
      work(), temp.path(), [&](const fs::path&) { called = true; return QByteArray(); }, ui);
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(called);
  EXPECT_EQ(notes, std::vector<QString>{"Сервер не отвечает! Повторите попытку!"});
}

TEST_F(CityArchiveUploadTest, NoStudyToSendUploadsNothing) {
  const CityUploadReport r = upload();
  EXPECT_EQ(r.listed, 0);
  EXPECT_EQ(r.archives, 0);
  EXPECT_TRUE(archives.empty());
  EXPECT_EQ(notes, std::vector<QString>{"Копирование завершено"});
}

TEST_F(CityArchiveUploadTest, TheSignalDeclaresItsLeadsByTheRecordingsShape) {
  const int p = test::addPatient(work(), "ИВАНОВ");
  struct Case {
    const char* what;
    int channels, strok;
    std::initializer_list<int> leads;
    std::vector<std::string> names;
    std::size_t samples;
  } cases[] = {
      {"one lead, code 2", 1, 1, {2}, {"II"}, 500},
      {"six leads", 6, 6, {1, 2, 3, 4, 5, 6}, {"1", "2", "3", "4", "5", "6"}, 500},
      {"six leads with a seventh code", 12, 6, {1, 2, 3, 4, 5, 6, 7}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, 500},
      {"another line count", 12, 3, {1, 2, 3}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, 0},
  };
  int day = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int s = addStudy(p, QDateTime(QDate(2024, 1, day++), QTime(9, 0)), {}, c.channels, c.strok, c.leads);
    const QByteArray bin = studySignal(work(), s);
    const Signal sig = parseSignal(std::string(bin.constData(), static_cast<std::size_t>(bin.size())));
    EXPECT_EQ(sig.names, c.names);
    EXPECT_EQ(sig.samples[0].size(), c.samples);
    if (c.samples > 0) {
      EXPECT_EQ(sig.samples[0][9], test::fixtureSample(1, 10));
    }
  }
}

TEST_F(CityArchiveUploadTest, TheStudyDocumentNamesTheDictionaryDiagnoses) {
  const int dia40 = [&] {
    test::run(work(), "ALTER SEQUENCE GEN_DIA_ID RESTART WITH 39");
    return test::execProc(work(), "INSDIAGN", {{"NAME", "СТЕНОКАРДИЯ"}});
  }();
  ASSERT_EQ(dia40, 40);
  const int p = test::addPatient(work(), "ИВАНОВ");
  struct Case {
    int d1, d2;
    const char* text1;  // nullptr: no element
    const char* text2;
  } cases[] = {
      {5, 40, nullptr, "СТЕНОКАРДИЯ"},
      {23, 22, "ГИПЕРТОНИЯ", nullptr},
  };
  int day = 1;
  for (const Case& c : cases) {
    const int s = addStudy(p, QDateTime(QDate(2024, 1, day++), QTime(9, 0)),
                           {{"KD", test::words({c.d1, c.d2, 0, 0, 0})}, {"MEDIK", QByteArray("\x01\x02\xff", 3)}});
    const std::string doc = studyDocument(work(), s);
    XmlDocument x;
    ASSERT_TRUE(x.read(doc));
    const pugi::xml_node root = x.root();
    EXPECT_EQ(xmlText(root.child("Diagnose1")), std::to_string(c.d1));
    EXPECT_EQ(xmlText(root.child("Diagnose2")), std::to_string(c.d2));
    EXPECT_EQ(bool(root.child("DiagnoseText1")), c.text1 != nullptr);
    EXPECT_EQ(bool(root.child("DiagnoseText2")), c.text2 != nullptr);
    if (c.text1) {
      EXPECT_EQ(xmlText(root.child("DiagnoseText1")), c.text1);
    }
    if (c.text2) {
      EXPECT_EQ(xmlText(root.child("DiagnoseText2")), c.text2);
    }
    EXPECT_EQ(xmlText(root.child("LocalID")), std::to_string(s));
    EXPECT_EQ(xmlText(root.child("Medik")), "AQL/");
    EXPECT_STREQ(root.child("Medik").attribute("dt:dt").value(), "bin.base64");
  }
}

TEST(CityArchiveGroups, APatientsStudiesNeverSpanTwoArchives) {
  auto rows = [](std::initializer_list<std::pair<int, int>> runs) {
    std::vector<UploadRow> r;
    int id = 1;
    for (auto [patient, n] : runs)
      for (int i = 0; i < n; ++i) r.push_back({id++, patient});
    return r;
  };
  auto sizes = [](const std::vector<std::vector<UploadRow>>& g) {
    std::vector<std::size_t> s;
    for (const auto& x : g) s.push_back(x.size());
    return s;
  };
  EXPECT_EQ(sizes(archiveGroups(rows({{1, 40}}))), (std::vector<std::size_t>{40}));
  EXPECT_EQ(sizes(archiveGroups(rows({{1, 31}, {2, 5}}))), (std::vector<std::size_t>{31, 5}));
  EXPECT_EQ(sizes(archiveGroups(rows({{1, 30}, {2, 5}, {3, 1}}))), (std::vector<std::size_t>{35, 1}));
  EXPECT_TRUE(archiveGroups({}).empty());
  EXPECT_EQ(measurementName(QDateTime(QDate(2024, 2, 9), QTime(7, 8, 9))), "090224070809");
}

}  // namespace
}  // namespace talvesk::archive

namespace talvesk::archive {
namespace {

// Before the upload the settings' dial-up is made when the centre does not
// answer: the dials are counted, and a link that fails its first dial comes
// up in the second round.
TEST_F(CityArchiveUploadTest, ADialUpComesBeforeTheUploadWhenTheCentreIsSilent) {
  struct Case {
    const char* what;
    bool answersFirst;
    int failFirst;  // dials before the link comes up; -1 never
    int dials;
    bool uploads;
    const char* note;
  };
  const Case table[] = {
      {"centre answers", true, -1, 0, true, "Копирование завершено"},
      {"up at the second dial", false, 1, 2, true, "Копирование завершено"},
      {"three rounds fail", false, -1, 3, false, "Соединение не установлено!"},
  };
  const int p = test::addPatient(work(), "ИВАНОВ");
  addStudy(p, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    test::run(work(), "UPDATE study SET send = 0");
    notes.clear();
    auto dialUp = std::make_shared<test::FlakyDialUp>(c.failFirst);
    platform::DialUpLinks links(dialUp, {"Модем", "", "", "", "", ""}, false);
    std::vector<QString> hints;
    int probes = 0;
    CityUploadUi ui;
    // The probe answers once the link is up (or at once).
    ui.serverAnswers = [&] {
      ++probes;
      return c.answersFirst || (links.connector() && links.connector()->Connected());
    };
    ui.dialUp = [&links] { return links.dialForCentre(3, [](std::chrono::milliseconds) {}); };
    ui.connectionHint = [&hints](const QString& h) {
      if (!h.isEmpty()) hints.push_back(h);
    };
    ui.notify = [this](const QString& m) { notes.push_back(m); };
    const CityUploadReport r = UploadUnsentToCityArchive(
        work(), temp.path(), CentreArchiveUploader("127.0.0.1", centre.port(), kDevice, std::nullopt, tele::allWaits(5000)),
        ui);
    EXPECT_EQ(dialUp->dials("Модем"), c.dials);
    EXPECT_EQ(r.started, c.uploads);
    EXPECT_EQ(r.marked.size(), c.uploads ? 1u : 0u);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), QString::fromUtf8(c.note));
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.front(), QString::fromUtf8(kCheckingConnectionHint));
    EXPECT_EQ(hints.size(), c.dials > 0 ? 2u : 1u);
  }
}

// The upload goes through the profile's proxy when it names one.
TEST_F(CityArchiveUploadTest, TheUploadGoesThroughTheProfilesProxy) {
  const int p = test::addPatient(work(), "ИВАНОВ");
  const int s = addStudy(p, QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
  test::FakeSocksProxy proxy;
  proxy.grantLogin = true;
  CityUploadUi ui;
  ui.notify = [this](const QString& m) { notes.push_back(m); };
  const CityUploadReport r = UploadUnsentToCityArchive(
      work(), temp.path(),
      CentreArchiveUploader("127.0.0.1", centre.port(), kDevice,
                            tele::TProxyServerParams{"127.0.0.1", proxy.port(), "user", "secret"}, tele::allWaits(5000)),
      ui);
  EXPECT_EQ(r.marked, std::vector<int>{s});
  const auto log = proxy.log();
  // Both the device server and the items-data server are reached through it.
  for (int port : {centre.port(), centre.port() + 1})
    EXPECT_NE(std::find(log.begin(), log.end(), "connect 127.0.0.1:" + std::to_string(port) + " (type 3)"), log.end())
        << ::testing::PrintToString(log);
}

}  // namespace
}  // namespace talvesk::archive
