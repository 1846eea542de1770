/*
 * Builds the image of one thermal page and hands it to the printer. BuildThermalPage picks a
 * layout by kind, allocates the image at that layout's width, then has PageDraw or the sheet
 * printers paint into it. What was placed goes into page.placed, while page.heights carries the
 * measurements of one sheet to the next, so the order of the drawing calls matters.
 * PrintThermalPage and StartThermalPage turn the finished image into dot lines, for the printer
 * directly or for the print worker.
 */
#include "reports/ThermalPageBuilder.h"

#include <stdexcept>

#include "reports/ThermalPrintWorker.h"

namespace talvesk::reports {

namespace {

// Lead masks with bit L for lead L, so bit 0 stays clear: 4 is lead 2 alone, 14 is leads 1 to 3,
// 112 leads 4 to 6, 896 leads 7 to 9, 7168 leads 10 to 12, and 8190 all twelve.
constexpr std::uint16_t kLeadII = 4;
constexpr std::uint16_t kLimbLeft = 14, kLimbRight = 112, kChestLeft = 896, kChestRight = 7168;
constexpr std::uint16_t kAllLeads = 8190;

// Holds references only, so the input and the page must outlive it. It may be made before start(),
// but the image must be allocated before anything is drawn.
class PageDraw {
 public:
  PageDraw(const ThermalPageInput& in, ThermalPage& page) : m_in(in), m_page(page) {}

  // Logs the placement before drawing, so a call that only measures leaves an entry too.
  void leads(std::uint16_t left, std::uint16_t right, int pageKind, int budget, int x, int y, bool header) {
    LeadSheetOptions o = options(pageKind, budget, header);
    m_page.placed.push_back({ThermalPlacement::Leads, left, right, budget, x, y, header});
    PrintThermalLeads(m_page.image, left, right, o, *m_in.record, x, y, m_page.heights);
  }
  // Starts from the caller's sheet options and overrides four of them; a speed set in in.sheet is
  // replaced by the one derived from s.
  LeadSheetOptions options(int pageKind, int budget, bool header) const {
    LeadSheetOptions o = m_in.sheet;
    o.pageKind = pageKind;
    o.budget = budget;
    o.header = header;
    o.speed = thermalSpeed(m_in.s);
    return o;
  }
  // The block's x is known only from the drawing's result, so its placement is logged afterwards.
  // The input's own printLongLeadII replaces the one in protocolSettings.
  void protocol() {
    ThermalProtocolPlace place;
    place.s = m_in.s;
    place.ecgSeconds = recordSeconds(*m_in.record);
    place.probes = static_cast<int>(m_in.probes.size());
    place.sixLeadsOneColumn = m_in.sixLeadsOneColumn;
    ThermalProtocolSettings st = m_in.protocolSettings;
    st.printLongLeadII = m_in.printLongLeadII;
    const ThermalProtocolResult r = DrawThermalProtocol(m_page.image, *m_in.record, m_in.protocol, place, st,
                                                        m_in.protocolFlags, m_in.diagnosisLookup);
    m_page.placed.push_back({ThermalPlacement::Protocol, 0, 0, 0, r.x, 0, false});
  }

