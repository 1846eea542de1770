#pragma once
// The journal's workstation over a work database in the data folder (where
// the archive's own connection looks for it), with the knowledge base of
// `usDir`, which the work place's conclusion reads: the state the program's
// windows are made on.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "WorkstationFixture.h"
#include "conclusion/KnowledgeBase.h"

namespace talvesk::test {

struct KnowledgeWorkstation {
  explicit KnowledgeWorkstation(const std::filesystem::path& usDir) {
    useTestEngine();
    std::string reason;
    db.close();
    const std::filesystem::path file = prog.path() / "DTAFB" / "W12.fdb";
    std::filesystem::copy_file(db.file().toStdString(), file);
    if (!database.connect(file.string(), reason)) throw std::runtime_error(reason);
    state.config().USDir = usDir;
    state.LoadKnowledgeBase();
  }
  TempDir prog;
  TemplateCopy db;
  app::FirebirdWorkDatabase database;
  ScriptedMessages messages;
  NullHost host;
  app::WorkstationState state{journalConfig(prog.path()), database, messages, host, [](const std::filesystem::path& us) {
                                return app::KnowledgeBaseHandle::of(conclusion::LoadKnowledgeBase(us));
                              }};
  db::Connection& work() { return *database.connection(); }
  std::filesystem::path ini() const { return prog.path() / "DTAFB" / "ecg.ini"; }
};

}  // namespace talvesk::test
