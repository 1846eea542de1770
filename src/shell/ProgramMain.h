#pragma once
// The workstation's start-up and run: refuse a second instance, store a
// detected cardiomodule, create the main form (which configures everything),
// the main menu and the device forms in their fixed order, arm the
// command-line switch and run the message loop until the main form closes.
// Every stage runs under a StageGuard, so a failed start always leaves its
// stage in Errors.log (an inner stage's line below the enclosing one's).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CardiomoduleDetector.h"
#include "platform/DatabaseBackup.h"
#include "platform/DialUp.h"
#include "shell/AppMessages.h"
#include "shell/CommandLine.h"
#include "shell/KnowledgeBaseHandle.h"
#include "shell/MainMenuWindow.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkDatabase.h"

namespace talvesk::app {

inline constexpr const char* kStageAfterExit = "Start after exit";
inline constexpr const char* kStageBeforeCreateForm = "Start before createform";
inline constexpr const char* kStageCreateForms = "Start create forms";
inline constexpr const char* kStageCreateFBase = "Start create fbase forms";
inline constexpr const char* kStageCreateMainMenu = "Start create fmainmenu forms";
inline constexpr const char* kStageCreateAccumZaryad = "Start create faccumzaryad forms";
inline constexpr const char* kStageCreateTermoprinterForms = "Start create termoprinter>0 forms";
inline constexpr const char* kStageAfterCreateForms = "Start after create forms";
inline constexpr const char* kStageRun = "Start run";

class TFBase;

struct StartupOptions {
  IMessages* messages = nullptr;                       // nullptr: Qt message boxes
  platform::ICardiomoduleDetector* detector = nullptr;  // nullptr: the computer's devices
  std::filesystem::path lockDir;                       // empty: the runtime folder
  WindowRegistry* windows = nullptr;                   // nullptr: stand-in windows only
  IWorkDatabase* database = nullptr;                   // nullptr: the main form's own connection
  platform::IDatabaseBackup* backup = nullptr;         // nullptr: the engine's backup tool
  MainMenuServices menuServices;
  std::shared_ptr<platform::IDialUp> dialUp;           // nullptr: NetworkManager
  // Reads the rule files of the automatic conclusion for the workstation state;
  // empty: the state holds none.
  KnowledgeBaseLoader knowledgeBase;
  // Carries out the command line's -PARUS, -STARTXML, -L and -TV once the
  // forms exist (the main form's one-shot timer); empty: they are logged only.
  std::function<bool(const CommandLine&)> commandLineImport;
  // Called as each stage begins; tests make a stage fail by throwing here.
  std::function<void(std::string_view stage)> stageHook;
  // Loads the study of the "-S" record folder into the current record and
  // readies the work place for it (WorkstationServices::openRecordFolder).
  std::function<bool(TFBase&)> openRecordFolder;
  // Called as soon as the main form exists, before the main menu is made
  // (the program binds services that need the main form here).
  std::function<void(TFBase&)> baseCreated;
  // Called once the forms exist and the main form is shown, before the message
  // loop; with runMessageLoop false the run ends after it.
  std::function<void(TFBase&)> started;
  bool runMessageLoop = true;
  // Receives the message loop's exit code (a report mode ends the loop with
  // the code its caller reads); nullptr: not kept.
  int* exitCode = nullptr;
};

// What happened to the run.
enum class RunOutcome {
  SecondInstance,    // another workstation runs: ended silently
  DatabaseMissing,   // the main form's configuration asked to end
  Finished,          // the message loop ran and ended
};

// The body of the program. `args` are the parameters after the program name.
// A failed stage ends the run with the TMyException its guard raised.
RunOutcome ProgramMain(const std::vector<std::string>& args, const StartupOptions& options = {});

// ecg.ini beside the program decides whether the Windows folder's file is used
// (the Windows folder holds one): the main block's WindowsIniFound.
bool windowsIniFound();

// The two about texts.
std::string VersionCaption();
std::string AboutText();

}  // namespace talvesk::app
