#include "database/StructureUpgrade.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::db {
namespace {

constexpr int kBatch = 1000;

bool tableExists(Connection& c, const QString& table, QString* error) {
  Query q(c, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :name");
  q.bind(QStringLiteral("name"), table);
  if (!q.exec()) {
    *error = q.error();
    return false;
  }
  return q.next();
}

std::optional<int> emptyNameKey(Connection& c, const QString& procedure, QString* error) {
  StoredProc p(c, procedure);
  p.set(QStringLiteral("IN_NAME"), QString(""));
  if (!p.execute()) {
    *error = p.error();
    return std::nullopt;
  }
  return p.value(QStringLiteral("OUT_ID")).toInt();
}

class Upgrade {
 public:
  Upgrade(Connection& c, IUpgradeObserver& o) : m_c(c), m_observer(o) {}

  UpgradeResult run() {
    UpgradeResult result;
    QString error;
    const bool hadConsultant = tableExists(m_c, QStringLiteral("CONSULTANT"), &error);
    const bool hadMedsister = error.isEmpty() && tableExists(m_c, QStringLiteral("MEDSISTER"), &error);
    if (!error.isEmpty()) return failed(result, error);
    if (!hadConsultant) m_observer.message(QStringLiteral("consultant not exists"));
    if (!hadMedsister) m_observer.message(QStringLiteral("medsister not exists"));

    // The dates are repaired first: a run the scripts stop midway has still
    // moved them, and the structure steps never read them. An empty database
    // file has no studies to repair; the scripts build all of it.
    const bool hadStudies = error.isEmpty() && tableExists(m_c, QStringLiteral("STUDY"), &error);
    if (!error.isEmpty()) return failed(result, error);
    if (hadStudies && !repairCentury(&error)) return failed(result, error);
    if (!applyStructure(m_c, structureScripts(), &result.structure, &error)) return failed(result, error);
    const auto added = [&](const char* column) { return result.structure.addedColumns.contains(QString::fromLatin1(column)); };

    if (!fillClinic(&error) ||
        !fillKeys(QStringLiteral("GET_OTDEL_ID"), "OTDEL_ID", added("STUDY.OTDEL_ID"), false, &error) ||
        !fillKeys(QStringLiteral("GET_CONSULTANT_ID"), "CONSULTANT_ID", added("STUDY.CONSULTANT_ID"), true, &error) ||
        !fillKeys(QStringLiteral("GET_MEDSISTER_ID"), "MEDSISTER_ID", added("STUDY.MEDSISTER_ID"), true, &error))
      return failed(result, error);
    result.ok = true;
    return result;
  }

 private:
  static UpgradeResult failed(UpgradeResult& r, const QString& error) {
    r.ok = false;
    r.error = error;
    return r;
  }

  bool run(Query& q, QString* error) {
    if (q.exec()) return true;
    *error = q.error();
    return false;
  }

  // Dates typed with a two-digit year were stored a century too early. Every
  // study time before 1920 moves on by a century, month, day and time of day
  // kept; a time still before 1920 after that (one of the 1800s) moves again
  // on the next run, as the older databases' users expect of this repair.
  bool repairCentury(QString* error) {
    Query q(m_c, "UPDATE STUDY SET INPUTDATETIME = DATEADD(100 YEAR TO INPUTDATETIME) WHERE INPUTDATETIME < :to");
    q.bind(QStringLiteral("to"), QDateTime(QDate(1920, 1, 1), QTime(0, 0)));
    return run(q, error);
  }

  bool fillClinic(QString* error) {
    Query q(m_c,
            "INSERT INTO CLINIC (NAME) SELECT :name FROM RDB$DATABASE "
            "WHERE NOT EXISTS (SELECT 1 FROM CLINIC)");
    q.bind(QStringLiteral("name"), QString(""));
    return run(q, error);
  }

  // Studies without a key get the key of the empty name. A column that this
  // run added is filled in batches of ids, with the progress shown; a failed
  // batch is reported and the next one goes on. The department fill of a new
  // column must succeed; the other fills only try.
  bool fillKeys(const QString& procedure, const char* column, bool justAdded, bool tolerant, QString* error) {
    const auto key = emptyNameKey(m_c, procedure, error);
    if (!key) return false;
    const QString name = QString::fromLatin1(column).toLower();
    if (justAdded && tolerant) return fillInBatches(column, name, *key, error);
    Query q(m_c, SqlText::trusted(QStringLiteral("UPDATE STUDY SET %1 = :k WHERE %1 IS NULL").arg(QString::fromLatin1(column))));
    q.bind(QStringLiteral("k"), *key);
    if (q.exec()) return true;
    if (justAdded) {
      *error = q.error();
      return false;
    }
    return true;
  }

  bool fillInBatches(const char* column, const QString& caption, int key, QString* error) {
    Query top(m_c, "SELECT MAX(ID) FROM STUDY");
    if (!run(top, error)) return false;
    const int maxId = top.next() ? top.value(0).toInt() : 0;
    const int batches = (maxId + kBatch - 1) / kBatch;
    for (int t = 1; t <= batches; ++t) {
      Query q(m_c, SqlText::trusted(QStringLiteral("UPDATE STUDY SET %1 = :k WHERE ID BETWEEN :lo AND :hi")
                                        .arg(QString::fromLatin1(column))));
      q.bind(QStringLiteral("k"), key).bind(QStringLiteral("lo"), (t - 1) * kBatch).bind(QStringLiteral("hi"), t * kBatch);
      const bool ok = q.exec();
      m_observer.progress(caption + u' ' + QString::number(t * kBatch));
      if (!ok) m_observer.message(QString::number(t * kBatch));
    }
    return true;
  }

  Connection& m_c;
  IUpgradeObserver& m_observer;
};

}  // namespace

UpgradeResult upgradeDatabase(Connection& connection, IUpgradeObserver& observer) {
  return Upgrade(connection, observer).run();
}

UpgradeResult upgradeDatabaseInFolder(const QString& folder, const QString& password, IUpgradeObserver& observer) {
  return upgradeDatabaseInFolder(folder, QStringLiteral("SYSDBA"), password, observer);
}

UpgradeResult upgradeDatabaseInFolder(const QString& folder, const QString& user, const QString& password,
                                      IUpgradeObserver& observer) {
  UpgradeResult result;
  const QString database = databaseInFolder(folder);
  if (!parseDatabaseName(database).isRemote() && !QFileInfo(database).isFile()) {
    result.error = QStringLiteral("Укажите путь к корректируемой базе!");
    observer.message(result.error);
    return result;
  }
  auto connection = Connection::open({database, user, password}, &result.error);
  if (!connection) return result;
  result = upgradeDatabase(*connection, observer);
  connection.reset();
  if (result.ok) observer.message(QStringLiteral("Корректировка завершена!"));
  return result;
}

}  // namespace talvesk::db
