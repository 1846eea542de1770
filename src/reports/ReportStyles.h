#pragma once
// What every report builder shares: the print sheet's text and paragraph
// styles, addressed by number, the style of a layout line, the rhythm labels
// printed under the beats of long recordings, and the two size estimates the
// ECG page layout reserves room for the protocol block with.

#include <QColor>
#include <QString>

#include <string>
#include <vector>

#include "settings/BookProtocol.h"

namespace talvesk::reports {

struct TextStyle {
  QString family = QStringLiteral("Courier New");
  double points = 11;
  bool bold = false, italic = false, underline = false;
  QColor colour = Qt::black;
  QColor background;  // invalid: none
  bool operator==(const TextStyle&) const = default;
};

// Paragraph styles: 0 plain, 1 centred, 2 indented, 3 justified with a single
// border, 4 right-aligned; 0, 1 and 4 do not wrap on the print sheet.
enum ParagraphStyle { kParaPlain = 0, kParaCentred = 1, kParaIndented = 2, kParaBordered = 3, kParaRight = 4 };

// A style sheet: the numbered text styles. Each document owns its copy, so
// loading a doctor's conclusion recolours only the document it goes into.
class StyleSheet {
 public:
  // The sixteen text styles of the print sheet (see the numbering in the
  // .cpp: 0 normal, 1 values, 2 captions, 3 italic, 4 grid text, 5 grid
  // values and the report header line, ...).
  static StyleSheet print();
  int count() const { return static_cast<int>(m_styles.size()); }
  // Style n; a number outside the sheet gives style 0.
  const TextStyle& style(int n) const;
  TextStyle& style(int n);
  int add(const TextStyle& s);

 private:
  std::vector<TextStyle> m_styles;
};

// The first text style with the face, size, emphasis and colour of `want`;
// `want` is appended when none has them.
int FindOrAddStyle(StyleSheet& sheet, const TextStyle& want);
// The first text style whose face (exact, case-sensitive), style (0 none,
// 1 bold, 2 italic, 3 underline, other values none) and size equal the
// line's; a new style is appended when none does.
int FindOrAddTextStyle(StyleSheet& sheet, const settings::MaketLine& line);
// The paragraph style of a layout line's alignment: 0 left -> 0, 2 centre ->
// 1, 1 right -> 4, anything else 0.
int LayoutParaNo(const settings::MaketLine& line);

// The label of one beat of a long recording from the beat record's code
// bytes, or a rhythm name for kind 7; kind 7 with an unknown code leaves
// `text` as it was.
void RhythmLabel(int kind, int code, int origin, int number, std::string& text);

// The protocol lines the page estimates count.
struct ProtocolLines {
  std::vector<std::string> zakl, din, taktDin;  // ZaklLines, DinLines, TaktDinLines
  int serialAnalis = 0;
  bool printDinamika = false;
  int doctorLineCount = 0;  // the non-blank items of the doctor's conclusion
};
struct ProtocolBlockInputs {
  std::string ownerOrganization;
  bool hasPolicyAddressOrWork = false;
  bool vvDiagnos = false;  // VvDiagnos or VvDiagnos2
  bool screeningLine = false;
};

// Dots of one protocol line on the printer page.
inline constexpr int kLineHeight = 135;
// Text lines of the conclusion block under the printed ECG.
int ConclusionLineCount(const ProtocolLines& lines, bool doctor);
// Height in printer dots of the protocol block under the printed ECG.
int ProtocolBlockHeight(const ProtocolLines& lines, const ProtocolBlockInputs& in, bool doctor);

}  // namespace talvesk::reports
