// Studies kept at the consultation centre: their names, the import of an
// unpacked measurement through the registration's storing, the reach of the
// centre, and the search of the centre's archive, against the centre's
// stand-in on the loopback.
#include "archive/CentreArchiveSearch.h"
#include "archive/CentreStudies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "CentrePackageFixture.h"
#include "DatabaseTestSupport.h"
#include "StoreFixture.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/W12ECGObj.h"

namespace talvesk::archive {
namespace {
namespace fs = std::filesystem;

// Goes both to the fake centre and into the endpoints' device data, so the two ends of the
// loopback link hold the same key.
constexpr const char* kKey = "key-3";
// The centre's own number for the patient, not a key of the local pacient table. It starts the
// entry paths in the packages and names the patient's folder under Temp.
constexpr std::int32_t kServerPatient = 4711;

TEST(CentreNamesTest, NamesAreTimesAndOnlyPlainOnesBecomeFolders) {
  // The digits are read day first: 15 03 07 10 15 02 gives 15 March 2007, 10:15:02.
  EXPECT_EQ(centreNameTime("150307101502"), QDateTime(QDate(2007, 3, 15), QTime(10, 15, 2)));
  // A suffix after the twelve digits does not change the time.
  EXPECT_EQ(centreNameTime("150307101502_7"), QDateTime(QDate(2007, 3, 15), QTime(10, 15, 2)));
  // In turn: eleven digits, a letter among the seconds, 31 February, hour 25 and an empty name.
  // The right length is thus not enough, the date and the time must exist as well.
  for (const char* bad : {"15030710150", "1503071015x2", "310207101502", "150307251502", ""})
    EXPECT_FALSE(centreNameTime(bad)) << bad;
  EXPECT_TRUE(centreNameIsPlain("150307101502"));
  // Plain does not mean digits alone: a space and Cyrillic letters are accepted, because such a
  // name still makes one folder.
  EXPECT_TRUE(centreNameIsPlain("150307101502 копия"));
  // Separators of both kinds, steps to a parent folder, a line break and a colon are refused. The
  // name becomes part of a path under Temp, so a separator would let it point elsewhere.
  for (const char* bad : {"150307101502/../../x", "150307101502\\..", "../150307101502", "150307101502\nx",
                          "150307101502:x"})
    EXPECT_FALSE(centreNameIsPlain(bad)) << bad;
  EXPECT_EQ(centreNameCaption("150307101502"), QStringLiteral("15.03.07 10:15"));
}

// Both sorted lists go in newest first, so returning the input unchanged would fail.
TEST(CentreNamesTest, ListsSortOldestFirstAndLeaveOutLocalStamps) {
  EXPECT_EQ(sortedOldestFirst({"150307101502", "020307235959"}),
            (std::vector<std::string>{"020307235959", "150307101502"}));
  // The year outweighs the month: December 2014 comes before March 2015.
  EXPECT_EQ(sortedOldestFirst({"020315101500", "011214093000"}),
            (std::vector<std::string>{"011214093000", "020315101500"}));
  EXPECT_EQ(centreNameCaption("011214093000"), QStringLiteral("01.12.14 09:30"));
  // One unreadable name makes the whole list fail; it is neither dropped nor given a place in the
  // order.
  EXPECT_THROW(sortedOldestFirst({"020315101500", "nonsense"}), CentreStudyError);
  // The result is the first list without the names of the second, in the first list's order. A
  // local name the centre does not list is ignored, even 990101000000, whose day 99 is no date.
  EXPECT_EQ(missingNames({"010124100000", "020124100000", "030124100000"}, {"020124100000", "990101000000"}),
            (std::vector<std::string>{"010124100000", "030124100000"}));
}

// Kinds 4, 6 and 7 have ECG types of their own (14, 18 and 19), while kinds 1 and 8 give type 0.
// The number of rows becomes both leads and strok, and the seconds pass through: kind 6 with 3
// rows of 10 s gives {3, 10, 18, 3}.
TEST(CentreNamesTest, ContainerShapeFollowsTheKind) {
  struct Case {
    int kind, rows, seconds;
    ImportShape want;
  };
  for (const Case& c : {Case{4, 1, 20, {1, 20, 14, 1}}, Case{6, 3, 10, {3, 10, 18, 3}}, Case{7, 4, 8, {4, 8, 19, 4}},
                        Case{1, 12, 30, {12, 30, 0, 12}}, Case{8, 6, 10, {6, 10, 0, 6}}}) {
    const ImportShape got = importShape(c.kind, c.rows, c.seconds);
    EXPECT_EQ(got.leads, c.want.leads) << c.kind;
    EXPECT_EQ(got.seconds, c.want.seconds) << c.kind;
    EXPECT_EQ(got.ecgType, c.want.ecgType) << c.kind;
    EXPECT_EQ(got.strok, c.want.strok) << c.kind;
  }
}

// Walks one set of settings and hooks through the outcomes. The hooks hold references to the local
// variables, so changing a variable between two calls changes what the next call meets.
TEST(CentreReachTest, ProbeAloneOrDialUpAttempts) {
  test::ScriptedDialUp dialUp;
  CentreReachSettings s;
  s.dialUp.entry = QStringLiteral("Центр");
  bool answers = false;
  CentreReachHooks h;
  h.probe = [&answers] { return answers; };
  // Builds a new connector from the settings as they stand at the call. The short DialWait and the
  // empty sleep hook below let the failing attempts run without real waiting.
  h.connector = [&dialUp, &s] {
    auto c = std::make_unique<platform::NetConnector>(dialUp, s.dialUp);
    c->DialWait = 1;
    return c;
  };
  h.sleep = [](std::chrono::milliseconds) {};

  EXPECT_EQ(connectToCentre(s, h), CentreReach::DialFailed);
  EXPECT_EQ(dialUp.dials, 3) << "three attempts";
  // The link now comes up while the probe still fails, so Dialled rests on the link and does not
  // say that the centre has answered.
  dialUp.up = true;
  EXPECT_EQ(connectToCentre(s, h), CentreReach::Dialled);
  // With the probe answering, the result is Answered although a dial-up entry is still set.
  answers = true;
  EXPECT_EQ(connectToCentre(s, h), CentreReach::Answered);

  // Cleared so that the zero expected at the end covers just the two cases below. In the first
  // SetConnect rules out dialling despite the entry, in the second the entry is empty.
  dialUp.dials = 0;
  answers = false;
  s.SetConnect = true;
  EXPECT_EQ(connectToCentre(s, h), CentreReach::NoAnswer);
  s.SetConnect = false;
  s.dialUp.entry.clear();
  EXPECT_EQ(connectToCentre(s, h), CentreReach::NoAnswer);
  EXPECT_EQ(dialUp.dials, 0) << "no dial-up without an entry or with SetConnect";
}

// The sleep hook stands in for the clock: it counts the steps of the wait and raises the flag on
// the third. A fourth step or a second dial would mean that the flag is not looked at between
// steps.
TEST(CentreReachTest, CancelEndsTheDialWaits) {
  test::ScriptedDialUp dialUp;
  CentreReachSettings s;
  s.dialUp.entry = QStringLiteral("Центр");
  std::atomic<bool> cancel{false};
  int steps = 0;
  CentreReachHooks h;
  h.probe = [] { return false; };
  // DialWait keeps its default here, since the wait must be long enough for the third step to fall
  // inside it.
  h.connector = [&dialUp, &s] { return std::make_unique<platform::NetConnector>(dialUp, s.dialUp); };
  h.sleep = [&](std::chrono::milliseconds) {
    if (++steps == 3) cancel = true;
  };
  h.cancel = &cancel;
  EXPECT_EQ(connectToCentre(s, h), CentreReach::Cancelled);
  EXPECT_EQ(dialUp.dials, 1);
  EXPECT_EQ(steps, 3) << "the remaining steps of the wait are skipped";
}

// Joins a database, a program folder and a fake centre that serves one patient. A test first adds
// packages to the patient, then imports them and reads the database or the Temp folder.
class CentreImportTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureCoreApplication(); }

