/*
 * Reads a path's times with statx and hands back one of them as a system_clock time point, cut to
 * that clock's resolution.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace talvesk::platform {

std::optional<std::chrono::system_clock::time_point> creationTime(const std::filesystem::path& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &st) != 0)
    return std::nullopt;
  // Asking for the birth time does not ensure it; stx_mask tells which fields were really filled.
  const struct statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                      std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace talvesk::platform
