#pragma once
// Applies the structure scripts of the study database (sql/*.sql) to an open
// database: what is missing is created, narrower text columns are widened,
// functions, procedures and views are replaced; rows are never touched. The
// same run builds the empty template from an empty file and brings an older
// database to the current structure, and a second run changes nothing. The
// statement forms the scripts may use are listed at the top of
// sql/02-tables.sql. Each statement commits on its own, so a failure keeps
// the work done before it and a rerun continues.

#include <QList>
#include <QString>
#include <QStringList>

namespace talvesk::db {

class Connection;

struct NamedScript {
  QString name;
  QString text;
};

// The structure scripts built into the program, in the order they run.
QList<NamedScript> structureScripts();

struct StructureReport {
  QStringList createdTables;    // upper-case table names
  QStringList addedColumns;     // "TABLE.COLUMN"
  QStringList widenedColumns;   // "TABLE.COLUMN"
  int statementsRun = 0;
};

// False with the failing statement's script, line and the database's
// message in `error`.
bool applyStructure(Connection& connection, const QList<NamedScript>& scripts,
                    StructureReport* report, QString* error);

}  // namespace talvesk::db
