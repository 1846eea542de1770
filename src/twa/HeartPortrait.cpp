/*
 * Turns region grades into a picture: shapes are computed once as row spans, a region number
 * selects a list of shapes, and a grade selects the colour written into their pixels. The order of
 * painting carries the meaning, because later spans overwrite earlier ones: all shapes in the base
 * colour first, then each enclosing region ahead of the regions inside it. The shape and region
 * tables are function-local statics, built on first use and only read afterwards.
 */
#include "twa/HeartPortrait.h"

#include <algorithm>
#include <cmath>

namespace talvesk::twa {
namespace {

// The spans of an ellipse around (cx, cy) with half axes rx, ry.
std::vector<Span> ellipse(int cx, int cy, int rx, int ry) {
  std::vector<Span> out;
  for (int y = cy - ry; y <= cy + ry; ++y) {
    // The row's distance from the centre as a fraction of ry, from -1 to 1; ry must not be 0.
    const double d = static_cast<double>(y - cy) / ry;
    // max() keeps rounding at the rim from giving sqrt a negative value. With cx 150, rx 40, ry 60
    // and a row 30 below the centre, d is 0.5 and half 34.64, so the span runs from 115 to 186,
    // end excluded.
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - d * d));
    const int x1 = static_cast<int>(std::lround(cx - half));
    // The 1 added makes the end exclusive, so the top and bottom rows, where half is 0, still get
    // one pixel.
    const int x2 = static_cast<int>(std::lround(cx + half)) + 1;
    out.push_back({y, x1, x2});
  }
  return out;
}

std::vector<Span> rect(int x1, int y1, int x2, int y2) {
  std::vector<Span> out;
  // Both corners belong to the rectangle: rows 300 to 398 and columns 250 to 262 give 99 spans of
  // 13 pixels.
  for (int y = y1; y <= y2; ++y) out.push_back({y, x1, x2 + 1});
  return out;
}

std::array<std::vector<Span>, 18> makeTables() {
  std::array<std::vector<Span>, 18> t;
  // Left half: the heart seen from the front.
  t[1] = ellipse(150, 260, 40, 60);   // right atrium
  t[2] = ellipse(175, 380, 70, 50);   // right ventricle
  t[3] = ellipse(240, 240, 14, 9);    // between the atria
  t[4] = rect(250, 300, 262, 398);    // the septum, right side
  t[5] = rect(264, 300, 278, 398);    // the septum, left side
  t[6] = ellipse(310, 420, 40, 20);   // the apex
  t[7] = ellipse(300, 228, 30, 24);   // left atrium
  t[8] = ellipse(315, 285, 30, 16);   // left ventricle, base
  t[9] = ellipse(300, 350, 17, 44);   // left ventricle, front wall
  t[10] = ellipse(340, 350, 18, 44);  // left ventricle, side wall
  t[11] = ellipse(140, 215, 14, 10);  // inside the right atrium
  // Right half: the cross-section.
  t[12] = ellipse(710, 280, 60, 60);
  t[13] = ellipse(595, 280, 35, 35);
  t[14] = ellipse(575, 350, 30, 30);
  t[15] = ellipse(640, 360, 30, 35);
  t[16] = ellipse(575, 415, 30, 22);
  // The last row is 400 + 46 = 446, one more than the layer's last row 445; paintSpans skips it.
  t[17] = ellipse(715, 400, 50, 46);  // reaches past the layer's last row
  return t;
}

}  // namespace

const std::array<std::vector<Span>, 18>& heartTables() {
  static const std::array<std::vector<Span>, 18> tables = makeTables();
  return tables;
}

const std::vector<int>& regionTables(int region) {
  // All shapes of one region are painted in one colour, so their order within a list does not
  // matter.
  static const std::array<std::vector<int>, 17> regions = {{
      {},                                          // 0
      {1},                                         // 1
      {2, 17},                                     // 2
      {},                                          // 3: not painted
      {12, 7},                                     // 4
      {8, 13},                                     // 5
      {5},                                         // 6
      {10, 14},                                    // 7
      {9},                                         // 8
      {15},                                        // 9
      {6, 16},                                     // 10
      {11},                                        // 11
      {3},                                         // 12
      {1, 12, 7},                                  // 13: regions 1 and 4
      {6, 16, 5, 8, 13, 9, 10, 14, 15},            // 14: regions 5 to 10
      {2, 17, 6, 5, 8, 9, 10, 13, 14, 15, 16},     // 15: regions 2 and 5 to 10
      {4},                                         // 16
  }};
  // The function returns a reference, so the empty list for an unknown region must be static too.
  static const std::vector<int> none;
  return region >= 0 && region < static_cast<int>(regions.size()) ? regions[static_cast<std::size_t>(region)] : none;
}

