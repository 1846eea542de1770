#pragma once
// The copy of studies between two databases of the same structure by date
// range ("Объединение архивов"), and the command line's copy of every study
// of one database file into another. Each study goes through the one study
// copy: the patient found by name, sex and birth date or added, references
// and diagnosis codes carried by name, a study the target already holds
// (same patient, input time and main ECG) skipped without asking, so that a
// second run copies nothing twice.

#include <QDate>

#include "converter/ConverterRun.h"

namespace talvesk::converter {

struct DateRange {
  bool all = true;  // every study; the dates are not looked at
  QDate from;       // null: from the earliest study
  QDate till;       // null: through the current day
};

// Operation 6: the database of `folders.from` into that of `folders.to`
// (made from the template when the local folder has none).
RunResult copyByDateRange(const FolderFields& folders, const DateRange& range, const ConverterSetup& setup,
                          IConverterUi& ui, QDate today = QDate::currentDate());

// "-COPY source target": every study of the database file `source` into the
// file `target` (made from the template when missing). A found patient's card
// stays as it is and a new one gets none.
RunResult copyDatabaseFile(const QString& source, const QString& target, const ConverterSetup& setup,
                           IConverterUi& ui);

}  // namespace talvesk::converter
