#pragma once
// Helpers of the database tests: the embedded engine of the build, fresh
// copies of the empty template, and short ways to run statements.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "TestSupport.h"
#include "database/Connection.h"
#include "database/Query.h"

// Readable QString and QVariant values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QVariant& v, std::ostream* os) {
  *os << (v.isNull() ? std::string("NULL") : '"' + v.toString().toStdString() + '"');
}
QT_END_NAMESPACE

namespace talvesk::test {

// Points this process's engine at the build's Firebird root (once).
void useTestEngine();

std::filesystem::path templateDatabase();
std::filesystem::path peerProgram();
std::filesystem::path databaseTestData();

// Opens a database; a failure ends the test with the reason.
std::unique_ptr<db::Connection> openDatabase(const QString& name, const QString& password = {});

// A fresh copy of the empty template in its own temporary folder, opened.
class TemplateCopy {
 public:
  TemplateCopy();
  const std::filesystem::path& folder() const { return m_dir.path(); }
  QString file() const { return QString::fromStdString((m_dir.path() / "W12.fdb").string()); }
  db::Connection& db() { return *m_connection; }
  void close() { m_connection.reset(); }
  void reopen() { m_connection = openDatabase(file()); }

 private:
  TempDir m_dir;
  std::unique_ptr<db::Connection> m_connection;
};

using Values = std::map<QString, QVariant>;

// Runs a procedure with the given inputs and returns every row it gives.
std::vector<Values> callProc(db::Connection& c, const QString& procedure, const Values& inputs = {});
// EXECUTE PROCEDURE with the given inputs; OUT_ID (or the named output).
int execProc(db::Connection& c, const QString& procedure, const Values& inputs,
             const QString& output = QStringLiteral("OUT_ID"));
// Runs a statement with named parameters; every row, columns by upper-case name.
std::vector<Values> select(db::Connection& c, db::SqlText sql, const Values& params = {});
void run(db::Connection& c, db::SqlText sql, const Values& params = {});
// The first column of the first row.
QVariant scalar(db::Connection& c, db::SqlText sql, const Values& params = {});

// A patient, a study and an ECG row with a few fields set; the rest NULL.
int addPatient(db::Connection& c, const QString& fam, const QString& name = QStringLiteral("ИВАН"),
               const QString& pname = QStringLiteral("ИВАНОВИЧ"), int gender = 1,
               QDate birth = QDate(1960, 5, 17), const Values& more = {});
int addStudy(db::Connection& c, int patientId, QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(10, 30)),
             const Values& more = {});
int addEcg(db::Connection& c, int studyId, int type, const Values& more = {});

// The structure as the system tables tell it: one entry per table column
// ("column TABLE.NAME" -> type), procedure ("procedure NAME" -> parameters),
// function, view column, generator, trigger and constraint.
std::map<QString, QString> structureSnapshot(db::Connection& c);
// Every row of every user table, as text, in key order.
std::map<QString, QStringList> dataSnapshot(db::Connection& c);

// Bytes of a code blob: each value as one byte, or as a 16-bit little-endian integer.
QByteArray bytes(std::initializer_list<int> values);
QByteArray words(std::initializer_list<int> values);

}  // namespace talvesk::test
