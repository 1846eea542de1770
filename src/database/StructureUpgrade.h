#pragma once
// The structure correction of the converter: brings a study database of an
// older structure to the current one in place, keeping every row.
//
// First the study dates stored a century too early (every one before 1920)
// move forward by a century. Then it applies the structure scripts
// (StructureRunner.h): missing tables, columns, keys and generators are
// created, narrow text columns widened (never narrowed), the functions,
// procedures and the view tt replaced. Then it mends the data the newer
// structure expects: an empty clinic table gains its one row with an empty
// name, and studies without a department, consultant or nurse get the key of
// the empty name.
//
// The older, smaller correction of the same databases adds a subset of these
// columns, some at smaller widths, and installs older procedure texts and a
// view without Holter kind 2. Everything it adds or widens is part of this
// run at the same width or wider; its narrower forms are never applied, so a
// database once corrected here is not narrowed by it.
//
// Each statement commits on its own; after a failure, a second run continues
// where the first stopped, and on a current database a run changes nothing
// but the dates still before 1920.

#include <QString>

#include "database/StructureRunner.h"

namespace talvesk::db {

class Connection;

// What the operator sees while the correction runs.
class IUpgradeObserver {
 public:
  virtual ~IUpgradeObserver() = default;
  // A message box: "consultant not exists", "Корректировка завершена!", or
  // the upper id bound of a batch of studies that failed.
  virtual void message(const QString& text) = 0;
  // Progress shown in the window caption, such as "consultant_id 2000".
  virtual void progress(const QString& text) = 0;
};

struct UpgradeResult {
  bool ok = false;
  QString error;             // the failing step and the database's message
  StructureReport structure;
};

// Corrects <folder>/W12.fdb, or the database "host:folder/W12.fdb" on a
// server. A local folder without the file gives the message
// "Укажите путь к корректируемой базе!" and changes nothing; success ends
// with "Корректировка завершена!".
UpgradeResult upgradeDatabaseInFolder(const QString& folder, const QString& password,
                                      IUpgradeObserver& observer);

// The same with the administrator login `user`.
UpgradeResult upgradeDatabaseInFolder(const QString& folder, const QString& user, const QString& password,
                                      IUpgradeObserver& observer);

// The correction on an open connection (no messages about the folder).
UpgradeResult upgradeDatabase(Connection& connection, IUpgradeObserver& observer);

}  // namespace talvesk::db
