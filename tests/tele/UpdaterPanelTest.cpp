// The updater panel's logic: the kept releases, the reinstall with its level
// note, the three update sources with a fake updater, and the city archive's
// package fetched from the fake centre.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeCentre.h"
#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "settings/UpdaterConfiguration.h"
#include "tele/UpdaterPanel.h"

namespace talvesk::tele {
namespace {

namespace fs = std::filesystem;

// A throwaway program folder for one test: a launcher rooted there, a recorder in place of the
// updater, and the exit codes the panel asked for. dir stays declared before launcher, because
// members are initialised in declaration order and launcher takes its path from dir.
struct Program {
  test::TempDir dir;
  platform::ProgramLauncher launcher{dir.path()};
  std::vector<int> exits;
  // The exit hook only notes the code, so the test process lives on and can check it. It holds
  // this, so the Program has to outlive each panel made with these hooks.
  UpdaterPanelModel::Hooks hooks() {
    UpdaterPanelModel::Hooks h;
    h.exitProcess = [this](int code) { exits.push_back(code); };
    return h;
  }
  Program() { test::writeArgumentRecorder(dir / "Updater.exe", dir / "updater-started"); }
};

// A release folder is a letter and a date as ddmmyy. The id turns the date round to yymmdd so that
// plain text order is date order: R150307 gives 070315, U010208 gives 080201. R15037 has six
// characters and R010101 is a file, so three of the five entries remain.
TEST(UpdaterReleases, SevenCharacterFoldersListInDateOrder) {
  test::TempDir backup;
  for (const char* name : {"U010208", "R150307", "R15037", "X311299"}) fs::create_directories(backup / name);
  test::writeFile(backup / "R010101", "a file, not a folder");
  const auto rows = ListReleases(backup.path());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "070315");
  EXPECT_EQ(rows[0].name, "R150307");
  EXPECT_EQ(rows[0].kind, "НОВАЯ ВЕРСИЯ");
  EXPECT_EQ(rows[0].date, "15/03/07");
  EXPECT_EQ(rows[1].id, "080201");
  EXPECT_EQ(rows[1].kind, "Обновление");
  EXPECT_EQ(rows[1].date, "01/02/08");
  // The text of the two-digit year decides: 99 comes after 08.
  EXPECT_EQ(rows[2].name, "X311299");
  // A letter other than R or U is still listed, with the same kind as U.
  EXPECT_EQ(rows[2].kind, "Обновление");
  // A missing backup folder gives an empty list, not an exception.
  EXPECT_TRUE(ListReleases(backup / "missing").empty());
}

// Reinstalling U010208 has to write its date part, 010208, as the level before the script starts.
// The file begins with 150307, so the script can see 010208 only if the note came first.
TEST(UpdaterReleases, TheLevelIsNotedBeforeTheInstallScriptRuns) {
  Program p;
  const fs::path release = p.dir / "Backup" / "U010208";
  fs::create_directories(release);
  test::writeFile(p.dir / "ReleaseInfo",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ROOT>\r\n  <Version>1</Version>\r\n"
                  "  <Level>150307</Level>\r\n</ROOT>\r\n");
  // The script notes the level it finds when it runs.
  test::writeArgumentRecorder(release / kInstallScript, p.dir / "installed",
                              "grep -o '<Level>[^<]*' '" + (p.dir / "ReleaseInfo").string() + "' > '" +
                                  (p.dir / "level-seen").string() + "'");
  UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
  ASSERT_EQ(panel.releases().size(), 1u);
  const auto o = panel.Reinstall("U010208");
  EXPECT_TRUE(o.started);
  EXPECT_EQ(o.warning, "");
  // The script is a process of its own, so the test waits for its record before looking at the
  // results.
  const auto lines = test::waitForLines(p.dir / "installed");
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->front(), release.string());  // run in its own folder
  // The grep pattern stops at the next "<", so the closing tag is absent, and grep ends its output
  // with a newline.
  EXPECT_EQ(test::readFile(p.dir / "level-seen"), "<Level>010208\n");
  EXPECT_EQ(p.exits, std::vector<int>{0});
}

