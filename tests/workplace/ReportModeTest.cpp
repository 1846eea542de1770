#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "workplace/ReportMode.h"

namespace talvesk::workplace {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing report fails the comparison
// with its expected text.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A database of studies 1..40 (the generator at 40, study 13 deleted) whose
// protocols name their study.
struct FakeStudies {
  std::vector<int> printed;
  bool protocolFails = false;
  ReportModeServices services(const fs::path& programDir) {
    ReportModeServices s;
    s.programDir = programDir;
    // Used when the arguments name no study: "-PRINTRTF" alone reports study 40.
    s.generatorValue = [](std::string*) { return std::optional<int>(40); };
    s.studyExists = [](int study, std::string*) { return std::optional<bool>(study >= 1 && study <= 40 && study != 13); };
    // The callback holds a pointer to this object, so the services must not outlive it.
    s.protocolRtf = [this](int study, std::string* error) -> std::optional<std::string> {
      // Noted before the failure check, so a failed attempt is listed too.
      printed.push_back(study);
      if (protocolFails) {
        *error = "SelectPacient " + std::to_string(study);
        return std::nullopt;
      }
      return "{\\rtf1 study " + std::to_string(study) + "}";
    };
    return s;
  }
};

class ReportModeTest : public ::testing::Test {
 protected:
  ReportModeTest() { MyExceptionLog().Open(dir / "Errors.log"); }
  std::string log() { return cp::cp1251ToUtf8(readAll(dir / "Errors.log")); }  // the log is in Windows-1251
  test::TempDir dir;
  FakeStudies studies;
};

TEST_F(ReportModeTest, TheArgumentsNameTheStudyAndTheFolder) {
  const fs::path out = dir / "out";
  struct Case {
    std::vector<std::string> params;
    int study;
    fs::path folder;
  };
  // The switch matches in either letter case and with spaces around it. A lone second argument is
  // a study if it is a number, otherwise the folder, and then the study is the generator's 40.
  // Without a folder the report goes to "rtf" under the program directory; missing nested folders
  // are created.
  const std::vector<Case> cases = {
      {{"-PRINTRTF"}, 40, dir / "rtf"},
      {{" -printrtf "}, 40, dir / "rtf"},
      {{"-PRINTRTF", "12"}, 12, dir / "rtf"},
      {{"-PRINTRTF", out.string() + "/"}, 40, out},
      {{"-PRINTRTF", "7", (out / "deep" / "er").string()}, 7, out / "deep" / "er"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunPrintRtfReport(c.params, studies.services(dir.path())), c.study) << c.params.size();
    EXPECT_EQ(readAll(c.folder / ("report_" + std::to_string(c.study) + ".rtf")),
              "{\\rtf1 study " + std::to_string(c.study) + "}");
  }
  EXPECT_EQ(studies.printed, (std::vector<int>{40, 40, 12, 40, 7}));
  EXPECT_EQ(log(), "");
}

TEST_F(ReportModeTest, ARefusedStartLogsWhyWritesNoReportAndEndsWithZero) {
  // A regular file stands where a parent folder is needed, so creating "sub" below it must fail.
  fs::create_directories(dir / "blocked");
  { std::ofstream(dir / "blocked" / "file") << "x"; }
  struct Case {
    std::vector<std::string> params;
    std::string logged;
  };
  // With a third argument present, "abc" has to be a study number and is not taken as a folder.
  const std::vector<Case> cases = {
      {{"-PRINTRTF", "abc", "12"}, "Неправильно введен № исследования abc"},
      {{"-PRINTRTF", "77"}, "Исследование №77 не существует!"},
      {{"-PRINTRTF", "13"}, "Исследование №13 не существует!"},
      {{"-PRINTRTF", "5", (dir / "blocked" / "file" / "sub").string()},
       "Каталог \"" + (dir / "blocked" / "file" / "sub").string() + "\" не создан!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunPrintRtfReport(c.params, studies.services(dir.path())), 0) << c.logged;
    // The log grows over the cases; each expected text is different, so an earlier entry cannot
    // satisfy a later case.
    EXPECT_NE(log().find(c.logged), std::string::npos) << c.logged << "\n" << log();
  }
  // Even the folder failure comes before the protocol is asked for.
  EXPECT_TRUE(studies.printed.empty());
  EXPECT_FALSE(fs::exists(dir / "rtf"));
}

TEST_F(ReportModeTest, AStudyThatCannotBeSelectedIsNoSuccess) {
  studies.protocolFails = true;
  EXPECT_EQ(RunPrintRtfReport({"-PRINTRTF", "12"}, studies.services(dir.path())), 0);
  EXPECT_FALSE(fs::exists(dir / "rtf" / "report_12.rtf"));
  EXPECT_NE(log().find("SelectPacient 12"), std::string::npos);
}

TEST_F(ReportModeTest, TheStartUpPatientReportTakesTheRegisteredStudy) {
  EXPECT_FALSE(isStartXmlReport({"-STARTXML", "p.xml"}));
  EXPECT_FALSE(isStartXmlReport({"-PARUS", "p.xml", "-PRINTRTF"}));
  ASSERT_TRUE(isStartXmlReport({"-startxml", "p.xml", " -PrintRtf"}));
  // The study comes from the caller: 21 is reported, not the generator's 40.
  EXPECT_EQ(RunStartXmlReport({"-STARTXML", "p.xml", "-PRINTRTF"}, 21, studies.services(dir.path())), 21);
  EXPECT_EQ(readAll(dir / "rtf" / "report_21.rtf"), "{\\rtf1 study 21}");
  const fs::path out = dir / "mis" / "reports";
  EXPECT_EQ(RunStartXmlReport({"-STARTXML", "p.xml", "-PRINTRTF", out.string() + "/"}, 22, studies.services(dir.path())),
            22);
  EXPECT_EQ(readAll(out / "report_22.rtf"), "{\\rtf1 study 22}");
  EXPECT_TRUE(isPrintRtfStart({"-PRINTRTF"}));
  EXPECT_FALSE(isPrintRtfStart({"-STARTXML", "p.xml", "-PRINTRTF"}));
}

}  // namespace
}  // namespace talvesk::workplace
