/*
 * Connects stored probes to the two ways of printing them: as blocks sharing a page, or one probe
 * on the ECG page drawing. For shared pages LayoutProbePage measures the probes and plans the
 * columns, and both AddProbePage and DrawProbePage call it, so the size reserved and the blocks
 * painted agree as long as probes and options are unchanged. Each returns the index from which the
 * next page starts. PrintProbePage skips that layout and hands its rows to PrintRowPages through
 * callbacks.
 */
#include "reports/ProbePages.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tracedraw/Filterer.h"

namespace talvesk::reports {

namespace {

QFont courier(double points, bool bold, int dpi) {
  QFont f(QStringLiteral("Courier New"));
  f.setPixelSize(std::max(1, static_cast<int>(std::lrint(points * dpi / 72.0))));
  f.setBold(bold);
  return f;
}

constexpr int kProbeBufferSamples = 15000;

}  // namespace

// Positive lead codes are counted wherever they stand, but the callers take that many rows from
// the front, so used codes must come before the empty ones.
int ProbeRowCount(const ThermalProbe& probe) {
  if (probe.kind == 21) return 6;
  return static_cast<int>(std::count_if(probe.leadCodes.begin(), probe.leadCodes.end(), [](int c) { return c > 0; }));
}

int MeasureProbeBlock(const ThermalProbe& probe, const ProbePageOptions& o) {
  const PageMetrics& M = o.metrics;
  const ProbeRowsLayout rows = LayoutProbeRows(probe.rows, ProbeRowCount(probe), ProbeMeasureSamples(M.landscape), M);
  // These two fonts must match the ones DrawProbeBlock uses, 12 point bold and 10 point regular,
  // or the planned heights no longer fit the drawn text.
  const int title = QFontMetrics(courier(12, true, M.dpiX)).height();
  const int seconds = QFontMetrics(courier(10, false, M.dpiX)).height();
  return ProbeBlockHeight(title, rows, seconds);
}

// The result holds a view of `rows`, not a copy, so the caller must keep `rows` alive and not add
// or remove rows while the input is in use.
ProbeBlockInput ProbeBlockInputOf(const ThermalProbe& probe, const ProbePageOptions& o,
                                  std::vector<std::vector<std::int16_t>>& rows) {
  const int count = ProbeRowCount(probe);
  rows.assign(probe.rows.begin(), probe.rows.end());
  if (o.filter && count > 0) {
    // The print filter works on the probe buffer: 12 rows of 15,000 samples.
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(12 * kProbeBufferSamples), 0);
    // All twelve rows are read whatever the count, so a probe must hold twelve. Row r starts at r
    // * 15000; shorter rows are followed by zeros and longer ones are cut.
    for (int r = 0; r < 12; ++r) {
      const auto& row = probe.rows[static_cast<std::size_t>(r)];
      std::copy_n(row.begin(), std::min<std::size_t>(row.size(), kProbeBufferSamples),
                  buffer.begin() + static_cast<std::ptrdiff_t>(r) * kProbeBufferSamples);
    }
    trace::FilterPrintLeads(std::min(count, 12), buffer);
    // Filtered rows come back with exactly 1250 samples, while rows past the count keep their
    // stored values and length.
    for (int r = 0; r < std::min(count, 12); ++r) {
      const auto from = buffer.begin() + static_cast<std::ptrdiff_t>(r) * kProbeBufferSamples;
      rows[static_cast<std::size_t>(r)].assign(from, from + kProbeBlockSamples);
    }
  }
  ProbeBlockInput in;
  in.rows = rows;
  in.rowCount = count;
  in.leadCodes.assign(probe.leadCodes.begin(), probe.leadCodes.end());
  in.kind = probe.kind;
  in.testNeb = o.testNeb;
  in.title = ProbeTitle(probe.kind);
  in.leadName = [](int i) { return LeadNameTable(i); };
  in.bookProtocol = o.bookProtocol;
  in.metrics = o.metrics;
  return in;
}

