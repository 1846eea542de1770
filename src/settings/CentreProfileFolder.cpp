#include "settings/CentreProfileFolder.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace talvesk::settings {

std::optional<CentreProfileFolder> centreProfileFolder(const std::filesystem::path& programDir, bool expertMode) {
  if (!expertMode)
    return CentreProfileFolder{programDir / "Profile" / "DWRServerDevice.ini", programDir / "Profile" / "Devices"};
  const auto servers = programDir / "Servers";
  std::error_code ec;
  if (!std::filesystem::is_directory(servers, ec)) return std::nullopt;
  std::vector<std::filesystem::path> folders;
  for (auto it = std::filesystem::directory_iterator(servers, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) folders.push_back(it->path());
  if (folders.empty()) return std::nullopt;
  const auto server = *std::max_element(folders.begin(), folders.end());
  return CentreProfileFolder{server / "Profile" / "DWRServerExpert.ini", server / "Profile" / "Experts"};
}

}  // namespace talvesk::settings
