/*
 * Runs the whole program start through ProgramMain inside a StartupFixture and checks how it ends
 * and what it leaves in windows, files, messages and the error log. Checks on live windows sit in
 * the started hook, which ProgramMain calls with the base window; checks on files and the outcome
 * follow after run() returns. Later tests cover failures injected at named stages, command line
 * switches, and the single-record start with its counter file pos.dta.
 */
#include "shell/ProgramMain.h"

#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "platform/SingleInstance.h"
#include "shell/MainForm.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

// The lock is taken first, in the same folder the fixture hands to the start as lockDir, so run()
// finds the place occupied. Detector code 4 would change ecg.ini if the start got that far, which
// makes the unchanged file a real check.
TEST(ProgramMain, SecondStartEndsSilentlyAndTouchesNothing) {
  StartupFixture f;
  f.detector.code = 4;
  test::writeFile(f.prog / "Errors.log", "");
  const std::string ini = test::readFile(f.prog / "DTAFB" / "ecg.ini");
  platform::SingleInstanceLock first("Talvesk12", f.dir.path());
  ASSERT_FALSE(first.anotherInstanceRuns());
  bool started = false;
  f.options.started = [&](TFBase&) { started = true; };
  EXPECT_EQ(f.run(), RunOutcome::SecondInstance);
  EXPECT_FALSE(started);
  EXPECT_TRUE(f.detector.calls.empty());
  EXPECT_TRUE(f.messages.entries.empty());
  EXPECT_EQ(test::readFile(f.prog / "Errors.log"), "");
  EXPECT_EQ(test::readFile(f.prog / "DTAFB" / "ecg.ini"), ini);
  EXPECT_EQ(test::readFile(f.prog / "DTAFB" / "W12.fdb"), "database bytes");
  EXPECT_FALSE(std::filesystem::exists(f.prog / "List"));
}

TEST(ProgramMain, MissingDatabaseShowsItsMessageAndEnds) {
  StartupFixture f;
  std::filesystem::remove(f.prog / "DTAFB" / "W12.fdb");
  bool started = false;
  f.options.started = [&](TFBase&) { started = true; };
  EXPECT_EQ(f.run(), RunOutcome::DatabaseMissing);
  EXPECT_FALSE(started);
  // The folder is announced before the error, so the order of the two entries matters here.
  ASSERT_EQ(f.messages.entries.size(), 2u);
  EXPECT_EQ(f.messages.entries[0].kind, "information");
  EXPECT_EQ(f.messages.entries[0].text, "SettingsDir " + (f.prog / "DTAFB").string());
  EXPECT_EQ(f.messages.entries[1].kind, "error");
  EXPECT_EQ(f.messages.entries[1].text,
            (f.prog / "DTAFB").string() + " База данных не найдена! Программа будет закрыта");
  EXPECT_TRUE(f.errorLines().empty());
}

TEST(ProgramMain, NormalStartShowsTheBandAndTheMainMenu) {
  StartupFixture f;
  // The flag proves that the hook ran; without it the expectations inside could be skipped and the
  // test would still pass.
  bool started = false;
  f.options.started = [&](TFBase& base) {
    started = true;
    EXPECT_TRUE(base.isVisible());
    EXPECT_EQ(base.height(), kBandHeight);
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmMainMenu);
    ASSERT_NE(base.mainMenu(), nullptr);
    EXPECT_TRUE(base.mainMenu()->isVisible());
    EXPECT_EQ(base.mainMenu()->y(), kBandHeight);
    EXPECT_EQ(base.LblVersion->text().toStdString(), " " + VersionCaption());
    EXPECT_TRUE(base.ECGTimer->isActive());
    EXPECT_TRUE(base.DelTimer->isActive());
    EXPECT_FALSE(base.Timer1->isActive());
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_TRUE(started);
  EXPECT_TRUE(f.messages.entries.empty());
  EXPECT_TRUE(std::filesystem::is_directory(f.prog / "List"));
  EXPECT_TRUE(std::filesystem::is_directory(f.prog / "KPK"));
  EXPECT_TRUE(std::filesystem::is_directory(f.prog / "Profile" / "Devices"));
}

