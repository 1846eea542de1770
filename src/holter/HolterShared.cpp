/*
 * Wraps std::filesystem and Qt file and process calls so that failures come back as false or
 * nothing instead of an exception from the filesystem steps.
 */
#include "holter/HolterShared.h"

#include <QFileInfo>
#include <QProcess>

namespace talvesk::holter {

bool CopyFolder(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::is_directory(source, ec)) return false;
  std::filesystem::create_directories(target, ec);
  if (ec) return false;
  // The error_code overload stops at the first failure and leaves what it copied so far in place;
  // cleaning up is up to the caller.
  std::filesystem::copy(source, target,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

std::optional<QDateTime> FileModifiedTime(const std::filesystem::path& file) {
  const QFileInfo info(QString::fromStdString(file.string()));
  if (!info.exists()) return std::nullopt;
  return info.lastModified();
}

bool StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace talvesk::holter