  CentreEndpoint endpoint() const { return test::loopbackEndpoint(centre, "dev-3", kKey); }
  // Makes a new importer at each call, so nothing can be remembered in the object. What a second
  // import finds again must come from the database or from the files under Temp.
  CentreStudyImport importer() { return CentreStudyImport(base.db(), test::testSettings(), program.path() / "Temp"); }

  test::TemplateCopy base;
  test::TempDir program;
  test::FakeCentre centre{kKey};
  // Must be declared after the centre, because its constructor registers the command handlers
  // there.
  test::CentreOfOnePatient patient{centre, kServerPatient};
};

// Takes each channel count through download, unpacking and import, then compares the ecg row and
// the samples in memory. The two steps are called separately here; other tests use load for both.
TEST_F(CentreImportTest, EachKindBecomesPatientStudyAndEcgRow) {
  // The first two fields shape the package, the others are what the ecg row must hold. At 250
  // samples a second the points give the length: 5000 make 20 s, 3750 make 15 s. Two channels
  // become three rows and eight become twelve, so wantLeads can exceed leads.
  struct Case {
    int leads, points;
    int wantLeads, wantSeconds, wantType, wantStrok;
    std::vector<int> wantCodes;
  };
  const std::vector<Case> cases = {
      {1, 5000, 1, 20, 14, 1, {2}},
      {2, 2500, 3, 10, 18, 3, {1, 11, 6}},
      {4, 2500, 4, 10, 19, 4, {1, 2, 7, 8}},
      {8, 3750, 12, 15, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {12, 2500, 12, 10, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  CentreStudies c(endpoint());
  int minute = 0;
  for (const Case& k : cases) {
    test::CentreMeasurement m;
    // The counter lands in the units of the hour: the five names run from 10:00 to 14:00 on 10
    // March 2024. Different times keep the cases apart as studies of the same patient, and a
    // single digit keeps the name at twelve characters.
    m.name = "1003241" + std::to_string(minute++) + "0000";
    m.leads = k.leads;
    m.points = k.points;
    patient.add(m);
    SCOPED_TRACE(k.leads);
    // True because nothing of this name is unpacked yet. This must come before import, which is
    // not given the centre and works from the unpacked files.
    EXPECT_TRUE(importer().ensureUnpacked(kServerPatient, m.name, c));
    TPacientInfo record;
    TW12ECGObj ecg;
    const ImportedStudy s = importer().import(kServerPatient, m.name, record, ecg);
    EXPECT_TRUE(s.studyInserted);
    const auto rows = test::select(base.db(),
                                   "SELECT \"TYPE\", leads_count, strok, lenghtsec, frequency, leads "
                                   "FROM ecg WHERE study_id = :id",
                                   {{QStringLiteral("id"), s.studyId}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("TYPE").toInt(), k.wantType);
    EXPECT_EQ(rows[0].at("LEADS_COUNT").toInt(), k.wantLeads);
    EXPECT_EQ(rows[0].at("STROK").toInt(), k.wantStrok);
    EXPECT_EQ(rows[0].at("LENGHTSEC").toInt(), k.wantSeconds) << "the file's own length";
    EXPECT_EQ(rows[0].at("FREQUENCY").toInt(), 250);
    // LEADS is a binary column with one byte per lead code, compared in row order.
    const QByteArray codes = rows[0].at("LEADS").toByteArray();
    for (std::size_t i = 0; i < k.wantCodes.size(); ++i) EXPECT_EQ(codes.at(static_cast<qsizetype>(i)), k.wantCodes[i]);

    // The container holds the file's samples, channel by channel.
    ASSERT_EQ(ecg.UnPackedECG.size(), static_cast<std::size_t>(k.wantLeads));
    EXPECT_EQ(ecg.UnPackedECG[0].size(), static_cast<std::size_t>(k.wantSeconds * 250));
    // Channel 1 at time 6 is 1 * 100 + 6 = 106. The hundreds tell the channel and the rest tells
    // the time, so a swapped row or a shifted sample shows at once.
    EXPECT_EQ(ecg.UnPackedECG[0][6], test::centreSample(1, 6));
    // The second channel is kept as row 1, 203 at time 3. Row 2 is the second channel minus the
    // first: 200 - 100 = 100 at time 0.
    if (k.leads == 2) {
      EXPECT_EQ(ecg.UnPackedECG[1][3], test::centreSample(2, 3));
      EXPECT_EQ(ecg.UnPackedECG[2][0], test::centreSample(2, 0) - test::centreSample(1, 0)) << "the derived lead";
    }
    // Twelve rows are made from eight channels, so channel numbers and row numbers part: the third
    // channel, 300 at time 0, must stand at row index 6.
    if (k.leads == 8) {
      EXPECT_EQ(ecg.UnPackedECG[6][0], test::centreSample(3, 0)) << "V1 is the third channel";
    }
  }
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM pacient"), 1) << "one patient for all of them";
  // The single name string of the package is split over FAM, NAME and PNAME, the gender letter М
  // becomes 1, 12.05.1950 is read day first, and the address is stored in upper case.
  const auto p = test::select(base.db(), "SELECT fam, name, pname, gender, birth_date, address FROM pacient");
  EXPECT_EQ(p[0].at("FAM").toString(), QStringLiteral("ПЕТРОВ"));
  EXPECT_EQ(p[0].at("PNAME").toString(), QStringLiteral("ИВАНОВИЧ"));
  EXPECT_EQ(p[0].at("GENDER").toInt(), 1);
  EXPECT_EQ(p[0].at("BIRTH_DATE").toDate(), QDate(1950, 5, 12));
  EXPECT_EQ(p[0].at("ADDRESS").toString(), QStringLiteral("УЛ. САДОВАЯ, 5"));
}

TEST_F(CentreImportTest, SecondImportReusesTheStudyAndTheUnpackedFiles) {
  test::CentreMeasurement m;
  m.name = "050324103000";
  patient.add(m);
  CentreStudies c(endpoint());
  // Downloads, unpacks and inserts, which gives the second load something to find.
  const ImportedStudy first = importer().load(kServerPatient, m.name, c);
  // A study of the same patient 0.6 s later than the measurement's time.
  test::run(base.db(), "UPDATE study SET inputdatetime = :t WHERE id = :id",
            {{QStringLiteral("t"), QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0, 600))},
             {QStringLiteral("id"), first.studyId}});
  // The stored time is now 10:30:00.600 while the name says 10:30:00. The study must still be
  // recognised, so a comparison of exact times would insert a second one here.
  const ImportedStudy second = importer().load(kServerPatient, m.name, c);
  EXPECT_EQ(second.studyId, first.studyId);
  EXPECT_FALSE(second.studyInserted);
  EXPECT_FALSE(second.downloaded) << "the unpacked measurement is used again";
  // Counted by the centre itself, independently of the downloaded flag.
  EXPECT_EQ(patient.downloadsOf(m.name), 1);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 1);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM ecg"), 1) << "the main row is replaced, not added";
}

// Three measurements differ in their answer: no result.xml at all, a result.xml with tactic 0, and
// one with tactic 12. The last alone may change the study's decision, consulting and send columns.
TEST_F(CentreImportTest, AnAnswerWithATacticBecomesTheDecision) {
  test::CentreMeasurement none, zero, twelve;
  none.name = "010324090000";
  zero.name = "020324090000";
  zero.tactic = 0;
  // Answer bytes are present on purpose: with tactic 0 they must still not be stored.
  zero.answer = {1, 2, 3};
  twelve.name = "030324090000";
  twelve.tactic = 12;
  // The zero byte and 0xff show that the answer travels as binary data. Handling it as a C string
  // would cut it after the fifth byte.
  twelve.answer = {'{', '\\', 'r', 't', 'f', 0, 0xff};
  for (const auto& m : {none, zero, twelve}) patient.add(m);
  CentreStudies c(endpoint());
  for (const auto& m : {none, zero, twelve}) {
    const ImportedStudy s = importer().load(kServerPatient, m.name, c);
    const auto row = test::select(base.db(), "SELECT decision, consulting, send FROM study WHERE id = :id",
                                  {{QStringLiteral("id"), s.studyId}});
    SCOPED_TRACE(m.name);
    // value_or(0) puts a missing result.xml and a tactic of 0 in the same branch, because both
    // leave the study without an answer.
    if (m.tactic.value_or(0) > 0) {
      EXPECT_TRUE(s.answerStored);
      EXPECT_EQ(row[0].at("DECISION").toByteArray(),
                QByteArray(reinterpret_cast<const char*>(m.answer.data()), static_cast<qsizetype>(m.answer.size())));
      // CONSULTING takes the tactic code itself.
      EXPECT_EQ(row[0].at("CONSULTING").toInt(), 12);
      EXPECT_EQ(row[0].at("SEND").toInt(), 1);
    } else {
      EXPECT_FALSE(s.answerStored);
      EXPECT_TRUE(row[0].at("DECISION").toByteArray().isEmpty());
      EXPECT_NE(row[0].at("SEND").toInt(), 1);
    }
  }
}

// One package has a birth date in a form other than DD.MM.YYYY, the other has no time points. The
// patient data of the second is well formed, so the count of zero patients also shows that a bad
// signal leaves no patient behind.
TEST_F(CentreImportTest, DamagedMeasurementWritesNothing) {
  test::CentreMeasurement badBirth, noSignal;
  badBirth.name = "010324090000";
  badBirth.birthDate = "12/05/50";
  noSignal.name = "020324090000";
  noSignal.points = 0;
  patient.add(badBirth);
  patient.add(noSignal);
  CentreStudies c(endpoint());
  EXPECT_THROW(importer().load(kServerPatient, badBirth.name, c), CentreStudyError);
  EXPECT_THROW(importer().load(kServerPatient, noSignal.name, c), CentreStudyError);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM pacient"), 0);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 0);
}

// The second name begins with a valid twelve-digit time, so a check of the start alone would let
// it through.
TEST_F(CentreImportTest, NamesThatAreNoPlainFolderAreNeverFetched) {
  CentreStudies c(endpoint());
  for (const char* name : {"../../../etc", "010324090000/../../x"})
    EXPECT_THROW(importer().ensureUnpacked(kServerPatient, name, c), CentreStudyError) << name;
  // The refusal comes before the network and the disk are touched: no connection to the items-data
  // server, and Temp is not even created.
  EXPECT_EQ(centre.itemsConnections(), 0);
  EXPECT_FALSE(fs::exists(program.path() / "Temp"));
}

// The package is served under its own name and holds a complete, valid measurement, but also the
// files of another measurement of the same patient. One foreign entry is enough to refuse
// everything, the good files included.
TEST_F(CentreImportTest, APackageCarryingOtherFilesIsRefusedWhole) {
  test::CentreMeasurement own, other;
  own.name = "010324090000";
  other.name = "020324090000";
  other.fio = "ПОДМЕНОВ";
  std::vector<package::PackageEntry> entries = test::centreEntries(kServerPatient, own);
  for (auto& e : test::centreEntries(kServerPatient, other)) entries.push_back(std::move(e));
  patient.addRaw(own.name, package::BuildPackage(entries));
  CentreStudies c(endpoint());
  EXPECT_THROW(importer().load(kServerPatient, own.name, c), CentreStudyError);
  const fs::path measurements = program.path() / "Temp" / std::to_string(kServerPatient) / "Measurements";
  EXPECT_FALSE(fs::exists(measurements / other.name)) << "nothing lands in the other measurement's folder";
  EXPECT_FALSE(fs::exists(measurements / own.name));
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 0);
  // Temp itself must remain, since directory_iterator throws on a missing folder. The rfind from
  // position 0 finds the text just at the start of a name.
  for (const auto& e : fs::directory_iterator(program.path() / "Temp"))
    EXPECT_EQ(e.path().filename().string().rfind(".incoming", 0), std::string::npos) << "the staging folder goes";
}

