#pragma once
// The copy of one sending (the batch of studies a workstation copied together
// for the city archive, numbered in `sendingN`) from a folder's database into
// the city archive named by [Common] Address of the data folder's ecg.ini.
// Each study goes through the one study copy; a study the archive holds is
// asked about ("Заменить", "Заменить все", "Пропустить", "Прервать"); a new
// one also gets its row of the archive's examination statistics. After every
// study done, the source's LastRecord holds its id.

#include <QList>

#include <optional>

#include "converter/ConverterRun.h"

namespace talvesk::converter {

// The sending numbers of the database of `folder`, ascending (studies
// without a number count as sending 0). False with the message told.
bool sendingNumbers(const QString& folder, const ConverterSetup& setup, QList<int>* numbers, IConverterUi& ui);

// Operation 18: the sending `sending` (none chosen: the run stops at once).
RunResult copySending(const QString& folder, std::optional<int> sending, const ConverterSetup& setup,
                      IConverterUi& ui);

}  // namespace talvesk::converter