// A fault in ReleaseInfo gives a warning and does not block the reinstall: started is true in both
// cases and the script runs.
TEST(UpdaterReleases, ReleaseInfoFaultsWarnAndTheReinstallGoesOn) {
  struct Case {
    const char* content;  // nullptr: no file
    std::string warning;
  } cases[] = {
      {nullptr, "Release info file does not exist"},
      {"<ROOT><Version>2</Version><Level>1</Level></ROOT>",
       "Cannot get release information, error: unknown release file version"},
  };
  for (const auto& c : cases) {
    Program p;
    fs::create_directories(p.dir / "Backup" / "R150307");
    test::writeArgumentRecorder(p.dir / "Backup" / "R150307" / kInstallScript, p.dir / "installed");
    if (c.content) test::writeFile(p.dir / "ReleaseInfo", c.content);
    UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
    const auto o = panel.Reinstall("R150307");
    EXPECT_EQ(o.warning, c.warning);
    EXPECT_TRUE(o.started);
    EXPECT_TRUE(test::waitForLines(p.dir / "installed"));
    // A file of an unknown version is left exactly as it was, with no level written into it.
    if (c.content) {
      EXPECT_EQ(test::readFile(p.dir / "ReleaseInfo"), c.content);
    }
  }
  // A release without its script does nothing.
  Program p;
  fs::create_directories(p.dir / "Backup" / "R150307");
  UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
  EXPECT_FALSE(panel.Reinstall("R150307").started);
  // With nothing started, the program must not be told to end.
  EXPECT_TRUE(p.exits.empty());
}

TEST(UpdaterSources, TheMakersServerAndAFileStartTheUpdaterAndEndTheProgram) {
  {
    Program p;
    UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
    EXPECT_TRUE(panel.StartUpdating(UpdateSource::MakerServer, "").started);
    const auto lines = test::waitForLines(p.dir / "updater-started");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, std::vector<std::string>{p.dir.path().string()});
    EXPECT_TRUE(fs::is_directory(p.dir / "BackUp"));
    EXPECT_EQ(p.exits, std::vector<int>{0});
  }
  {
    Program p;
    UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
    // An empty path is refused with a warning before anything starts, and the same panel can then
    // be used again with a real path.
    const auto none = panel.StartUpdating(UpdateSource::File, "");
    EXPECT_FALSE(none.started);
    EXPECT_EQ(none.warning, "Обновление невозможно.\r\nФайл не выбран.");
    EXPECT_TRUE(p.exits.empty());
    // The space in the name shows that the path reaches the updater as one argument.
    const std::string package = (p.dir / "new versions.zip").string();
    EXPECT_TRUE(panel.StartUpdating(UpdateSource::File, package).started);
    const auto lines = test::waitForLines(p.dir / "updater-started");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{p.dir.path().string(), "/P", package}));
  }
  EXPECT_TRUE(UpdaterPanelModel::fileFieldEnabled(UpdateSource::File));
  EXPECT_FALSE(UpdaterPanelModel::fileFieldEnabled(UpdateSource::MakerServer));
  EXPECT_FALSE(UpdaterPanelModel::fileFieldEnabled(UpdateSource::CityArchive));
}