 private:
  const ThermalPageInput& m_in;
  ThermalPage& m_page;
};

void start(ThermalPage& page, int width) {
  page.plannedWidth = width;
  page.image = newThermalPage(width);
}

void protocolPage(const ThermalPageInput& in, ThermalPage& page, PageDraw& draw) {
  const TPacientInfo& record = *in.record;
  const int s = in.s;
  const int seconds = recordSeconds(record);
  const int X2 = thermalColumnWidth(s);
  const int L = longLeadIIRoom(s, seconds, in.printLongLeadII);
  ProtocolPageShape shape;
  shape.s = s;
  shape.ecgSeconds = seconds;
  shape.sixLeadsOneColumn = in.sixLeadsOneColumn;
  shape.probes = static_cast<int>(in.probes.size());
  shape.printLongLeadII = in.printLongLeadII;
  start(page, protocolPageWidth(shape));
  SheetHeights& h = page.heights;
  h.StripHeight = 0;
  h.BlockHeight = 0;

  // A 10-second ECG: the lead II strip is measured first (nothing is placed
  // while no block is drawn), the limb group keeps the page's foot free for
  // it, and the second call places it there.
  const bool tenSeconds = seconds == 10;
  if (tenSeconds) draw.leads(kLeadII, 0, 1, 0, 0, h.LastSheetHeight, false);
  if (seconds > 10) h.SheetHeight = 0;
  // The strip's height comes off the 810 lines, but the budget stops falling at 560: a height of
  // 200 gives 610, 250 gives 560, and 300 still gives 560. Longer records had the height zeroed
  // above and get the full 810.
  const int limbBudget = h.SheetHeight > 250 ? 560 : 810 - h.SheetHeight;
  draw.leads(kLimbLeft, kLimbRight, 1, limbBudget, 0, 0, true);
  // The y argument is read again here, after the limb sheet has been drawn with the same heights.
  if (tenSeconds) draw.leads(kLeadII, 0, 1, 0, 0, h.LastSheetHeight, false);
  if (!in.sixLeadsOneColumn) draw.leads(kChestLeft, kChestRight, 1, 810, X2, 0, false);
  // Without the chest column the lead II rows take its place, so they sit in
  // the room the page width keeps for them, left of the protocol block.
  if (in.printLongLeadII && seconds > 10)
    draw.leads(kLeadII, 0, 1, 810, in.sixLeadsOneColumn ? X2 : 2 * X2, 0, false);
  // Probes start right of the lead columns plus L, the room kept for long lead II rows. They use
  // the working samples whatever filter setting the caller chose.
  if (!in.probes.empty()) {
    LeadSheetOptions o = draw.options(1, 810, false);
    o.filter = true;
    const int x = (in.sixLeadsOneColumn ? X2 : thermalTwoColumnsWidth(s)) + L;
    page.placed.push_back({ThermalPlacement::Probes, 0, 0, 810, x, 0, false});
    PrintThermalProbes(page.image, in.probes, o, record, x, 0, h);
  }
  draw.protocol();
}

}  // namespace

// A null record throws for every kind, even the parameter table, which does not read it here.
ThermalPage BuildThermalPage(const ThermalPageInput& in) {
  if (in.record == nullptr) throw std::invalid_argument("thermal page without a record");
  ThermalPage page;
  PageDraw draw(in, page);
  const int s = in.s;
  switch (in.kind) {
    case ThermalKind::Protocol:
      protocolPage(in, page, draw);
      break;
    case ThermalKind::Ecg12:
    case ThermalKind::ChosenLeads: {
      // The 12-lead page is the chosen-leads page with the full mask; in.mask is ignored for it.
      const ChosenLeadsPlan plan = chosenLeadsPlan(in.kind == ThermalKind::Ecg12 ? kAllLeads : in.mask, s);
      start(page, plan.width);
      for (const LeadGroupCall& c : plan.calls) draw.leads(c.left, c.right, 2, c.budget, c.x, 0, c.header);
      break;
    }
    case ThermalKind::Conclusion:
      start(page, 1360);
      draw.protocol();
      break;
    case ThermalKind::ParameterTable:
      start(page, 1600);
      page.placed.push_back({ThermalPlacement::AmplitudeTable, 0, 0, 0, 0, 0, false});
      // Without a callback the page stays blank but keeps its width and its placement entry.
      if (in.drawAmplitudeTable) in.drawAmplitudeTable(page.image);
      break;
    case ThermalKind::Probe: {
      // For example, s = 1 gives a width of 1040 and s = 2 gives 2040.
      start(page, s == 0 ? 540 : 1000 * s + 40);
      page.placed.push_back({ThermalPlacement::Probe, 0, 0, 832, 0, 0, true});
      if (in.probe != nullptr)
        PrintThermalProbe(page.image, *in.probe, draw.options(1, 832, true), *in.record, 0, 0, page.heights);
      break;
    }
    case ThermalKind::LongLead:
      // Long-lead type 1 takes two column widths, other types one.
      start(page, thermalColumnWidth(s) * (in.record->LongLeadType() == 1 ? 2 : 1));
      page.placed.push_back({ThermalPlacement::LongLead, 0, 0, 832, 0, 0, true});
      PrintThermalLongLead(page.image, draw.options(1, 832, true), *in.record, 0, 0, page.heights);
      break;
  }
  return page;
}

PagePrintOutcome PrintThermalPage(ThermalPrinter& printer, const ThermalPage& page, std::uint32_t recordNumber) {
  const ThermalDotLines dots = toDotLines(page.image);
  return printer.PrintPage(dots.lines, static_cast<std::int32_t>(dots.blackDots), recordNumber);
}

bool StartThermalPage(ThermalPrintWorker& worker, const ThermalPage& page, std::uint32_t recordNumber) {
  ThermalDotLines dots = toDotLines(page.image);
  // Moving the lines out leaves dots.blackDots intact, so the order in which the arguments are
  // evaluated does not matter.
  return worker.start(std::move(dots.lines), dots.blackDots, recordNumber);
}

}  // namespace talvesk::reports
