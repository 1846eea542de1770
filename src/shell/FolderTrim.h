#pragma once
// Housekeeping of the consultation list folders: "List/" and
// "List/WithOutAnswer/" below the program folder each keep at most 1000
// sub-folders; the oldest by creation time go first. The queue folder
// "WithOutAnswer" itself is never counted or removed, and files lying directly
// in the folder are left alone.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace talvesk::app {

inline constexpr int kListFolderKeep = 1000;

using FolderTimeFn =
    std::function<std::optional<std::chrono::system_clock::time_point>(const std::filesystem::path&)>;

// Sub-folders of `folder` other than "WithOutAnswer".
std::vector<std::filesystem::path> ListSubFolders(const std::filesystem::path& folder);

// Removes the oldest sub-folders, with their contents, until `keep` remain. A
// folder whose time cannot be read counts as the oldest. Returns how many were
// removed; a folder that cannot be removed stays.
int TrimFolder(const std::filesystem::path& folder, int keep, const FolderTimeFn& timeOf = {});

// Both list folders below the program folder, the queue folder first.
void TrimListFolders(const std::filesystem::path& programDir, const FolderTimeFn& timeOf = {});

}  // namespace talvesk::app
