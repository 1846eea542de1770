// The comparison of a workstation's studies with their server copies: the
// report's lines for each kind of difference, the critical filter, and the
// repairs in the server's database.

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "converter/Comparison.h"
#include "core/CodePage.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;
using converter::ComparedStudy;
using converter::MessageKind;
using converter::RunEnd;

// Keeps message texts so a test can compare the whole list a run produced; the message kind,
// caption and progress are dropped. A conflict is answered with Skip, so no run waits for a user.
class SilentUi final : public converter::IConverterUi {
 public:
  void message(const QString& text, MessageKind) override { messages << text; }
  void caption(const QString&) override {}
  void progress(int, int) override {}
  copying::ConflictAnswer resolve(const copying::ConflictTexts&) override { return copying::ConflictAnswer::Skip; }
  QStringList messages;
};

// The single-digit hour fixes the report's time format: day and month are padded with a zero, the
// hour is not, so this moment prints as 05.03.2024 9:05:07.
const QDateTime kTime(QDate(2024, 3, 5), QTime(9, 5, 7));

// Patronymic, gender and study time are the same for each person built here, and so is the card
// unless it is passed. Two people therefore differ in just the fields a case names, and the
// expected line needs no others.
ComparedStudy person(const QString& fam, const QString& name, QDate birth, const QString& card = "К-1") {
  ComparedStudy s;
  s.fam = fam;
  s.name = name;
  s.pname = "ИВАНОВИЧ";
  s.card = card;
  s.gender = 1;
  s.birth = birth;
  s.time = kTime;
  return s;
}

// Each case goes through compareStudies three times: with the critical filter on, with it off, and
// with the filter on together with repair. The fourth-last view of a pair is its text line; the
// two flags say which repair the caller is to make.
TEST(ComparisonLineTest, EachDifferenceWithTheFilterAndTheMarker) {
  struct Case {
    const char* what;
    ComparedStudy source, server;
    // critical16 and critical17 both have the critical filter on and differ in the repair
    // argument, which can append the marker to the line; all16 has the filter off and no repair.
    QString critical16, all16, critical17;  // the lines; "" for none
    // Checked on the repairing call. A date repair corrects the patient's birth date in place; a
    // relink moves the study to another patient.
    bool dateRepair, relink;
  };
  // The head ends with a space and each difference begins and ends with one, so two spaces
  // separate the parts. The expected strings depend on this spacing.
  const QString head = " Отличие исходной № 4 с серверной № 9 ";
  auto later = person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12));
  // One minute apart and otherwise equal: the line appears with the filter off and is dropped with
  // it on, so a time difference alone is not critical.
  later.time = kTime.addSecs(60);
  const QString timeLine = head + " Время исследования 05.03.2024 9:05:07 05.03.2024 9:06:07 ";
  // The server knows more here: 1 January 1950 against 12 March of the same year, and "И" against
  // a name starting with that letter. The source has nothing to add, so the filter drops the line.
  const QString initialLine = head + " Дата рождения 01.01.1950 12.03.1950  Имя И ИВАН ";
  // The same pair of dates the other way round is critical, because now the server holds 1 January
  // and the source has the fuller date to give it.
  const QString dayLine = head + " Дата рождения 12.03.1950 01.01.1950 ";
  const QString otherLine = head + " Дата рождения 12.03.1950 07.07.1960  Фамилия ПЕТРОВ СИДОРОВ ";
  const QString cardLine = head + " Дата рождения 12.03.1950 12.03.1951  Карта К-1 К-2 ";
  // Marker and relink are independent. The surname case asks for a relink yet its line has no
  // marker, while the card case has both, so a caller must read the flags and not the text.
  const std::vector<Case> cases{
      {"time only", person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)), later, "", timeLine, "", false, false},
      {"the source knows the year and an initial", person("ПЕТРОВ", "И", QDate(1950, 1, 1)),
       person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)), "", initialLine, "", false, false},
      {"the source knows the day", person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)),
       person("ПЕТРОВ", "ИВАН", QDate(1950, 1, 1)), dayLine, dayLine, dayLine + " изменено", true, false},
      {"another person by surname and birth date", person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)),
       person("СИДОРОВ", "ИВАН", QDate(1960, 7, 7)), otherLine, otherLine, otherLine, false, true},
      {"another person by card and birth year", person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)),
       person("ПЕТРОВ", "ИВАН", QDate(1951, 3, 12), "К-2"), cardLine, cardLine, cardLine + " изменено", false, true},
      {"the same", person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)), person("ПЕТРОВ", "ИВАН", QDate(1950, 3, 12)), "", "",
       "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(converter::compareStudies(4, 9, c.source, c.server, true, false).line, c.critical16);
    EXPECT_EQ(converter::compareStudies(4, 9, c.source, c.server, false, false).line, c.all16);
    // The last argument turns repair on; the flags are compared from this result, together with
    // the marked form of the line.
    const auto r = converter::compareStudies(4, 9, c.source, c.server, true, true);
    EXPECT_EQ(r.line, c.critical17);
    EXPECT_EQ(r.dateRepair, c.dateRepair);
    EXPECT_EQ(r.relink, c.relink);
  }
  // Unchecked, the initial's line carries the marker but asks no repair.
  const auto initial = converter::compareStudies(4, 9, cases[1].source, cases[1].server, false, true);
  EXPECT_EQ(initial.line, initialLine + " изменено");
  EXPECT_FALSE(initial.dateRepair);
  EXPECT_FALSE(initial.relink);
}

