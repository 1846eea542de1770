/*
 * Creates Firebird database files with the embedded engine. createDatabase readies the engine,
 * runs one CREATE DATABASE statement and detaches; buildTemplateDatabase has it make a side file,
 * applies the structure scripts over a Connection and then moves the file into place. Failures
 * return false, with the reason in `error` when the caller passed a pointer.
 */
#include "database/DatabaseFile.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>

#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/StructureRunner.h"

namespace talvesk::db {
namespace {

// Each fb_interpret call formats one message and moves `cursor` on, returning 0 when none is left,
// so the loop joins the whole chain with " - ".
QString statusText(const ISC_STATUS* status) {
  QString text;
  char buffer[512];
  const ISC_STATUS* cursor = status;
  while (fb_interpret(buffer, sizeof buffer, &cursor)) {
    if (!text.isEmpty()) text += QStringLiteral(" - ");
    text += QString::fromUtf8(buffer);
  }
  return text;
}

}  // namespace

bool createDatabase(const QString& path, QString* error) {
  if (!ensureEmbeddedEngine(error)) return false;
  if (QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("Файл %1 уже существует").arg(path);
    return false;
  }
  // The path is the program's own (the build folder or a test folder); the
  // statement has no parameters, so its quotes are doubled.
  QString quoted = path;
  quoted.replace(u'\'', QStringLiteral("''"));
  const QByteArray sql = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192 "
                                        "DEFAULT CHARACTER SET WIN1251")
                             .arg(quoted)
                             .toUtf8();
  ISC_STATUS_ARRAY status{};
  // CREATE DATABASE runs with null handles; on success `db` holds an attachment to the new file,
  // which has to be detached.
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr)) {
    if (error) *error = QStringLiteral("Не удалось создать базу данных %1: %2").arg(path, statusText(status));
    return false;
  }
  isc_detach_database(status, &db);
  return true;
}

bool buildTemplateDatabase(const QString& path, QString* error) {
  const QString building = path + QStringLiteral(".building");
  QFile::remove(building);
  if (!createDatabase(building, error)) return false;
  bool ok;
  {
    // The inner block destroys the connection before the file is renamed or removed below.
    ConnectionParams params;
    params.database = building;
    auto connection = Connection::open(params, error);
    ok = connection && applyStructure(*connection, structureScripts(), nullptr, error);
  }
  if (ok) {
    // QFile::rename does not overwrite an existing file, so the old target has to go first. This
    // happens only after the structure was applied, so an earlier failure leaves the old file in
    // place.
    QFile::remove(path);
    ok = QFile::rename(building, path);
    if (!ok && error) *error = QStringLiteral("Не удалось записать %1").arg(path);
  }
  if (!ok) QFile::remove(building);
  return ok;
}

}  // namespace talvesk::db