// A stage to fail in and the stage names expected in the log. A failure inside a nested stage is
// logged there first and again by the enclosing stage, so kStageCreateFBase expects
// kStageCreateForms in front and its own line second.
struct StageCase {
  const char* stage;
  std::vector<const char*> linesNewestFirst;
};

class StageFailure : public ::testing::TestWithParam<StageCase> {};

TEST_P(StageFailure, LeavesItsLinesInErrorsLog) {
  StartupFixture f;
  const StageCase& c = GetParam();
  // The hook hears of each stage by name and throws a plain runtime_error at the chosen one; run()
  // must turn it into a TMyException.
  f.options.stageHook = [&](std::string_view stage) {
    if (stage == c.stage) throw std::runtime_error("injected failure");
  };
  try {
    f.run();
    ADD_FAILURE() << "the start went on";
  } catch (const TMyException& e) {
    // The exception that reaches the caller bears the name of the outermost stage, the same one as
    // the newest log line.
    EXPECT_EQ(e.Name(), c.linesNewestFirst.front());
    EXPECT_STREQ(e.what(), "injected failure");
  }
  const auto lines = f.errorLines();
  ASSERT_EQ(lines.size(), c.linesNewestFirst.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string tail = std::string(": (") + c.linesNewestFirst[i] + ") injected failure";
    // The length is compared first because size() - tail.size() is unsigned and would wrap on a
    // shorter line, making compare throw out_of_range.
    EXPECT_TRUE(lines[i].size() >= tail.size() && lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0)
        << lines[i];
    // Each line begins with its time, "DD/MM/YYYY HH:NN:SS".
    EXPECT_EQ(lines[i][2], '/');
    EXPECT_EQ(lines[i][5], '/');
  }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StageCase; without it a failing case is printed as raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.stage; }

// The cases are named by index, stage0 to stage8, because test names may hold only letters, digits
// and underscores, whatever the stage texts contain.
INSTANTIATE_TEST_SUITE_P(
    Stages, StageFailure,
    ::testing::Values(StageCase{kStageAfterExit, {kStageAfterExit}},
                      StageCase{kStageBeforeCreateForm, {kStageBeforeCreateForm}},
                      StageCase{kStageCreateForms, {kStageCreateForms}},
                      StageCase{kStageCreateFBase, {kStageCreateForms, kStageCreateFBase}},
                      StageCase{kStageCreateMainMenu, {kStageCreateForms, kStageCreateMainMenu}},
                      StageCase{kStageCreateAccumZaryad, {kStageCreateForms, kStageCreateAccumZaryad}},
                      StageCase{kStageCreateTermoprinterForms, {kStageCreateForms, kStageCreateTermoprinterForms}},
                      StageCase{kStageAfterCreateForms, {kStageAfterCreateForms}},
                      StageCase{kStageRun, {kStageRun}}),
    [](const auto& info) { return "stage" + std::to_string(info.index); });

TEST(ProgramMain, DetectedCardiomoduleGoesToTheSettingsFile) {
  StartupFixture f;
  f.detector.code = 4;
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  ASSERT_EQ(f.detector.calls.size(), 1u);
  EXPECT_EQ(f.detector.calls[0], f.prog / "DTAFB" / "ecg.ini");
  const IniFile ini(f.prog / "DTAFB" / "ecg.ini");
  EXPECT_EQ(ini.readInteger("options", "cardiomodule", 0), 4);
  // The fixture's own key must survive the write; the default of -1 would expose a lost key, as 0
  // does for the cardiomodule above.
  EXPECT_EQ(ini.readInteger("options", "TermoPrinter", -1), 1);
}

// An ecg.ini in the Windows folder takes over completely: the detector is given its path, the code
// is written there, and the file in DTAFB stays unchanged to the byte.
TEST(ProgramMain, DetectedCardiomoduleGoesToTheWindowsFolderFileWhenThereIsOne) {
  StartupFixture f;
  f.detector.code = 2;
  test::writeFile(f.dir / "etc" / "ecg.ini", "[Options]\r\nPort=3\r\n");
  const std::string own = test::readFile(f.prog / "DTAFB" / "ecg.ini");
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_EQ(f.detector.calls.at(0), f.dir / "etc" / "ecg.ini");
  EXPECT_EQ(IniFile(f.dir / "etc" / "ecg.ini").readInteger("options", "cardiomodule", 0), 2);
  EXPECT_EQ(test::readFile(f.prog / "DTAFB" / "ecg.ini"), own);
}

