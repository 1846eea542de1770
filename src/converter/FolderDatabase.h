#pragma once
// How an operation reaches the database of a folder: the file W12.fdb in it
// (or "host:folder" on a server), opened with the administrator login.

#include <QString>

#include <memory>

#include "converter/ConverterSetup.h"
#include "database/Connection.h"

namespace talvesk::converter {

// The database file of a folder exists (a local folder only; a server path
// never passes).
bool folderDatabaseExists(const QString& folder);

// Opens the database of `folder`; nullptr with the engine's reason.
std::unique_ptr<db::Connection> openFolderDatabase(const QString& folder, const ConverterSetup& setup,
                                                   QString* error);

// Opens a database file named whole (the command line's files).
std::unique_ptr<db::Connection> openDatabaseFile(const QString& file, const ConverterSetup& setup, QString* error);

}  // namespace talvesk::converter
