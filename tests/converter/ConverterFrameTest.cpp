// The converter's frame without a database: the command line, the operation
// table with the dialog's rows and default folders, the login settings and
// the template copy.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "TestSupport.h"
#include "converter/CommandLine.h"
#include "converter/ConverterSetup.h"
#include "converter/Operations.h"

namespace talvesk::test {
namespace {
namespace fs = std::filesystem;
using namespace converter;

// source and target are filled for Copy and folder for Correct; a case of another mode expects all
// three empty.
struct LineCase {
  QStringList arguments;
  StartMode mode;
  QString source, target, folder;
};

TEST(ConverterCommandLineTest, TheFirstArgumentChoosesInAnyCase) {
  const QString data = "/opt/conv/dtafb";
  // The switch counts in first place: "-COPY" after another word still opens the window. Copy
  // needs two names, drops extra ones and trims spaces; with fewer it becomes CopyWithoutFiles and
  // even a single given name is not kept. "-CORR" takes a folder when exactly one follows, and
  // with none or two falls back to the data folder.
  const std::vector<LineCase> cases = {
      {{}, StartMode::Window, "", "", ""},
      {{"-S"}, StartMode::Window, "", "", ""},
      {{"копия", "-COPY"}, StartMode::Window, "", "", ""},
      {{"-copy", " /a/W12.fdb ", "/b/W12.fdb"}, StartMode::Copy, "/a/W12.fdb", "/b/W12.fdb", ""},
      {{" -CoPy ", "a", "b", "c", "d"}, StartMode::Copy, "a", "b", ""},
      {{"-COPY", "a"}, StartMode::CopyWithoutFiles, "", "", ""},
      {{"-COPY"}, StartMode::CopyWithoutFiles, "", "", ""},
      {{"-CORR"}, StartMode::Correct, "", "", data},
      {{"-corr", " /data/f "}, StartMode::Correct, "", "", "/data/f"},
      {{"-CORR", "/data/f", "/data/g"}, StartMode::Correct, "", "", data},
  };
  for (const auto& c : cases) {
    const auto got = parseCommandLine(c.arguments, data);
    const std::string what = c.arguments.join(' ').toStdString();
    EXPECT_EQ(got.mode, c.mode) << what;
    EXPECT_EQ(got.source, c.source) << what;
    EXPECT_EQ(got.target, c.target) << what;
    EXPECT_EQ(got.folder, c.folder) << what;
    // A start counts as unattended in each mode but Window, including CopyWithoutFiles, where
    // there is nothing to copy.
    EXPECT_EQ(isUnattended(got), c.mode != StartMode::Window) << what;
  }
}

TEST(ConverterOperationsTest, TwentyButtonsInTheirOrderWithTheirRows) {
  const auto& table = operationTable();
  std::vector<int> order;
  for (const auto& o : table) order.push_back(o.number);
  // Button order is not number order: 3 stands first and 2 comes after 12. Code that needs an
  // operation by its number has to use findOperation and not an index into the table.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2, 13, 14, 15, 16, 17, 18, 19, 20}));

  // The rows as the dialog shows them, written out per operation apart from
  // the table: From for 1, 2, 6 to 12 and 16 to 20; To for all but 18 and 19;
  // the date range for 6 and 20; the bar like From.
  const std::set<int> from = {1, 2, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20};
  for (const auto& o : table) {
    SCOPED_TRACE(o.number);
    // Expected values come from the set above and from number comparisons, so a changed table row
    // fails here under its operation number.
    EXPECT_EQ(o.from, from.count(o.number) == 1);
    EXPECT_EQ(o.progressBar, o.from);
    EXPECT_EQ(o.to, o.number != 18 && o.number != 19);
    EXPECT_EQ(o.dateRange, o.number == 6 || o.number == 20);
    EXPECT_EQ(o.keepNumbering, o.number == 1);
    EXPECT_EQ(o.criticalOnly, o.number == 16 || o.number == 17);
    EXPECT_EQ(o.sendingList, o.number == 18);
    EXPECT_EQ(o.copySettings, o.number == 20);
    EXPECT_FALSE(o.buttonCaption.isEmpty());
  }
  EXPECT_EQ(findOperation(3)->dialogCaption, "Корректировка структуры базы");
  EXPECT_EQ(findOperation(10)->dialogCaption, "Записать дагнозы из файла в базу");
  EXPECT_EQ(findOperation(19)->dialogCaption, "Получение доменов (из DWRServer\\DATA)");
  // Numbers outside 1 to 20 give a null pointer, so a caller with an unchecked number must test
  // the result before using it.
  EXPECT_EQ(findOperation(0), nullptr);
  EXPECT_EQ(findOperation(21), nullptr);
}

// The data folder goes to the side an operation works on. For 7 it becomes From and To is emptied;
// for 3 it becomes To and From is emptied; 16 to 19 leave both fields as typed.
TEST(ConverterOperationsTest, TheDataFolderGoesToTheOperationsSide) {
  const QString data = "/opt/conv/dtafb";
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    FolderFields fields{"/typed/from", "/typed/to"};
    applyDefaultFolders(n, data, fields);
    if (n == 2 || (n >= 7 && n <= 9)) {
      EXPECT_EQ(fields.from, data);
      EXPECT_EQ(fields.to, "");
    } else if (n >= 16 && n <= 19) {
      EXPECT_EQ(fields.from, "/typed/from");
      EXPECT_EQ(fields.to, "/typed/to");
    } else {
      EXPECT_EQ(fields.from, "");
      EXPECT_EQ(fields.to, data);
    }
    // Without the data folder both fields keep what the user typed.
    FolderFields kept{"/typed/from", "/typed/to"};
    // A null QString stands for a data folder that was not found. Then no operation may clear the
    // fields, since there is nothing to put in their place.
    applyDefaultFolders(n, QString(), kept);
    EXPECT_EQ(kept.from, "/typed/from");
    EXPECT_EQ(kept.to, "/typed/to");
  }
}

TEST(ConverterSetupTest, FindsTheDataFolderAndTheLoginSettings) {
  TempDir dir;
  {
    // Without the folder on disk, dataFolder is empty while dataFolderPath still tells where it
    // would be. The login falls back to built-in values.
    const auto s = converterSetup(dir.path());
    EXPECT_TRUE(s.dataFolder.isEmpty());
    EXPECT_EQ(s.dataFolderPath.toStdString(), (dir.path() / "dtafb").string());
    EXPECT_EQ(s.login.user, "sysdba");
    EXPECT_EQ(s.login.password, "plumwhist");
    EXPECT_EQ(s.templateDatabase, dir.path() / "dta_clear" / "W12.fdb");
  }
  // The folder is now in upper case and the keys below are in mixed case and reversed order, so
  // both lookups must ignore case. The path returned keeps the spelling found on disk.
  fs::create_directories(dir.path() / "DTAFB");
  writeFile(dir.path() / "DTAFB" / "ecg.ini", "[common]\r\ndbadminpassword=other\r\nDBAdminUser=keeper\r\n");
  const auto s = converterSetup(dir.path());
  EXPECT_EQ(s.dataFolder.toStdString(), (dir.path() / "DTAFB").string());
  EXPECT_EQ(s.dataFolderPath, s.dataFolder);
  EXPECT_EQ(s.login.user, "keeper");
  EXPECT_EQ(s.login.password, "other");
}

TEST(ConverterSetupTest, TheTemplateCopyOverwritesAndKeepsTheTemplatesDate) {
  TempDir dir;
  // 70,000 bytes is more than one 64 KiB block (65,536), so a copy that stopped after a single
  // such block would fail the content comparison.
  writeFile(dir / "template.fdb", std::string(70000, 'T'));
  // 400 days back is far from the time of the copy, so a target that took the current time could
  // not pass the date check.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(dir / "template.fdb", old);
  writeFile(dir / "W12.fdb", "an older, longer file that must be replaced whole........................");
  QString error;
  ASSERT_TRUE(copyTemplateDatabase(dir / "template.fdb", dir / "W12.fdb", &error)) << error.toStdString();
  EXPECT_EQ(readFile(dir / "W12.fdb"), std::string(70000, 'T'));
  EXPECT_EQ(fs::last_write_time(dir / "W12.fdb"), old);

  // A missing template must fail without leaving a file at the target, where an empty one could
  // later be taken for a database.
  EXPECT_FALSE(copyTemplateDatabase(dir / "missing.fdb", dir / "new.fdb", &error));
  EXPECT_FALSE(fs::exists(dir / "new.fdb"));
  // The target's folder is not created on demand: its absence is a failure, and the error text is
  // filled for the caller.
  EXPECT_FALSE(copyTemplateDatabase(dir / "template.fdb", dir / "no-such-folder" / "W12.fdb", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace talvesk::test
