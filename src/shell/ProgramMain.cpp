/*
 * Runs the program from the instance check to the teardown as one straight sequence of stages. The
 * detector, message and window objects are chosen once, from the options or as local defaults, and
 * handed on to the forms, so these locals have to outlive them. The main form is built first
 * because the menu and the device windows are made through it. Whether it asked to end is looked
 * at only when the run stage begins.
 */
#include "shell/ProgramMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsFiles.h"
#include "shell/MainForm.h"
#include "shell/QtMessages.h"
#include "shell/WorkstationConfig.h"

namespace talvesk::app {

bool windowsIniFound() { return paths::findNoCase(paths::windowsDir(), "ecg.ini").has_value(); }

std::string VersionCaption() { return TFBase::VersionCaption(); }
std::string AboutText() { return TFBase::AboutText(); }

RunOutcome ProgramMain(const std::vector<std::string>& args, const StartupOptions& options) {
  // The hook runs inside the guard, so an exception from it is treated just like one from the step
  // itself.
  auto stage = [&](std::string_view name, auto&& step) {
    return StageGuard(name, [&] {
      if (options.stageHook) options.stageHook(name);
      return step();
    });
  };

  // 1. A second workstation ends here without a trace: no window, no log line,
  // no settings file touched.
  platform::SingleInstanceLock lock("Talvesk12", options.lockDir.empty() ? platform::runtimeDir() : options.lockDir);
  // The change to the program folder comes first, so relative paths opened later resolve there.
  // The lock is a local of ProgramMain and lives until it returns, which covers the whole run.
  const bool second = stage(kStageAfterExit, [&] {
    const std::filesystem::path prog = paths::programDir();
    if (::chdir(prog.c_str()) != 0)
      throw std::runtime_error("cannot change to " + prog.string() + ": " + std::strerror(errno));
    return lock.anotherInstanceRuns();
  });
  if (second) return RunOutcome::SecondInstance;

  // 2. The detected cardiomodule goes to the file the detection owns.
  const settings::SettingsFiles files = settings::SettingsFiles::standard();
  const std::filesystem::path detectionIni = files.fileFor(settings::IniRole::Detection);
  // Keeps the default detector alive to the end of the run, because the main menu may receive the
  // same pointer further down.
  std::unique_ptr<platform::ICardiomoduleDetector> ownDetector;
  platform::ICardiomoduleDetector* detector = options.detector;
  if (detector == nullptr) {
    ownDetector = std::make_unique<platform::SystemCardiomoduleDetector>();
    detector = ownDetector.get();
  }
  // Code 0 skips the write. A failed write is only logged, and the start goes on.
  if (const int code = detector->detect(detectionIni); code != 0) {
    IniFile ini(detectionIni);
    if (!ini.writeInteger("options", "cardiomodule", code))
      MyExceptionLog().Add("(cardiomodule) cannot write " + detectionIni.string());
  }

  // 3. The application object.
  QtMessages qtMessages;
  IMessages& messages = options.messages ? *options.messages : qtMessages;
  stage(kStageBeforeCreateForm, [&] {
    // The caller has to create the application object beforehand; this stage only checks for it
    // and names it.
    if (QCoreApplication::instance() == nullptr) throw std::runtime_error("no application object");
    QApplication::setApplicationName("Talvesk12");
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProgramTitle));
    // Closing the last window does not end the message loop, so it runs until something quits it
    // explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
  });

  // 4. The forms that live for the whole run, in this order.
  WindowRegistry ownWindows;
  WindowRegistry& windows = options.windows ? *options.windows : ownWindows;
  // Declared before the menu, so that an exception during the start destroys the menu first and
  // the form it was built on after it.
  std::unique_ptr<TFBase> base;
  std::unique_ptr<TFMainMenu> menu;
  const CommandLine commandLine = parseCommandLine(args);
  stage(kStageCreateForms, [&] {
    stage(kStageCreateFBase, [&] {
      ConfigureOptions co;
      co.programDir = paths::programDir();
      co.isDebugBuild = IsDebugBuild();
      if (QScreen* s = QGuiApplication::primaryScreen()) co.screenWidth = s->geometry().width();
      WorkstationServices ws;
      ws.messages = &messages;
      ws.windows = &windows;
      ws.database = options.database;
      ws.backup = options.backup;
      ws.knowledgeBase = options.knowledgeBase;
      ws.commandLineImport = options.commandLineImport;
      ws.openRecordFolder = options.openRecordFolder;
      ws.dialUp = options.dialUp;
      base = std::make_unique<TFBase>(configureWorkstation(commandLine, co, messages), ws);
      if (options.baseCreated) options.baseCreated(*base);
    });
    stage(kStageCreateMainMenu, [&] {
      MainMenuServices ms = options.menuServices;
      // Unless the caller supplied one, the menu shares the detector already used above.
      if (ms.detector == nullptr) ms.detector = detector;
      menu = std::make_unique<TFMainMenu>(*base, ms);
      base->setMainMenu(menu.get());
    });
    // The thermal printer form belongs to the device code, which makes it
    // itself; the cardiograph windows exist from the start on workstations
    // that work with cardiographs.
    stage(kStageCreateAccumZaryad, [] {});
    if (base->Settings().TermoPrinter > 0) {
      stage(kStageCreateTermoprinterForms, [&] {
        // Windows that exist already are left alone, so none is created twice.
        for (WorkWindow w : {WorkWindow::FerunList, WorkWindow::Ferun06List})
          if (!base->windowExists(w)) base->createWindow(w);
      });
    }
  });

  stage(kStageAfterCreateForms, [&] {
    if (commandLine.armTimer1) base->Timer1->start();
  });

  RunOutcome outcome = RunOutcome::Finished;
  stage(kStageRun, [&] {
    // A main form that asked to end is not shown, and neither the callback nor the message loop
    // runs; the teardown below still does.
    if (base->terminateRequested()) {
      outcome = RunOutcome::DatabaseMissing;
      return;
    }
    base->show();
    if (options.started) options.started(*base);
    if (options.runMessageLoop) {
      const int code = QApplication::exec();
      if (options.exitCode) *options.exitCode = code;
    }
  });

  // The menu goes first, since it was constructed with a reference to the main form.
  menu.reset();
  base.reset();  // frees the windows made with its state as well
  return outcome;
}

}  // namespace talvesk::app
