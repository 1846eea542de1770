#include "shell/FolderTrim.h"

#include <algorithm>
#include <system_error>

#include "core/DbHelpers.h"
#include "platform/FileTimes.h"

namespace talvesk::app {

std::vector<std::filesystem::path> ListSubFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code dirEc;
    if (!it->is_directory(dirEc) || it->is_symlink(dirEc)) continue;
    if (it->path().filename() == "WithOutAnswer") continue;
    out.push_back(it->path());
  }
  return out;
}

int TrimFolder(const std::filesystem::path& folder, int keep, const FolderTimeFn& timeOf) {
  std::vector<std::filesystem::path> subFolders = ListSubFolders(folder);
  if (static_cast<int>(subFolders.size()) <= keep) return 0;
  using TimePoint = std::chrono::system_clock::time_point;
  struct Entry {
    std::filesystem::path path;
    TimePoint time;
  };
  std::vector<Entry> entries;
  entries.reserve(subFolders.size());
  for (auto& p : subFolders) {
    auto t = timeOf ? timeOf(p) : platform::creationTime(p);
    entries.push_back({std::move(p), t.value_or(TimePoint::min())});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  const std::size_t excess = entries.size() - static_cast<std::size_t>(keep);
  int removed = 0;
  for (std::size_t i = 0; i < excess; ++i)
    if (deleteFolderTree(entries[i].path, true, true, true)) ++removed;
  return removed;
}

void TrimListFolders(const std::filesystem::path& programDir, const FolderTimeFn& timeOf) {
  TrimFolder(programDir / "List" / "WithOutAnswer", kListFolderKeep, timeOf);
  TrimFolder(programDir / "List", kListFolderKeep, timeOf);
}

}  // namespace talvesk::app
