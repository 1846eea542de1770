#pragma once
// The dry pass of the protocol print: before the protocol sheet is drawn, the
// rows of the 12-lead block, the lead II strip, the second strip and the
// stored probes are laid out with the same row rule as the drawn page, their
// heights are added up and compared with the printable page. The verdict says
// how far the columns move up (ColumnShift), how many blank lines go before
// the text that follows the ECG, which leads go to the next page and how tall
// the book-protocol footer is.
//
// The planner is a pure function of its input: nothing survives from one
// request to the next, so a request that is not planned gets an empty plan
// rather than the verdict of an earlier study.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "reports/EcgPageLayout.h"

namespace talvesk::reports {

// One stored probe as the planner sees it: its kind and its rows (lead 1 is
// rows[0]); kind 21 always has six rows.
struct PlannerProbe {
  int kind = 0;
  std::vector<std::vector<std::int16_t>> rows;
};

struct EcgPagePlanInput {
  std::function<LeadTrace(int lead)> trace;  // lead 1..12 of the record
  int lengthSeconds = 10;
  int channels = 12;
  int seventhChannelCode = 0;
  MaskPair masks;        // both 0: the default groups
  int scale = 0;         // print scale 0..2
  int speedIndex = 1;    // 0 12.5, 1 25, 2 50, 3 5 mm/s
  bool grRight = true;
  bool twoColumns = true;  // the preview's "в 2 столбца"
  int bookProtocol = 0;    // 0 none, 1, 2 "Книжный протокол 2"
  bool fromEnd = false;    // FromEndECG
  bool fromTekPlace = false;
  int tekPlace = 0;        // the trace view's position, samples
  bool printProbes = false;  // "Печатать пробы"
  std::vector<PlannerProbe> probes;
  int nameLength = 0;      // characters of the patient's full name
  int textHeight = 0;      // the protocol block's height in dots
  int lineHeight = 135;    // dots per protocol text line
  int footerLines = 0;     // the larger of the conclusion and parameter line counts
  PageMetrics metrics;
};

struct EcgPagePlan {
  std::array<LeadList, 2> columnLeads;    // the main block's columns
  std::array<LeadList, 2> nextPageLeads;  // the main block's leads that did not fit
  std::array<int, 2> columnShift{0, 0};
  int protocolBlankLines = 0;
  int plannedBlockHeight = 0;
  int leadIIStripTop = 0;
  int leadIIStripBaseline = 0;
  int leadIIStripHeight = 0;
  int bookFooterHeight = 0;
  bool pageOverflow = false;
  bool sixLeadRecord = false;
  int total = 0;  // the running total the fit compared with the page
};

// The footer height of book protocol 2 for n lines.
int BookFooterHeightFor(int n, const PageMetrics& m);

EcgPagePlan PlanEcgPage(const EcgPagePlanInput& in);

// Whether a record of this ECG mode code is planned before its protocol print.
bool IsPlannedModeCode(int code);

}  // namespace talvesk::reports