// ---- the search of the centre's archive ----

class ArchiveSearchTest : public CentreImportTest {
 protected:
  // Builds the search model on the fixture's database, folder and centre. With expert set the
  // search goes out as items command 10, otherwise as device command 8, as the handlers in the
  // tests show. The services hold the fixture's this pointer, so the model must not outlive the
  // fixture.
  CentreArchiveSearch search(bool expert = false) {
    CentreArchiveSearch::Services s;
    s.centre = [this, expert]() -> std::unique_ptr<ICentreArchive> {
      return std::make_unique<CentreArchive>(endpoint(), expert);
    };
    s.message = [this](const QString& m) { messages.push_back(m); };
    s.showProgress = [this](const QString& t) { progress.push_back(t); };
    s.work = [this] { return &base.db(); };
    s.settings = test::testSettings();
    s.tempDir = program.path() / "Temp";
    return CentreArchiveSearch(std::move(s));
  }
  // What the model told the user, in order of arrival. An empty progress text means that the
  // progress window closes.
  std::vector<QString> messages, progress;
};

// Compares the request byte for byte, then follows one search from the typed name to the parsed
// list of patients.
TEST_F(ArchiveSearchTest, RequestBytesAndTheListOfPatientsFound) {
  // The year alone is known, so it is sent as 1 January of that year: 1956 becomes 01.01.1956.
  EXPECT_EQ(searchRequestXml("ИВАНОВ", "М", 1956),
            cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version>"
                             "<ResultVersion>1</ResultVersion><Name>ИВАНОВ</Name><Gender>М</Gender>"
                             "<BirthDate>01.01.1956</BirthDate></ROOT>"));
  // An empty gender and year 0 leave the elements in place but empty; they are not left out.
  EXPECT_NE(searchRequestXml("ИВАНОВ", "", 0).find("<Gender/><BirthDate/>"), std::string::npos);

  std::vector<std::string> requests;  // before the centre that fills it
  test::FakeCentre archive(kKey);
  // The reply varies on purpose: the two patients have different element names, the second has no
  // address and writes its date without leading zeros.
  archive.onDevice(8, [&requests](test::Peer& p) {
    requests.push_back(p.plainText());
    p.sendText(cp::utf8ToCp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Objects>"
        "<P1><ID>17</ID><Name>ИВАНОВ ИВАН</Name><BirthDate>03.04.1956</BirthDate><Gender>М</Gender>"
        "<Address>Тверь</Address></P1>"
        "<P2><ID>9</ID><Name>ИВАНОВА АННА</Name><BirthDate>1.2.1960</BirthDate><Gender>Ж</Gender></P2>"
        "</Objects></ROOT>"));
    p.word();
  });
  // The database, the settings and the folder stay unset: a search needs none of them, they serve
  // the loading of recordings.
  CentreArchiveSearch::Services s;
  s.centre = [&archive]() -> std::unique_ptr<ICentreArchive> {
    return std::make_unique<CentreArchive>(test::loopbackEndpoint(archive, "dev-3", kKey), false);
  };
  s.message = [this](const QString& m) { messages.push_back(m); };
  s.showProgress = [this](const QString& t) { progress.push_back(t); };
  CentreArchiveSearch model(std::move(s));
  ASSERT_TRUE(model.search(QStringLiteral("иванов"), QStringLiteral("М"), 1956));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], searchRequestXml("ИВАНОВ", "М", 1956)) << "the name goes upper-cased";
  ASSERT_EQ(model.patients().size(), 2u);
  // The patients keep the order of the reply and are not sorted by number: 17 stays before 9.
  EXPECT_EQ(model.patients()[0].id, 17);
  EXPECT_EQ(model.patients()[0].name, QStringLiteral("ИВАНОВ ИВАН"));
  // Of the full birth date 03.04.1956 the list keeps just the year.
  EXPECT_EQ(model.patients()[0].birthYear, QStringLiteral("1956"));
  EXPECT_EQ(model.patients()[0].address, QStringLiteral("Тверь"));
  EXPECT_EQ(model.patients()[1].id, 9);
  EXPECT_EQ(model.patients()[1].gender, QStringLiteral("Ж"));
  EXPECT_EQ(progress, (std::vector<QString>{QString::fromUtf8(kSearchingText), QString()}));
  EXPECT_TRUE(messages.empty());
}

