/*
 * Works out where the parts of a protocol print go before it is drawn. PlanEcgPage picks the
 * column leads, measures the main block, the strips and the probes with LayoutColumn, adds the
 * fixed gaps and then compares the total with the page to choose shifts and blank lines. The order
 * matters: the fit reads the heights gathered earlier, and the strip top is taken last, from the
 * final shifts.
 */
#include "reports/EcgPagePlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace talvesk::reports {

namespace {

// The result is a view into the probe's own storage, so the probe must outlive it. A lead without
// a row gives an empty trace, which can happen for kind 21, where six leads are laid out whatever
// rows are stored.
LeadTrace rowOf(const PlannerProbe& p, int lead) {
  const auto k = static_cast<std::size_t>(lead - 1);
  if (lead < 1 || k >= p.rows.size()) return {};
  return LeadTrace(p.rows[k].data(), p.rows[k].size());
}

// The first sample of the main block's window.
int WindowStart(const EcgPagePlanInput& in, int spr) {
  const int samples = in.lengthSeconds * 250;
  if (in.fromEnd) return std::max(0, samples - spr);
  if (in.fromTekPlace) {
    const int start = std::max(0, std::min(in.tekPlace, samples - spr));
    // Rounded down to a whole second at 250 samples each. For a 10 s record and a 1400-sample row,
    // position 1200 is first limited to 1100 and then becomes 1000.
    return start / 250 * 250;
  }
  return 0;
}

}  // namespace

bool IsPlannedModeCode(int code) { return code == 1 || code == 4 || code == 5 || code == 7; }

// Vertical distances are taken through the vertical resolution; on printers
// with equal resolutions this is the same number of dots.
int BookFooterHeightFor(int n, const PageMetrics& m) {
  // Each length is rounded to dots before it is multiplied by the line count. At 600 dpi and n = 1
  // this is 118 + 47 * 2 + 52 + 71 = 335 dots.
  return m.dotsY(5) + m.dotsY(2) * (n + 1) + static_cast<int>(std::lrint(m.dotsY(2.2) * n)) + m.dotsY(3);
}

