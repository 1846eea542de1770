#pragma once
// A workstation for the journal and statistics windows: a program folder with
// its DTAFB settings folder, the state the windows are handed, a work database
// (a fresh copy of the template, connected as the main form connects it) and
// messages that answer the confirmations from a script.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../shell/QtTestApp.h"
#include "DatabaseTestSupport.h"
#include "TestSupport.h"
#include "shell/AppMessages.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::test {

// Records every message; each choose() takes the next scripted answer (none
// left: the box is closed, nothing chosen).
class ScriptedMessages final : public app::IMessages {
 public:
  struct Entry {
    std::string kind, text;
  };
  void information(const std::string& text) override { entries.push_back({"information", text}); }
  void warning(const std::string& text) override { entries.push_back({"warning", text}); }
  void error(const std::string& text) override { entries.push_back({"error", text}); }
  std::optional<int> choose(const std::string& caption, const std::vector<std::string>&) override {
    entries.push_back({"choose", caption});
    if (answers.empty()) return std::nullopt;
    const std::optional<int> a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const Entry& e : entries)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }
  std::vector<Entry> entries;
  std::deque<std::optional<int>> answers;
};

class NullHost final : public app::IWorkModeHost {
 public:
  bool windowExists(app::WorkWindow) const override { return false; }
  void createWindow(app::WorkWindow) override {}
  bool windowVisible(app::WorkWindow) const override { return false; }
  void closeWindow(app::WorkWindow) override {}
  void hideWindow(app::WorkWindow) override {}
  void showWindow(app::WorkWindow, const app::Rect&) override {}
  void showWindowModal(app::WorkWindow, const app::Rect&) override {}
  int connectCardiograph(app::WorkWindow) override { return 0; }
  void prepareKatalog(int) override {}
  int currentStudyNumber() const override { return 0; }
  void openStudyFile() override {}
  bool bandVisible() const override { return false; }
  void showBand() override {}
  void hideBand() override {}
  void setPrintTimerEnabled(bool) override {}
  void startMenuFocusTimer() override {}
  app::ScreenGeometry screen() const override { return {}; }
};

inline std::unique_ptr<app::WorkstationConfig> journalConfig(const std::filesystem::path& prog) {
  const std::filesystem::path settings = prog / "DTAFB", windows = prog / "windows";
  std::filesystem::create_directories(settings);
  std::filesystem::create_directories(windows);
  auto config = std::make_unique<app::WorkstationConfig>(settings::SettingsFiles(settings, windows, settings));
  config->ProgramDir = prog;
  config->SettingsDir = settings;
  config->DataPath = settings;
  config->InstitutionName = "БОЛЬНИЦА";
  return config;
}

// The state over a template copy; tests arrange their rows through work(),
// the connection the windows use.
struct JournalWorkstation {
  JournalWorkstation() {
    useTestEngine();
    std::string reason;
    db.close();  // one connection, the one the windows work on
    if (!database.connect(db.file().toStdString(), reason)) throw std::runtime_error(reason);
  }
  TempDir prog;
  TemplateCopy db;
  app::FirebirdWorkDatabase database;
  ScriptedMessages messages;
  NullHost host;
  app::WorkstationState state{journalConfig(prog.path()), database, messages, host};
  db::Connection& work() { return *database.connection(); }
  std::filesystem::path ini() const { return prog.path() / "DTAFB" / "ecg.ini"; }
};

}  // namespace talvesk::test
