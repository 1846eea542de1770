#pragma once
// One connection to a study database, and the transactions of it.
//
// A database name is a local file path, opened by the engine inside the
// program (see FirebirdEngine.h), or "host:path" (the host may carry a port as
// "host/port"), which reaches a Firebird server. Texts travel as UTF-8; the
// database keeps them in Windows-1251.
//
// Statements run through Query and StoredProc (Query.h), created per call by
// the factories below and owned by the caller. A statement that runs while
// no Transaction is active runs in a short transaction of its own, committed
// before it returns. Several statements that belong together run inside one
// Transaction: it rolls back unless commit() succeeds, so a failure leaves
// nothing half-written.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "database/SqlText.h"

namespace talvesk::db {

class Query;
class StoredProc;
class Transaction;

// The parts of a database name: a server host (empty for a local file) and
// the path on that host.
struct DatabaseLocation {
  QString host;
  QString path;
  bool isRemote() const { return !host.isEmpty(); }
};

// "host:path" names a server when the text before the first colon is a host
// (not empty, no slash before the colon except a "/port" suffix); a text that
// starts with "/" or "." or has no colon is a local path.
DatabaseLocation parseDatabaseName(const QString& name);

// The study database inside a folder: the folder, a separator and W12.fdb,
// for a local folder or a "host:folder" on a server (whose own separator is
// kept). A local folder always gives a name that reads back as local.
QString databaseInFolder(const QString& folder);

struct ConnectionParams {
  QString database;                  // local path or "host:path"
  QString user = QStringLiteral("SYSDBA");
  QString password;                  // checked by a server; the embedded engine needs none
};

class Connection {
 public:
  // Opens the database; nullptr with the reason in `error` when the file is
  // missing or unreadable, the server cannot be reached, or the engine
  // refuses it.
  static std::unique_ptr<Connection> open(const ConnectionParams& params, QString* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QString& databaseName() const { return m_name; }
  bool isRemote() const { return m_location.isRemote(); }
  bool inTransaction() const { return m_transaction != nullptr; }

  // Factories: a transaction, a statement or a stored-procedure call bound to
  // this connection. The caller owns each and destroys it before the
  // connection.
  Transaction newTransaction();
  Query newQuery(SqlText sql);
  StoredProc newStoredProc(const QString& name);

  // Runs one statement without parameters (DDL of the schema scripts).
  bool execute(SqlText sql, QString* error);

  // The connection test: the database answers a trivial request. False when
  // the server went away (or dropped this attachment) since the connection
  // was opened.
  bool answers();
  // Opens the same database again on this connection, after its server went
  // away and came back; everything that holds the connection keeps working
  // with it. Not while a transaction runs. False with the reason.
  bool reopen(QString* error);

  QSqlDatabase& handle() { return m_db; }

 private:
  friend class Transaction;
  friend class StoredProc;
  Connection() = default;

  // Input parameter names of a stored procedure in their order.
  bool procedureInputs(const QString& procedure, QStringList* inputs, QString* error);

  QString m_connectionName;
  QString m_name;
  DatabaseLocation m_location;
  QSqlDatabase m_db;
  Transaction* m_transaction = nullptr;
  std::map<QString, QStringList> m_procedureInputs;
};

class Transaction {
 public:
  // Starts a transaction. One connection runs one transaction at a time; a
  // second one fails (isActive() false, error() says why).
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool isActive() const { return m_connection != nullptr; }
  const QString& error() const { return m_error; }
  // Makes every change of the transaction permanent. On failure the changes
  // are rolled back and error() has the reason.
  bool commit();
  void rollback();

 private:
  void finish();
  Connection* m_connection = nullptr;
  QString m_error;
};

// The engine's message of a Qt SQL error, with the driver's words after it.
QString sqlErrorText(const QSqlError& error);

}  // namespace talvesk::db