// The fake detector answers 0 unless told otherwise, which means nothing was found, so no key may
// be written.
TEST(ProgramMain, NoCardiomoduleLeavesTheSettingsAlone) {
  StartupFixture f;
  const std::string own = test::readFile(f.prog / "DTAFB" / "ecg.ini");
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_EQ(test::readFile(f.prog / "DTAFB" / "ecg.ini"), own);
}

TEST(ProgramMain, CardiographWindowsExistOnlyOnCardiographWorkstations) {
  for (int termo : {0, 1}) {
    // Each value gets a fresh fixture, so windows and settings of the first start cannot leak into
    // the second. With 0 the USB timer runs and the Ferun06 list is absent; with 1 it is the other
    // way round.
    StartupFixture f;
    test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=" + std::to_string(termo) + "\r\n");
    f.options.started = [&](TFBase& base) {
      // The first family's list window is made by every mode change anyway.
      EXPECT_TRUE(base.windowExists(WorkWindow::FerunList));
      EXPECT_EQ(base.windowExists(WorkWindow::Ferun06List), termo > 0);
      EXPECT_EQ(base.availableResetUSBDevicesTimer->isActive(), termo == 0);
    };
    EXPECT_EQ(f.run(), RunOutcome::Finished);
  }
}

TEST(ProgramMain, ArchiveSwitchOpensTheArchiveOnceTheLoopRuns) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    EXPECT_TRUE(base.Timer1->isActive());
    EXPECT_EQ(base.Timer1->interval(), 10);
    // The message loop is switched off in these tests, so the timer would not fire by itself and
    // its handler is called directly.
    base.Timer1Timer();
    EXPECT_FALSE(base.Timer1->isActive());
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmKatalog);
    EXPECT_TRUE(base.windowVisible(WorkWindow::Katalog));
    EXPECT_FALSE(base.mainMenu()->isVisible());
    EXPECT_TRUE(base.windowExists(WorkWindow::RegCM));
    EXPECT_TRUE(base.windowExists(WorkWindow::ECGWork));
  };
  EXPECT_EQ(f.run({"-a", "-4711"}), RunOutcome::Finished);
}

// No commandLineImport is set here, so -TV has nobody to take it: the main menu stays and one line
// goes to the error log.
TEST(ProgramMain, SwitchWithoutItsHandlerIsLogged) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    base.Timer1Timer();
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmMainMenu);
  };
  EXPECT_EQ(f.run({"-TV"}), RunOutcome::Finished);
  const auto lines = f.errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(commandline) -TV"), std::string::npos);
}

TEST(ProgramMain, AReferralSwitchGoesToTheExchangeAndThenToTheRegistration) {
  StartupFixture f;
  std::vector<std::string> handed;
  f.options.commandLineImport = [&](const CommandLine& cl) {
    handed.push_back(cl.firstSwitch + " " + cl.CmdLineStartFile);
    return true;
  };
  f.options.started = [&](TFBase& base) {
    base.Timer1Timer();
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmCardiomodule);
  };
  // Blanks around both arguments are cut off and the switch is raised to capitals, while the file
  // name keeps its case, as it must on case-sensitive file systems.
  EXPECT_EQ(f.run({" -parus ", " /Srv/Parus/Ref-7.XML "}), RunOutcome::Finished);
  EXPECT_EQ(handed, std::vector<std::string>{"-PARUS /Srv/Parus/Ref-7.XML"});
  EXPECT_TRUE(f.errorLines().empty());
}

// A plain folder argument moves the data but not the settings, which are still read from DTAFB. It
// also overrides WorkBase: the value /srv/base in the file must come out empty.
TEST(ProgramMain, DataFolderOnTheCommandLine) {
  StartupFixture f;
  const auto data = f.dir.path() / "otherdata";
  test::writeFile(data / "W12.fdb", "x");
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[Common]\r\nWorkBase=/srv/base\r\n");
  f.options.started = [&](TFBase& base) {
    EXPECT_EQ(base.config().DataPath, data);
    EXPECT_EQ(base.config().SettingsDir, f.prog / "DTAFB");
    EXPECT_EQ(base.Settings().WorkBase, "");
  };
  EXPECT_EQ(f.run({data.string()}), RunOutcome::Finished);
}

}  // namespace
}  // namespace talvesk::app

