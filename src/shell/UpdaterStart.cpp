#include "shell/UpdaterStart.h"

#include <QString>

#include "platform/ProgramLauncher.h"
#include "settings/UpdaterConfiguration.h"

namespace talvesk::app {

bool StartScheduledUpdater(const std::filesystem::path& programDir, const platform::ProgramLauncher& launcher) {
  const settings::UpdaterConfiguration config(settings::UpdaterConfiguration::FileIn(programDir));
  if (!(config.AutoUpdateInterval > 0)) return false;
  // A missing updater only makes the start fail; the workstation goes on.
  QString error;
  return launcher.startDetached(QString::fromStdString((programDir / "Updater.exe").string()), {QStringLiteral("/A")},
                                QString::fromStdString(programDir.string()), error);
}

}  // namespace talvesk::app
