#pragma once
// Probe pages of the office printer: as many probe blocks as fit on a
// landscape page, down the left half and then the right half. The print
// request adds such pages until every stored probe is placed.

#include <QPainter>

#include <functional>
#include <span>
#include <vector>

#include "reports/EcgPageDrawing.h"
#include "reports/EcgPageLayout.h"
#include "reports/ProbeBlocks.h"
#include "reports/ReportDocument.h"
#include "reports/ThermalLeadSheet.h"

namespace talvesk::reports {

// The rows a probe prints: six for kind 21, else one per lead code it holds.
int ProbeRowCount(const ThermalProbe& probe);

struct ProbePageOptions {
  bool filter = true;   // the probe's rows through the print filter first
  int bookProtocol = 0; // halves the block width
  int testNeb = 0;      // the record's Neb-test flag (labels D, A, J)
  PageMetrics metrics;  // landscape
};

// What a block of `probe` takes on the page: its title, rows and seconds
// scale, the rows counted over 2000 (portrait) or 2500 (landscape) positions.
int MeasureProbeBlock(const ThermalProbe& probe, const ProbePageOptions& o);

// The block input of a probe; `rows` receives the rows it points at (the
// filtered copy when the options ask for it).
ProbeBlockInput ProbeBlockInputOf(const ThermalProbe& probe, const ProbePageOptions& o,
                                  std::vector<std::vector<std::int16_t>>& rows);

// The page from probe `first` on: 280 mm wide, the page height less 10 mm;
// one column when the blocks are wider than half the page.
struct ProbePageLayout {
  ProbePage page;
  int width = 0, height = 0;
};
ProbePageLayout LayoutProbePage(std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o);

// Draws that page (when `p` is given) and returns the first probe not drawn.
int DrawProbePage(QPainter* p, std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o);

// Appends one probe page from probe `first` to the document as a picture of
// its own; returns the first probe not placed. The probes must outlive the
// document.
int AddProbePage(ReportDocument& doc, std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o);

// The lead-name table entry of a probe row (from 0) on the ECG page: D, A, J
// (16..) for kind 7, V7, V8, V9 (19..) for kind 20, else the row's lead code.
int ProbePageLabelIndex(const ThermalProbe& probe, int row);

// One probe on the ECG page drawing: its rows (the filtered copy when
// `o.filter`) at 25 mm/s for `speedChoice` 1, else 50 mm/s, at `o.scale`,
// with the probe's title ending the header. The record must outlive `doc`.
void PrintProbePage(ReportDocument& doc, const TPacientInfo& r, const ThermalProbe& probe, EcgPageOptions o,
                    int speedChoice);

}  // namespace talvesk::reports
