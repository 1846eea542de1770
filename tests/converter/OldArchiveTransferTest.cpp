// The old record archive into a study database and back, on archives made by
// the tests' own generator and databases made from the template.

#include <gtest/gtest.h>

#include "OldArchiveGenerator.h"
#include "StoreFixture.h"
#include "converter/OldArchiveTransfer.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;
using converter::MessageKind;
using converter::RunEnd;

// Answers the yes-or-no question from clearStatistics, which starts as false, and records the
// question's text. A run that has to clear old statistics must be given an object with the flag
// set.
class AnsweringUi final : public converter::IConverterUi {
 public:
  void message(const QString& text, MessageKind) override { messages << text; }
  void caption(const QString& text) override { captions << text; }
  void progress(int, int) override {}
  bool question(const QString& text) override {
    questions << text;
    return clearStatistics;
  }
  copying::ConflictAnswer resolve(const copying::ConflictTexts&) override { return copying::ConflictAnswer::Skip; }
  QStringList messages, captions, questions;
  bool clearStatistics = false;
};

// Builds a small valid record. Each stored lead gets 2,500 samples, ten seconds at 250 Hz, and its
// own seed, so swapped leads would change the data and show up in a byte comparison.
oldgen::Study named(const std::string& name, int seed) {
  oldgen::Study s;
  s.fullName = name;
  s.birthYear = 60;
  s.area = "Участок 1";
  s.doctor = "Сидорова";
  for (std::size_t k = 0; k < s.stored.size(); ++k) s.stored[k] = oldgen::wave(2500, seed + static_cast<int>(k));
  return s;
}

// archive holds the old files and db receives the study database. No test here puts W12.fdb into
// db: the import makes it from the template and later imports in the same test add to it.
class OldArchiveTransferTest : public ::testing::Test {
 protected:
  OldArchiveTransferTest() {
    useTestEngine();
    setup.templateDatabase = templateDatabase();
  }
  converter::RunResult import(bool keep) {
    // Replacing the recorder resets messages, questions and the answer flag, so a run through this
    // helper answers the statistics question with no.
    ui = AnsweringUi{};
    return converter::importOldArchive({str(archive.path()), str(db.path())}, keep, setup, ui);
  }
  // The caller owns the connection and lets it go before the next import into the same file, by
  // reset() or by ending a block.
  std::unique_ptr<db::Connection> open() { return openDatabase(str(db.path() / "W12.fdb")); }
  static QString str(const fs::path& p) { return QString::fromStdString(p.string()); }

  TempDir archive, db;
  converter::ConverterSetup setup;
  AnsweringUi ui;
};

TEST(OldFullNameTest, WordsInitialsAndTheRest) {
  struct Case {
    const char* full;
    const char* fam;
    const char* name;
    const char* pname;
  };
  // Words are put in upper case and extra spaces ignored. "ИП" with nothing after it is split into
  // two initials, while the equally short "Ян" followed by a patronymic stays a name. A fourth
  // word is dropped, and missing parts are empty.
  for (const Case& c : std::vector<Case>{{"Петров Иван Петрович", "ПЕТРОВ", "ИВАН", "ПЕТРОВИЧ"},
                                         {"  Петров  ИП ", "ПЕТРОВ", "И", "П"},
                                         {"Петров Ян Ильич", "ПЕТРОВ", "ЯН", "ИЛЬИЧ"},
                                         {"Петров Иван Петрович Младший", "ПЕТРОВ", "ИВАН", "ПЕТРОВИЧ"},
                                         {"Петров", "ПЕТРОВ", "", ""}}) {
    const auto [fam, name, pname] = converter::splitOldFullName(QString::fromUtf8(c.full));
    EXPECT_EQ(fam, QString::fromUtf8(c.fam)) << c.full;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.full;
    EXPECT_EQ(pname, QString::fromUtf8(c.pname)) << c.full;
  }
}

