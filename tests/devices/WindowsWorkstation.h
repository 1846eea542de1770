#pragma once
// A workstation state over a copy of the template database in a program
// folder, with the knowledge base the build made, for the program's windows
// as the working modes make them.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "WorkstationFixture.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::test {

// The journal's workstation with the knowledge base the build made, which the
// work place's conclusion reads.
struct WindowsWorkstation {
  WindowsWorkstation() {
    test::useTestEngine();
    std::string reason;
    db.close();
    // Where the archive's own connection looks for the work database.
    const std::filesystem::path file = prog.path() / "DTAFB" / "W12.fdb";
    std::filesystem::copy_file(db.file().toStdString(), file);
    if (!database.connect(file.string(), reason)) throw std::runtime_error(reason);
    state.LoadKnowledgeBase();
  }
  static std::unique_ptr<app::WorkstationConfig> config(const std::filesystem::path& prog) {
    auto c = test::journalConfig(prog);
    c->USDir = TALVESK_US_DIR;
    return c;
  }
  test::TempDir prog;
  test::TemplateCopy db;
  app::FirebirdWorkDatabase database;
  test::ScriptedMessages messages;
  test::NullHost host;
  app::WorkstationState state{config(prog.path()), database, messages, host, [](const std::filesystem::path& us) {
                                return app::KnowledgeBaseHandle::of(conclusion::LoadKnowledgeBase(us));
                              }};
  db::Connection& work() { return *database.connection(); }
  std::filesystem::path ini() const { return prog.path() / "DTAFB" / "ecg.ini"; }
};

}  // namespace talvesk::test
