/*
 * Holds the numbered print sheet and what the report builders derive from it: style lookups that
 * append when nothing matches, paragraph styles for layout lines, beat labels and the two protocol
 * size estimates. A style number is a position in m_styles, and the code here only appends, so a
 * number once handed out keeps its meaning. The estimates share one unit, the protocol line of
 * kLineHeight dots, and ProtocolBlockHeight takes its doctor count from ConclusionLineCount.
 */
#include "reports/ReportStyles.h"

#include <array>
#include <string_view>

#include "core/CodePage.h"

namespace talvesk::reports {

// The order of the calls below is the numbering: a style inserted in the middle would renumber the
// ones after it.
StyleSheet StyleSheet::print() {
  StyleSheet s;
  const QString courier = QStringLiteral("Courier New"), arial = QStringLiteral("Arial");
  auto add = [&s](QString face, double pt, bool b = false, bool i = false) {
    TextStyle t;
    t.family = std::move(face);
    t.points = pt;
    t.bold = b;
    t.italic = i;
    s.m_styles.push_back(t);
  };
  add(courier, 11);               // 0 normal text, labels on office paper
  add(courier, 11, true);         // 1 values
  add(courier, 11, true, true);   // 2 section captions
  add(courier, 11, false, true);  // 3 conclusion lines of kind 3
  add(courier, 12);               // 4 grid text
  add(arial, 6);                  // 5 grid values, the report header line
  add(arial, 10);                 // 6 grid lead names
  add(arial, 10);                 // 7 grid error values
  add(arial, 10);                 // 8 a measurement outside its verification window
  // The six entries are alike, bold on grey; i serves only to bring the next style to number 15.
  for (int i = 9; i <= 14; ++i) {  // tactic and urgency lines of the serial comparison
    add(courier, 11, true);
    s.m_styles.back().background = QColor(0xC0, 0xC0, 0xC0);
  }
  add(arial, 6, true);  // 15
  return s;
}

// An empty sheet has no style 0 to fall back on, so at() throws there. The reference lasts only
// until the next add, which may move the vector's storage.
const TextStyle& StyleSheet::style(int n) const { return m_styles.at(n >= 0 && n < count() ? n : 0); }
TextStyle& StyleSheet::style(int n) { return m_styles.at(n >= 0 && n < count() ? n : 0); }
int StyleSheet::add(const TextStyle& s) {
  m_styles.push_back(s);
  return count() - 1;
}

// The background is not compared: on a fresh print sheet black bold Courier New 11 gives style 1,
// the first match, and not the grey 9.
int FindOrAddStyle(StyleSheet& sheet, const TextStyle& want) {
  for (int n = 0; n < sheet.count(); ++n) {
    const TextStyle& s = sheet.style(n);
    if (s.family == want.family && s.points == want.points && s.bold == want.bold && s.italic == want.italic &&
        s.underline == want.underline && s.colour.rgb() == want.colour.rgb())
      return n;
  }
  return sheet.add(want);
}

// Unlike FindOrAddStyle this ignores the colour, so a recoloured style still matches. On a fresh
// print sheet plain Arial 10 gives 6, the lowest of the equal styles 6, 7 and 8.
int FindOrAddTextStyle(StyleSheet& sheet, const settings::MaketLine& line) {
  TextStyle want;
  want.family = QString::fromStdString(line.font);
  want.points = line.size;
  want.bold = line.style == 1;
  want.italic = line.style == 2;
  want.underline = line.style == 3;
  for (int n = 0; n < sheet.count(); ++n) {
    const TextStyle& s = sheet.style(n);
    if (s.family == want.family && s.points == want.points && s.bold == want.bold && s.italic == want.italic &&
        s.underline == want.underline)
      return n;
  }
  return sheet.add(want);
}

// The two numberings differ (1 is right in the layout but centred in the paragraph styles), so the
// value cannot be passed through.
int LayoutParaNo(const settings::MaketLine& line) {
  switch (line.alignment) {
    case 2: return kParaCentred;
    case 1: return kParaRight;
    default: return kParaPlain;
  }
}

// The kind decides which of code, origin and number count; the others are ignored. Kinds without a
// case of their own, such as 8, give "N".
void RhythmLabel(int kind, int code, int origin, int number, std::string& text) {
  static constexpr std::array<std::string_view, 12> kRhythms = {
      "Ритм неопр.", "Ритм син.", "Ритм предс.", "Ритм предс.?", "Ритм мерц.", "Миграция",
      "Надж. тах.",  "Син. тах.", "AV-ритм",     "Ритм желуд.",  "Ритм навяз.", "Надж. абер. тах."};
  switch (kind) {
    case 0: text = "N"; break;
    case 1: text.clear(); break;
    case 2: text = number > 0 ? "V-" + std::to_string(number) : "V"; break;
    case 3: text = origin == 0 ? "S" : "S-ab"; break;
    case 4: text = code == 1 ? "P?" : code == 2 ? "S?" : "Ar"; break;
    case 5: text = "V?"; break;
    case 6: text = number == 1 ? "AV-bl" : number == 2 ? "SA-bl" : number == 3 ? "SV-bl" : "Bl"; break;
    case 7:
      // Codes 0 to 11 index the table, whose order is therefore fixed.
      if (code >= 0 && code < static_cast<int>(kRhythms.size()))
        text = kRhythms[static_cast<std::size_t>(code)];
      else if (code == 21)
        text = "Треп. предс.";
      else if (code == 22)
        text = "Предс. тах.";
      break;
    case 9: text = code == 0 ? "~N" : code == 1 ? "~L" : code == 2 ? "~R" : code == 3 ? "~W" : "~?"; break;
    case 10: text = "PS"; break;
    // The "н" of kinds 13 and 15 is Cyrillic.
    case 13: text = origin == 1 ? "нA" : origin == 2 ? "нV" : origin == 3 ? "нD" : "н?"; break;
    case 14: text = "F"; break;
    case 15: text = origin == 2 ? "нV" : origin == 3 ? "нD" : "нA"; break;
    case 16: text = "E"; break;
    default: text = "N"; break;
  }
}

namespace {
// Characters as the printed line counts them (Windows-1251 bytes).
std::size_t printedLength(const std::string& utf8) { return cp::utf8ToCp1251(utf8).size(); }
}  // namespace

// Two lines are always counted. With three zakl lines, two din lines, serialAnalis 0 and
// printDinamika set, the result is 2 + 3 + 2 = 7.
int ConclusionLineCount(const ProtocolLines& l, bool doctor) {
  int n = 2;
  if (doctor) return n + l.doctorLineCount;
  n += static_cast<int>(l.zakl.size());
  if (l.serialAnalis < 2 && !l.din.empty() && l.printDinamika) n += static_cast<int>(l.din.size());
  if (l.serialAnalis > 1 && !l.taktDin.empty() && l.printDinamika) n += static_cast<int>(l.taktDin.size());
  return n;
}

// Eight lines are always reserved. Three zakl lines and no options make 11 lines, 11 * 135 = 1485
// dots.
int ProtocolBlockHeight(const ProtocolLines& l, const ProtocolBlockInputs& in, bool doctor) {
  const int L = kLineHeight;
  int h = 0;
  // Counted in Windows-1251 because a Cyrillic letter takes two bytes in UTF-8, which would make
  // 16 letters look longer than 30.
  if (printedLength(in.ownerOrganization) > 30) h += L;
  h += 2 * L;
  if (in.hasPolicyAddressOrWork) h += L;
  h += L;
  if (in.vvDiagnos) h += L;
  h += 4 * L;
  if (doctor) {
    h += ConclusionLineCount(l, true) * L;
  } else {
    h += static_cast<int>(l.zakl.size()) * L;
    if (in.screeningLine) h += 2 * L;
  }
  // The din block takes one line more than it has entries; the taktDin block has no extra line,
  // but an entry over 85 characters counts as two.
  if (l.serialAnalis < 2 && !l.din.empty() && l.printDinamika) h += (static_cast<int>(l.din.size()) + 1) * L;
  if (l.serialAnalis > 1 && !l.taktDin.empty() && l.printDinamika)
    for (const auto& line : l.taktDin) h += printedLength(line) > 85 ? 2 * L : L;
  return h + L;
}

}  // namespace talvesk::reports
