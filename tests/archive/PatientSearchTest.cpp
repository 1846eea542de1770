/*
 * Checks the patient search from typed text to chosen patient, first in the local archive and then
 * against a device server. SplitSearchText turns the text into three name parts, which feed either
 * the database query or the request document. Replies are parsed into patients, a message or an
 * empty result. PatientListMatching joins both sources: local rows come first, centre patients
 * without a local match follow, and choosing one of those stores it locally. The network tests
 * talk to a fake server on the local machine.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ArchiveFixture.h"
#include "FakeDeviceServer.h"
#include "archive/PatientSearch.h"
#include "core/CodePage.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {
namespace {

// Source literals are UTF-8 while the server's replies are Windows-1251, so they are converted
// before use.
QByteArray cp1251(const std::string& utf8) { return QByteArray::fromStdString(cp::utf8ToCp1251(utf8)); }

TEST(PatientSearch, TheSearchTextSplit) {
  // A two-letter second word at the end is read as two initials, so "ии" gives И and И. With a
  // third word present it stays one part. Blanks collapse, and a fourth word is dropped.
  struct Case {
    QString text;
    SearchParts parts;
  } cases[] = {
      {"  иванов   иван  иванович  ", {"ИВАНОВ", "ИВАН", "ИВАНОВИЧ"}},
      {"иванов ии", {"ИВАНОВ", "И", "И"}},
      {"иванов ии п", {"ИВАНОВ", "ИИ", "П"}},
      {"иванов иван иванович лишнее", {"ИВАНОВ", "ИВАН", "ИВАНОВИЧ"}},
      {"smith", {"SMITH", "", ""}},
      {"", {"", "", ""}},
      {"o'brien jo", {"O'BRIEN", "J", "O"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSearchText(c.text), c.parts) << c.text.toStdString();
  // Index 0 of the choice means no filter, written as -1. The other two are shifted down by one to
  // the stored gender values.
  EXPECT_EQ(genderFilter(0), -1);
  EXPECT_EQ(genderFilter(1), 0);
  EXPECT_EQ(genderFilter(2), 1);
}

class PatientSearchDb : public ::testing::Test {
 protected:
  db::Connection& c() { return w.c(); }
  std::vector<FoundPatient> find(const QString& text, int gender = -1) {
    std::vector<FoundPatient> out;
    QString error;
    // A failed query is recorded as a test failure and the list comes back as it is, so a size
    // check after it may fail as well.
    EXPECT_TRUE(searchPatients(c(), SplitSearchText(text), gender, &out, &error)) << error.toStdString();
    return out;
  }
  test::ArchiveDb w;
};

TEST_F(PatientSearchDb, HostileTextFindsOnlyWhatItSays) {
  // Thirty letters fill the surname column, so the search with one letter more can match nothing.
  const QString longFam(30, QChar(u'Щ'));
  test::addPatient(c(), "O'BRIEN", "JOHN", "PAUL");
  test::addPatient(c(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1);
  test::addPatient(c(), "ИВАНОВА", "ИРИНА", "ПЕТРОВНА", 0);
  test::addPatient(c(), "100%_СМИТ", "ABC", "ГРИН");
  test::addPatient(c(), "100A_СМИТ", "ABC", "ГРИН");
  test::addPatient(c(), longFam, "ЯН", QString(50, QChar(u'Ж')));
  EXPECT_EQ(find("o'brien").size(), 1u);
  // The surname is matched by its beginning, so ИВАНОВА is found as well. The gender filter below
  // then leaves her alone.
  EXPECT_EQ(find("иванов").size(), 2u);
  EXPECT_EQ(find("иванов", 0).size(), 1u);
  // Both initials count: ИРИНА fits the first И, but her patronymic ПЕТРОВНА does not fit the
  // second.
  EXPECT_EQ(find("иванов ии").size(), 1u);
  // More than one letter is kept, since a single И would let ИРИНА in too and give two rows.
  EXPECT_EQ(find("иванов иванушка").size(), 1u);  // a long name part is cut to its initials' width
  // Read as a pattern this text would also match 100A_СМИТ.
  const auto pct = find("100%_");
  ASSERT_EQ(pct.size(), 1u);  // % and _ are letters, not wildcards
  EXPECT_EQ(pct[0].fam, "100%_СМИТ");
  EXPECT_EQ(find("%").size(), 0u);
  EXPECT_EQ(find(longFam).size(), 1u);
  EXPECT_EQ(find(longFam + QChar(u'Щ')).size(), 0u);  // longer than any stored surname
  // Empty text sets no condition and returns the six patients added above.
  EXPECT_EQ(find("").size(), 6u);
}

TEST_F(PatientSearchDb, TheChosenPatientBringsCardAndLatestArea) {
  const int p = test::addPatient(c(), "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1952, 3, 4), {{"CARD", "77"}});
  const int a1 = test::execProc(c(), "INSAREA", {{"NAME", "УЧ 1"}});
  const int a2 = test::execProc(c(), "INSAREA", {{"NAME", "УЧ 2"}});
  test::addStudy(c(), p, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), {{"AREA_ID", a1}});
  // This study is added second but dated a year earlier. The area must follow the study number, so
  // УЧ 2 wins over the later date.
  test::addStudy(c(), p, QDateTime(QDate(2023, 1, 1), QTime(9, 0)), {{"AREA_ID", a2}});
  auto found = find("иванов");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].birthYear, "1952");
  QString error;
  // The found row is completed in place; card and area are not taken for granted from the search
  // itself.
  ASSERT_TRUE(completeFoundPatient(c(), &found[0], true, &error));
  EXPECT_EQ(found[0].card, "77");
  EXPECT_EQ(found[0].area, "УЧ 2");  // the latest study by number
}

TEST(PatientListReply, ThreeSameNamedObjectsAreThreePatients) {
  const QByteArray reply = cp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Objects>"
      "<Object><ID>11</ID><Name>Петров Пётр Петрович</Name><BirthDate>01.01.1950</BirthDate><Gender>М</Gender></Object>"
      "<Object><ID>12</ID><Name>Петрова Анна</Name><BirthDate>02.03.1961</BirthDate><Gender>Ж</Gender></Object>"
      "<Object><ID>x</ID><Name>Битый</Name><BirthDate>01.01.1950</BirthDate></Object>"
      "<Object><ID>13</ID><Name>Сидоров Сидор</Name><BirthDate>31.02.1970</BirthDate></Object>"
      "<Object><ID>14</ID><Name>Смит Джон</Name><BirthDate>29.02.1960</BirthDate><Gender>M</Gender></Object>"
      "</Objects></ROOT>");
  const ServerReply r = parseServerReply(reply);
  ASSERT_EQ(r.kind, ServerReply::Kind::Patients);
  // Five objects arrive and two are left out: one id is not a number, and 31 February is no date.
  // They are counted in skipped and do not spoil the rest of the reply.
  ASSERT_EQ(r.patients.size(), 3u);
  EXPECT_EQ(r.patients[0].id, 11);
  EXPECT_EQ(r.patients[0].fam, "ПЕТРОВ");
  EXPECT_EQ(r.patients[0].pname, "ПЕТРОВИЧ");
  EXPECT_EQ(r.patients[1].id, 12);
  EXPECT_EQ(r.patients[1].gender, 0);
  // Dates are read as day, month, year, so 02.03.1961 is 2 March.
  EXPECT_EQ(r.patients[1].birth, QDate(1961, 3, 2));
  EXPECT_EQ(r.patients[2].id, 14);
  EXPECT_EQ(r.patients[2].birth, QDate(1960, 2, 29));
  EXPECT_EQ(r.skipped.size(), 2);
  EXPECT_EQ(parseServerReply("").kind, ServerReply::Kind::Empty);
  // A reply that is not XML is taken as text from the server and decoded from Windows-1251 for
  // display.
  const ServerReply text = parseServerReply(cp1251("Устройство не зарегистрировано"));
  EXPECT_EQ(text.kind, ServerReply::Kind::Message);
  EXPECT_EQ(text.message, "Устройство не зарегистрировано");
  // A well-formed document without objects is kept apart from a reply with no bytes at all.
  EXPECT_EQ(parseServerReply("<?xml version=\"1.0\"?><ROOT/>").kind, ServerReply::Kind::NoObjects);
}

TEST(PatientListReply, TheRequestDocument) {
  // The three name parts are joined with blanks even when the last is empty, which leaves the
  // blank after the initial. Gender and birth date are sent as empty elements.
  EXPECT_EQ(patientRequestXml({"ИВАНОВ", "И", ""}).toStdString(),
            cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version>"
                             "<ResultVersion>1</ResultVersion><Name>ИВАНОВ И </Name><Gender></Gender>"
                             "<BirthDate></BirthDate></ROOT>"));
}

class PatientListTest : public PatientSearchDb {
 protected:
  PatientListTest() {
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // must be static.
    static int argc = 1;
    static char name[] = "test_archive";
    static char* argv[] = {name, nullptr};
    // The application object is created once and stays until the process ends, because later tests
    // reuse it.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  // The server has to be declared before the client: members are initialised in this order, and
  // the client needs the port.
  test::FakeDeviceServer server{"pw"};
  tele::DeviceServerClient centre{"127.0.0.1", server.port(), nullptr, {"dev", "ws", "pw"}, tele::allWaits(3000)};
  QStringList messages;
  std::function<void(const QString&)> notify = [this](const QString& m) { messages << m; };
};

TEST_F(PatientListTest, LocalListLeavesOutPatientsWithoutStudies) {
  const int a = test::addPatient(c(), "ПЕТРОВ", "ПЁТР", "");
  test::addPatient(c(), "ПЕТРОВА", "АННА", "");
  // A missing patronymic is stored as NULL here and must show as an empty part, which leaves the
  // blank at the end of the name column.
  test::run(c(), "UPDATE pacient SET pname = NULL WHERE id = :id", {{"id", a}});
  test::addStudy(c(), a);
  PatientListMatching m(c(), {"ПЕТРОВ", "", ""});
  QString error;
  ASSERT_TRUE(m.fillLocal(&error)) << error.toStdString();
  // ПЕТРОВА also begins with the searched surname but has no study, so one row remains.
  ASSERT_EQ(m.rows().size(), 1u);
  EXPECT_EQ(m.rows()[0].id, a);
  EXPECT_EQ(m.rows()[0].columns(), (QStringList{QString::number(a), "ПЕТРОВ ПЁТР ", "1960", "М"}));
}

TEST_F(PatientListTest, TheCentresPatientsWithoutALocalMatchFollowTheLocalOnes) {
  // A local year-only patient matches a centre patient born 01.01 of that
  // year; a local patient with a full date needs the day.
  const int yearOnly = test::addPatient(c(), "ПЕТРОВ", "ПЁТР", "ПЕТРОВИЧ", 1, QDate(1950, 1, 1), {{"ONLY_BIRTH_YEAR", 1}});
  // The centre has the same name with 2 March while this patient was born on 5 March, so the two
  // must not be merged.
  const int fullDate = test::addPatient(c(), "ПЕТРОВА", "АННА", "", 0, QDate(1961, 3, 5));
  server.reply = cp1251(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Objects>"
      "<Object><ID>11</ID><Name>Петров Пётр Петрович</Name><BirthDate>01.01.1950</BirthDate><Gender>М</Gender></Object>"
      "<Object><ID>12</ID><Name>Петрова Анна</Name><BirthDate>02.03.1961</BirthDate><Gender>Ж</Gender></Object>"
      "<Object><ID>13</ID><Name>Петров Иван</Name><BirthDate>03.04.1970</BirthDate><Gender>М</Gender></Object>"
      "</Objects></ROOT>");
  PatientListMatching m(c(), {"ПЕТРОВ", "", ""});
  QString error;
  ASSERT_TRUE(m.fillServer(centre, notify, &error)) << error.toStdString();
  EXPECT_TRUE(messages.isEmpty());
  // Two local rows and two from the centre: number 11 was absorbed by the year-only patient. The
  // local two have no studies, so the rule of fillLocal does not apply here.
  ASSERT_EQ(m.rows().size(), 4u);
  EXPECT_EQ(m.rows()[0].id, yearOnly);
  EXPECT_EQ(m.rows()[1].id, fullDate);
  // A centre patient carries the negated id until it is stored, which keeps it apart from local
  // ids. The column shown to the user has the plain number.
  EXPECT_EQ(m.rows()[2].id, -12);  // another day: not the local Петрова
  EXPECT_EQ(m.rows()[3].id, -13);
  EXPECT_EQ(m.rows()[3].columns()[0], "13");
  ASSERT_EQ(server.seen(1).size(), 1u);
  EXPECT_EQ(server.seen()[0].request, patientRequestXml({"ПЕТРОВ", "", ""}));
  // Choosing a centre patient makes it local, once.
  const int chosen = m.choose(3, &error);
  ASSERT_GT(chosen, 0) << error.toStdString();
  // The second choice returns the same id, so the patient is not inserted again.
  EXPECT_EQ(m.choose(3, &error), chosen);
  const auto row = test::select(c(), "SELECT fam, name, gender, birth_date, only_birth_year FROM pacient WHERE id = :id",
                                {{"id", chosen}});
  EXPECT_EQ(row[0].at("FAM").toString(), "ПЕТРОВ");
  EXPECT_EQ(row[0].at("NAME").toString(), "ИВАН");
  EXPECT_EQ(row[0].at("BIRTH_DATE").toDate(), QDate(1970, 4, 3));
  EXPECT_EQ(row[0].at("ONLY_BIRTH_YEAR").toInt(), 0);
  // Choosing a local row simply gives its own id.
  EXPECT_EQ(m.choose(0, &error), yearOnly);
}

TEST_F(PatientListTest, ACentreNameOverTheColumnWidthsIsStoredCut) {
  // Both parts are longer than the 30 characters expected back, and the name mixes Cyrillic,
  // Latin, a hyphen and lower case.
  const std::string fam(40, 'W'), name = "Ёлкин-Smith" + std::string(30, 'j');
  // The element is called P here and the declaration names no encoding, so neither may be needed
  // to read the patient.
  server.reply = cp1251("<?xml version=\"1.0\"?><ROOT><Objects><P><ID>7</ID><Name>" + fam + " " + name +
                        " O'Hara</Name><BirthDate>29.02.2000</BirthDate><Gender>Ж</Gender></P></Objects></ROOT>");
  PatientListMatching m(c(), {"W", "", ""});
  QString error;
  ASSERT_TRUE(m.fillServer(centre, notify, &error)) << error.toStdString();
  ASSERT_EQ(m.rows().size(), 1u);
  const int id = m.choose(0, &error);
  ASSERT_GT(id, 0) << error.toStdString();
  const auto row = test::select(c(), "SELECT fam, name, pname, birth_date FROM pacient WHERE id = :id", {{"id", id}});
  EXPECT_EQ(row[0].at("FAM").toString(), QString(30, QChar('W')));
  // The cut counts characters after conversion to upper case. Counting UTF-8 bytes would shorten a
  // Cyrillic name too early.
  EXPECT_EQ(row[0].at("NAME").toString(), QString::fromStdString(cp::upperUtf8(name)).left(30));
  EXPECT_EQ(row[0].at("PNAME").toString(), "O'HARA");
  EXPECT_EQ(row[0].at("BIRTH_DATE").toDate(), QDate(2000, 2, 29));
}

TEST_F(PatientListTest, EmptyAndTextRepliesAreShownAndTheLocalListStays) {
  test::addPatient(c(), "ПЕТРОВ");
  PatientListMatching m(c(), {"ПЕТРОВ", "", ""});
  QString error;
  // No reply text has been set yet, so this first call meets an empty reply.
  ASSERT_TRUE(m.fillServer(centre, notify, &error));
  server.reply = cp1251("Устройство не зарегистрировано");
  ASSERT_TRUE(m.fillServer(centre, notify, &error));
  server.loginStatus = 1;
  ASSERT_TRUE(m.fillServer(centre, notify, &error));
  // The three calls return true: what the server says goes to notify and is not treated as an
  // error of the list.
  EXPECT_EQ(messages, (QStringList{"Ничего не найдено!", "Устройство не зарегистрировано",
                                   "неизвесный ответ от сервера, errorcode: 1"}));
  // Still one row after three fills, so each fill starts afresh instead of adding to the last.
  EXPECT_EQ(m.rows().size(), 1u);
}

}  // namespace
}  // namespace talvesk::archive
