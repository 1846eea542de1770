#pragma once
// The rotating copy of the study database made when the workstation is left
// through the main menu. A copy is due when more than `KolDay` whole days and
// more than `KolECG` new studies (the study generator's growth) lie since the
// last one, and the workstation does not work on the city archive. Copies go
// to "copy/YYMMDDhhmm" beside the data folder, holding a copy of every
// "*.fd*" file of the data folder; databases are copied consistently through
// the engine. Only a copy that succeeded is recorded as the last one, and only
// then is the oldest earlier copy (beyond `BackUpCopy`) removed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DatabaseBackup.h"

namespace talvesk::app {

using LocalTime = std::chrono::local_seconds;

// The backup keys of the data folder's ecg.ini.
struct BackupState {
  std::optional<LocalTime> LastBackUp;  // nothing: never (or unreadable)
  int lastECG = 1;
  int KolDay = 30;
  int KolECG = 1000;
  int BackUpCopy = 2;
};

// Whole days between two times, as a count of full 24-hour spans.
long long wholeDaysBetween(LocalTime a, LocalTime b);
bool backupDue(const BackupState& s, long long studyGenerator, LocalTime now, int ViewArchive);

inline constexpr const char* kBackupHint = "     Идет резервное копирование базы данных!   ";

// "copy" beside the data folder.
std::filesystem::path copyRootOf(const std::filesystem::path& dataDir);
// YYMMDDhhmm of a local time, and back (20YY-MM-DD hh:mm:00); nothing for a
// name that is not ten digits of a valid time.
std::string copyFolderName(LocalTime t);
std::optional<LocalTime> copyFolderTime(const std::string& name);

// The earlier complete copies: entries of the copy root holding W12.fdb whose
// name reads as a time, oldest first. `exclude` is never listed.
std::vector<std::filesystem::path> completeCopies(const std::filesystem::path& copyRoot,
                                                  const std::filesystem::path& exclude = {});
// Removes the oldest complete copy when more than `keep` are listed (at most
// one per call). Returns the folder removed, or nothing.
std::optional<std::filesystem::path> rotateCopies(const std::filesystem::path& copyRoot, int keep,
                                                  const std::filesystem::path& exclude);

struct BackupResult {
  bool ok = false;
  std::filesystem::path folder;
  std::string error;  // every file that failed, one reason per line
};

// Copies every "*.fd*" file of the data folder into copy/YYMMDDhhmm (an
// existing folder of that name has its files replaced): databases (*.fdb)
// through `engine`, other files as they are.
BackupResult copyDataFiles(const std::filesystem::path& dataDir, LocalTime now, platform::IDatabaseBackup& engine);

}  // namespace talvesk::app