TEST_F(OldArchiveTransferTest, KeepNumberingGivesTheStudiesTheirRecordPositions) {
  // Records 2, 4 and 5 have no name, the last of them just spaces. They are skipped but still use
  // up their positions, so the studies get the ids 1, 3 and 6 and not 1, 2 and 3.
  oldgen::writeArchive(archive.path(), {named("Первый Иван", 1), named("", 2), named("Третий Иван", 3), named("", 4),
                                        named("  ", 5), named("Шестой Иван", 6)});
  ASSERT_EQ(import(true).end, RunEnd::Done) << ui.messages.join('|').toStdString();
  EXPECT_EQ(ui.messages, QStringList{"Добавление завершено"});
  auto c = open();
  QList<int> ids;
  for (const auto& r : select(*c, "SELECT id FROM study ORDER BY id")) ids << r.at("ID").toInt();
  EXPECT_EQ(ids, (QList<int>{1, 3, 6}));
  EXPECT_EQ(scalar(*c, "SELECT LastID FROM LastRecord").toInt(), 0);
  // The connection is released so the second import can work on the file.
  c.reset();
  // A database with studies cannot keep the numbers.
  EXPECT_EQ(import(true).end, RunEnd::Stopped);
  EXPECT_EQ(ui.messages, QStringList{"База данных в указанном каталоге содержит другие исследования!"});
}

