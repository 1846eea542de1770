#pragma once
// Small routines the long-recording code shares with the outside Holter
// programs' conventions: a folder copied whole, a file's last-write time, and
// a program started without waiting for it (the Holter viewer).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace talvesk::holter {

// Copies `source` with everything in it to `target` (created; existing files
// are replaced). False when the source is no folder or a copy fails.
bool CopyFolder(const std::filesystem::path& source, const std::filesystem::path& target);

// The local last-write time of `file`; nothing when there is no such file.
std::optional<QDateTime> FileModifiedTime(const std::filesystem::path& file);

// Starts `program` with `arguments` (never through a shell) and returns at
// once; false when it cannot be started.
bool StartDetached(const QString& program, const QStringList& arguments);

}  // namespace talvesk::holter