// The whole route of the city archive: server and device are read from the profile, the package is
// fetched and saved in the program folder, and the updater gets it after /P like a file chosen by
// hand.
TEST(UpdaterSources, TheCityArchiveGivesFileOneOfTheCentreToTheUpdater) {
  test::ensureCoreApplication();
  const std::string key = cp::utf8ToCp1251("ключ");
  test::FakeCentre centre(key);
  // The length is given explicitly because a string built from the pointer alone would stop at the
  // zero byte; the -1 leaves out only the literal's own terminator.
  static constexpr char kBytes[] = "PK\x03\x04 update package\x00\xff";
  const std::string package(kBytes, sizeof kBytes - 1);  // the zero byte included
  // The reply to command 45 is a length word and then the raw bytes; the number the client asked
  // for goes into the log for the check below.
  centre.onItems(45, [&](test::Peer& peer) {
    peer.note("file:" + std::to_string(peer.word()));
    peer.send(static_cast<std::int32_t>(package.size()));
    peer.sendRaw(package);
  });
  Program p;
  test::writeFile(p.dir / "Profile" / "DWRServerDevice.ini",
                  "[Start]\r\nServerIP=127.0.0.1\r\nServerPort=" + std::to_string(centre.port()) + "\r\n");
  fs::create_directories(p.dir / "Profile" / "Devices" / "dev-17");
  test::writeFile(p.dir / "Profile" / "Devices" / "dev-17" / "DATA.XML",
                  cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                   "<ROOT><Name>Станция 1</Name><Password>ключ</Password></ROOT>"));
  // The device id is the name of the folder under Devices, while the name comes from DATA.XML and
  // stays in code page 1251.
  const UpdateServer server = ReadUpdateServer(p.dir.path());
  EXPECT_EQ(server.device.deviceId, "dev-17");
  EXPECT_EQ(server.device.name, cp::utf8ToCp1251("Станция 1"));
  EXPECT_FALSE(server.proxy);

  UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
  const auto o = panel.StartUpdating(UpdateSource::CityArchive, "");
  ASSERT_TRUE(o.started) << o.error;
  EXPECT_EQ(test::readFile(p.dir / kUpdatePackage), package);
  const auto log = centre.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "file:1"), log.end());
  const auto lines = test::waitForLines(p.dir / "updater-started");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{p.dir.path().string(), "/P", (p.dir / kUpdatePackage).string()}));
}

// Both hooks are replaced, so neither a profile nor a network is needed. The exception's text
// becomes the outcome's error, and the program keeps running.
TEST(UpdaterSources, AFailedDownloadStartsNoUpdater) {
  Program p;
  auto hooks = p.hooks();
  hooks.server = [] { return UpdateServer{}; };
  hooks.download = [](const UpdateServer&, const fs::path&) { throw std::runtime_error("сервер не отвечает"); };
  UpdaterPanelModel panel(p.dir.path(), p.launcher, hooks);
  const auto o = panel.StartUpdating(UpdateSource::CityArchive, "");
  EXPECT_FALSE(o.started);
  EXPECT_EQ(o.error, "сервер не отвечает");
  EXPECT_TRUE(p.exits.empty());
}

// The choice is an index into a list of intervals: 7 is choice 2 and 180 is choice 5. An interval
// outside the list, such as 2, gives -1, so it is not shown as some other choice.
TEST(UpdaterSettings, TheChoiceShowsAndWritesTheInterval) {
  Program p;
  EXPECT_EQ(UpdaterPanelModel(p.dir.path(), p.launcher, p.hooks()).autoUpdateChoice(), 0);  // no file: off
  test::writeFile(p.dir / "Updater.exe.cfg", "[SCHEDULE]\r\nAutoUpdateInterval=7\r\n");
  UpdaterPanelModel panel(p.dir.path(), p.launcher, p.hooks());
  EXPECT_EQ(panel.autoUpdateChoice(), 2);
  panel.chooseAutoUpdate(5);
  // A separate configuration object reads the file again, which proves that the choice was written
  // and not just kept in the panel.
  EXPECT_EQ(settings::UpdaterConfiguration(p.dir / "Updater.exe.cfg").AutoUpdateInterval, 180);
  EXPECT_EQ(panel.autoUpdateChoice(), 5);
  test::writeFile(p.dir / "Updater.exe.cfg", "[SCHEDULE]\r\nAutoUpdateInterval=2\r\n");
  EXPECT_EQ(UpdaterPanelModel(p.dir.path(), p.launcher, p.hooks()).autoUpdateChoice(), -1);
}

}  // namespace
}  // namespace talvesk::tele
