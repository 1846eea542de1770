#pragma once
// The structure correction of the converter: brings a study database of an
// older structure to the current one in place, keeping every row.
//
// It applies the structure scripts (StructureRunner.h): missing tables,
// columns, keys and generators are created, narrow text columns widened, the
// functions, procedures and the view tt replaced. Then it mends the data the
// newer structure expects: study dates stored with a two-digit century
// (1900-1919) move forward by a century, an empty clinic table gains its one
// row with an empty name, and studies without a department, consultant or
// nurse get the key of the empty name. Each statement commits on its own;
// after a failure, a second run continues where the first stopped, and on a
// current database a run changes nothing.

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

// The correction on an open connection (no messages about the folder).
UpgradeResult upgradeDatabase(Connection& connection, IUpgradeObserver& observer);

}  // namespace talvesk::db
