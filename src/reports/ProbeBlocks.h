#pragma once
// Probe blocks: each stored probe printed as a title line, a millimetre grid,
// five seconds of its rows at 25 mm/s and 10 mm/mV, lead labels, a seconds
// scale and a calibration pulse; and probe pages, which lay as many blocks as
// fit on a landscape page in two columns. Here: the block's row layout and
// height, its width and labels, and the placement of blocks on a page.

#include <QPainter>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reports/EcgPageLayout.h"

namespace talvesk::reports {

inline constexpr int kProbeBlockSamples = 1250;  // five seconds are printed (the thermal sheets print as many)

// The rows of a block: baselines from the block's top (before the top
// offset), the rows that did not fit, and the height H of the rows.
struct ProbeRowsLayout {
  std::vector<int> baselines;
  std::vector<int> next;  // row numbers 1.. that go to the next page
  int height = 0;
};

// Lays out the first `rowCount` rows of a probe over N positions (1250 when
// drawn; 2000 portrait or 2500 landscape when measured), positions past the
// printed 1250 samples counting as 0.
ProbeRowsLayout LayoutProbeRows(std::span<const std::vector<std::int16_t>> rows, int rowCount, int N,
                                const PageMetrics& m);

// The positions a measured block counts.
int ProbeMeasureSamples(bool landscape);

// The block's height: the title's text height, the rows and the seconds
// scale's text height.
int ProbeBlockHeight(int titleHeight, const ProbeRowsLayout& rows, int secondsHeight);

// 250 mm landscape or 196 mm portrait, halved in the book protocol.
int ProbeBlockWidthMm(bool landscape, int bookProtocol);
// The seconds marks 1 .. width div 25.
int ProbeSecondMarks(int widthMm);

// The lead-name table entry labelling row `row` (from 0): D, A, J (16, 17,
// 18) for the kind 7 probe or a record of the Neb test, else the row's lead
// code.
int ProbeLabelIndex(int probeKind, int testNeb, int leadCode, int row);

// The title: "1mV/см 25мм/с,  " and the probe's title.
std::string ProbeBlockTitle(const std::string& probeTitle);

struct ProbePlacement {
  int probe = 0, x = 0, y = 0;
  bool operator==(const ProbePlacement&) const = default;
};
struct ProbePage {
  std::vector<ProbePlacement> blocks;
  int next = 0;  // the first probe not placed
};
// Places the blocks of `heights` from `first` on a page W wide and P high:
// down the left column from y = 40, then the right column (x = W div 2) from
// y = 40 again; the first block that fits in neither ends the page. A block
// taller than an empty page is placed on a page of its own (its lower rows
// cut), so a print of probe pages always comes to an end.
ProbePage PlanProbePage(std::span<const int> heights, int first, int W, int P);

// One probe block to draw: its rows (already filtered when the print asks
// for it), lead codes, kind and title, and the record's Neb-test flag.
struct ProbeBlockInput {
  std::span<const std::vector<std::int16_t>> rows;
  int rowCount = 0;
  std::vector<int> leadCodes;  // by row
  int kind = 0, testNeb = 0;
  std::string title;           // of the probe's kind
  std::function<std::string(int)> leadName;  // the lead-name table by index
  int bookProtocol = 0;
  PageMetrics metrics;
};

// Draws the block with its top-left corner at (x, y): title, grid, traces,
// labels, seconds scale and the 1 mV pulse. Returns the rows' layout.
ProbeRowsLayout DrawProbeBlock(QPainter& p, const ProbeBlockInput& in, int x, int y);

}  // namespace talvesk::reports
