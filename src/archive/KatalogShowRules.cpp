/*
 * Computes what the archive window shows from plain values and keeps no state, so each call stands
 * alone. Visibility combines settings, outside facts and the comparison flag; colours are unpacked
 * from one integer each. A key move returns the top row and the selection together, because either
 * may change the other.
 */
#include "archive/KatalogShowRules.h"

#include <algorithm>

namespace talvesk::archive {

KatalogVisibility katalogVisibility(const KatalogShowSettings& s, bool comparisonMode, const KatalogShowFacts& f) {
  KatalogVisibility v;
  const bool printer = s.TermoPrinter != 0;
  v.btnArchiveWork = !printer;
  v.btnSearchPatientECGs = v.BtnPrintAllECGs = printer;
  v.btnObrabotkaECGs = v.RzBitBtn12 = v.RzBitBtn3 = printer && !s.ZapretEdit;
  v.RzBitBtn13 = printer && !s.ZapretCopy;
  v.N6 = s.ViewServer > 0;
  v.btnViewArchive = s.ViewServer > 0 && s.TermoPrinter > 0;
  v.btnViewArchiveEnabled = s.ViewArchive == 0;
  v.grOtdel = s.VvOtdel;
  v.Panel5 = s.PacientsOtbor;
  v.BtnToXLS = s.ArchiveOutput;
  v.ZaklMenu = !comparisonMode;
  v.BtnGetAnswers = !s.SetConnect && !s.ConName.trimmed().isEmpty();
  v.BtnGetAnswersEnabled = v.BtnGetAnswers && f.queueHasSections;
  v.DescrECGEnabled = f.describedListed && f.archiveConnected;
  return v;
}

// Red sits in the lowest byte: 0x663300 gives red 0, green 51, blue 102.
QColor windowsColour(std::int32_t value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

ListColours listColours(const KatalogShowSettings& s) {
  return {windowsColour(s.BackgroundColor), windowsColour(s.KatalogListColor)};
}

ListPosition listKeyMove(ListKey key, int row, int firstVisible, int pageRows, int rowCount) {
  if (rowCount <= 0) return {0, -1};
  const int page = std::max(1, pageRows);
  const int lastTop = std::max(0, rowCount - page);
  // Stale input is pulled into range first, so a list that has shrunk still yields a valid
  // position.
  ListPosition p{std::clamp(firstVisible, 0, lastTop), std::clamp(row, 0, rowCount - 1)};
  switch (key) {
    case ListKey::Up:
      // The raw `row` is tested because the clamp has already turned -1 into 0.
      p.row = row < 0 ? 0 : std::max(0, p.row - 1);
      break;
    case ListKey::Down:
      p.row = row < 0 ? 0 : std::min(rowCount - 1, p.row + 1);
      break;
    case ListKey::PageUp:
    case ListKey::PageDown:
      // With 25 rows, pages of 10 and top row 10, PageDown stops at 15 and selects row 24.
      p.firstVisible = std::clamp(p.firstVisible + (key == ListKey::PageDown ? page : -page), 0, lastTop);
      p.row = std::min(rowCount - 1, p.firstVisible + page - 1);
      return p;
  }
  // The moved row stays in view.
  if (p.row < p.firstVisible) p.firstVisible = p.row;
  if (p.row >= p.firstVisible + page) p.firstVisible = p.row - page + 1;
  return p;
}

}  // namespace talvesk::archive
