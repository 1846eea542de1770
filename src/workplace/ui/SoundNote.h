#pragma once
// A study's sound note: the WAV file the selection left in the data folder,
// played to its end while the window waits.

#include <filesystem>
#include <optional>

namespace talvesk::workplace {

// Plays `file` and returns when it has ended; false, silently, when it cannot
// be played (no file, not a WAV file, no sound device, or a build without
// Qt Multimedia).
bool PlayWaveFile(const std::filesystem::path& file);
// The playing time of a WAV file from its header (data bytes over byte rate);
// nothing for a file that is not one.
std::optional<long long> waveDurationMs(const std::filesystem::path& file);

}  // namespace talvesk::workplace
