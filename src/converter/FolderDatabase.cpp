/*
 * Turns a folder field into a database file name and opens that file with the login from the
 * setup. Opening by folder goes through opening by file, so the connection parameters are set in
 * one place.
 */
#include "converter/FolderDatabase.h"

#include <filesystem>
#include <system_error>

namespace talvesk::converter {

bool folderDatabaseExists(const QString& folder) {
  // An empty field names no folder, not the working folder.
  if (folder.trimmed().isEmpty()) return false;
  const QString file = db::databaseInFolder(folder);
  // A server's path cannot be looked up in the local file system, so it is refused before the
  // check.
  if (db::parseDatabaseName(file).isRemote()) return false;
  // The error_code form reports an unreadable path as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(file.toStdString(), ec);
}

std::unique_ptr<db::Connection> openDatabaseFile(const QString& file, const ConverterSetup& setup, QString* error) {
  db::ConnectionParams params;
  params.database = file;
  params.user = setup.login.user;
  params.password = setup.login.password;
  return db::Connection::open(params, error);
}

std::unique_ptr<db::Connection> openFolderDatabase(const QString& folder, const ConverterSetup& setup,
                                                   QString* error) {
  return openDatabaseFile(db::databaseInFolder(folder), setup, error);
}

}  // namespace talvesk::converter
