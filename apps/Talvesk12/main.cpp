// The workstation program. "--version" prints the version text and ends;
// everything else is the start-up of the workstation.
//
// This is where the subsystems meet: the frame (shell/) knows no archive, work
// place or report; each subsystem's windows are registered with the frame's
// window registry here, one line per subsystem. A mode whose subsystem is not
// registered shows a placeholder frame.

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AllocCounter.h"
#include "core/ErrorLog.h"
#include "core/SystemHelpers.h"
#include "shell/ProgramMain.h"
#include "shell/WindowRegistry.h"

namespace {

// One line per subsystem, e.g. `talvesk::archive::registerWindows(windows);`.
void registerSubsystemWindows(talvesk::app::WindowRegistry& windows) {}

}  // namespace

int main(int argc, char** argv) {
  talvesk::AllocCounterFinalizer allocSummary;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Talvesk12 %s\n", talvesk::GetVersionText().c_str());
    return 0;
  }
  QApplication app(argc, argv);
  std::vector<std::string> args;
  const QStringList all = QCoreApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  talvesk::app::WindowRegistry windows;
  registerSubsystemWindows(windows);
  talvesk::app::StartupOptions options;
  options.windows = &windows;
  try {
    talvesk::app::ProgramMain(args, options);
  } catch (const std::exception&) {
    // The stage guards have written the failure to Errors.log.
    return 1;
  }
  return 0;
}
