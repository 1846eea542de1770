// The copy window's runs into a folder's database: the target's path rules,
// the template copy, the checks, progress, held answers and keeping numbers.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "StoreFixture.h"
#include "copy/FolderCopy.h"
#include "core/IniFile.h"

namespace talvesk::copying {
namespace {

namespace fs = std::filesystem;
using test::Values;

TEST(DatabasePath, WhichTextsNameAServerFolder) {
  const struct Case {
    const char* text;
    bool remote;
    const char* database;  // the target database for the text
  } cases[] = {
      {"srv:D:\\ECG", true, "srv:D:\\ECG\\W12.fdb"},
      {"srv:D:\\ECG\\", true, "srv:D:\\ECG\\W12.fdb"},
      {" srv : D : \\ECG", true, nullptr},       // blanks are dropped
      {"srv::D:\\ECG", true, nullptr},           // an empty part does not count
      {"srv::ECG", false, nullptr},              // two parts: a local name
      {"D:\\ECG", false, nullptr},
      {"srv:/var/lib/ecg", true, "srv:/var/lib/ecg/W12.fdb"},  // a Linux server's folder
      {"srv/3051:/var/lib/ecg", true, "srv/3051:/var/lib/ecg/W12.fdb"},
      {"/var/lib/ecg", false, "/var/lib/ecg/W12.fdb"},
      {"/var/lib/ecg/", false, "/var/lib/ecg/W12.fdb"},
      {"ecg", false, "ecg/W12.fdb"},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isRemoteDatabasePath(QString::fromUtf8(c.text)), c.remote) << c.text;
    if (c.database) {
      EXPECT_EQ(targetDatabaseName(QString::fromUtf8(c.text)), QString::fromUtf8(c.database)) << c.text;
    }
  }
  EXPECT_EQ(splitDatabasePath(QStringLiteral("a:b:c")), (std::vector<QString>{"a", "b", "c"}));
  EXPECT_EQ(splitDatabasePath(QStringLiteral("x:a:b:c"), 3), (std::vector<QString>{"a", "b", "c"}));
  EXPECT_TRUE(splitDatabasePath(QStringLiteral("a:b:c:d")).empty());
}

TEST(CopyFileWithDate, TheCopyHasTheSourcesBytesAndDate) {
  test::TempDir dir;
  const fs::path from = dir.path() / "from.bin", to = dir.path() / "to.bin";
  std::ofstream(from, std::ios::binary) << std::string("template\0bytes", 14);
  std::ofstream(to, std::ios::binary) << std::string(100, 'x');  // overwritten whole
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(from, when);
  QString error;
  ASSERT_TRUE(copyFileWithDate(from, to, &error)) << error.toStdString();
  EXPECT_EQ(fs::file_size(to), 14u);
  EXPECT_EQ(fs::last_write_time(to), when);
  EXPECT_FALSE(copyFileWithDate(dir.path() / "missing", dir.path() / "x", &error));
  EXPECT_FALSE(copyFileWithDate(from, dir.path() / "no" / "such" / "x", &error));
}

// Gives one answer every time, and counts the questions.
struct SameAnswer final : IConflictResolver {
  explicit SameAnswer(ConflictAnswer a) : answer(a) {}
  ConflictAnswer resolve(const ConflictTexts&) override {
    ++asked;
    return answer;
  }
  ConflictAnswer answer;
  int asked = 0;
};

// A work database with studies numbered as asked, and a folder copy whose
// window is a recorder.
class FolderCopyTest : public ::testing::Test {
 protected:
  FolderCopyTest() {
    settings.ecgIni = dir.path() / "ecg.ini";
    settings.templateFile = TALVESK_TEMPLATE_DB;
    patient = test::addPatient(work(), "СИДОРОВ", "ПЁТР", "ИЛЬИЧ", 1, QDate(1955, 1, 2));
    // The numbers the tests give their studies never meet the generator's.
    test::run(work(), "ALTER SEQUENCE GEN_STUDY_ID RESTART WITH 100000");
  }
  db::Connection& work() { return w.db(); }
  QString folder() const { return QString::fromStdString((dir.path() / "target").string()); }

  // A study with number `number` and a main ECG of its own.
  int addStudy(int number) {
    const int id = test::addStudy(work(), patient, QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(number));
    test::run(work(), "UPDATE study SET id = :n WHERE id = :id", {{"n", number}, {"id", id}});
    QByteArray main(30000, '\0');
    for (int i = 0; i < main.size(); ++i) main[i] = static_cast<char>((i + number) & 0xFF);
    test::addEcg(work(), number, 0, {{"ECGDATA", main}});
    return number;
  }

