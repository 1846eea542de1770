#pragma once
// File and folder times the housekeeping needs.

#include <chrono>
#include <filesystem>
#include <optional>

namespace talvesk::platform {

// The birth time of a file or folder where the file system keeps one, else its
// last modification time; nothing when the path cannot be examined.
std::optional<std::chrono::system_clock::time_point> creationTime(const std::filesystem::path& path);

}  // namespace talvesk::platform