ProbePageLayout LayoutProbePage(std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o) {
  ProbePageLayout out;
  out.width = o.metrics.dotsX(280);
  out.height = o.metrics.dotsY(o.metrics.pageHeightMm - 10);
  std::vector<int> heights;
  heights.reserve(probes.size());
  // Every probe is measured, also those before `first`, so that an index into heights is also the
  // probe's index.
  for (const ThermalProbe& probe : probes) heights.push_back(MeasureProbeBlock(probe, o));
  out.page = PlanProbePage(heights, first, out.width, out.height);
  // Blocks wider than half the page (the standard protocol's 250 mm) would
  // overlap the left column: such a page keeps its left column alone.
  if (o.metrics.dotsX(ProbeBlockWidthMm(o.metrics.landscape, o.bookProtocol)) > out.width / 2) {
    const auto right = std::find_if(out.page.blocks.begin(), out.page.blocks.end(),
                                    [](const ProbePlacement& b) { return b.x != 0; });
    // Right-column blocks come last in the list, so erasing from the first of them leaves the left
    // column, and next returns to that probe. In landscape 250 mm exceeds half of 280 mm and the
    // cut applies; the book protocol's 125 mm keeps both columns. The left column has a block
    // whenever the right one does, so the page still advances.
    if (right != out.page.blocks.end()) {
      out.page.next = right->probe;
      out.page.blocks.erase(right, out.page.blocks.end());
    }
  }
  return out;
}

// A null painter only plans the page. The row copies live for one pass of the loop, long enough
// for DrawProbeBlock to read them.
int DrawProbePage(QPainter* p, std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o) {
  const ProbePageLayout l = LayoutProbePage(probes, first, o);
  if (p)
    for (const ProbePlacement& b : l.page.blocks) {
      std::vector<std::vector<std::int16_t>> rows;
      const ProbeBlockInput in = ProbeBlockInputOf(probes[static_cast<std::size_t>(b.probe)], o, rows);
      DrawProbeBlock(*p, in, b.x, b.y);
    }
  return l.page.next;
}

int AddProbePage(ReportDocument& doc, std::span<const ThermalProbe> probes, int first, const ProbePageOptions& o) {
  const ProbePageLayout l = LayoutProbePage(probes, first, o);
  // The capture copies the options but only the span of the probes, and the layout is worked out
  // again at painting, so the probes must not change in between.
  doc.addPicture([probes, first, o](QPainter& p) { DrawProbePage(&p, probes, first, o); }, QSize(l.width, l.height),
                 o.metrics.dpiX);
  return l.page.next;
}

// Unlike ProbeLabelIndex this knows kind 20 and takes no Neb-test flag. A row outside 0 to 11
// gives entry 0 for the other kinds.
int ProbePageLabelIndex(const ThermalProbe& probe, int row) {
  if (probe.kind == 7) return 16 + row;
  if (probe.kind == 20) return 19 + row;
  return row >= 0 && row < 12 ? probe.leadCodes[static_cast<std::size_t>(row)] : 0;
}

void PrintProbePage(ReportDocument& doc, const TPacientInfo& r, const ThermalProbe& probe, EcgPageOptions o,
                    int speedChoice) {
  // Only the filter switch matters here, since the rows and their count are all that is used of
  // the block input.
  ProbePageOptions po;
  po.filter = o.filter;
  auto rows = std::make_shared<std::vector<std::vector<std::int16_t>>>();
  const ProbeBlockInput in = ProbeBlockInputOf(probe, po, *rows);
  // Gives all rows the same 1250 samples, padding short ones with zeros, as unfiltered rows keep
  // their stored length.
  for (auto& row : *rows) row.resize(kProbeBlockSamples, 0);
  const int count = std::min(in.rowCount, 12);
  o.speed = speedChoice == 1 ? 25 : 50;
  o.cssRR = 0;
  o.fromEnd = false;
  o.pageTitle = " " + ProbeTitle(probe.kind);
  // Rows are numbered from 1 here, hence row - 1. The shared pointer keeps the samples alive for
  // as long as the callback exists, even after this function returns.
  o.probeRows = [rows](int row) -> LeadTrace { return (*rows)[static_cast<std::size_t>(row - 1)]; };
  ThermalProbe names;  // the kind and lead codes without the samples
  names.kind = probe.kind;
  names.leadCodes = probe.leadCodes;
  o.rowLabel = [names](int row) { return LeadNameTable(ProbePageLabelIndex(names, row - 1)); };
  PrintRowPages(doc, r, count, o);
}

}  // namespace talvesk::reports
