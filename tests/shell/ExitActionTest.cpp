/*
 * Runs the program through the startup fixture, clicks Exit in the main menu and checks what
 * leaving did about the database backup. ExitFixture writes the date and record number of the last
 * copy to ecg.ini, sets the current generator value and puts CopyingEngine in place of the
 * database engine. The run happens inside exit(), so a test changes files, engine or database
 * before that call and looks at copies, settings and messages after it.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "StartupFixture.h"
#include "core/IniFile.h"
#include "shell/ExitBackup.h"
#include "shell/MainForm.h"
#include "shell/MainMenuWindow.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

class CopyingEngine : public platform::IDatabaseBackup {
 public:
  bool copyDatabase(const std::filesystem::path& s, const std::filesystem::path& t, std::string& error) override {
    // Counted before the failure check, so a refused copy is a call as well.
    ++calls;
    if (fail) {
      error = "gbak: I/O error";
      return false;
    }
    std::error_code ec;
    return std::filesystem::copy_file(s, t, std::filesystem::copy_options::overwrite_existing, ec);
  }
  int calls = 0;
  bool fail = false;
};

std::string daysAgo(int days) {
  return QDateTime::currentDateTime().addDays(-days).toString("dd.MM.yyyy h:mm:ss").toStdString();
}

struct ExitFixture {
  // The extra text follows the [options] keys, so its first lines still belong to that section
  // until it opens another: ViewArchive=1 lands in [options], Address in [Common].
  ExitFixture(int days, long long generator, const std::string& extra = "") {
    test::writeFile(f.prog / "DTAFB" / "ecg.ini",
                    "[options]\r\nLastBackUp=" + daysAgo(days) + "\r\nlastECG=100\r\n" + extra);
    f.database.generator = generator;
    f.options.backup = &engine;
  }
  void exit() {
    f.options.started = [&](TFBase& base) {
      base.mainMenu()->button(MenuButton::Exit)->click();
      // Read right after the click, while the form still exists; it is gone once run() returns.
      stillVisible = base.isVisible();
    };
    f.run();
  }
  std::vector<std::filesystem::path> copies() const { return completeCopies(f.prog / "copy"); }

  StartupFixture f;
  CopyingEngine engine;
  // Starts as true so that a run which never reaches the click fails the visibility check.
  bool stillVisible = true;
};

TEST(ExitAction, CopyIsMadeWhenBothThresholdsArePassed) {
  // Both limits are passed by one: 31 days against 30, and 1101 - 100 = 1001 new records against
  // 1000.
  ExitFixture x(31, 1101);
  x.exit();
  EXPECT_FALSE(x.stillVisible);
  ASSERT_EQ(x.copies().size(), 1u);
  EXPECT_EQ(test::readFile(x.copies()[0] / "W12.fdb"), "database bytes");
  EXPECT_EQ(x.engine.calls, 1);
  const IniFile ini(x.f.prog / "DTAFB" / "ecg.ini");
  EXPECT_EQ(ini.readInteger("options", "lastecg", 0), 1101);
  EXPECT_EQ(ini.readString("options", "lastbackup").substr(0, 10),
            QDate::currentDate().toString("dd.MM.yyyy").toStdString());
  EXPECT_FALSE(x.f.database.isConnected);
}

TEST(ExitAction, TheFirstCopyWritesItsKeysInLowerCase) {
  ExitFixture x(0, 1500);
  // Replaces the settings the fixture wrote, so neither key of an earlier copy exists and both
  // have to be added.
  test::writeFile(x.f.prog / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=1\r\n");  // never copied before
  x.exit();
  ASSERT_EQ(x.copies().size(), 1u);
  const std::string text = test::readFile(x.f.prog / "DTAFB" / "ecg.ini");
  EXPECT_NE(text.find("\r\nlastecg=1500\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nlastbackup=" + QDate::currentDate().toString("dd.MM.yyyy").toStdString()),
            std::string::npos)
      << text;
}

TEST(ExitAction, NoCopyBelowEitherThreshold) {
  // Each pair passes one limit and sits exactly on the other: 1100 - 100 = 1000 records after 31
  // days, then 4900 records after 30 days.
  for (auto [days, generator] : {std::pair{31, 1100LL}, std::pair{30, 5000LL}}) {
    ExitFixture x(days, generator);
    const std::string before = test::readFile(x.f.prog / "DTAFB" / "ecg.ini");
    x.exit();
    EXPECT_FALSE(x.stillVisible);
    EXPECT_TRUE(x.copies().empty());
    EXPECT_EQ(x.engine.calls, 0);
    EXPECT_EQ(test::readFile(x.f.prog / "DTAFB" / "ecg.ini"), before);
  }
}

TEST(ExitAction, AFailedCopyIsReportedAndNotRecorded) {
  ExitFixture x(400, 5000);
  x.engine.fail = true;
  const std::string before = test::readFile(x.f.prog / "DTAFB" / "ecg.ini");
  x.exit();
  EXPECT_FALSE(x.stillVisible);
  // The old date and number stay in the file, so the copy is still due at the next exit.
  EXPECT_EQ(test::readFile(x.f.prog / "DTAFB" / "ecg.ini"), before);
  ASSERT_EQ(x.f.messages.entries.size(), 1u);
  EXPECT_EQ(x.f.messages.entries[0].kind, "warning");
  EXPECT_NE(x.f.messages.entries[0].text.find("W12.fdb: gbak: I/O error"), std::string::npos);
  const auto lines = x.f.errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(backup) W12.fdb: gbak: I/O error"), std::string::npos);
}

TEST(ExitAction, RotationKeepsTheConfiguredNumberOfEarlierCopies) {
  ExitFixture x(400, 5000);
  for (const char* n : {"2301010900", "2302010900", "2303010900"})
    test::writeFile(x.f.prog / "copy" / n / "W12.fdb", "old");
  test::writeFile(x.f.prog / "copy" / "notes" / "W12.fdb", "kept by hand");
  x.exit();
  const auto copies = x.copies();
  // Three earlier copies and the new one make four; the oldest goes, leaving two earlier ones plus
  // the new one. The notes folder is not counted, because its name is not a time.
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].filename(), "2302010900");
  EXPECT_FALSE(std::filesystem::exists(x.f.prog / "copy" / "2301010900"));
  EXPECT_TRUE(std::filesystem::exists(x.f.prog / "copy" / "notes"));
}

TEST(ExitAction, CityArchiveViewNeverCopies) {
  // 400 days and 4900 records would both call for a copy, so ViewArchive=1 is what prevents it.
  ExitFixture x(400, 5000, "ViewArchive=1\r\n[Common]\r\nAddress=server:/base\r\n");
  x.exit();
  EXPECT_FALSE(x.stillVisible);
  EXPECT_TRUE(x.copies().empty());
  EXPECT_EQ(x.f.database.connects.front(), "server:/base/W12.fdb");
}

TEST(ExitAction, UnreachableCityArchiveEndsAtOnce) {
  ExitFixture x(400, 5000, "ViewArchive=1\r\n[Common]\r\nAddress=server:/base\r\n");
  x.f.database.reachable = false;
  x.exit();
  EXPECT_FALSE(x.stillVisible);
  EXPECT_TRUE(x.copies().empty());
  // Even with the database out of reach, leaving shows no message box.
  EXPECT_TRUE(x.f.messages.entries.empty());
}

}  // namespace
}  // namespace talvesk::app
