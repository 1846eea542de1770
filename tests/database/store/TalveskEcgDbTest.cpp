/*
 * Checks the object that stands for an open data folder, and the conclusion and heart rate texts
 * built beside it. Setting the folder brings in the last record number with its date stamp and the
 * configuration record, and notifies a handler. The number is held against the highest study id if
 * that is already known, so the size has to be given before the folder. Today's date is passed in
 * as a function, which keeps the stamps independent of the day of the run. The text tests write
 * small input files and compare the resulting lines with their styles.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <optional>

#include "StoreFixture.h"
#include "core/CodePage.h"
#include "core/TextTables.h"
#include "database/store/TalveskEcgDb.h"

namespace talvesk {
namespace {

using namespace std::chrono;
using store::PosRecord;
using store::TTalveskECG_DB;

constexpr year_month_day kToday = year{2024} / 3 / 5;

TTalveskECG_DB::Today fixedToday() {
  return [] { return kToday; };
}

// Builds file content with the same toBytes that PosRecordTest checks against literal bytes, so
// the other tests can rely on the layout: three 16-bit numbers, then one of 32 bits.
std::string posBytes(std::int16_t d, std::int16_t m, std::int16_t y, std::int32_t n) {
  const auto b = PosRecord{d, m, y, n}.toBytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(PosRecordTest, TenLittleEndianBytes) {
  const auto b = PosRecord{5, 3, 2024, 0x01020304}.toBytes();
  // 2024 is 0x07E8 and is stored as E8 07; the number 0x01020304 becomes 4, 3, 2, 1.
  const std::array<std::uint8_t, 10> expected = {5, 0, 3, 0, 0xE8, 0x07, 4, 3, 2, 1};
  EXPECT_EQ(b, expected);
  EXPECT_EQ(PosRecord::fromBytes(b), (PosRecord{5, 3, 2024, 0x01020304}));
  EXPECT_EQ(PosRecord::fromBytes(PosRecord{1, 1, 2000, -7}.toBytes()).LastNum, -7);
}

TEST(PosFileTest, RecordNumberIsKeptOnlyWhenInRange) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::optional<int> dbSize;  // none: not yet known
    // A rejected record falls back to number 1 and today's date together; a valid stamp is not
    // kept beside a refused number. With 100 as the highest study, 150 is refused and 100 itself
    // still passes.
    std::uint32_t lastNum;
    year_month_day date;
  } cases[] = {
      {"missing file", std::nullopt, 100, 1, kToday},
      {"short file", std::string("\x01\x00\x02", 3), 100, 1, kToday},
      {"number 0", posBytes(1, 2, 2024, 0), 100, 1, kToday},
      {"negative number", posBytes(1, 2, 2024, -5), 100, 1, kToday},
      {"above the highest study", posBytes(1, 2, 2024, 150), 100, 1, kToday},
      {"empty database", posBytes(1, 2, 2024, 5), 0, 1, kToday},
      {"valid", posBytes(1, 2, 2024, 57), 100, 57, year{2024} / 2 / 1},
      {"equal to the highest study", posBytes(1, 2, 2024, 100), 100, 100, year{2024} / 2 / 1},
      {"database size not read yet", posBytes(1, 2, 2024, 57), std::nullopt, 57, year{2024} / 2 / 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::TempDir dir;
    if (k.file) test::writeFile(dir / "pos.dta", *k.file);
    TTalveskECG_DB db(fixedToday());
    // Comes before SetDBPath so that the limit is known when the stored number is judged. Without
    // a size the number is accepted unchecked.
    if (k.dbSize) db.SetDBSize(*k.dbSize);
    db.SetDBPath(dir.path());
    EXPECT_EQ(db.LastNum(), k.lastNum);
    EXPECT_EQ(db.LastNumDate(), k.date);
  }
}

TEST(PosFileTest, NumberSurvivesAStartWithTheStudyGeneratorRead) {
  test::TemplateCopy base;
  const store::StoreSettings settings = test::testSettings();
  TPacientInfo r;
  for (int n = 0; n < 3; ++n) {
    test::fillRecord(r, "ТИХОНОВ ЛЕВ", year{1944} / 4 / 4, TSex::sMale, test::at(2024, 3, 5, 9, n));
    QString error;
    ASSERT_TRUE(store::SaveInfo(base.db(), r, {}, settings, nullptr, nullptr, &error)) << error.toStdString();
  }
  // Three studies were registered, so number 3 sits exactly on the limit and must survive.
  test::writeFile(base.folder() / "pos.dta", posBytes(4, 3, 2024, 3));
  TTalveskECG_DB db(fixedToday());
  QString error;
  ASSERT_TRUE(db.ReadDBSize(base.db(), &error)) << error.toStdString();
  EXPECT_EQ(db.DBSize(), 3);
  db.SetDBPath(base.folder());
  EXPECT_EQ(db.LastNum(), 3u);
  EXPECT_EQ(db.LastNumDate(), year{2024} / 3 / 4);
}

TEST(PosFileTest, NewNumberIsStampedTodayAndWrittenWhole) {
  test::TempDir dir;
  test::writeFile(dir / "pos.dta", posBytes(1, 2, 2024, 57));
  TTalveskECG_DB db(fixedToday());
  db.SetDBPath(dir.path());
  // Setting the number it already has leaves the old stamp alone; the change to 58 is what moves
  // the date to today.
  db.SetLastNum(57);
  EXPECT_EQ(db.LastNumDate(), year{2024} / 2 / 1);
  db.SetLastNum(58);
  EXPECT_EQ(db.LastNumDate(), kToday);
  ASSERT_TRUE(db.SavePos());
  EXPECT_EQ(test::readFile(dir / "pos.dta"), posBytes(5, 3, 2024, 58));
}

TEST(PosFileTest, StampThatIsNoDateReadsAsToday) {
  // Month 257 and day 258 would read as January and the 2nd if narrowed to
  // the calendar's byte-wide month and day before they were checked.
  const std::string stamps[] = {posBytes(31, 2, 2024, 9), posBytes(1, 257, 2024, 9), posBytes(258, 2, 2024, 9),
                                posBytes(1, 2, -32768, 9)};
  for (const std::string& stamp : stamps) {
    test::TempDir dir;
    test::writeFile(dir / "pos.dta", stamp);
    TTalveskECG_DB db(fixedToday());
    db.SetDBPath(dir.path());
    EXPECT_EQ(db.LastNum(), 9u);
    EXPECT_EQ(db.LastNumDate(), kToday);
    EXPECT_EQ(db.Day(), 5);
    EXPECT_EQ(db.Month(), 3);
    EXPECT_EQ(db.Year(), 2024);
  }
}

TEST(DataFolderTest, SameFolderChangesNothingAndFiresNothing) {
  test::TempDir a, b;
  TTalveskECG_DB db(fixedToday());
  int fired = 0;
  db.OnChangeDB = [&](TTalveskECG_DB& sender) {
    EXPECT_EQ(&sender, &db);
    ++fired;
  };
  db.SetDBPath(a.path());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(db.Pacient().DanPath(), a.path());
  EXPECT_EQ(db.Pacient4Di().DanPath(), a.path());
  // 12 exists in memory alone, so finding it after the same folder is set again shows that nothing
  // was reloaded. The second folder has no pos.dta and brings the number back to 1.
  db.SetLastNum(12);
  db.SetDBPath(a.path());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(db.LastNum(), 12u);
  db.SetDBPath(b.path());
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(db.LastNum(), 1u);
  // The check is for the database file W12.fdb by name; an empty file is enough.
  EXPECT_FALSE(TTalveskECG_DB::DBExists(b.path()));
  test::writeFile(b / "W12.fdb", "");
  EXPECT_TRUE(TTalveskECG_DB::DBExists(b.path()));
}

TEST(DataFolderTest, ConfigurationRecordIsReadFromTheFolder) {
  test::TempDir dir;
  std::string nast(settings::NastRecord::kSize, '\0');
  nast[0] = 7;
  test::writeFile(dir / "nast.nsi", nast);
  TTalveskECG_DB db(fixedToday());
  db.SetDBPath(dir.path());
  EXPECT_EQ(db.SettingsRecord().word(0), 7);
  db.SettingsRecord().setWord(0, 9);
  ASSERT_TRUE(db.SaveNast());
  EXPECT_EQ(test::readFile(dir / "nast.nsi")[0], 9);
}

TEST(ReferenceListsTest, AreasDiagnosesAndBuiltInReferrals) {
  test::TemplateCopy base;
  // Inserted from 75 down to 1, so the expected order cannot come from the order of insertion. The
  // number is padded to two digits, which makes text order and number order agree.
  for (int n = 75; n >= 1; --n)
    test::run(base.db(), "INSERT INTO area (name) VALUES (:n)", {{"n", QStringLiteral("Участок №%1 города").arg(n, 2, 10, QChar(u'0'))}});
  for (const char* name : {"Язва", "Астма", "Подагра"})
    test::run(base.db(), "INSERT INTO diagn (name) VALUES (:n)", {{"n", QString::fromUtf8(name)}});
  TTalveskECG_DB db(fixedToday());
  db.AreaNames[0] = "old";
  // Lies beyond the three diagnoses inserted, and must keep its value: loading overwrites the
  // slots it fills and does not clear the rest.
  db.DiagnosisNames[5] = {"kept", 99};
  QString error;
  ASSERT_TRUE(db.LoadLists(base.db(), &error)) << error.toStdString();

  EXPECT_EQ(db.AreaNames[0], "Участок №01 г");
  // The limit counts characters, not UTF-8 bytes: the name is cut after the first letter of its
  // last word.
  EXPECT_EQ(cp::utf8Length(db.AreaNames[0]), 13u);
  EXPECT_EQ(db.AreaNames[59], "Участок №60 г");

  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(db.ReferralDiagnoses[static_cast<std::size_t>(i)].code, i + 1);
    std::string oem = cp::utf8ToCp866(BuiltInDiagnosisNames[static_cast<std::size_t>(i + 1)]);
    // CP866 uses one byte per character, so cutting the converted name at 35 bytes cannot split a
    // letter.
    if (oem.size() > 35) oem.resize(35);
    EXPECT_EQ(db.ReferralDiagnoses[static_cast<std::size_t>(i)].name, oem) << i;
  }
  EXPECT_EQ(cp::cp866ToUtf8(db.ReferralDiagnoses[0].name), "Гипертония");

  // The user's diagnoses follow the names, each with its slot (from 1) + 23 as code.
  const store::CodedName expected[] = {{"Астма", 24}, {"Подагра", 25}, {"Язва", 26}};
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(db.DiagnosisNames[k].name, expected[k].name) << k;
    EXPECT_EQ(db.DiagnosisNames[k].code, expected[k].code) << k;
  }
  EXPECT_EQ(db.DiagnosisNames[5].name, "kept");
}

// ---------------------------------------------------------------------------
// Conclusion line lists

class ZaklTextTest : public ::testing::Test {
 protected:
  // The text files are in Windows-1251 with CRLF line ends, so the expected UTF-8 lines also prove
  // the conversion and the removal of the line end.
  void writeZakl(std::initializer_list<const char*> lines, const char* name = "t_zakl.txt") {
    std::string bytes;
    for (const char* l : lines) bytes += cp::utf8ToCp1251(l) + "\r\n";
    test::writeFile(dir / name, bytes);
  }
  // Works on the fixture's own lists, so what one run leaves is the starting point of the next.
  // Several tests below depend on it.
  store::ZaklLineLists run(const store::ZaklTextInputs& in) {
    store::WriteZaklText(lists, dir.path(), in);
    return lists;
  }
  test::TempDir dir;
  store::ZaklLineLists lists;
};

TEST_F(ZaklTextTest, MarkersChooseSectionAndStyle) {
  // Lines that are bare numbers are markers and do not appear in the output. 9 switches to the
  // tactic section, 2 and 10 give the following text the styles 2 and 3, and the text after 55
  // lands in none of the three lists checked.
  writeZakl({"7", "Синусовый ритм", "9", "2", "Наблюдение кардиолога", "10", "Срочная госпитализация", "55", "x"});
  run({});
  EXPECT_EQ(lists.ZaklLines, (store::ZaklLineList{{"Синусовый ритм", 0}}));
  EXPECT_EQ(lists.TaktikaLines,
            (store::ZaklLineList{{"Наблюдение кардиолога", 2}, {"Срочная госпитализация", 3}}));
  EXPECT_TRUE(lists.DinamikaLines.empty());
}

TEST_F(ZaklTextTest, ComparisonLinesGoByMode) {
  writeZakl({"1", "Ритм", "8", "Без динамики"});
  run({});
  // The style 1 set by the first marker still holds after 8 has switched the section.
  EXPECT_EQ(lists.DinamikaLines, (store::ZaklLineList{{"Без динамики", 1}}));

  store::ZaklTextInputs serial;
  serial.SerialAnalis = 2;
  serial.BaseStudySelected = true;
  writeZakl({"Отрицательная динамика"}, "t_dom.txt");
  run(serial);
  EXPECT_EQ(lists.DinamikaBaseLines, (store::ZaklLineList{{"Без динамики", 1}}));
  EXPECT_EQ(lists.DomLines, (store::ZaklLineList{{"Отрицательная динамика", 0}}));
}

TEST_F(ZaklTextTest, ListsFilledByAnEarlierRunAreNotAddedTo) {
  writeZakl({"Ритм", "9", "Тактика"});
  store::ZaklTextInputs serial;
  serial.SerialAnalis = 2;
  run(serial);
  ASSERT_EQ(lists.ZaklLines.size(), 1u);
  // With the base study selected the conclusion of the earlier run stays alone.
  serial.BaseStudySelected = true;
  run(serial);
  EXPECT_EQ(lists.ZaklLines.size(), 1u);
  EXPECT_EQ(lists.TaktikaLines.size(), 1u);
  EXPECT_TRUE(lists.BaseListsFlag);
}

TEST_F(ZaklTextTest, WithoutShowCompZaklListsAreOnlyEmptiedButTheHeartRateLineStays) {
  writeZakl({"Ритм"});
  run({});
  store::ZaklTextInputs in;
  in.ShowCompZakl = false;
  in.ZaklWithECGData = true;
  // Angle 45, rate 75 and axis class 4. The line from the first run must be gone, leaving this
  // computed one.
  in.heartRate = {45.0f, 75.0f, 75.0f, 75.0f, 4, 0};
  run(in);
  EXPECT_EQ(lists.ZaklLines, (store::ZaklLineList{{"ЧСС= 75 уд/мин Эл.ось 45°-нормальная", 1}}));
}

TEST_F(ZaklTextTest, MissingFileAddsNoLines) {
  run({});
  EXPECT_TRUE(lists.ZaklLines.empty());
  EXPECT_TRUE(lists.TaktikaLines.empty());
}

TEST(HeartRateLineTest, RateAndAxisAsTheClassAsks) {
  struct Case {
    // Class 8 prints the SI-SII-SIII name in place of an angle, and class 0 leaves nothing after
    // the dash. The angle is rounded, -45.6 to -46, but a rate of 74.5 prints as 74, which
    // std::round would turn into 75. Limits of 60 and 90 are shown around the rate, while limits
    // equal to it collapse into one number.
    store::HeartRateValues v;
    const char* line;
  } cases[] = {
      {{-30.0f, 75.0f, 0, 0, 8, 0}, "ЧСС= 75 уд/мин Эл.ось SI-SII-SIII"},
      {{45.4f, 75.0f, 0, 0, 0, 0}, "ЧСС= 75 уд/мин Эл.ось 45°-"},
      {{-45.6f, 74.5f, 0, 0, 7, 0}, "ЧСС= 74 уд/мин Эл.ось -46°-резко влево"},
      {{60.0f, 75.0f, 60.0f, 90.0f, 4, 1}, "ЧСС= 60-75-90 уд/мин Эл.ось 60°-нормальная"},
      {{60.0f, 75.0f, 75.0f, 75.0f, 4, 1}, "ЧСС= 75 уд/мин Эл.ось 60°-нормальная"},
  };
  for (const Case& k : cases) EXPECT_EQ(store::heartRateLine(k.v), k.line);
}

}  // namespace
}  // namespace talvesk
