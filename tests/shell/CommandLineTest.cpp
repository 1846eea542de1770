/*
 * Checks how the program's parameters become startup settings, and how those settings choose the
 * data folder. A table gives parameter lists with their expected fields and runs them through one
 * parameterised test. A separate test feeds parsed results to chooseDataFolder, the step that
 * follows parsing at startup.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace talvesk::app {
namespace {

// The field order matters, as the table rows are filled in by position: parameters first, then the
// expected results.
struct Case {
  std::vector<std::string> params;
  bool armTimer1;
  int pFlag;
  std::string password;
  bool single;
  std::string dataFolder;
  std::string startFile;
};

// GoogleTest finds this function by its name and prints a failing row with it. The brackets make
// leading and trailing spaces in a parameter visible.
void PrintTo(const Case& c, std::ostream* os) {
  for (const auto& p : c.params) *os << '[' << p << "] ";
}

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, ParsesAsTheSwitchTableSays) {
  const Case& c = GetParam();
  const CommandLine cl = parseCommandLine(c.params);
  EXPECT_EQ(cl.armTimer1, c.armTimer1);
  EXPECT_EQ(cl.CmdLinePFlag, c.pFlag);
  EXPECT_EQ(cl.ExpertPassword, c.password);
  EXPECT_EQ(cl.SingleRecordMode, c.single);
  EXPECT_EQ(cl.dataFolderParam, c.dataFolder);
  EXPECT_EQ(cl.CmdLineStartFile, c.startFile);
  // The record folder has no column of its own: it equals the data folder in single-record mode
  // and is empty otherwise.
  EXPECT_EQ(cl.RecordFolderParam, c.single ? c.dataFolder : "");
}

// Position and number matter as well as spelling. "-L" then "-P" sets the flag to 1, but the
// reverse order or a third parameter leaves it 0. A password loses its leading hyphen, so "-12345"
// gives "12345". Of two plain folders the last one wins.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTable,
    ::testing::Values(
        Case{{}, false, 0, "", false, "", ""},
        Case{{"-L", "-P"}, true, 1, "", false, "", ""},
        Case{{" -l ", " -p"}, true, 1, "", false, "", ""},
        Case{{"-L", "-P", "x"}, true, 0, "", false, "x", ""},
        Case{{"-P", "-L"}, false, 0, "", false, "", ""},
        Case{{"-L"}, true, 0, "", false, "", ""},
        Case{{"-a", "-12345"}, true, 0, "12345", false, "", ""},
        Case{{"-A"}, true, 0, "", false, "", ""},
        // Without the leading hyphen the password is also taken as the data folder.
        Case{{"-A", "Secret"}, true, 0, "Secret", false, "Secret", ""},
        Case{{"-A", "-x", "y"}, true, 0, "", false, "y", ""},
        Case{{"-PARUS", " /tmp/ref.xml "}, true, 0, "", false, "", "/tmp/ref.xml"},
        Case{{"-startxml", "/tmp/p.xml"}, true, 0, "", false, "", "/tmp/p.xml"},
        // The file's name keeps its case: on this system it is part of the path.
        Case{{"-Parus", "/Data/Referrals/REF-1.XML"}, true, 0, "", false, "", "/Data/Referrals/REF-1.XML"},
        Case{{" -a "}, true, 0, "", false, "", ""},
        // A slash is no switch character here: "/A" is a data folder.
        Case{{"/A"}, false, 0, "", false, "/A", ""},
        Case{{"-TV", "/data"}, true, 0, "", false, "", ""},
        Case{{"-PRINTRTF", "/data"}, false, 0, "", false, "", ""},
        Case{{"/data/one", "/data/two"}, false, 0, "", false, "/data/two", ""},
        Case{{"/rec", "-S"}, false, 0, "", true, "/rec", ""},
        Case{{"-single", "/rec"}, false, 0, "", true, "/rec", ""},
        Case{{"-Х"}, false, 0, "", false, "", ""}));

TEST(CommandLine, DataFolderChoice) {
  const std::filesystem::path prog = "/opt/talvesk";
  // The third argument tells a debug build from a release one; false stands for release.
  auto plain = chooseDataFolder(parseCommandLine({}), prog, false);
  EXPECT_EQ(plain.DataPath, prog / "DTAFB");
  EXPECT_TRUE(plain.readWorkBaseKeys);

  auto given = chooseDataFolder(parseCommandLine({"/mnt/data"}), prog, false);
  EXPECT_EQ(given.DataPath, "/mnt/data");
  // The work base keys are read with the program's own DTAFB and not with a folder named on the
  // command line.
  EXPECT_FALSE(given.readWorkBaseKeys);

  // Single-record mode keeps DTAFB in a release build; a debug build uses the folder.
  auto singleRelease = chooseDataFolder(parseCommandLine({"-S", "/rec"}), prog, false);
  EXPECT_EQ(singleRelease.DataPath, prog / "DTAFB");
  EXPECT_TRUE(singleRelease.readWorkBaseKeys);
  auto singleDebug = chooseDataFolder(parseCommandLine({"-S", "/rec"}), prog, true);
  EXPECT_EQ(singleDebug.DataPath, "/rec");
}

}  // namespace
}  // namespace talvesk::app