// Two records with the same person go in: the first with a long lead and a probe, the second with
// neither. One run thus covers patient reuse, diagnosis mapping and the number of ECG rows per
// study.
TEST_F(OldArchiveTransferTest, ARecordBecomesAPatientAStudyAndItsThreeEcgRows) {
  oldgen::Study s = oldgen::fullStudy(3);
  s.diagnosis2 = 30;  // its name in dgn.nsi is empty: 0
  s.medik = 11;
  oldgen::Study second = oldgen::fullStudy(4);
  second.diagnosis1 = 24;
  // Diagnosis 50 gets no name in the file written below, so like 30 in the first record it has to
  // end as 0.
  second.diagnosis2 = 50;
  second.longLead = 0;
  second.probeKind = 0;
  // The field holds minutes of the day: 14 * 60 + 35 = 875, which comes back as 14:35 in
  // INPUTDATETIME. The first study has 0 there and gets midnight.
  second.electrodeOff = 14 * 60 + 35;
  oldgen::writeArchive(archive.path(), {s, second});
  oldgen::writeDiagnosisNames(archive.path(), {{24, "Гипертония"}});
  ASSERT_EQ(import(false).end, RunEnd::Done) << ui.messages.join('|').toStdString();

  auto c = open();
  const auto p = select(*c, "SELECT * FROM pacient");
  ASSERT_EQ(p.size(), 1u);  // the second record finds the first one's patient
  EXPECT_EQ(p[0].at("FAM").toString(), "ПЕТРОВ");
  EXPECT_EQ(p[0].at("NAME").toString(), "ИВАН");
  EXPECT_EQ(p[0].at("PNAME").toString(), "ПЕТРОВИЧ");
  // The archive gives a birth year alone, so the date is stored as 1 January and ONLY_BIRTH_YEAR
  // is set to tell it from a real 1 January.
  EXPECT_EQ(p[0].at("BIRTH_DATE").toDate(), QDate(1945, 1, 1));
  EXPECT_EQ(p[0].at("ONLY_BIRTH_YEAR").toInt(), 1);
  EXPECT_EQ(p[0].at("GENDER").toInt(), 1);
  EXPECT_EQ(p[0].at("MIP_NUM").toString(), "AB123456");
  EXPECT_EQ(p[0].at("ADDRESS").toString(), "УЛ. ЛЕНИНА, 5");

  const auto st = select(*c, "SELECT * FROM study ORDER BY id");
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2009, 3, 14), QTime(0, 0)));
  EXPECT_EQ(st[1].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2009, 3, 14), QTime(14, 35)));
  EXPECT_EQ(st[0].at("KD").toByteArray(), words({7, 0, 0, 0, 0}));
  // The database has its own diagnosis numbers. Code 24 of the archive is matched by name, so the
  // expected number is looked up here instead of being written as 24.
  const int hypertension = scalar(*c, "SELECT kd FROM diagn WHERE name = 'Гипертония'").toInt();
  EXPECT_GT(hypertension, 22);
  EXPECT_EQ(st[1].at("KD").toByteArray(), words({hypertension, 0, 0, 0, 0}));
  EXPECT_EQ(st[0].at("MEDIK").toByteArray(), words({11, 0, 0, 0, 0}));
  EXPECT_EQ(st[0].at("ZAKL").toByteArray(), bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(st[0].at("Z10").toInt(), 10);
  EXPECT_EQ(st[0].at("CITO").toInt(), 2);
  EXPECT_EQ(st[0].at("ADS").toInt(), 130);
  EXPECT_EQ(scalar(*c, "SELECT a.name FROM area a JOIN study s ON s.area_id = a.id WHERE s.id = :s", {{"s", st[0].at("ID")}})
                .toString(),
            "УЧАСТОК 3");

  // Sorting by id gives the order of insertion: the ten-second record, the long lead, then the
  // three-lead recording.
  const auto e = select(*c, "SELECT * FROM ecg WHERE study_id = :s ORDER BY id", {{"s", st[0].at("ID")}});
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].at("TYPE").toInt(), 0);
  EXPECT_EQ(e[0].at("LENGHTSEC").toInt(), 10);
  EXPECT_EQ(e[0].at("FREQUENCY").toInt(), 250);
  EXPECT_EQ(e[0].at("ELECTRODESCONTROL").toInt(), 1);  // time field 0
  EXPECT_EQ(e[0].at("LEADS").toByteArray(), bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  const oldgen::Bytes ekg2 = oldgen::ekg2Record(s);
  // The block is stored exactly as in ekg2.dta, 28,130 bytes, with no repacking; the export test
  // relies on getting the same bytes back.
  EXPECT_EQ(e[0].at("ECGDATA").toByteArray(), QByteArray(reinterpret_cast<const char*>(ekg2.data()), 28130));
  // The long lead of lead II at the slow rate.
  EXPECT_EQ(e[1].at("TYPE").toInt(), 1);
  EXPECT_EQ(e[1].at("LEADS_COUNT").toInt(), 1);
  EXPECT_EQ(e[1].at("LENGHTSEC").toInt(), 60);
  EXPECT_EQ(e[1].at("FREQUENCY").toInt(), 125);
  // Lead numbers fill the array from the front and unused places are zero; with LEADS_COUNT 1 just
  // the first entry counts.
  EXPECT_EQ(e[1].at("LEADS").toByteArray(), bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 60 s at 125 Hz is 7,500 samples. The size fits nine bits a sample: 7,500 * 9 / 8 = 8,437.5,
  // rounded up to 8,438 bytes.
  EXPECT_EQ(e[1].at("ECGDATA").toByteArray().size(), 8438);  // 7,500 samples as one lead
  EXPECT_EQ(e[1].at("INPUTDATETIME").toDateTime().date(), QDate(2009, 3, 14));
  EXPECT_EQ(e[2].at("LEADS_COUNT").toInt(), 3);
  EXPECT_EQ(e[2].at("LENGHTSEC").toInt(), 5);
  // Each lead is rounded up to whole bytes by itself: 1,250 samples * 9 / 8 = 1,406.25, so 1,407
  // bytes, three times over.
  EXPECT_EQ(e[2].at("ECGDATA").toByteArray().size(), 3 * 1407);
  // With longLead and probeKind at 0 the ten-second row is the one row this study has.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM ecg WHERE study_id = :s", {{"s", st[1].at("ID")}}), 1);
  EXPECT_EQ(count(*c, "SELECT electrodescontrol FROM ecg WHERE study_id = :s", {{"s", st[1].at("ID")}}), 0);
}

TEST_F(OldArchiveTransferTest, ASecondImportSkipsTheTenSecondRecordsItHolds) {
  oldgen::Study shortOne = named("Короткий Иван", 7);
  shortOne.format = 3;  // 5 s: its stored samples are shorter than the ekg2 block
  oldgen::writeArchive(archive.path(), {named("Первый Иван", 1), shortOne});
  ASSERT_EQ(import(false).end, RunEnd::Done);
  // The same archive again: the ten-second record is recognised and skipped, but the five-second
  // one is added once more. That makes 2 + 1 = 3 studies, still two patients, and two ECG rows of
  // 5 s.
  ASSERT_EQ(import(false).end, RunEnd::Done);
  auto c = open();
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM study"), 3);
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM pacient"), 2);
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM ecg WHERE lenghtsec = 5"), 2);
}

TEST_F(OldArchiveTransferTest, StatisticsFollowTheStudiesAndMayClearTheOldOnes) {
  // No studies at all, so the run is about the statistics alone and must still end as Done.
  oldgen::writeArchive(archive.path(), {});
  // The first record starts at byte 7,210 and takes 19 bytes, which makes this a file with a
  // single record.
  oldgen::Bytes stat(7210 + 19, 0);
  // 40,000 is above 32,767, so reading these two bytes as a signed number would give -25,536 and
  // fail the EXAMDATE check.
  oldgen::word(stat, 7210, 40000);  // a day number
  oldgen::word(stat, 7214, 1960);
  stat[7216] = 5;
  stat[7217] = 3;
  stat[7218] = 4;
  stat[7219] = 9;
  oldgen::writeFile(archive.path() / "stat01.dta", stat);
  ASSERT_EQ(import(false).end, RunEnd::Done) << ui.messages.join('|').toStdString();
  EXPECT_EQ(ui.questions, QStringList{"Очистить предыдущую статистику?"});
  EXPECT_EQ(ui.captions.last(), "Статистика");
  // The question is again answered with no, so the same record is added a second time and the
  // table holds two rows.
  ASSERT_EQ(import(false).end, RunEnd::Done);
  {
    auto c = open();
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM statistic"), 2);
    // Both rows come from the same record, so either of them can be checked and no order is
    // needed.
    const auto r = select(*c, "SELECT * FROM statistic")[0];
    EXPECT_EQ(r.at("EXAMDATE").toInt(), 40000);
    EXPECT_EQ(r.at("YEAROF").toInt(), 2009);
    EXPECT_EQ(r.at("BIRTHYEAR").toInt(), 1960);
    EXPECT_EQ(r.at("GENDER").toInt(), 1);
  }
  ui.clearStatistics = true;
  // import() resets the answer to no, so this run calls the converter directly with an object that
  // says yes. Clearing removes the two rows before the record is added, which leaves one.
  AnsweringUi yes;
  yes.clearStatistics = true;
  ASSERT_EQ(converter::importOldArchive({str(archive.path()), str(db.path())}, false, setup, yes).end, RunEnd::Done);
  auto c = open();
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM statistic"), 1);
}

TEST_F(OldArchiveTransferTest, ImportedThenExportedTheTenSecondBlocksComeBackByteForByte) {
  std::vector<oldgen::Study> studies;
  for (int k = 0; k < 3; ++k) {
    // The first and third studies share a patient. Seeds 0, 10 and 20 give them different curves,
    // so the third is not taken for a copy of the first.
    oldgen::Study s = named(k == 1 ? "Сидоров Пётр Ильич" : "Петров Иван Петрович", 10 * k);
    s.electrodeOff = 14 * 60 + 35;
    studies.push_back(s);
  }
  studies[2].format = 3;  // 5 s: 1,250 samples of its own, the rest zeros
  oldgen::writeArchive(archive.path(), studies);
  ASSERT_EQ(import(false).end, RunEnd::Done);

  TempDir out;
  AnsweringUi eui;
  // The spaces around the source path must be trimmed, or no database would be found under it.
  ASSERT_EQ(converter::exportOldArchive({" " + str(db.path()) + " ", str(out.path())}, setup, eui).end, RunEnd::Done);
  EXPECT_EQ(eui.messages, QStringList{"Перевод завершен!"});
  const fs::path dta = out.path() / "dta";
  const std::string ekg2 = readFile(dta / "ekg2.dta");
  // The size is asserted first because substr below throws when its start lies past the end.
  ASSERT_EQ(ekg2.size(), 3u * 28130);
  for (int k = 0; k < 2; ++k) {
    const oldgen::Bytes original = oldgen::ekg2Record(studies[static_cast<std::size_t>(k)]);
    EXPECT_EQ(ekg2.substr(static_cast<std::size_t>(k) * 28130, 28130), std::string(original.begin(), original.end()))
        << "record " << k;
  }
  // The short study has 1,250 samples of its own, so the expected block is rebuilt from the same
  // curves with the samples from there on set to zero.
  oldgen::Study cut = studies[2];
  for (auto& lead : cut.stored) std::fill(lead.begin() + 1250, lead.end(), 0);
  const oldgen::Bytes expectedShort = oldgen::ekg2Record(cut);
  EXPECT_EQ(ekg2.substr(2 * 28130), std::string(expectedShort.begin(), expectedShort.end()));

  const std::string dan = readFile(dta / "dan.dta");
  ASSERT_EQ(dan.size(), 3u * 142);
  // A two-byte number with the low byte first: 107 + 3 * 256 = 875, the minutes of 14:35 back in
  // the old form.
  EXPECT_EQ(static_cast<unsigned char>(dan[128]) | (static_cast<unsigned char>(dan[129]) << 8), 875);
  EXPECT_EQ(static_cast<unsigned char>(dan[2]), 20);  // "ПЕТРОВ ИВАН ПЕТРОВИЧ" fills its 20 characters
  const std::string kat = readFile(dta / "kat.dta");
  EXPECT_EQ(static_cast<int>(kat[6]), 9);
  const std::string otv = readFile(dta / "otv.dta");
  EXPECT_EQ(static_cast<int>(otv[30]), 1);
  // Records take 32 bytes, so the third begins at byte 64 and this is its byte 30, the same place
  // as in the line above.
  EXPECT_EQ(static_cast<int>(otv[2 * 32 + 30]), 2);
  EXPECT_EQ(fs::file_size(dta / "pos.dta"), 10u);
}

// The steps go through the checks one by one: no source path, no database under it, no target
// path. One recorder is kept throughout, so the last message is the one compared.
TEST_F(OldArchiveTransferTest, ExportChecksAndAStudyWithoutAreaStaysBehind) {
  AnsweringUi eui;
  TempDir out;
  EXPECT_EQ(converter::exportOldArchive({"", str(out.path())}, setup, eui).end, RunEnd::Stopped);
  EXPECT_EQ(eui.messages.last(), "Укажите путь к новой базе!");
  EXPECT_EQ(converter::exportOldArchive({str(out.path()), str(out.path())}, setup, eui).end, RunEnd::Stopped);
  EXPECT_EQ(eui.messages.last(), "Базы данных в указанном каталоге не существует!");
  TemplateCopy t;
  const int p = addPatient(t.db(), "ИВАНОВ");
  const int s = addStudy(t.db(), p);  // no area, no doctor
  // The ECG has the full block size and length, so the missing area and doctor are what the study
  // lacks for export.
  addEcg(t.db(), s, 0, {{"ECGDATA", QByteArray(28130, '\0')}, {"LENGHTSEC", 10}});
  t.close();
  EXPECT_EQ(converter::exportOldArchive({QString::fromStdString(t.folder().string()), ""}, setup, eui).end,
            RunEnd::Stopped);
  EXPECT_EQ(eui.messages.last(), "Укажите путь к базе старого формата!");
  ASSERT_EQ(converter::exportOldArchive({QString::fromStdString(t.folder().string()), str(out.path())}, setup, eui).end,
            RunEnd::Done);
  // The run ends as Done and creates the dta folder, but with no study to write it leaves no files
  // in it, not even empty ones.
  EXPECT_TRUE(fs::is_directory(out.path() / "dta"));
  EXPECT_TRUE(fs::is_empty(out.path() / "dta"));
}

}  // namespace
}  // namespace talvesk::test