// A reply that is not a patient list counts as a failed search. Its text is shown unchanged,
// markup included, and an empty reply gets the text for nothing found.
TEST_F(ArchiveSearchTest, PlainRepliesAreShownAsTheyCame) {
  std::vector<std::string> replies = {cp::utf8ToCp1251("Доступ к архиву закрыт <b>до 1 мая</b>"), ""};
  std::size_t next = 0;
  centre.onItems(10, [&](test::Peer& p) {
    p.plainText();
    p.sendText(replies[next++]);
    p.word();
  });
  CentreArchiveSearch model = search(true);
  // A blank name ends before the centre is asked. The handler has two replies for the three
  // searches, so this one must not use one up.
  EXPECT_FALSE(model.search(QStringLiteral(" "), {}, 0));
  EXPECT_FALSE(model.search(QStringLiteral("Петров"), {}, 0));
  EXPECT_FALSE(model.search(QStringLiteral("Петров"), {}, 0));
  EXPECT_EQ(messages, (std::vector<QString>{QString::fromUtf8(kSearchEnterName),
                                            QStringLiteral("Доступ к архиву закрыт <b>до 1 мая</b>"),
                                            QString::fromUtf8(kSearchNothingFound)}));
  EXPECT_EQ(progress.back(), QString()) << "the progress window closes on every way out";
}

