/*
 * Turns the display enumerators and lead numbers into physical values and names through constant
 * tables. The enum lookups index by ordinal without a check, so scaleOf and scanningOf should
 * filter stored ordinals first; the lead lookups check their own range.
 */
#include "tracedraw/TraceTypes.h"

#include <bit>

namespace talvesk::trace {

// Bit 0 is no lead and is masked out: both 126 and 127 count as 6.
int leadCount(TLeadsMask m) { return std::popcount(static_cast<unsigned>(m & 0xFFFE)); }

int lowestLead(TLeadsMask m) {
  for (int n = 1; n <= 15; ++n)
    if (hasLead(m, n)) return n;
  return 0;
}

double speedMm(TScale s) {
  // The entries follow the enumerator order of TScale, so hs25, ordinal 2, gives 25.0.
  static constexpr std::array<double, kScaleCount> kMm{6.25, 12.5, 25.0, 50.0, 100.0};
  return kMm[static_cast<std::size_t>(s)];
}

double mvPerCm(TScanning v) {
  static constexpr std::array<double, kScanningCount> kMv{4.0, 2.0, 1.0, 0.5, 0.25};
  return kMv[static_cast<std::size_t>(v)];
}

TScale scaleOf(int ordinal, TScale fallback) {
  return ordinal >= 0 && ordinal < kScaleCount ? static_cast<TScale>(ordinal) : fallback;
}

TScanning scanningOf(int ordinal, TScanning fallback) {
  return ordinal >= 0 && ordinal < kScanningCount ? static_cast<TScanning>(ordinal) : fallback;
}

std::string_view scanningName(TScanning v) {
  static constexpr std::array<std::string_view, kScanningCount> kNames{"vs4", "vs2", "vs1", "vs05", "vs025"};
  return kNames[static_cast<std::size_t>(v)];
}

std::string_view leadName(int n) {
  // Lead numbers start at 1, hence n - 1.
  static constexpr std::array<std::string_view, 18> kNames{"I",  "II", "III", "R",  "L",  "F",  "V1", "V2", "V3",
                                                           "V4", "V5", "V6",  "D",  "A",  "J",  "V7", "V8", "V9"};
  return n >= 1 && n <= 18 ? kNames[static_cast<std::size_t>(n - 1)] : std::string_view{};
}

std::string_view standardLeadName(int lead) {
  static constexpr std::array<std::string_view, 12> kNames{"I",  "II", "III", "aVR", "aVL", "aVF",
                                                           "V1", "V2", "V3",  "V4",  "V5",  "V6"};
  return lead >= 1 && lead <= 12 ? kNames[static_cast<std::size_t>(lead - 1)] : std::string_view{};
}

}  // namespace talvesk::trace
