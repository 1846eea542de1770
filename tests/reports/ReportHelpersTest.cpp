// The shared helpers of the report builders: rhythm labels, layout-line
// styles, the protocol block estimates, the page geometry tables and the RTF
// writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/CodePage.h"
#include "reports/EcgPageLayout.h"
#include "reports/ReportDocument.h"
#include "reports/ReportStyles.h"

namespace talvesk::reports {
namespace {

// One row of the label table: the four inputs of RhythmLabel in call order and the text they must
// produce.
struct RhythmCase {
  int kind, code, origin, number;
  std::string expected;
};

// The kind selects the label, and the other inputs matter only for some kinds. For kind 2 the
// number is appended when it is not 0, giving "V-12" or plain "V". Codes without an entry end in a
// fallback such as "Ar", "Bl" or "~?", and kinds 12 and 255 read as "N".
TEST(RhythmLabel, Table) {
  const RhythmCase cases[] = {
      {0, 0, 0, 0, "N"},          {1, 0, 0, 0, ""},           {2, 0, 0, 12, "V-12"},     {2, 0, 0, 0, "V"},
      {3, 0, 0, 0, "S"},          {3, 0, 1, 0, "S-ab"},       {4, 1, 0, 0, "P?"},        {4, 2, 0, 0, "S?"},
      {4, 9, 0, 0, "Ar"},         {5, 0, 0, 0, "V?"},         {6, 0, 0, 1, "AV-bl"},     {6, 0, 0, 3, "SV-bl"},
      {6, 0, 0, 9, "Bl"},         {7, 1, 0, 0, "Ритм син."},  {7, 11, 0, 0, "Надж. абер. тах."},
      {7, 21, 0, 0, "Треп. предс."}, {7, 22, 0, 0, "Предс. тах."}, {9, 3, 0, 0, "~W"},  {9, 7, 0, 0, "~?"},
      {10, 0, 0, 0, "PS"},        {13, 0, 2, 0, "нV"},        {13, 0, 0, 0, "н?"},       {15, 0, 0, 0, "нA"},
      {15, 0, 3, 0, "нD"},        {14, 0, 0, 0, "F"},         {16, 0, 0, 0, "E"},        {12, 0, 0, 0, "N"},
      {255, 0, 0, 0, "N"},
  };
  for (const auto& c : cases) {
    // The preset text tells writing an empty label from writing nothing: kind 1 must really clear
    // the string.
    std::string text = "caller";
    RhythmLabel(c.kind, c.code, c.origin, c.number, text);
    EXPECT_EQ(text, c.expected) << "kind " << c.kind << " code " << c.code;
  }
  // The "н" is the Cyrillic letter, not the Latin "H".
  std::string t;
  RhythmLabel(13, 0, 1, 0, t);
  // The literal is split in two because a hex escape takes every hex digit that follows, and "A"
  // is one; joined, it would no longer be the byte ED followed by a letter.
  EXPECT_EQ(cp::utf8ToCp1251(t), std::string("\xED" "A"));
  // Kind 7 with a code that names no rhythm keeps the caller's text.
  t = "prev";
  RhythmLabel(7, 15, 0, 0, t);
  EXPECT_EQ(t, "prev");
}

TEST(LayoutLineStyles, ParagraphOfAlignmentAndSharedTextStyles) {
  using settings::MaketLine;
  // Builds a line that differs from the default in its alignment alone. The paragraph number is a
  // mapping, not the alignment itself, and the unknown value 7 falls back to paragraph 0.
  auto aligned = [](int alignment) {
    MaketLine line;
    line.alignment = alignment;
    return line;
  };
  EXPECT_EQ(LayoutParaNo(aligned(0)), 0);
  EXPECT_EQ(LayoutParaNo(aligned(1)), 4);  // right
  EXPECT_EQ(LayoutParaNo(aligned(2)), 1);  // centre
  EXPECT_EQ(LayoutParaNo(aligned(7)), 0);

  // The sheet starts with styles 0 to 15, so the first style that has to be added gets number 16.
  // The count is asserted first because the later numbers depend on it.
  StyleSheet sheet = StyleSheet::print();
  ASSERT_EQ(sheet.count(), 16);
  // Courier New 11 bold is style 1 of the print sheet.
  EXPECT_EQ(FindOrAddTextStyle(sheet, {"x", 1, 11, "Courier New", 0}), 1);
  const int a = FindOrAddTextStyle(sheet, {"a", 1, 15, "Arial", 2});
  EXPECT_EQ(a, 16);
  // Text and alignment take no part in the match: this line differs from the previous one in both
  // and still gets the same style.
  EXPECT_EQ(FindOrAddTextStyle(sheet, {"b", 1, 15, "Arial", 0}), a);        // shared
  EXPECT_EQ(FindOrAddTextStyle(sheet, {"c", 1, 15, "arial", 0}), a + 1);    // letter case differs
  const int plain = FindOrAddTextStyle(sheet, {"d", 4, 15, "Arial", 0});    // style 4 means none
  EXPECT_FALSE(sheet.style(plain).bold || sheet.style(plain).italic || sheet.style(plain).underline);
  // Styles 4 and 0 both resolve to no bold, italic or underline, so the search finds the entry
  // that was just added.
  EXPECT_EQ(FindOrAddTextStyle(sheet, {"e", 0, 15, "Arial", 0}), plain);
}

// The count is the text lines plus two: 0+2, 3+2, then 3+2+2 once the dynamics are printed. With
// the doctor's conclusion chosen it is 4+2 = 6, and the computed lines and the dynamics no longer
// count.
TEST(ProtocolEstimates, LineCountsAndBlockHeight) {
  ProtocolLines l;
  EXPECT_EQ(ConclusionLineCount(l, false), 2);
  l.zakl = {"a", "b", "c"};
  l.din = {"d1", "d2"};
  EXPECT_EQ(ConclusionLineCount(l, false), 5);  // dynamics only when printed
  l.printDinamika = true;
  EXPECT_EQ(ConclusionLineCount(l, false), 7);
  l.doctorLineCount = 4;
  EXPECT_EQ(ConclusionLineCount(l, true), 6);

  ProtocolLines serial;
  serial.serialAnalis = 2;
  serial.printDinamika = true;
  ProtocolBlockInputs in;
  // The later heights are compared with this base, so each step shows only what its own input
  // adds. A text of 85 characters adds one line and one of 86 adds two, the same width at which
  // the protocol text wraps.
  const int base = ProtocolBlockHeight(serial, in, false);
  EXPECT_EQ(base, 8 * kLineHeight);
  serial.taktDin = {std::string(85, 'x')};
  EXPECT_EQ(ProtocolBlockHeight(serial, in, false), base + kLineHeight);
  serial.taktDin = {std::string(86, 'x')};
  EXPECT_EQ(ProtocolBlockHeight(serial, in, false), base + 2 * kLineHeight);
  // 85 Cyrillic letters are 85 printed characters, not 170 bytes of UTF-8.
  std::string cyr;
  for (int i = 0; i < 85; ++i) cyr += "ж";
  serial.taktDin = {cyr};
  EXPECT_EQ(ProtocolBlockHeight(serial, in, false), base + kLineHeight);

  in.ownerOrganization = std::string(31, 'o');
  in.vvDiagnos = true;
  in.hasPolicyAddressOrWork = true;
  in.screeningLine = true;
  serial.taktDin.clear();
  // The four inputs together add five lines, with the text lines removed beforehand. Only the sum
  // is checked, not the share of each input.
  EXPECT_EQ(ProtocolBlockHeight(serial, in, false), base + 5 * kLineHeight);
}

// The row lengths are not proportional to speed: with two columns in landscape, going from 50 to
// 25 raises 725 to 1400, and with one column, going from 25 to 5 raises 2500 to 15000. They have
// to be looked up, not scaled from one value.
TEST(EcgPageGeometry, RowsAndWindows) {
  struct Row {
    double speed;
    bool two, landscape;
    int spr;
  };
  const Row rows[] = {{50, true, false, 500},   {50, true, true, 725},    {50, false, true, 1400},
                      {25, true, true, 1400},   {25, false, false, 2000}, {25, false, true, 2500},
                      {12.5, true, true, 2800}, {5, false, true, 15000}};
  for (const auto& r : rows) EXPECT_EQ(SamplesPerRow(r.speed, r.two, r.landscape), r.spr) << r.speed;
  const int seconds[] = {15, 20, 30, 40, 60};
  const int portrait[] = {2, 3, 4, 5, 8}, landscape[] = {2, 2, 3, 4, 6};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(LeadIIRowCount(seconds[i], false), portrait[i]);
    EXPECT_EQ(LeadIIRowCount(seconds[i], true), landscape[i]);
  }
  // A duration outside the list gives no rows at all, whereas an unknown speed or amplitude index
  // below falls back to 25 and 1.0.
  EXPECT_EQ(LeadIIRowCount(25, true), 0);
  EXPECT_EQ(SpeedOfIndex(0), 12.5);
  EXPECT_EQ(SpeedOfIndex(3), 5);
  EXPECT_EQ(SpeedOfIndex(9), 25);
  EXPECT_EQ(AmplitudeDivisor(1), 2.0);
  EXPECT_EQ(AmplitudeDivisor(7), 1.0);
  EXPECT_EQ(LeadsOfMask(DefaultMasks(true, false).left), (LeadList{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(LeadsOfMask(DefaultMasks(false, false).right), (LeadList{4, 5, 6, 10, 11, 12}));
  EXPECT_EQ(LeadsOfMask(DefaultMasks(true, true).right), (LeadList{4, 5, 6}));
  // All 16 bits are set but only 12 leads come back, so the bits above the twelfth are ignored.
  EXPECT_EQ(LeadsOfMask(0xFFFF), (LeadList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(EcgPageGeometry, RowLayoutGivesEachLeadTheRoomItsExcursionsNeed) {
  // Lead 1 peaks at 100 units, lead 2 peaks at 50 while lead 1 dips to -30
  // in the same 80 ms.
  std::vector<std::int16_t> a(2500, 0), b(2500, 0);
  a[500] = 100;
  a[1000] = -30;
  b[1005] = 50;
  auto traceOf = [&](int lead) -> LeadTrace { return lead == 1 ? LeadTrace(a) : LeadTrace(b); };
  // Gives about 2.362 dots per unit. The first baseline is then 236.2 + 94, rounded to 330, and
  // the second lies 189.0 + 94, rounded to 283, below it, at 613.
  const double ky = 600 / 25.4 / 10;  // 10 mm/mV at 600 dpi
  const ColumnLayout c = LayoutColumn({1, 2}, traceOf, 0, 2500, ky, 94, 100000, true);
  ASSERT_EQ(c.baselines.size(), 2u);
  EXPECT_EQ(c.baselines[0], std::lrint(100 * ky + 94));
  EXPECT_EQ(c.baselines[1], c.baselines[0] + std::lrint(80 * ky + 94));
  EXPECT_EQ(c.height, c.baselines[1]);
  // A lead running more than 100 dots past the limit moves to the next page;
  // the first lead stays even when it overflows alone.
  const ColumnLayout cut = LayoutColumn({1, 2}, traceOf, 0, 2500, ky, 94, 10, true);
  // With a limit of 10 the tolerance ends at 110. Lead 1 at 330 is past it but stays as the first
  // of the column; lead 2 at 613 is returned in next for the following page. Keeping the first
  // lead guarantees that each page takes at least one.
  EXPECT_EQ(cut.baselines.size(), 1u);
  EXPECT_EQ(cut.next, (LeadList{2}));
}

TEST(RtfWriter, PageSettingsAndWindows1251Text) {
  ReportDocument doc;
  doc.addParagraph("Заключение: ", 2, 0);
  doc.append("ритм синусовый {1}", 1);
  doc.addParagraph("ЧСС 60", 0, 1);
  // The break applies to the last paragraph added, so the call has to come directly after it.
  doc.pageBreakBeforeLast();
  const std::string landscape = WriteRtf(doc, true);
  // Width and height swap between the orientations, and the portrait left and right margins, 323
  // and 386, become the landscape top and bottom.
  EXPECT_NE(landscape.find("\\paperw16840\\paperh11907\\margl363\\margr363\\margt323\\margb386\\lndscpsxn"),
            std::string::npos);
  const std::string portrait = WriteRtf(doc, false);
  EXPECT_NE(portrait.find("\\paperw11907\\paperh16840\\margl323\\margr386\\margt357\\margb295"), std::string::npos);
  EXPECT_EQ(portrait.find("lndscpsxn"), std::string::npos);
  EXPECT_EQ(landscape.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  // "Заключение" in Windows-1251 escapes; braces escaped; style 2 bold italic.
  EXPECT_NE(landscape.find("\\b\\i \\'c7\\'e0\\'ea\\'eb\\'fe\\'f7\\'e5\\'ed\\'e8\\'e5: }"), std::string::npos);
  // Unescaped braces would open and close RTF groups and break the nesting of the document.
  EXPECT_NE(landscape.find("\\'f1\\'e8\\'ed\\'f3\\'f1\\'ee\\'e2\\'fb\\'e9 \\{1\\}"), std::string::npos);
  // Checks that the page break and the centring land in the same paragraph, ahead of its first
  // run.
  EXPECT_NE(landscape.find("\\pard\\pagebb\\qc{"), std::string::npos);
  // RTF gives font sizes in half-points, so 11 points are written as 22.
  EXPECT_NE(landscape.find("\\fs22"), std::string::npos);  // Courier New 11
  EXPECT_NE(landscape.find("\\fcharset204 Courier New;"), std::string::npos);
  // The whole file is 7-bit.
  EXPECT_TRUE(std::all_of(landscape.begin(), landscape.end(), [](char ch) { return static_cast<unsigned char>(ch) < 128; }));
}

}  // namespace
}  // namespace talvesk::reports
