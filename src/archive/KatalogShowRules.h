#pragma once
// How the archive window shows itself: which of its controls the settings
// and the comparison choice leave visible or enabled, the colours of the
// study list and the number field, and where the selection of the list goes
// on the arrow and page keys. Plain rules; the window applies them.

#include <QColor>
#include <QString>

#include <cstdint>

namespace talvesk::archive {

// The settings the window reads each time it is shown.
struct KatalogShowSettings {
  int TermoPrinter = 0;
  bool ZapretEdit = false;
  bool ZapretCopy = false;
  int ViewServer = 0;
  int ViewArchive = 0;
  bool VvOtdel = false;
  bool PacientsOtbor = false;
  bool ArchiveOutput = false;
  bool SetConnect = false;
  QString ConName;
  // Windows colour values 0x00BBGGRR.
  std::int32_t BackgroundColor = 0x663300;
  std::int32_t KatalogListColor = 0xFFFF00;
};

// What the window finds beside the settings: queue.ini of the data folder
// has a section, list.ini has keys in [Described], the city archive is open.
struct KatalogShowFacts {
  bool queueHasSections = false;
  bool describedListed = false;
  bool archiveConnected = false;
};

struct KatalogVisibility {
  bool btnArchiveWork = false;        // "Доп. операции"
  bool btnSearchPatientECGs = false;
  bool BtnPrintAllECGs = false;
  bool btnObrabotkaECGs = false;
  bool RzBitBtn12 = false;            // delete
  bool RzBitBtn3 = false;             // edit study data
  bool RzBitBtn13 = false;            // copy
  bool N6 = false;                    // menu item "Городской архив"
  bool btnViewArchive = false;        // with its label "Смотреть"
  bool btnViewArchiveEnabled = false;
  bool grOtdel = false;               // the department condition
  bool Panel5 = false;                // patients with at least N studies
  bool BtnToXLS = false;
  bool ZaklMenu = false;              // with RzPanel4 and " Не показывать пустые записи"
  bool BtnGetAnswers = false;
  bool BtnGetAnswersEnabled = false;
  bool DescrECGEnabled = false;
};

KatalogVisibility katalogVisibility(const KatalogShowSettings& s, bool comparisonMode, const KatalogShowFacts& f = {});

// A Windows colour value as a colour.
QColor windowsColour(std::int32_t value);
struct ListColours {
  QColor background;  // BackgroundColor
  QColor text;        // KatalogListColor
};
ListColours listColours(const KatalogShowSettings& s);

// The list's keys. Up and Down move the selection one row, never past the
// first or last row. A page key scrolls one page and selects the lowest row
// shown after the scroll (the row just above the list's bottom edge).
enum class ListKey { Up, Down, PageUp, PageDown };
struct ListPosition {
  int firstVisible = 0;  // top row shown
  int row = -1;          // row selected; -1 in an empty list
};
// `pageRows` is the number of whole rows the list shows (at least 1).
ListPosition listKeyMove(ListKey key, int row, int firstVisible, int pageRows, int rowCount);

}  // namespace talvesk::archive