// Two databases stand in for the workstation (src) and the server (srv), and the report goes to a
// temporary folder. A source study points at its server copy through idserv, which is the link the
// comparison follows.
class ComparisonRunTest : public ::testing::Test {
 protected:
  ComparisonRunTest() {
    useTestEngine();
    setup.reportFolder = reports.path();
  }
  // Returns the study's number, to be handed to sourceStudy as the link. Name, patronymic, gender
  // and time match those sourceStudy uses, so a pair differs by surname, birth date or card.
  int serverStudy(const QString& fam, QDate birth, const QString& card, const QString& zone = "ЗОНА") {
    const int p = addPatient(srv.db(), fam, "ИВАН", "ИВАНОВИЧ", 1, birth, {{"CARD", card}, {"ZONE", zone}});
    return addStudy(srv.db(), p, kTime);
  }
  int sourceStudy(const QString& fam, QDate birth, const QString& card, int idserv) {
    const int p = addPatient(src.db(), fam, "ИВАН", "ИВАНОВИЧ", 1, birth, {{"CARD", card}});
    const int s = addStudy(src.db(), p, kTime);
    // The link is written after the study exists. The tests use 0 for a study that was not copied
    // and 999 for one whose copy is missing on the server.
    run(src.db(), "UPDATE study SET idserv = :i WHERE id = :s", {{"i", idserv}, {"s", s}});
    return s;
  }
  // The default "<server>" means the srv folder. An empty string could not serve as that default,
  // since a blank path is itself an input one test passes.
  converter::RunResult compare(bool repair, const QString& to = "<server>") {
    // Both test connections are closed for the run, which opens the databases by folder, and are
    // reopened below so that the test can query the result.
    src.close();
    srv.close();
    // Starting from an empty recorder makes the messages those of the latest run alone, so tests
    // can compare the complete list.
    SilentUi fresh;
    ui = fresh;
    const auto r = converter::compareWithServer(
        {QString::fromStdString(src.folder().string()), to == "<server>" ? QString::fromStdString(srv.folder().string()) : to},
        true, repair, setup, ui);
    src.reopen();
    srv.reopen();
    return r;
  }
  std::string report() { return readFile(reports.path() / "Compare.txt"); }

  TempDir reports;
  converter::ConverterSetup setup;
  TemplateCopy src, srv;
  SilentUi ui;
};

