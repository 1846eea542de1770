#pragma once
// The thermal page: one bitmap 832 dots high (across the paper) whose width
// runs along the paper, built per print kind from lead sheets, the amplitude
// table and the protocol block, and its conversion into 104-byte dot lines.
// Bitmap column x becomes raster line x; row y becomes dot y of that line.

#include <QImage>

#include <cstdint>
#include <vector>

#include "reports/ThermalPrinter.h"

namespace talvesk::reports {

inline constexpr int kThermalPageHeight = 832;

// Print kinds of the print request that have a thermal page.
enum class ThermalKind { Ecg12 = 0, Protocol = 1, ChosenLeads = 2, Conclusion = 3, ParameterTable = 4, Probe = 5,
                         LongLead = 6 };

// Speed index of the preview: 0 = 12.5, 1 = 25, 2 = 50 mm/s (others 25).
double thermalSpeed(int s);
// Width of one column of traces, X2, and of two columns with the gap, P.
int thermalColumnWidth(int s);
int thermalTwoColumnsWidth(int s);
// Room of the lead II rows of a longer recording on the protocol page.
int longLeadIIRoom(int s, int ecgSeconds, bool printLongLeadII);

// What a protocol page's width depends on.
struct ProtocolPageShape {
  int s = 1;
  int ecgSeconds = 10;
  bool sixLeadsOneColumn = false;  // a six-lead record analysed in one column
  int probes = 0;
  bool printLongLeadII = true;     // [options] PrintDlitOtvIIOnTermoprinter
};
int protocolPageWidth(const ProtocolPageShape& p);

// One call of the lead-sheet entry for a page of chosen leads.
struct LeadGroupCall {
  std::uint16_t left = 0, right = 0;  // lead masks, bit L for lead L (1..12)
  int budget = 0;
  int x = 0;
  bool header = false;
  bool operator==(const LeadGroupCall&) const = default;
};
struct ChosenLeadsPlan {
  int width = 0;
  std::vector<LeadGroupCall> calls;
};
// Kind 2 (and kind 0 as all twelve leads): the page width and the groups.
ChosenLeadsPlan chosenLeadsPlan(std::uint16_t mask, int s);

// The dot lines of a page and its count of black dots. A pixel prints black
// unless its red component is exactly 255.
struct ThermalDotLines {
  std::vector<DotLine> lines;
  std::int64_t blackDots = 0;
};
ThermalDotLines toDotLines(const QImage& page);
// A white page of that width, 24 bits per pixel, as the sheets expect it.
QImage newThermalPage(int width);

}  // namespace talvesk::reports
