/*
 * Each test makes one fixture, adjusts its files, fakes or options, and then calls run(). The
 * options point to the fixture's own members and the modal runner captures this, so a fixture must
 * not be copied or moved. Program folder, Windows folder and error log are settings of the whole
 * process, so two fixtures must not be alive at once.
 */
#pragma once
// A program folder in a temporary folder for start-up tests: DTAFB with a
// study database file and ecg.ini, the Windows folder beside it, the error log
// pointed there, and the start-up options with recording stand-ins, so the
// whole start can run offscreen without a dialog waiting for a click.

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

#include "QtTestApp.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"
#include "shell/ProgramMain.h"

namespace talvesk::test {

// Answers with a fixed code, 0 by default, and keeps each path it was asked about.
class FakeDetector : public platform::ICardiomoduleDetector {
 public:
  int detect(const std::filesystem::path& iniPath) override {
    calls.push_back(iniPath);
    return code;
  }
  int code = 0;
  std::vector<std::filesystem::path> calls;
};

class FakeWorkDatabase : public app::IWorkDatabase {
 public:
  bool connected() const override { return isConnected; }
  std::string databaseName() const override { return name; }
  // The name and the attempt are recorded even when reachable is false, so a test can also check
  // failed connections.
  bool connect(const std::string& n, std::string& error) override {
    name = n;
    isConnected = reachable;
    if (!reachable) error = "unreachable";
    connects.push_back(n);
    return reachable;
  }
  void disconnect() override { isConnected = false; }
  // Clearing generator plays a database whose generator cannot be read: the result is empty and
  // error is filled.
  std::optional<long long> studyGeneratorValue(std::string& error) override {
    if (!generator) error = "no generator";
    return generator;
  }
  std::optional<int> unsentStudyCount(std::string&) override { return unsent; }

  bool isConnected = false;
  bool reachable = true;
  std::string name;
  std::optional<long long> generator = 10;
  int unsent = 0;
  std::vector<std::string> connects;
};

class StartupFixture {
 public:
  StartupFixture() {
    qtApp();
    prog = dir.path() / "prog";
    std::filesystem::create_directories(prog / "DTAFB");
    writeFile(prog / "DTAFB" / "W12.fdb", "database bytes");
    writeFile(prog / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=1\r\n");
    // Both folders are redirected before run(), so the start reads and writes only below the
    // temporary folder when it looks for them.
    paths::overrideProgramDir(prog);
    paths::overrideWindowsDir(dir.path() / "etc");
    MyExceptionLog().Open(prog / "Errors.log");
    // Takes the place of showing a modal dialog: the title is noted and Rejected is returned, as
    // if the user had closed it.
    windows.setModalRunner([this](QDialog& d) {
      modalTitles.push_back(d.windowTitle().toStdString());
      return int{QDialog::Rejected};
    });
    options.messages = &messages;
    options.detector = &detector;
    options.windows = &windows;
    options.database = &database;
    // A lock folder of its own keeps a copy of the program running on this machine from counting
    // as the first instance.
    options.lockDir = dir.path();
    options.runMessageLoop = false;
  }
  ~StartupFixture() {
    paths::overrideProgramDir({});
    paths::overrideWindowsDir({});
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    // The log keeps its lines in Windows-1251, while the tests compare UTF-8.
    for (const auto& l : MyExceptionLog().Lines()) out.push_back(cp::cp1251ToUtf8(l));
    return out;
  }
  app::RunOutcome run(const std::vector<std::string>& args = {}) { return app::ProgramMain(args, options); }

  // Declared first and therefore destroyed last, after everything that may still use files in it.
  TempDir dir;
  std::filesystem::path prog;
  app::RecordingMessages messages;
  FakeDetector detector;
  FakeWorkDatabase database;
  app::WindowRegistry windows;
  std::vector<std::string> modalTitles;
  app::StartupOptions options;
};

}  // namespace talvesk::test
