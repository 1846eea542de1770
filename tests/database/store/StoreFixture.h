#pragma once
// Helpers of the storing tests: the build's embedded engine, fresh copies of
// the empty template database, short ways to run statements, and records of
// test patients.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "core/PacientInfo.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/PatientStore.h"
#include "database/store/StoreContext.h"

namespace talvesk::test {

// Points this process's engine at the build's Firebird root (once); throws
// when it cannot.
void useStoreTestEngine();
std::unique_ptr<db::Connection> openStoreDatabase(const QString& file);

// A fresh copy of the empty template in its own temporary folder, opened.
class StoreDatabase {
 public:
  StoreDatabase();
  db::Connection& db() { return *m_connection; }
  QString file() const { return QString::fromStdString((m_dir.path() / "W12.fdb").string()); }
  const std::filesystem::path& folder() const { return m_dir.path(); }
  void close() { m_connection.reset(); }
  void reopen() { m_connection = openStoreDatabase(file()); }

 private:
  TempDir m_dir;
  std::unique_ptr<db::Connection> m_connection;
};

using Params = std::map<QString, QVariant>;
// Runs a statement with named parameters; throws with the database's reason.
void run(db::Connection& c, db::SqlText sql, const Params& params = {});
// Rows of a statement, columns by upper-case name.
std::vector<std::map<QString, QVariant>> rows(db::Connection& c, db::SqlText sql, const Params& params = {});
// The first column of the first row (invalid when there is none).
QVariant scalar(db::Connection& c, db::SqlText sql, const Params& params = {});
int count(db::Connection& c, db::SqlText sql, const Params& params = {});

std::chrono::local_seconds at(int y, int mo, int d, int h = 10, int mi = 30, int s = 0);

// A record of one registration: full name, birth date (day and month 1 for a
// birth year alone), gender and input time.
void fillRecord(TPacientInfo& r, std::string_view fio, std::chrono::year_month_day birth, TSex sex,
                std::chrono::local_seconds input);

// Settings with the clock fixed on 05.03.2024 12:00:00.
store::StoreSettings testSettings();

// The main ECG row of a registration: 10 s of a small sine in every lead.
store::EcgRow sampleEcgRow(const QDateTime& when);

}  // namespace talvesk::test
