#pragma once
// A long recording of more than 24 hours cut into day folders: the first day
// stays in the study folder, every further day gets a folder of its own
// beside it with copies of the folder's files, its own part of the samples,
// battery bytes and markers, and its own uid.dta. The study rows of the day
// folders are the caller's to insert, once the whole split has succeeded.

#include <filesystem>
#include <string>
#include <vector>

namespace talvesk::holter {

inline constexpr long long kUnitsPerDay = 2880;  // 30-second units

struct DayFolder {
  int day = 0;
  std::filesystem::path folder;
  double startDateTime = 0.0;
};

// `halfMinutes`: the recording's length in 30-second units; `groups`: groups
// per data sector; `fourFold`: the rate flag. `programFolder` holds
// `StructCheck.tmp`. Throws std::runtime_error with the reason; the day
// folders it made are removed again then, and the study folder is left whole.
std::vector<DayFolder> SplitIntoDays(const std::filesystem::path& studyFolder, long long halfMinutes, int groups,
                                     bool fourFold, const std::filesystem::path& programFolder);

// Deletes every "*.dta" file of `folder` (not sub-folders).
void ClearDtaFiles(const std::filesystem::path& folder);
// Copies every "*.dta" file but `excluded` from `source` into `target`;
// throws when a copy fails.
void CopyDtaFiles(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& excluded);

}  // namespace talvesk::holter
