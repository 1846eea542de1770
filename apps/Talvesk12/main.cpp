// The workstation program. "--version" prints the version text and ends;
// everything else is the start-up of the workstation.

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AllocCounter.h"
#include "core/ErrorLog.h"
#include "core/SystemHelpers.h"
#include "shell/ProgramMain.h"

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
  try {
    talvesk::app::ProgramMain(args);
  } catch (const std::exception&) {
    // The stage guards have written the failure to Errors.log.
    return 1;
  }
  return 0;
}
