/*
 * Works out the program's folders anew on each call, so a changed override or environment variable
 * takes effect at once. Both lookups try the override first, then the variable (an empty value
 * counts as unset), then a fallback. One mutex guards the two overrides, and settingsDir follows
 * the program folder.
 */
#include "core/Paths.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/CodePage.h"

namespace talvesk::paths {
namespace {

std::mutex g_mutex;
std::filesystem::path g_programOverride;
std::filesystem::path g_windowsOverride;

}  // namespace

std::filesystem::path programDir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_programOverride.empty()) return g_programOverride;
  }
  if (const char* home = std::getenv("TALVESK_HOME"); home && *home) return std::filesystem::path(home);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  // If the working directory cannot be read either, this overload reports through ec and the
  // result is an empty path.
  return std::filesystem::current_path(ec);
}

std::filesystem::path windowsDir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_windowsOverride.empty()) return g_windowsOverride;
  }
  if (const char* d = std::getenv("TALVESK_SYSCONF"); d && *d) return std::filesystem::path(d);
  return "/etc/talvesk";
}

std::filesystem::path settingsDir() { return programDir() / "DTAFB"; }

void overrideProgramDir(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_programOverride = dir;
}

void overrideWindowsDir(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_windowsOverride = dir;
}

std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  if (std::filesystem::exists(dir / name, ec)) return dir / name;
  const std::string wanted = cp::upperUtf8(name);
  // A folder that cannot be opened sets ec, which skips the loop and gives nullopt.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (cp::upperUtf8(it->path().filename().string()) == wanted) return it->path();
  }
  return std::nullopt;
}

}  // namespace talvesk::paths
