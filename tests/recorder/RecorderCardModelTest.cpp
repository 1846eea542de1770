/*
 * Takes a card image through the whole import: list its fragments, read one, convert it to a study
 * folder and store the patient and study. The first tests check the parsing of patient text and
 * the listed duration and leads without a card. The fixture then supplies an image, temporary
 * program and data folders and a database copy, and makeModel() opens a new model over them. Call
 * fill() before readFragment(), whose argument is a row of the list, newest first, and not the
 * fragment's number.
 */
#include <gtest/gtest.h>

#include "CardFixture.h"
#include "StoreFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "holter/LongRecordingFiles.h"
#include "holter/RecorderCardModel.h"

namespace talvesk::holter {
namespace {

namespace card = test::card;
namespace fs = std::filesystem;


// The first two words are surname and name, the last two sex and birth date, and what lies between
// is joined into the middle name ("В Г" gives "ВГ"). A date that is not valid as a whole, such as
// 31.02.1970 or one with letters after it, gives 1 January 2000. The surname is cut to 30
// characters.
TEST(CardPatientTextTest, ReadsTheWordsOfTheEntry) {
  struct Case {
    std::string text;
    std::string surname, name, middle;
    bool female;
    int y, m, d;
  } cases[] = {
      {"ИВАНОВ ИВАН ИВАНОВИЧ Ж 05.04.1950", "ИВАНОВ", "ИВАН", "ИВАНОВИЧ", true, 1950, 4, 5},
      {"А Б В Г М 01.02.1960", "А", "Б", "ВГ", false, 1960, 2, 1},
      {"", "", "", "", false, 2000, 1, 1},
      {"  ПЕТРОВ   ПЁТР  М  31.02.1970 ", "ПЕТРОВ", "ПЁТР", "", false, 2000, 1, 1},  // no such date
      {"Ж 01.01.1990", "Ж", "01.01.1990", "", true, 1990, 1, 1},  // roles overlap with two words
      {"СИДОРОВА АННА Ж 7.3.1981xyz", "СИДОРОВА", "АННА", "", true, 2000, 1, 1},
      {std::string(40, 'A') + " B Ж 01.01.1980", std::string(30, 'A'), "B", "", true, 1980, 1, 1},
  };
  for (const Case& c : cases) {
    // The cases are UTF-8 but the card holds CP1251, so the text is converted first; the parsed
    // fields come back as UTF-8.
    const CardPatient p = parseCardPatient(cp::utf8ToCp1251(c.text));
    EXPECT_EQ(p.surname, c.surname) << c.text;
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.middleName, c.middle) << c.text;
    EXPECT_EQ(p.female, c.female) << c.text;
    EXPECT_EQ((std::array<int, 3>{p.birthYear, p.birthMonth, p.birthDay}), (std::array<int, 3>{c.y, c.m, c.d}))
        << c.text;
  }
}

TEST(CardListValuesTest, DurationAndLeads) {
  // 1000 sectors of 3 channels: 220,000 samples, 14 min 40 s at 250 a second.
  EXPECT_EQ(fragmentDuration(1000, fragmentLayout(0x0002, 0)), "00.14");
  // The same 220,000 samples at the four-fold rate last 220 s. The text is hours and whole
  // minutes, so 3 min 40 s becomes "00.03".
  EXPECT_EQ(fragmentDuration(1000, fragmentLayout(0x0003, 0)), "00.03");
  EXPECT_EQ(fragmentDuration(100000, fragmentLayout(0x0000, 0)), "73.20");  // 66,000,000 samples: 73 h 20 min
  // Variant 11 at the four-fold rate has three channels of 55 groups.
  EXPECT_EQ(fragmentDuration(100000, fragmentLayout(0x0001, 11)), fragmentDuration(100000, fragmentLayout(0x0003, 0)));
  // The leads shown are not the channels stored: flags 0x0002 with variant 0 have three channels
  // but read "4". The variant counts too, as flags 0x0000 give "1" for variant 0 and "4" for
  // variant 10.
  struct Case {
    std::uint16_t flags, variant;
    const char* leads;
  } cases[] = {{0x0000, 0, "1"},   {0x0002, 0, "4"},  {0x0003, 0, "3"},  {0x2002, 0, "4"}, {0x0022, 0, "12"},
               {0x0222, 0, "4"},   {0x0010, 9, "12"}, {0x0210, 10, "12"}, {0x0001, 11, "3"}, {0x0000, 10, "4"}};
  for (const Case& c : cases)
    EXPECT_EQ(fragmentLeads(fragmentLayout(c.flags, c.variant), c.flags, c.variant), c.leads) << c.flags << "/" << c.variant;
}

class RecorderCardModelTest : public ::testing::Test {
 protected:
  void placeFragments() { card::placeTwoFragments(image); }
  // Each call builds a new model over the same card, database and folders, so what a second model
  // knows of an earlier read must come from stored data. The viewer callback only records the
  // folder it is given.
  std::unique_ptr<RecorderCardModel> makeModel() {
    return std::make_unique<RecorderCardModel>(std::make_unique<RecorderCard>(openCardVolume(image.path())), base.db(),
                                               RecorderCardPaths{program.path(), data.path()}, settings,
                                               [this](const fs::path& f) { viewerRuns.push_back(f); });
  }