std::uint32_t gradeColour(int grade) {
  // Entry 0 is a filler that lets the grade serve directly as the index.
  static constexpr std::array<std::uint32_t, 8> colours = {kHeartBaseColour, 0xFF99D9EA, 0xFF78F5A4, 0xFF29F818,
                                                           0xFFF8F807,       0xFFF29333, 0xFFF24622, 0xFFA80D00};
  return grade >= 1 && grade <= 7 ? colours[static_cast<std::size_t>(grade)] : kHeartBaseColour;
}

// The layer must already hold kHeartWidth * kHeartHeight pixels; only the spans are clipped, the
// vector's size is not checked. Pixel 10 of row 2 has the index 2 * 944 + 10 = 1898.
void paintSpans(std::vector<std::uint32_t>& layer, const std::vector<Span>& spans, std::uint32_t colour) {
  for (const Span& s : spans) {
    if (s.y < 0 || s.y >= kHeartHeight) continue;
    const int x1 = std::max(s.x1, 0), x2 = std::min(s.x2, kHeartWidth);
    for (int x = x1; x < x2; ++x) layer[static_cast<std::size_t>(s.y) * kHeartWidth + static_cast<std::size_t>(x)] = colour;
  }
}

std::vector<std::uint32_t> paintHeartLayer(const HeartRegionGrades& H, const AlternansGrades& A) {
  std::vector<std::uint32_t> layer(static_cast<std::size_t>(kHeartWidth) * kHeartHeight, 0);
  const auto& tables = heartTables();
  // Gives every shape an opaque colour first, so a region that no later step paints still shows.
  for (std::size_t t = 1; t < tables.size(); ++t) paintSpans(layer, tables[t], kHeartBaseColour);
  auto paint = [&](int region, int grade) {
    for (const int t : regionTables(region)) paintSpans(layer, tables[static_cast<std::size_t>(t)], gradeColour(grade));
  };
  auto h = [&](int r) { return static_cast<int>(H[static_cast<std::size_t>(r)]); };
  auto a = [&](int r) { return static_cast<int>(A[static_cast<std::size_t>(r)]); };
  auto higher = [&](int r) { return a(r) > h(r) ? a(r) : h(r); };
  // A region with both grades: painted when one is set and one of them
  // exceeds every enclosing region's grade.
  auto both = [&](int r, std::initializer_list<int> enclosing) {
    // Example for region 5 with h(15) = 4 and h(14) = 2: grades h = 3 and a = 5 pass both tests
    // and paint colour 5, whereas a = 4 fails against 15 and the enclosing colour stays.
    if (h(r) <= 0 && a(r) <= 0) return;
    for (const int e : enclosing)
      if (!(h(r) > h(e) || a(r) > h(e))) return;
    paint(r, higher(r));
  };
  if (h(13) > 0) paint(13, h(13));
  both(1, {13});
  both(4, {13});
  // Shape 11 lies inside the right atrium, so it must come after region 1 and exceed both grades
  // of region 1 as well as that of region 13.
  if (h(11) > 0 && h(11) > a(1) && h(11) > h(1) && h(11) > h(13)) paint(11, h(11));
  if (h(12) > 0) paint(12, h(12));
  if (h(15) > 0) paint(15, h(15));
  both(2, {15});
  if (h(16) > 0) paint(16, h(16));
  // The shapes of region 14 are all among those of region 15, so it has to follow 15 and be higher
  // to show.
  if (h(14) > 0 && h(14) > h(15)) paint(14, h(14));
  for (const int r : {5, 6, 7, 8, 9, 10}) both(r, {15, 14});
  return layer;
}

}  // namespace talvesk::twa
