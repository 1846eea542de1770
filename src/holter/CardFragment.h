#pragma once
// A fragment of the recorder's card converted into the files of a
// long-recording folder: the sample file of 30-second (or, at the four-fold
// rate, 7.5-second) units of 4-bit delta blocks, the battery bytes
// `Ubat1.dat`, the header `hol.dta` and the recording keys of `Pacient.dta`.
// The channel blocks are copied as the card holds them, or, for the three- and
// four-channel recorders of the older layout, turned into the leads the Holter
// programs read, sample by sample.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "holter/RecorderCard.h"

namespace talvesk::holter {

// What the flags of an entry and the recorder variant say of a fragment.
struct FragmentLayout {
  bool fourFold = false;  // samples at four times the base rate
  int channels = 1;       // 1, 3, 4 or 8
  int groups = 165;       // groups per channel and data sector
};


FragmentLayout fragmentLayout(std::uint16_t flags, std::uint16_t variant);
int groupsPerSector(int channels);

// The marker position step per data sector: 8 × groups ÷ channels, rounded.
// It is not the samples a sector holds per channel; the viewer reads markers
// in this step and the day split shifts them by samples, as stored files do.
int markerStep(const FragmentLayout& layout);

// The names of the files a conversion writes.
inline constexpr const char* kBaseRateSamples = "tqzn.dta";
inline constexpr const char* kFourFoldSamples = "Tqz_hi2n.dta";
inline constexpr const char* kBatteryFile = "Ubat1.dat";
inline constexpr const char* kHolFile = "hol.dta";
inline constexpr const char* kPatientFile = "Pacient.dta";
inline constexpr const char* kUidFile = "uid.dta";
inline constexpr const char* kStructCheckFile = "StructCheck.tmp";
inline constexpr const char* kDayOneScratch = "tqz1.dta";

struct ConversionResult {
  FragmentLayout layout;
  int blocksPerUnit = 0;   // the lead blocks of one unit in the sample file
  long long units = 0;     // units written, the closing one included
  long long halfMinutes = 0;  // units in 30-second steps (units ÷ 4 at the four-fold rate)
};

struct ConversionHooks {
  // The percentage done, called when it changes (0 after each chunk read).
  std::function<void(int)> progress;
  // Called after every sector, so a window can repaint.
  std::function<void()> pump;
};

// Converts `lengthSectors` sectors of the fragment of `entry` into `folder`
// (which holds `Pacient.dta`). `programFolder` holds `StructCheck.tmp`.
// Throws RecorderCardError on a card failure and std::runtime_error on a file
// error; the day split is the caller's.
ConversionResult ConvertFragment(RecorderCard& card, const FragmentEntry& entry, std::uint32_t lengthSectors,
                                 const std::filesystem::path& folder, const std::filesystem::path& programFolder,
                                 const ConversionHooks& hooks = {});

}  // namespace talvesk::holter