  test::TempDir dir, program, data;
  // Declared after dir because the image file is created inside that folder.
  card::Image image{dir / "card.img", card::kFixtureCapacity};
  test::TemplateCopy base;
  store::StoreSettings settings = test::testSettings();
  std::vector<fs::path> viewerRuns;
};

TEST_F(RecorderCardModelTest, ListsNewestFirstAndClosesTheOpenFragmentOnTheCard) {
  placeFragments();
  auto model = makeModel();
  model->fill();
  ASSERT_EQ(model->rows().size(), 2u);
  // Row 0 is the fragment in slot 1, the later of the two. Its end is found by probing the data
  // sectors, 238 of them from sector 1300.
  const FragmentRow& newest = model->rows()[0];
  EXPECT_EQ(newest.number, 2);
  EXPECT_EQ(newest.lengthSectors, 238u);
  EXPECT_EQ(newest.date, "10.03.2011");
  EXPECT_EQ(newest.time, "09:00:00");
  EXPECT_EQ(newest.patient, "ИВАНОВА МАРИЯ ПЕТРОВНА Ж 05.04.1950");
  EXPECT_EQ(newest.leads, "4");
  EXPECT_EQ(model->rows()[1].lengthSectors, 100u);
  // The probed end is written back into the open slot's entry.
  const auto entry = image.sectorBytes(2);
  // Slot 1 lies in sector 2, behind the header and slot 0, and its end is the 32-bit value at byte
  // 6. Filling the list therefore also writes to the card.
  EXPECT_EQ(readU32(&entry[6]), 1300u + 238u);
  EXPECT_EQ(readU32(&image.sectorBytes(1)[6]), 1200u) << "a closed entry stays as it was";
}

TEST_F(RecorderCardModelTest, ReadsAFragmentIntoAStudyAndOpensItInTheViewerTheSecondTime) {
  placeFragments();
  auto model = makeModel();
  model->fill();
  const auto first = model->readFragment(1);  // the older, closed fragment
  // A first read converts and does not start the viewer.
  EXPECT_EQ(first.outcome, RecorderCardModel::ReadOutcome::Converted);
  EXPECT_EQ(first.studyFolder.parent_path(), program.path() / "dlit");
  EXPECT_EQ(first.studyFolder.filename().string(), "ИВАНОВА_МАРИЯ_ПЕТРОВНА_2011_03_09_00001");
  EXPECT_TRUE(viewerRuns.empty());

  // The queries here name some columns in lower case, but the returned rows are looked up by
  // upper-case names.
  const auto rows = test::select(base.db(), "SELECT s.*, p.fam, p.name, p.pname FROM study s JOIN pacient p ON p.id = s.pacient_id");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("DLIT").toInt(), 1);
  // The row stores the folder's full path.
  EXPECT_EQ(rows[0].at("REFER").toString().toStdString(), first.studyFolder.string());
  EXPECT_EQ(rows[0].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2011, 3, 9), QTime(14, 5, 7)));
  EXPECT_EQ(rows[0].at("FAM").toString(), QStringLiteral("ИВАНОВА"));
  EXPECT_EQ(rows[0].at("PNAME").toString(), QStringLiteral("ПЕТРОВНА"));

  IniFile ini(first.studyFolder / "Pacient.dta");
  EXPECT_EQ(ini.readString("Police", "Fam", ""), "ИВАНОВА");
  // The card's "Ж" is stored as gender 0.
  EXPECT_EQ(ini.readInteger("Police", "Gender", -1), 0);
  EXPECT_EQ(ini.readInteger("Common", "LeadsCount", -1), 4);
  EXPECT_EQ(ini.readInteger("Common", "ECGAtRestFlag", -1), 0);
  const auto uid = readUidFile(first.studyFolder / "uid.dta");
  ASSERT_TRUE(uid);
  EXPECT_EQ(uid->studyNumber, 1);
  EXPECT_TRUE(fs::exists(first.studyFolder / "tqzn.dta"));

  // Read again: the same patient's long study of that start is found.
  auto again = makeModel();
  again->fill();
  const auto second = again->readFragment(1);
  // The match leads to the viewer with the first folder, and no second study row is added.
  EXPECT_EQ(second.outcome, RecorderCardModel::ReadOutcome::ViewerOpened);
  EXPECT_EQ(viewerRuns, std::vector<fs::path>{first.studyFolder});
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 1);

  // The other fragment of the same patient is a study of its own, numbered on.
  const auto other = again->readFragment(0);
  // Row 0 starts a day later, so it matches no stored study although the patient is the same.
  EXPECT_EQ(other.outcome, RecorderCardModel::ReadOutcome::Converted);
  EXPECT_EQ(other.patientId, first.patientId);
  EXPECT_EQ(other.studyFolder.filename().string(), "ИВАНОВА_МАРИЯ_ПЕТРОВНА_2011_03_10_00002");
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM pacient"), 1);
}

