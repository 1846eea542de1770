#pragma once
// The display types of trace views and printed ECGs. Settings store them by
// ordinal, so the order of the enumerators is fixed.

#include <array>
#include <cstdint>
#include <string_view>

namespace talvesk::trace {

// Paper speed 6.25, 12.5, 25, 50, 100 mm/s.
enum class TScale : std::uint8_t { hs6_25, hs12_5, hs25, hs50, hs100 };
// 4, 2, 1, 0.5, 0.25 mV per centimetre of paper.
enum class TScanning : std::uint8_t { vs4, vs2, vs1, vs05, vs025 };
// A whole trace area, or the left or right half of a side-by-side comparison.
enum class TECGGraphMode : std::uint8_t { gmFull, gmHalfLeft, gmHalfRight };
// What is written above each R peak: nothing, RR in ms, heart rate, both.
enum class TShowCSS_RR : std::uint8_t { sNone, sRR, sCSS, sAll };

// Bit n set: lead n is included. Leads 1..12 are I, II, III, aVR, aVL, aVF,
// V1..V6; 13..15 the Nehb leads D, A, J.
using TLeadsMask = std::uint16_t;

namespace masks {
inline constexpr TLeadsMask kTwelve = 8190;     // I..V6
inline constexpr TLeadsMask kLimb = 126;        // I..aVF
inline constexpr TLeadsMask kChest = 8064;      // V1..V6
inline constexpr TLeadsMask kStandard = 14;     // I..III
inline constexpr TLeadsMask kAugmented = 112;   // aVR..aVF
inline constexpr TLeadsMask kI_III_V1_V3 = 910;
inline constexpr TLeadsMask kAug_V4_V6 = 7280;
inline constexpr TLeadsMask kI_V3 = 1022;
inline constexpr TLeadsMask kLeadII = 4;
}  // namespace masks

constexpr TLeadsMask leadBit(int lead) { return static_cast<TLeadsMask>(1u << lead); }
constexpr bool hasLead(TLeadsMask m, int lead) { return lead >= 0 && lead < 16 && (m & leadBit(lead)) != 0; }
int leadCount(TLeadsMask m);
// The lowest lead of 1..15 in the mask, 0 when none.
int lowestLead(TLeadsMask m);

inline constexpr int kScaleCount = 5, kScanningCount = 5;
double speedMm(TScale s);      // millimetres per second
double mvPerCm(TScanning v);   // millivolts per centimetre
// Ordinals read from settings; a value outside 0..4 gives `fallback`.
TScale scaleOf(int ordinal, TScale fallback = TScale::hs25);
TScanning scanningOf(int ordinal, TScanning fallback = TScanning::vs2);
std::string_view scanningName(TScanning v);  // "vs4" .. "vs025"

// The caption of lead n (1..18): I, II, III, R, L, F, V1..V6, D, A, J, V7, V8, V9;
// "" outside.
std::string_view leadName(int n);
// The lead names of menus and check boxes: I, II, III, aVR, aVL, aVF, V1..V6 (1..12).
std::string_view standardLeadName(int lead);

}  // namespace talvesk::trace