  std::unique_ptr<FolderCopy> make(IConflictResolver* resolver = nullptr) {
    FolderCopyUi ui;
    ui.notify = [this](const QString& m) { notes.push_back(m); };
    ui.error = [this](const QString& m) { errors.push_back(m); };
    ui.setProgress = [this](int p) { progress.push_back(p); };
    ui.showProgress = [this](bool v) { shown.push_back(v); };
    ui.resolver = resolver;
    return std::make_unique<FolderCopy>(work(), settings, std::move(ui));
  }
  std::unique_ptr<db::Connection> target() {
    return test::openDatabase(QString::fromStdString((dir.path() / "target" / "W12.fdb").string()));
  }

  test::TemplateCopy w;
  test::TempDir dir;
  FolderCopySettings settings;
  int patient = 0;
  std::vector<QString> notes, errors;
  std::vector<int> progress;
  std::vector<bool> shown;
};

TEST_F(FolderCopyTest, TheChecksBeforeARun) {
  auto copy = make();
  EXPECT_FALSE(copy->copyByNumbers(folder(), 5, 4, false).started);
  EXPECT_FALSE(copy->copyByNumbers(folder(), 0, 10, false).started);
  EXPECT_FALSE(copy->copySingle(folder(), 0, false).started);
  EXPECT_EQ(errors, (std::vector<QString>{"Неправильно задан интервал", "Неправильный первый параметр интервала",
                                          "Номер пациента должен быть от 1 "}));
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
  // A folder of blanks: the message, and nothing written to the settings.
  EXPECT_FALSE(copy->copySingle(QStringLiteral("   "), 1, false).started);
  EXPECT_EQ(notes, (std::vector<QString>{"Выберите каталог для копирования!"}));
  EXPECT_FALSE(fs::exists(settings.ecgIni));
}

TEST_F(FolderCopyTest, ANewFolderGetsTheTemplate) {
  addStudy(7);
  auto copy = make();
  const FolderCopySummary s = copy->copySingle(QStringLiteral("  ") + folder() + QStringLiteral("/ "), 7, false);
  ASSERT_TRUE(s.started) << (errors.empty() ? "" : errors[0].toStdString());
  EXPECT_EQ(s.inserted, 1);
  EXPECT_EQ(IniFile(settings.ecgIni).readString("Options", "LastCopyOutFolder", ""),
            (folder() + QStringLiteral("/")).toStdString());
  EXPECT_EQ(notes, (std::vector<QString>{"Копирование завершено"}));
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(*) FROM study"), 1);
}

TEST_F(FolderCopyTest, AFolderWhoseParentIsMissingEndsTheRunBeforeAnything) {
  addStudy(1);
  auto copy = make();
  const QString deep = QString::fromStdString((dir.path() / "no" / "target").string());
  EXPECT_FALSE(copy->copySingle(deep, 1, false).started);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
  EXPECT_TRUE(notes.empty());
}

TEST_F(FolderCopyTest, AnIntervalIsReadInBlocksOfAThousand) {
  for (int n : {5, 6, 1500, 2400}) addStudy(n);
  auto copy = make();
  const FolderCopySummary s = copy->copyByNumbers(folder(), 1, 2500, false);
  EXPECT_EQ(s.inserted, 4);
  // The bar: 0 at the start, then per block 0 and the share of the interval
  // that the block start and the study's index within the block reach.
  EXPECT_EQ(progress, (std::vector<int>{0, 0, 0, 40, 0, 80}));
  EXPECT_EQ(shown.back(), false);
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(*) FROM study"), 4);
}

TEST_F(FolderCopyTest, ASecondRunAnsweredSkipAllLeavesTheTargetUnchanged) {
  for (int n = 1; n <= 4; ++n) addStudy(n);
  {
    auto first = make();
    ASSERT_EQ(first->copyByNumbers(folder(), 1, 4, false).inserted, 4);
  }
  const auto before = test::dataSnapshot(*target());
  SameAnswer resolver(ConflictAnswer::SkipAll);
  auto second = make(&resolver);
  const FolderCopySummary s = second->copyByNumbers(folder(), 1, 4, false);
  EXPECT_EQ(s.skipped, 4);
  EXPECT_EQ(resolver.asked, 1);
  EXPECT_EQ(test::dataSnapshot(*target()), before);
  // The next click asks again.
  second->copyByNumbers(folder(), 1, 4, false);
  EXPECT_EQ(resolver.asked, 2);
}

TEST_F(FolderCopyTest, AbortOnTheThirdOfTenKeepsTwo) {
  for (int n = 1; n <= 10; ++n) addStudy(n);
  {
    // The target holds the third study already.
    auto seed = make();
    ASSERT_EQ(seed->copySingle(folder(), 3, false).inserted, 1);
  }
  SameAnswer resolver(ConflictAnswer::Abort);
  notes.clear();
  auto copy = make(&resolver);
  const FolderCopySummary s = copy->copyByNumbers(folder(), 1, 10, false);
  EXPECT_TRUE(s.aborted);
  EXPECT_EQ(s.inserted, 2);
  EXPECT_EQ(resolver.asked, 1);
  EXPECT_EQ(notes, (std::vector<QString>{"Копирование завершено"}));
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(*) FROM study"), 3);
}

TEST_F(FolderCopyTest, KeepingNumbersGivesFreeNumbersAndTheGeneratorTheHighest) {
  for (int n : {3, 40, 41}) addStudy(n);
  {
    // The target already has a study numbered 40 of another patient.
    auto seed = make();
    ASSERT_TRUE(seed->openTarget(folder(), nullptr));
  }
  {
    auto t = target();
    const int other = test::addPatient(*t, "ДРУГОЙ");
    test::addStudy(*t, other);
    test::run(*t, "UPDATE study SET id = 40");
  }
  auto copy = make();
  const FolderCopySummary s = copy->copyByNumbers(folder(), 1, 100, true);
  EXPECT_EQ(s.inserted, 3);
  auto t = target();
  const auto ids = test::select(*t, "SELECT s.id FROM study s JOIN pacient p ON p.id = s.pacient_id "
                                    "WHERE p.fam = 'СИДОРОВ' ORDER BY s.id");
  // 3 was free; 40 was taken, so that study kept the number the target gave
  // it, 41, which the study numbered 41 then found taken.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].at("ID").toInt(), 3);
  EXPECT_EQ(ids[1].at("ID").toInt(), 41);
  EXPECT_EQ(ids[2].at("ID").toInt(), 42);
  const int highest = test::scalar(*t, "SELECT MAX(id) FROM study").toInt();
  EXPECT_EQ(test::scalar(*t, "SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE").toInt(), highest);
}

TEST_F(FolderCopyTest, AClickDuringARunStartsNoSecondRun) {
  for (int n = 1; n <= 3; ++n) addStudy(n);
  FolderCopyUi ui;
  std::unique_ptr<FolderCopy> copy;
  std::vector<bool> secondStarted;
  // The window repaints between studies, and the user clicks again.
  ui.afterStudy = [&] { secondStarted.push_back(copy->copySingle(folder(), 1, false).started); };
  copy = std::make_unique<FolderCopy>(work(), settings, std::move(ui));
  const FolderCopySummary s = copy->copyByNumbers(folder(), 1, 3, false);
  EXPECT_EQ(s.inserted, 3);
  EXPECT_EQ(secondStarted, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(copy->running());
  // A patient new to the target came once and carries all three studies.
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(*) FROM pacient"), 1);
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(DISTINCT pacient_id) FROM study"), 1);
}

TEST_F(FolderCopyTest, AnEmptyIntervalWritesNothingButStillEnds) {
  addStudy(50);
  auto copy = make();
  const FolderCopySummary s = copy->copyByNumbers(folder(), 1, 10, true);
  EXPECT_TRUE(s.started);
  EXPECT_EQ(s.inserted, 0);
  EXPECT_EQ(notes, (std::vector<QString>{"Копирование завершено"}));
  EXPECT_EQ(test::count(*target(), "SELECT COUNT(*) FROM study"), 0);
  EXPECT_EQ(test::scalar(*target(), "SELECT GEN_ID(GEN_STUDY_ID, 0) FROM RDB$DATABASE").toInt(), 0);
}

TEST_F(FolderCopyTest, TheListedStudiesInListOrderWithTheirProgress) {
  std::vector<int> listed;
  for (int n = 8; n >= 1; --n) listed.push_back(addStudy(n));
  test::run(work(), "UPDATE study SET doctorcode = 4, consulting = 2, z1 = 9");
  auto copy = make();
  const FolderCopySummary s = copy->copyListed(folder(), listed, false);
  EXPECT_EQ(s.inserted, 8);
  EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
  auto t = target();
  const auto rows = test::select(*t, "SELECT idfrom, inputdatetime, doctorcode, consulting, z1, consultant_id FROM study "
                                     "ORDER BY id");
  ASSERT_EQ(rows.size(), 8u);
  // Inserted in the list's order: the newest first.
  EXPECT_GT(rows[0].at("INPUTDATETIME").toDateTime(), rows[7].at("INPUTDATETIME").toDateTime());
  EXPECT_EQ(rows[0].at("DOCTORCODE").toInt(), 4);
  EXPECT_TRUE(rows[0].at("CONSULTING").isNull());
  EXPECT_EQ(rows[0].at("Z1").toInt(), 9);
  EXPECT_FALSE(rows[0].at("CONSULTANT_ID").isNull());
}

}  // namespace
}  // namespace talvesk::copying