EcgPagePlan PlanEcgPage(const EcgPagePlanInput& in) {
  EcgPagePlan plan;
  const PageMetrics& M = in.metrics;
  const bool book = in.bookProtocol > 0;
  const int samples = in.lengthSeconds * 250;
  const double ky = M.dpmmY() / (AmplitudeDivisor(in.scale) * 10);
  const int rowGap = static_cast<int>(std::lrint(4 * M.dpmmY()));
  const int page = M.dotsY(M.pageHeightMm);

  // Column lists.
  plan.sixLeadRecord = in.channels == 6 && in.seventhChannelCode == 0;
  MaskPair masks = in.masks;
  if (masks.left == 0 && masks.right == 0) masks = DefaultMasks(in.grRight, plan.sixLeadRecord);
  // 8190 sets bits 1 to 12, so 50 mm/s puts all twelve leads in one column, whatever masks were
  // asked for.
  if (in.speedIndex == 2) masks = {8190, 0};
  const bool twoColumns = in.speedIndex < 2 && in.twoColumns;
  if (twoColumns) {
    plan.columnLeads = {LeadsOfMask(masks.left), LeadsOfMask(masks.right)};
  } else {
    // One column holds every lead of both masks.
    plan.columnLeads = {LeadsOfMask(static_cast<std::uint16_t>(masks.left | masks.right)), {}};
  }

  // Main block.
  int spr = M.landscape ? 1400 : 1000;
  if (in.speedIndex == 0) spr *= 2;
  if (in.speedIndex == 3) spr *= 6;
  // A row can't be longer than the record: landscape at 5 mm/s asks for 8400 samples, but a 10 s
  // record has 2500.
  spr = std::min(spr, samples);
  const int start = WindowStart(in, spr);
  int mainTotal = 0;
  for (std::size_t c = 0; c < 2; ++c) {
    if (plan.columnLeads[c].empty()) continue;
    const ColumnLayout col = LayoutColumn(plan.columnLeads[c], in.trace, start, spr, ky, rowGap, page, !book);
    // Holds the column's height for now; the fit below replaces it with the real shift.
    plan.columnShift[c] = col.height;
    plan.nextPageLeads[c] = col.next;
    if (!col.next.empty()) plan.pageOverflow = true;
    mainTotal = std::max(mainTotal, col.height);
  }
  // Copied before the fit overwrites columnShift, because the book branch still needs each
  // column's own height.
  const std::array<int, 2> columnHeight = plan.columnShift;

  // Lead II strip.
  const int one = M.dotsY(1);
  {
    int stripSpr = 2500 * (in.speedIndex == 0 ? 2 : 1);
    stripSpr = std::min(stripSpr, samples);
    const ColumnLayout col = LayoutColumn({2}, in.trace, 0, stripSpr, ky, rowGap, page, true, book ? 0 : one);
    plan.leadIIStripBaseline = col.baselines.empty() ? 0 : col.baselines.front();
    plan.leadIIStripHeight = M.dotsY(5) + col.height;
  }
  int secondStrip = 0;
  if (!book && in.channels != 12 && in.seventhChannelCode >= 1) {
    const ColumnLayout col = LayoutColumn({5}, in.trace, 0, 2500, ky, rowGap, page, true, one);
    secondStrip = M.dotsY(5) + col.height;
  }
  int probeTotal = 0;
  if (!book && in.printProbes) {
    for (const PlannerProbe& p : in.probes) {
      const int n = p.kind == 21 ? 6 : static_cast<int>(p.rows.size());
      LeadList leads;
      for (int k = 1; k <= n; ++k) leads.push_back(k);
      const ColumnLayout col =
          LayoutColumn(leads, [&p](int lead) { return rowOf(p, lead); }, 0, 1250, ky, rowGap, page, true, one);
      probeTotal += col.height + M.dotsY(10);
    }
  }

  // Totals.
  plan.plannedBlockHeight = mainTotal + probeTotal;
  int total = mainTotal + M.dotsY(16) + plan.leadIIStripHeight + secondStrip + probeTotal;
  if (in.nameLength > 35) total += M.dotsY(7);
  if (book) total += M.dotsY(3);
  plan.protocolBlankLines = 4;
  if (in.bookProtocol == 2) {
    plan.bookFooterHeight = BookFooterHeightFor(in.footerLines, M);
    total += plan.bookFooterHeight;
  }
  plan.total = total;

  // Fit.
  const int text = book ? 0 : in.textHeight;
  if (book) plan.protocolBlankLines = 0;
  const bool rightUsed = !plan.columnLeads[1].empty();
  // The overshoot, in dots, that is still handled by moving the columns up. An empty right column
  // allows 66 mm instead of 30; a book protocol allows none.
  const int reserve = book ? 0 : M.dotsY(rightUsed ? 30 : 66);
  const int excess = total + text - page;
  if (excess < reserve) {
    int shift = total + text - M.dotsY(M.pageHeightMm - 3);
    if (shift < 0) {
      // A negative shift is spare room, spent first on up to four blank lines and then on moving
      // the columns down by at most the reserve. With -600 and 135 dots per line, four lines use
      // 540 and the columns move down 60.
      const int lines = book ? 0 : std::min(std::abs(shift) / std::max(1, in.lineHeight), 4);
      plan.protocolBlankLines = lines;
      shift += lines * in.lineHeight;
      shift = std::max(shift, -reserve);
    }
    if (shift >= 0) plan.protocolBlankLines = 0;
    plan.columnShift = {shift, shift};
  } else if (book) {
    for (std::size_t c = 0; c < 2; ++c)
      plan.columnShift[c] = columnHeight[c] + plan.leadIIStripHeight + M.dotsY(16) + plan.bookFooterHeight -
                            M.dotsY(M.pageHeightMm - 15);
  } else {
    plan.columnShift = {0, 0};
  }
  // Overrides the fit above: in these cases the columns stay in place and two blank lines go
  // before the text.
  if (!book && (plan.pageOverflow || plan.sixLeadRecord || in.lengthSeconds > 10)) {
    plan.protocolBlankLines = 2;
    plan.columnShift = {0, 0};
  }
  // The strip follows the column that moved furthest up.
  plan.leadIIStripTop = plan.plannedBlockHeight - std::max(plan.columnShift[0], plan.columnShift[1]);
  return plan;
}

}  // namespace talvesk::reports