TEST_F(ComparisonRunTest, TheRepairTakesTheFullBirthDateAndMovesStudiesToTheirPatients) {
  // The server has 1 January 1950 and the source 12 March 1950 under the same surname and card:
  // the case for correcting the date in place.
  const int fixDate = serverStudy("ПЕТРОВ", QDate(1950, 1, 1), "К-1");
  const int other = serverStudy("СИДОРОВ", QDate(1960, 7, 7), "К-2");
  // This copy hangs on a patient born in 1951 with card К-9, while the source says 1950 and К-3.
  // The year and card together mark it as another person.
  const int byCard = serverStudy("ЛЕБЕДЕВ", QDate(1951, 3, 12), "К-9", "СЕВЕР");
  // The patient the card's study belongs to is on the server already.
  const int lebedev = addPatient(srv.db(), "ЛЕБЕДЕВ", "ИВАН", "ИВАНОВИЧ", 1, QDate(1950, 3, 12));
  const int s1 = sourceStudy("ПЕТРОВ", QDate(1950, 3, 12), "К-1", fixDate);
  // Surname and birth date both differ, and the server has no patient that fits, so the repair has
  // to create one.
  const int s2 = sourceStudy("КОЗЛОВ", QDate(1970, 2, 2), "К-2", other);
  const int s3 = sourceStudy("ЛЕБЕДЕВ", QDate(1950, 3, 12), "К-3", byCard);
  sourceStudy("ЗАЙЦЕВ", QDate(1980, 1, 1), "", 0);        // not copied
  sourceStudy("ВОЛКОВ", QDate(1980, 1, 1), "", 999);      // its copy is gone
  // Read before the run, because the repair changes the study's pacient_id and the old number
  // would no longer be reachable through it.
  const int pidOther = scalar(srv.db(), "SELECT pacient_id FROM study WHERE id = :s", {{"s", other}}).toInt();

  ASSERT_EQ(compare(true).end, RunEnd::Done);
  EXPECT_EQ(ui.messages, QStringList{"Сравнение завершено"});
  // Three lines for five source studies: the one with link 0 and the one with link 999 add
  // nothing. The second line has no marker although its study is moved, and no card part because
  // К-2 is on both sides.
  const QString expected =
      QStringLiteral(" Отличие исходной № %1 с серверной № %2  Дата рождения 12.03.1950 01.01.1950  изменено\r\n"
                     " Отличие исходной № %3 с серверной № %4  Дата рождения 02.02.1970 07.07.1960  Фамилия КОЗЛОВ СИДОРОВ \r\n"
                     " Отличие исходной № %5 с серверной № %6  Дата рождения 12.03.1950 12.03.1951  Карта К-3 К-9  изменено\r\n")
          .arg(s1).arg(fixDate).arg(s2).arg(other).arg(s3).arg(byCard);
  // The file is compared byte for byte, so the expected UTF-8 text is converted to code page 1251
  // first.
  EXPECT_EQ(report(), cp::utf8ToCp1251(expected.toStdString()));

  EXPECT_EQ(scalar(srv.db(), "SELECT p.birth_date FROM pacient p JOIN study s ON s.pacient_id = p.id WHERE s.id = :s",
                   {{"s", fixDate}}).toDate(),
            QDate(1950, 3, 12));
  // A patient made for the study, with the old patient's zone; the old row stays.
  const auto made = select(srv.db(), "SELECT p.* FROM pacient p JOIN study s ON s.pacient_id = p.id WHERE s.id = :s",
                           {{"s", other}});
  ASSERT_EQ(made.size(), 1u);
  // A different patient number proves the study was moved and the old patient was not simply
  // overwritten with the new surname.
  EXPECT_NE(made[0].at("ID").toInt(), pidOther);
  EXPECT_EQ(made[0].at("FAM").toString(), "КОЗЛОВ");
  EXPECT_EQ(made[0].at("BIRTH_DATE").toDate(), QDate(1970, 2, 2));
  EXPECT_EQ(made[0].at("CARD").toString(), "К-2");
  // The source patient was added without a zone, so this value can only have come from the
  // server's old patient.
  EXPECT_EQ(made[0].at("ZONE").toString(), "ЗОНА");
  // Built with a length because a plain literal would end at its first zero byte.
  EXPECT_EQ(made[0].at("KD").toByteArray(), QByteArray(10, '\0'));
  EXPECT_EQ(count(srv.db(), "SELECT COUNT(*) FROM pacient WHERE id = :p", {{"p", pidOther}}), 1);
  EXPECT_EQ(scalar(srv.db(), "SELECT pacient_id FROM study WHERE id = :s", {{"s", byCard}}).toInt(), lebedev);
}

TEST_F(ComparisonRunTest, TheReportAloneChangesNothing) {
  const int fixDate = serverStudy("ПЕТРОВ", QDate(1950, 1, 1), "К-1");
  sourceStudy("ПЕТРОВ", QDate(1950, 3, 12), "К-1", fixDate);
  // The snapshot is taken before the run and compared after it. The line break found in the report
  // shows a difference was detected, so the unchanged data is not just the result of nothing to
  // repair.
  const auto before = dataSnapshot(srv.db());
  ASSERT_EQ(compare(false).end, RunEnd::Done);
  EXPECT_NE(report().find("\r\n"), std::string::npos);
  EXPECT_EQ(dataSnapshot(srv.db()), before);
}

TEST_F(ComparisonRunTest, MissingFoldersStopWithAnEmptyReport) {
  // Old content is put in place so the empty report below proves that a stopped run also clears
  // what an earlier one left.
  writeFile(reports.path() / "Compare.txt", "older");
  // Two spaces count as no path, which gives the request to name the server's database; an
  // existing folder without a database gets a different message further down.
  EXPECT_EQ(compare(false, "  ").end, RunEnd::Stopped);
  EXPECT_EQ(ui.messages, QStringList{"Укажите базу на сервере"});
  EXPECT_EQ(report(), "");
  TempDir none;
  EXPECT_EQ(compare(false, QString::fromStdString(none.path().string())).end, RunEnd::Stopped);
  EXPECT_EQ(ui.messages, QStringList{"База данных в указанном каталоге не существует"});
  // A source without studies: an empty report, and done.
  EXPECT_EQ(compare(true).end, RunEnd::Done);
  EXPECT_EQ(ui.messages, QStringList{"Сравнение завершено"});
  EXPECT_EQ(report(), "");
}

}  // namespace
}  // namespace talvesk::test