TEST_F(RecorderCardModelTest, AFoundPatientKeepsWhatTheCardDoesNotGive) {
  placeFragments();
  // Name, sex and birth date agree with the card's text; the address is something the card cannot
  // supply.
  const int id = test::addPatient(base.db(), QStringLiteral("ИВАНОВА"), QStringLiteral("МАРИЯ"),
                                  QStringLiteral("ПЕТРОВНА"), 0, QDate(1950, 4, 5),
                                  {{"address", QStringLiteral("ул. Садовая, 1")}});
  auto model = makeModel();
  model->fill();
  const auto r = model->readFragment(1);
  // Stops here on a mismatch, since the address check means nothing for another patient.
  ASSERT_EQ(r.patientId, id) << "the card's patient is the stored one";
  EXPECT_EQ(test::scalar(base.db(), "SELECT address FROM pacient WHERE id = :id", {{"id", id}}).toString(),
            QStringLiteral("ул. Садовая, 1"));
}

TEST_F(RecorderCardModelTest, AFailedConversionLeavesNoRowAndNoFolder) {
  placeFragments();
  auto model = makeModel();
  model->fill();
  // The card's fragment runs past the image: the read of its sectors fails.
  fs::resize_file(image.path(), 1150 * 512);
  EXPECT_THROW(model->readFragment(1), std::runtime_error);
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM study"), 0);
  // The patient was new, so the failed read must not leave that row behind either.
  EXPECT_EQ(test::count(base.db(), "SELECT COUNT(*) FROM pacient"), 0);
  // The dlit folder itself has to exist, as is_empty throws for a missing path.
  EXPECT_TRUE(fs::is_empty(program.path() / "dlit"));
}

}  // namespace
}  // namespace talvesk::holter

namespace talvesk::holter {
namespace {

TEST_F(RecorderCardModelTest, ARecordingOfMoreThanADayStoresADayStudyBesideItsOwn) {
  // One channel, 32,728 sectors of 165 groups: 2,880 units and part of one
  // more, so the closing unit makes 2,881.
  card::Header h;
  h.listLength = 8;
  card::Image big(dir / "big.img", 1024 + 32800);
  // The capacity is given outright because 0 would stand for the full-size default; it equals the
  // image's length in sectors.
  h.capacityField = 1024 + 32800;
  big.header(h);
  card::Entry e;
  e.number = 4;
  e.start = 1024;
  // 32,728 is the lowest count that passes a day: at 660 samples a sector it gives 21,600,480,
  // while one sector fewer gives 21,599,820, short of 21,600,000.
  e.end = 1024 + 32728;
  e.startDateTime = card::kFirstStart;
  e.patientCp1251 = cp::utf8ToCp1251("ПЕТРОВ ПЁТР М 01.01.1970");
  big.entry(0, e);
  // The payloads stay zero, since only sizes, names and rows are checked.
  big.fragmentSectors(4, 1024, 32728, 1024 + 32800);
  RecorderCardModel model(std::make_unique<RecorderCard>(openCardVolume(big.path())), base.db(),
                          RecorderCardPaths{program.path(), data.path()}, settings, {});
  model.fill();
  const auto r = model.readFragment(0);
  ASSERT_EQ(r.days.size(), 1u);
  const auto rows = test::select(base.db(), "SELECT pacient_id, inputdatetime, dlit, refer FROM study ORDER BY inputdatetime");
  // Ordered by start, row 0 is the study itself and row 1 the added day, exactly 24 hours later.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("REFER").toString().toStdString(), r.days[0].folder.string());
  EXPECT_EQ(rows[1].at("INPUTDATETIME").toDateTime(), QDateTime(QDate(2011, 3, 10), QTime(14, 5, 7)));
  EXPECT_EQ(rows[1].at("DLIT").toInt(), 1);
  EXPECT_EQ(rows[1].at("PACIENT_ID").toInt(), rows[0].at("PACIENT_ID").toInt());
  // The study number is 1 although the fragment's is 4, so the folder is not named after the
  // fragment. The closing 2 is the day.
  EXPECT_EQ(r.days[0].folder.filename().string(), "ПЕТРОВ_ПЁТР_2011_03_10_00001_2");
  // Only 480 samples pass the day, yet the closing unit is a full block: 7,500 samples at 3 bytes
  // per 4 make 5,625 bytes.
  EXPECT_EQ(fs::file_size(r.days[0].folder / "tqzn.dta"), 5625u);
  EXPECT_EQ(fs::file_size(r.studyFolder / "tqzn.dta"), 2880u * 5625u);
  EXPECT_EQ(IniFile(r.studyFolder / "Pacient.dta").readInteger("Common", "ECGAtRestFlag", -1), 0);
}

}  // namespace
}  // namespace talvesk::holter
