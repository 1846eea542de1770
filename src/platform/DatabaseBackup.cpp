#include "platform/DatabaseBackup.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <system_error>

namespace talvesk::platform {

GbakBackup::GbakBackup(std::filesystem::path gbak, int timeoutMs) : m_gbak(std::move(gbak)), m_timeoutMs(timeoutMs) {
  if (m_gbak.empty()) {
    const QString found = QStandardPaths::findExecutable("gbak");
    m_gbak = found.isEmpty() ? std::filesystem::path("/usr/bin/gbak") : std::filesystem::path(found.toStdString());
  }
}

bool GbakBackup::run(const std::vector<std::string>& args, std::string& error) const {
  QProcess p;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(m_gbak.string()), list);
  if (!p.waitForStarted(10000)) {
    error = "cannot start " + m_gbak.string() + ": " + p.errorString().toStdString();
    return false;
  }
  if (!p.waitForFinished(m_timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    error = m_gbak.string() + " did not finish in time";
    return false;
  }
  const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error = output.isEmpty() ? m_gbak.string() + " failed" : output.toStdString();
    return false;
  }
  return true;
}

bool GbakBackup::copyDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                              std::string& error) {
  // The backup and the restored copy get names of their own beside the target,
  // and only a finished restore takes the target's name.
  const std::filesystem::path backupFile = target.string() + ".fbk";
  const std::filesystem::path restoring = target.string() + ".new";
  std::error_code ec;
  std::filesystem::remove(backupFile, ec);
  std::filesystem::remove(restoring, ec);
  bool ok = run({"-b", "-g", "-user", "SYSDBA", source.string(), backupFile.string()}, error) &&
            run({"-c", "-user", "SYSDBA", backupFile.string(), restoring.string()}, error);
  if (ok) {
    std::filesystem::rename(restoring, target, ec);
    if (ec) {
      error = "cannot replace " + target.string() + ": " + ec.message();
      ok = false;
    }
  }
  std::filesystem::remove(backupFile, ec);
  if (!ok) std::filesystem::remove(restoring, ec);
  return ok;
}

}  // namespace talvesk::platform
