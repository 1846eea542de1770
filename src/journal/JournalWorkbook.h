#pragma once
// The journal workbook: the studies of the journal as one row of bordered,
// merged text cells per study, under a title, the owner organisation and the
// dates. It has no heart-rate column and no closing rule.

#include <QDate>
#include <QString>

#include <filesystem>
#include <vector>

#include "journal/Journal.h"

namespace talvesk::journal {

// A field of the sheet: its caption and the columns it spans.
struct SheetField {
  QString caption;
  int firstColumn = 0, lastColumn = 0;
};
// The ranges of the layout, left to right.
std::vector<SheetField> journalSheetFields(const JournalLayout& layout);

struct JournalWorkbookInput {
  QString versionTitle, organisation;
  QDate start, end;
  JournalLayout layout;
  std::vector<JournalRow> rows;
  std::vector<QString> diagnoses;  // one per row
};

// Writes the workbook to `file`; false with the reason.
bool writeJournalWorkbook(const std::filesystem::path& file, const JournalWorkbookInput& input, QString* error);

}  // namespace talvesk::journal
