#pragma once
// The heart portrait's colour layer: the heart's regions drawn as span
// tables over the picture, each painted in the colour of the higher of the
// conclusion's grade and the alternans grade of its region. An enclosing
// region (13 for the atria, 15 and 14 for the ventricles) is painted first;
// a region inside it repaints its part only when one of its own grades is
// higher (strictly) than the enclosing region's.

#include <array>
#include <cstdint>
#include <vector>

#include "twa/AlternansReport.h"

namespace talvesk::twa {

inline constexpr int kHeartWidth = 944;
inline constexpr int kHeartHeight = 446;

// One row piece: pixels x1 .. x2 - 1 of row y.
struct Span {
  int y, x1, x2;
};
// The shapes S1 .. S17 of the picture (index 0 empty), each ordered by row:
// a view of the heart on the left half, a cross-section on the right.
const std::array<std::vector<Span>, 18>& heartTables();
// The tables of region 1 .. 16 (region 3 has none).
const std::vector<int>& regionTables(int region);

// The conclusion's grade 0 .. 7 per heart region 1 .. 16 (index 0 unused).
using HeartRegionGrades = std::array<std::uint8_t, 17>;

// Colours as alpha-red-green-blue.
inline constexpr std::uint32_t kHeartBaseColour = 0xFFC2F0F3;
std::uint32_t gradeColour(int grade);  // 1 .. 7; the base colour otherwise

// The layer of kHeartWidth x kHeartHeight pixels, row by row; 0 is a pixel
// left transparent. Spans are clipped to the layer.
std::vector<std::uint32_t> paintHeartLayer(const HeartRegionGrades& h, const AlternansGrades& a);
void paintSpans(std::vector<std::uint32_t>& layer, const std::vector<Span>& spans, std::uint32_t colour);

}  // namespace talvesk::twa
