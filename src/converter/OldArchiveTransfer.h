#pragma once
// The old record archive and the study database, both ways: the studies of
// an archive added to a database (patients found or added, a study row and up
// to three ECG rows per record, then the archive's examination statistics),
// and the 12-lead studies of a database written as a new archive in the
// folder dta. Records go through the old archive's codec; the 12-lead samples
// are packed the same way in both, so a 10-second record goes in and comes
// back out with the same ekg2 block.

#include <string>
#include <tuple>

#include "converter/ConverterRun.h"

namespace talvesk::converter {

// Surname, first name and patronymic of an old full name, upper-cased; a
// two-letter first name without a patronymic stands for the initials.
std::tuple<QString, QString, QString> splitOldFullName(const QString& fullName);

// Operation 1: the archive of `folders.from` into the database of
// `folders.to` (made from the template when missing); with `keepNumbering`
// the study ids repeat the record positions of an empty database.
RunResult importOldArchive(const FolderFields& folders, bool keepNumbering, const ConverterSetup& setup,
                           IConverterUi& ui);

// Operation 2: the database of `folders.from` into `folders.to`/dta.
RunResult exportOldArchive(const FolderFields& folders, const ConverterSetup& setup, IConverterUi& ui);

}  // namespace talvesk::converter
