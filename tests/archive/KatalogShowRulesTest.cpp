/*
 * Checks the rules behind the archive window with tables of cases: which controls show, which
 * colours the list takes and where a key moves the selection. A row holds the inputs and the whole
 * expected result, and the loop under the table passes the inputs to the function and compares.
 * Expected visibilities are written as differences from one base state, so a change of the
 * defaults has to be made in that base as well as in the rules.
 */
#include <gtest/gtest.h>

#include <functional>

#include "archive/KatalogShowRules.h"

namespace talvesk::archive {
namespace {

// The table fills this struct by position, so the order of the fields is part of every row:
// settings, comparison choice, facts, expected result.
struct VisibilityCase {
  const char* name;
  KatalogShowSettings settings;
  bool comparison;
  KatalogShowFacts facts;
  KatalogVisibility expected;
};

KatalogShowSettings with(std::function<void(KatalogShowSettings&)> f) {
  KatalogShowSettings s;
  f(s);
  return s;
}

// The three flags set here are the state expected for default settings. The callback runs after
// them, so a row can also switch one off, as the printer rows do with btnArchiveWork.
KatalogVisibility vis(std::function<void(KatalogVisibility&)> f) {
  KatalogVisibility v;
  v.btnArchiveWork = true;
  v.btnViewArchiveEnabled = true;
  v.ZaklMenu = true;
  f(v);
  return v;
}

// A field added to KatalogVisibility must be added here too, or a difference in it passes
// unnoticed. The test compares inside EXPECT_TRUE because EXPECT_EQ compares within gtest's
// templates, where an operator in an unnamed namespace is not found.
bool operator==(const KatalogVisibility& a, const KatalogVisibility& b) {
  return a.btnArchiveWork == b.btnArchiveWork && a.btnSearchPatientECGs == b.btnSearchPatientECGs &&
         a.BtnPrintAllECGs == b.BtnPrintAllECGs && a.btnObrabotkaECGs == b.btnObrabotkaECGs &&
         a.RzBitBtn12 == b.RzBitBtn12 && a.RzBitBtn3 == b.RzBitBtn3 && a.RzBitBtn13 == b.RzBitBtn13 && a.N6 == b.N6 &&
         a.btnViewArchive == b.btnViewArchive && a.btnViewArchiveEnabled == b.btnViewArchiveEnabled &&
         a.grOtdel == b.grOtdel && a.Panel5 == b.Panel5 && a.BtnToXLS == b.BtnToXLS && a.ZaklMenu == b.ZaklMenu &&
         a.BtnGetAnswers == b.BtnGetAnswers && a.BtnGetAnswersEnabled == b.BtnGetAnswersEnabled &&
         a.DescrECGEnabled == b.DescrECGEnabled;
}

TEST(KatalogShowRulesTest, ControlsShownBySettingsAndComparisonChoice) {
  const VisibilityCase cases[] = {
      {"defaults", {}, false, {}, vis([](auto&) {})},
      {"thermal printer", with([](auto& s) { s.TermoPrinter = 1; }), false, {}, vis([](auto& v) {
         v.btnArchiveWork = false;
         v.btnSearchPatientECGs = v.BtnPrintAllECGs = v.btnObrabotkaECGs = v.RzBitBtn12 = v.RzBitBtn3 = true;
         v.RzBitBtn13 = true;
       })},
      {"printer, editing and copying forbidden", with([](auto& s) {
         s.TermoPrinter = 1;
         // Against the printer row above, the two prohibitions take away btnObrabotkaECGs,
         // RzBitBtn12, RzBitBtn3 and RzBitBtn13, while searching and printing stay.
         s.ZapretEdit = s.ZapretCopy = true;
       }),
       false, {}, vis([](auto& v) {
         v.btnArchiveWork = false;
         v.btnSearchPatientECGs = v.BtnPrintAllECGs = true;
       })},
      // A negative printer value counts as a printer but does not show the city archive button.
      {"server without printer", with([](auto& s) { s.ViewServer = 1; }), false, {}, vis([](auto& v) { v.N6 = true; })},
      {"server and negative printer", with([](auto& s) {
         s.ViewServer = 1;
         s.TermoPrinter = -1;
         // Editing alone is forbidden here, and RzBitBtn13 is still expected; it goes when copying
         // is forbidden as well.
         s.ZapretEdit = true;
       }),
       false, {}, vis([](auto& v) {
         v.btnArchiveWork = false;
         v.btnSearchPatientECGs = v.BtnPrintAllECGs = v.RzBitBtn13 = v.N6 = true;
       })},
      {"server, printer, browsing the city archive", with([](auto& s) {
         s.ViewServer = 2;
         s.TermoPrinter = 2;
         s.ZapretEdit = s.ZapretCopy = true;
         // While the city archive is being browsed its button stays visible but is disabled.
         s.ViewArchive = 1;
       }),
       false, {}, vis([](auto& v) {
         v.btnArchiveWork = false;
         v.btnSearchPatientECGs = v.BtnPrintAllECGs = v.N6 = v.btnViewArchive = true;
         v.btnViewArchiveEnabled = false;
       })},
      {"department, at-least-N, workbook", with([](auto& s) { s.VvOtdel = s.PacientsOtbor = s.ArchiveOutput = true; }),
       false, {}, vis([](auto& v) { v.grOtdel = v.Panel5 = v.BtnToXLS = true; })},
      {"comparison choice", {}, true, {}, vis([](auto& v) { v.ZaklMenu = false; })},
      {"answers without a queue", with([](auto& s) { s.ConName = " центр "; }), false, {},
       vis([](auto& v) { v.BtnGetAnswers = true; })},
      {"answers with a queue", with([](auto& s) { s.ConName = "центр"; }), false, {true, false, false},
       vis([](auto& v) { v.BtnGetAnswers = v.BtnGetAnswersEnabled = true; })},
      {"answers on a direct connection", with([](auto& s) {
         // The connection name counts without its outer spaces: " центр " shows the button and "
         // " does not. The first fact merely enables a button that is shown, and SetConnect hides
         // it whatever the name.
         s.ConName = "центр";
         s.SetConnect = true;
       }),
       false, {true, false, false}, vis([](auto&) {})},
      {"blank connection name", with([](auto& s) { s.ConName = "   "; }), false, {true, false, false},
       vis([](auto&) {})},
      {"described list without the city archive", {}, false, {false, true, false}, vis([](auto&) {})},
      {"described list and the city archive", {}, false, {false, true, true},
       vis([](auto& v) { v.DescrECGEnabled = true; })},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(katalogVisibility(k.settings, k.comparison, k.facts) == k.expected);
  }
}

TEST(KatalogShowRulesTest, ColoursAreWindowsValuesRedInTheLowByte) {
  const ListColours defaults = listColours({});
  EXPECT_EQ(defaults.background, QColor(0, 51, 102));
  EXPECT_EQ(defaults.text, QColor(0, 255, 255));
  KatalogShowSettings s;
  // From the top byte down 0x9BC499 is blue 0x9B, green 0xC4, red 0x99, the reverse of QColor's
  // argument order.
  s.BackgroundColor = 0x9BC499;
  s.KatalogListColor = 0x000001;
  EXPECT_EQ(listColours(s).background, QColor(0x99, 0xC4, 0x9B));
  EXPECT_EQ(listColours(s).text, QColor(1, 0, 0));
}

// A row of -1 means no selection. The expected pair is the first visible row, then the selected
// one, so {0, 4} is row 4 in an unscrolled list.
struct KeyCase {
  const char* name;
  ListKey key;
  int row, first, page, count;
  ListPosition expected;
};

// With 120 rows and 10 to a page the top row can be at most 110. Page down from top row 105 would
// give 115, is held at 110 and selects 110 + 10 - 1 = 119. Page up from 4 is held at 0 and selects
// 9. A page of 0 rows moves as a page of one.
TEST(KatalogShowRulesTest, ListKeysMoveTheSelection) {
  const KeyCase cases[] = {
      {"down", ListKey::Down, 3, 0, 10, 120, {0, 4}},
      {"down at the last row", ListKey::Down, 119, 110, 10, 120, {110, 119}},
      {"up at the first row", ListKey::Up, 0, 0, 10, 120, {0, 0}},
      {"down past the page scrolls", ListKey::Down, 9, 0, 10, 120, {1, 10}},
      {"up above the page scrolls", ListKey::Up, 20, 20, 10, 120, {19, 19}},
      {"down with nothing selected", ListKey::Down, -1, 0, 10, 120, {0, 0}},
      {"page down selects the lowest row shown", ListKey::PageDown, 3, 0, 10, 120, {10, 19}},
      {"page down near the end", ListKey::PageDown, 105, 105, 10, 120, {110, 119}},
      {"page down at the end", ListKey::PageDown, 119, 110, 10, 120, {110, 119}},
      {"page up selects the lowest row shown", ListKey::PageUp, 35, 30, 10, 120, {20, 29}},
      {"page up near the top", ListKey::PageUp, 5, 4, 10, 120, {0, 9}},
      {"page longer than the list", ListKey::PageDown, 0, 0, 10, 4, {0, 3}},
      {"empty list", ListKey::Down, -1, 0, 10, 0, {0, -1}},
      {"no whole row shown", ListKey::PageDown, 0, 0, 0, 5, {1, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const ListPosition p = listKeyMove(k.key, k.row, k.first, k.page, k.count);
    EXPECT_EQ(p.firstVisible, k.expected.firstVisible);
    EXPECT_EQ(p.row, k.expected.row);
  }
}

}  // namespace
}  // namespace talvesk::archive
