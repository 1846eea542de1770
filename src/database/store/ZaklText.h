#pragma once
// The line lists the report builder prints after each conclusion run, filled
// from the conclusion text files t_zakl.txt and t_dom.txt of the data folder.
//
// The files are Windows-1251 lines. A line of at most 2 characters holding an
// integer is a marker: 0..3 set the style of the following lines, 7, 8 and 9
// open the sections (7 the computer conclusion, 8 the comparison with an
// earlier or base ECG, 9 the tactic), 10 opens section 9 with style 3; other
// markers are ignored. Longer lines are the texts.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::store {

// One printed line (UTF-8) with its style 0..3.
struct ZaklLine {
  std::string text;
  int style = 0;
  bool operator==(const ZaklLine&) const = default;
};
using ZaklLineList = std::vector<ZaklLine>;

struct ZaklLineLists {
  ZaklLineList ZaklLines;          // the computer conclusion
  ZaklLineList DinamikaBaseLines;  // comparison with the base ECG
  ZaklLineList DinamikaLines;      // comparison with the earlier ECG
  ZaklLineList TaktikaLines;       // the tactic
  ZaklLineList TaktikaDinLines;    // the tactic of the serial comparison (only emptied here)
  ZaklLineList DomLines;           // the lines of t_dom.txt
  bool BaseListsFlag = false;      // BaseStudySelected at the previous fill
};

// Names of the electrical-axis classes 0..8.
extern const std::array<std::string_view, 9> AxisClassNames;

// The whole-ECG values the heart-rate line reads (row 0 of TC and two summary codes).
struct HeartRateValues {
  float AxisAngle = 0;  // TC[0,16]
  float Rate31 = 0;     // TC[0,31]
  float Rate32 = 0;     // TC[0,32]
  float Rate33 = 0;     // TC[0,33]
  int AxisClass = 0;    // SummaryCodes[2]
  int RateKind = 0;     // SummaryCodes[6]: above 0 when the rate varies
};

// "ЧСС= <rate> уд/мин Эл.ось [<angle>°-][<class name>]".
std::string heartRateLine(const HeartRateValues& v);

// What decides which lists are emptied and where the lines go.
struct ZaklTextInputs {
  int ProjectType = 1;
  int SerialAnalis = 0;
  bool BaseStudySelected = false;
  bool KatalogModeActive = false;
  int ComparisonPass = 0;
  bool ShowCompZakl = true;
  bool ZaklWithECGData = false;
  HeartRateValues heartRate;
};

// Empties the lists the mode asks for, then adds the heart-rate line and the
// lines of t_zakl.txt (and t_dom.txt in the comparing modes) of `dataDir`. A
// missing file adds no lines.
void WriteZaklText(ZaklLineLists& lists, const std::filesystem::path& dataDir, const ZaklTextInputs& in);

}  // namespace talvesk::store