namespace talvesk::app {
namespace {

// Builds the ten bytes of pos.dta: 1, 2 and 2024 start at bytes 0, 2 and 4, and the last number
// fills bytes 6 to 9, low byte first. 2024 is 0x07E8, so byte 4 is E8 and byte 5 is 07.
std::string posBytes(int lastNum) {
  std::string b(10, '\0');
  const int d = 1, m = 2, y = 2024;
  b[0] = static_cast<char>(d);
  b[2] = static_cast<char>(m);
  b[4] = static_cast<char>(y & 0xFF);
  b[5] = static_cast<char>(y >> 8);
  for (int i = 0; i < 4; ++i) b[6 + static_cast<std::size_t>(i)] = static_cast<char>((lastNum >> (8 * i)) & 0xFF);
  return b;
}

// Reads back the number posBytes writes. A file of another size gives -1, which no case expects.
int posLastNum(const std::filesystem::path& file) {
  const std::string b = test::readFile(file);
  if (b.size() != 10) return -1;
  int v = 0;
  // The cast to unsigned char prevents sign extension; a byte of 0x80 or more would otherwise set
  // all the higher bits of the result.
  for (int i = 0; i < 4; ++i) v |= static_cast<int>(static_cast<unsigned char>(b[6 + static_cast<std::size_t>(i)])) << (8 * i);
  return v;
}

// The number stored in pos.dta, the database's study generator, and the number the new record must
// get.
struct SingleCase {
  int lastNum;
  long long generator;
  int expected;
};

void PrintTo(const SingleCase& c, std::ostream* os) {
  *os << "pos " << c.lastNum << ", generator " << c.generator << " -> " << c.expected;
}

class SingleRecord : public ::testing::TestWithParam<SingleCase> {};

// The number taken must agree in two places, pos.dta and the name of the copy: with 7 stored and
// the generator at 10, pos.dta holds 8 afterwards and the record lies in Mobile8.dta.
TEST_P(SingleRecord, TakesTheNextNumberShowsTheRecordAndEnds) {
  test::StartupFixture f;
  const auto rec = f.dir.path() / "record";
  test::writeFile(rec / "Mobile1.dta", "mobile record");
  test::writeFile(rec / "W12.fdb", "database bytes");  // a developers' build works in the folder itself
  const auto data = IsDebugBuild() ? rec : f.prog / "DTAFB";
  test::writeFile(data / "pos.dta", posBytes(GetParam().lastNum));
  f.database.generator = GetParam().generator;
  // Starts as true so that the test fails if the hook is never called.
  bool open = true;
  f.options.started = [&](TFBase& base) { open = base.isVisible(); };
  EXPECT_EQ(f.run({"-S", rec.string()}), RunOutcome::Finished);
  EXPECT_FALSE(open);
  const int n = GetParam().expected;
  EXPECT_EQ(posLastNum(data / "pos.dta"), n);
  const auto copy = data / ("Mobile" + std::to_string(n) + ".dta");
  EXPECT_EQ(test::readFile(copy), "mobile record");
  // The copy must keep the time of its source, not the time of copying.
  EXPECT_EQ(std::filesystem::last_write_time(copy), std::filesystem::last_write_time(rec / "Mobile1.dta"));
  // The record's window is modal; the fixture's runner notes its title and returns at once, so
  // nothing waits for a click.
  EXPECT_EQ(f.modalTitles, std::vector<std::string>{"Рабочее место ЭКГ"});
}

INSTANTIATE_TEST_SUITE_P(Numbers, SingleRecord,
                         ::testing::Values(SingleCase{7, 10, 8},    // a known counter goes on
                                           SingleCase{10, 10, 1},   // beyond the studies: from 1
                                           SingleCase{0, 10, 2}));  // no valid counter: 1, then the next

}  // namespace
}  // namespace talvesk::app