// Runs the whole path: search, choice of the patient, list of recordings, loading of the ticked
// ones.
TEST_F(ArchiveSearchTest, TickedRecordingsAreLoadedWithTheirAnswers) {
  centre.onDevice(8, [](test::Peer& p) {
    p.plainText();
    p.sendText("<?xml version=\"1.0\"?><ROOT><Objects><A><ID>" + std::to_string(kServerPatient) +
               "</ID><Name>P</Name><BirthDate>12.05.1950</BirthDate></A></Objects></ROOT>");
    p.word();
  });
  test::CentreMeasurement late, early, answered;
  late.name = "150307101502";
  early.name = "020307235959";
  early.tactic = 0;
  answered.name = "010207080000";
  answered.tactic = 12;
  answered.answer = {7, 7, 7};
  for (const auto& m : {late, early, answered}) patient.add(m);
  CentreArchiveSearch model = search();
  ASSERT_TRUE(model.search(QStringLiteral("P"), {}, 0));
  // Choosing the patient fetches the names of the recordings, which the model then sorts. They
  // were added newest first and come out from 1 February to 15 March 2007.
  ASSERT_TRUE(model.choose(0));
  EXPECT_EQ(model.recordings(), (std::vector<std::string>{"010207080000", "020307235959", "150307101502"}));
  EXPECT_EQ(model.recordingsLabel(), QStringLiteral("ЭКГ P"));

  // The indexes count in the sorted list, so 0 and 1 are the answered recording and the one with
  // tactic 0. The newest, at index 2, stays unticked.
  const std::vector<ImportedStudy> done = model.load({0, 1});
  ASSERT_EQ(done.size(), 2u);
  EXPECT_TRUE(model.loaded());
  EXPECT_EQ(messages.back(), QString::fromUtf8(kLoadFinished));
  EXPECT_EQ(patient.downloadsOf("150307101502"), 0) << "not ticked";
  const auto rows = test::select(base.db(), "SELECT inputdatetime, consulting, send FROM study ORDER BY inputdatetime");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2007, 2, 1), QTime(8, 0)));
  EXPECT_EQ(rows[0].at("CONSULTING").toInt(), 12);
  EXPECT_EQ(rows[0].at("SEND").toInt(), 1);
  EXPECT_NE(rows[1].at("SEND").toInt(), 1) << "tactic 0 leaves the study unanswered";

  // Emptied so that the comparison below sees the message of the empty load and nothing older.
  messages.clear();
  EXPECT_TRUE(model.load({}).empty());
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(kLoadFinished)}) << "nothing ticked";
}

}  // namespace
}  // namespace talvesk::archive
