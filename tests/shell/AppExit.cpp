// The exit of the main menu on a workstation with its real study database:
// the copy is made by the engine's backup tool, recorded in the data folder's
// ecg.ini, and opens as a database of its own.

#include <gtest/gtest.h>

#include <QDateTime>

#include "DatabaseTestSupport.h"
#include "StartupFixture.h"
#include "core/IniFile.h"
#include "shell/ExitBackup.h"
#include "shell/MainForm.h"

namespace talvesk {
namespace {

namespace fs = std::filesystem;

TEST(ExitOnTheWorkDatabase, CopiesTheDatabaseAndRecordsTheCopy) {
  test::useTestEngine();
  test::StartupFixture f;
  f.options.database = nullptr;  // the main form's own connection
  fs::remove(f.prog / "DTAFB" / "W12.fdb");
  fs::copy_file(test::templateDatabase(), f.prog / "DTAFB" / "W12.fdb");
  fs::permissions(f.prog / "DTAFB" / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  {
    auto c = test::openDatabase(QString::fromStdString((f.prog / "DTAFB" / "W12.fdb").string()));
    const int patient = test::addPatient(*c, QStringLiteral("КОПИЕВ"));
    test::addStudy(*c, patient);
    test::scalar(*c, "select gen_id(gen_study_id, 2000) from rdb$database");
  }
  const std::string last = QDateTime::currentDateTime().addDays(-45).toString("dd.MM.yyyy h:mm:ss").toStdString();
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nLastBackUp=" + last + "\r\nlastECG=5\r\n");

  bool closed = false;
  f.options.started = [&](app::TFBase& base) {
    base.mainMenu()->button(app::MenuButton::Exit)->click();
    closed = !base.isVisible();
  };
  EXPECT_EQ(f.run(), app::RunOutcome::Finished);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(f.messages.entries.empty());
  EXPECT_TRUE(f.errorLines().empty()) << f.errorLines().front();

  const auto copies = app::completeCopies(f.prog / "copy");
  ASSERT_EQ(copies.size(), 1u);
  auto copy = test::openDatabase(QString::fromStdString((copies[0] / "W12.fdb").string()));
  EXPECT_EQ(test::scalar(*copy, "select fam from pacient").toString(), QStringLiteral("КОПИЕВ"));
  const IniFile ini(f.prog / "DTAFB" / "ecg.ini");
  const long long generator = test::scalar(*copy, "select gen_id(gen_study_id, 0) from rdb$database").toLongLong();
  EXPECT_EQ(ini.readInteger("options", "lastECG", 0), generator);
  EXPECT_NE(ini.readString("options", "LastBackUp"), last);
}

}  // namespace
}  // namespace talvesk
