// The converter's unattended runs, through the program itself: each prints
// what it does, ends by itself and gives its exit code.

#include <gtest/gtest.h>

#include <QProcess>

#include "StoreFixture.h"
#include "converter/ConverterRun.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  QString out;
  QString err;
};

// A program folder of its own with the template database in dtafb.
class UnattendedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestEngine();
    fs::create_directories(home.path() / "dtafb");
    fs::copy_file(templateDatabase(), database());
  }

  fs::path database() const { return home.path() / "dtafb" / "W12.fdb"; }
  QString path(const fs::path& p) const { return QString::fromStdString(p.string()); }

  Outcome run(const QStringList& arguments) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVESK_HOME", path(home.path()));
    p.setProcessEnvironment(env);
    p.start(TALVESK_CONVERTER, arguments);
    // Generous: the first start prepares the program's engine folder.
    EXPECT_TRUE(p.waitForFinished(180000)) << "the unattended run did not end by itself";
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // One patient with a study stored a century too early and one of today.
  void addStudies(const fs::path& file) {
    auto c = openDatabase(path(file));
    ASSERT_TRUE(c);
    const int patient = addPatient(*c, "СИДОРОВ");
    for (const auto& t : {QDateTime(QDate(1911, 3, 15), QTime(10, 20, 30)), QDateTime(QDate(2024, 3, 5), QTime(9, 0))}) {
      db::Query q(*c, "INSERT INTO STUDY (PACIENT_ID, INPUTDATETIME) VALUES (:p, :t)");
      q.bind("p", patient).bind("t", t);
      ASSERT_TRUE(q.exec()) << q.error().toStdString();
    }
  }

  void expectCorrected(const fs::path& file) {
    auto c = openDatabase(path(file));
    ASSERT_TRUE(c);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM CLINIC"), 1);
    EXPECT_EQ(scalar(*c, "SELECT MIN(INPUTDATETIME) FROM STUDY").toDateTime(),
              QDateTime(QDate(2011, 3, 15), QTime(10, 20, 30)));
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM STUDY WHERE OTDEL_ID IS NULL OR CONSULTANT_ID IS NULL"), 0);
  }

  int clinics(const fs::path& file) {
    auto c = openDatabase(path(file));
    return c ? count(*c, "SELECT COUNT(*) FROM CLINIC") : -1;
  }

  TempDir home;
};

TEST_F(UnattendedRunTest, CorrectionOfTheDataFolderWithoutOrWithTwoArguments) {
  ASSERT_NO_FATAL_FAILURE(addStudies(database()));
  const auto first = run({"-CORR"});
  EXPECT_EQ(first.code, converter::kExitDone) << first.err.toStdString();
  EXPECT_TRUE(first.out.contains("Корректировка завершена!")) << first.out.toStdString();
  expectCorrected(database());

  // Two further arguments are not one folder: the data folder again, and a
  // second run adds no second clinic.
  const auto second = run({"-corr", "/no/such/f", "/no/such/g"});
  EXPECT_EQ(second.code, converter::kExitDone) << second.err.toStdString();
  EXPECT_EQ(clinics(database()), 1);
}

TEST_F(UnattendedRunTest, CorrectionOfTheFolderGiven) {
  TempDir other;
  const auto file = other.path() / "W12.fdb";
  fs::copy_file(templateDatabase(), file);
  ASSERT_NO_FATAL_FAILURE(addStudies(file));
  const auto r = run({"-CORR", path(other.path())});
  EXPECT_EQ(r.code, converter::kExitDone) << r.err.toStdString();
  expectCorrected(file);
  EXPECT_EQ(clinics(database()), 0);  // the data folder's database was not touched
}

TEST_F(UnattendedRunTest, AFailedCorrectionSaysWhyAndEnds) {
  TempDir empty;
  const auto missing = run({"-CORR", path(empty.path())});
  EXPECT_EQ(missing.code, converter::kExitFailed);
  EXPECT_TRUE(missing.err.contains("Укажите путь к корректируемой базе!")) << missing.err.toStdString();
  EXPECT_FALSE(missing.out.contains("Корректировка завершена!"));
  EXPECT_TRUE(fs::is_empty(empty.path()));

  writeFile(empty / "W12.fdb", std::string(8192, 'x'));
  const auto broken = run({"-CORR", path(empty.path())});
  EXPECT_EQ(broken.code, converter::kExitFailed);
  EXPECT_FALSE(broken.err.trimmed().isEmpty());
  EXPECT_FALSE(broken.out.contains("Корректировка завершена!"));
}

TEST_F(UnattendedRunTest, TheCopySwitchInAnyCaseAndWithoutItsFiles) {
  // No template beside the program: the missing target cannot be made.
  const auto lower = run({"-copy", "/x/a.fdb", "/x/b.fdb"});
  EXPECT_EQ(lower.code, converter::kExitFailed);
  EXPECT_FALSE(lower.err.trimmed().isEmpty());
  EXPECT_FALSE(lower.err.contains(converter::kMissingParameters));

  const auto one = run({"-COPY", "/x/a.fdb"});
  EXPECT_EQ(one.code, converter::kExitMissingParameters);
  EXPECT_TRUE(one.err.contains(converter::kMissingParameters)) << one.err.toStdString();
}

TEST_F(UnattendedRunTest, TheCopyMakesTheTargetAndCopiesEveryStudyOnce) {
  fs::create_directories(home.path() / "dta_clear");
  fs::copy_file(templateDatabase(), home.path() / "dta_clear" / "W12.fdb");
  ASSERT_NO_FATAL_FAILURE(addStudies(database()));
  {
    auto c = openDatabase(path(database()));
    test::run(*c, "UPDATE pacient SET card = 'К-7'");
    // A study is recognised by its main ECG.
    for (const auto& r : select(*c, "SELECT id FROM study"))
      addEcg(*c, r.at("ID").toInt(), 0, {{"ECGDATA", QByteArray(3000, static_cast<char>(r.at("ID").toInt()))}});
  }
  const fs::path target = home.path() / "target.fdb";
  for (int pass = 0; pass < 2; ++pass) {
    const auto copied = run({"-COPY", " " + path(database()) + " ", path(target)});
    EXPECT_EQ(copied.code, converter::kExitDone) << copied.err.toStdString();
    auto c = openDatabase(path(target));
    ASSERT_TRUE(c);
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM study"), 2) << "pass " << pass;
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM pacient"), 1);
    // The command line's copy gives a new patient no card.
    EXPECT_TRUE(scalar(*c, "SELECT card FROM pacient").isNull());
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM study WHERE otdel_id IS NOT NULL AND otdel_id > 1"), 0);
  }
}

}  // namespace
}  // namespace talvesk::test
