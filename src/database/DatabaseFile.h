#pragma once
// Creating study database files. The program never creates one for use: it
// copies the empty template dta_clear/W12.fdb, which the build makes with
// buildTemplateDatabase. Tests create older structures with createDatabase.

#include <QString>

namespace talvesk::db {

// Creates an empty local database file (dialect 3, character set WIN1251)
// with the embedded engine. Fails when the file exists.
bool createDatabase(const QString& path, QString* error);

// Creates `path` with the current structure and nothing else. Built beside
// the target and renamed over it, so a failed build leaves no file behind.
bool buildTemplateDatabase(const QString& path, QString* error);

}  // namespace talvesk::db
