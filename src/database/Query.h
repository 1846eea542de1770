#pragma once
// Statements and stored-procedure calls on one connection. Values reach the
// database only as named parameters (":name" in the text, bound by name);
// positional "?" markers are refused, so no statement is ever put together
// from values.

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

#include "database/SqlText.h"

namespace talvesk::db {

class Connection;

class Query {
 public:
  Query(Connection& connection, SqlText sql);
  Query(Query&&) noexcept = default;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Binds a value to ":name" (the name without the colon, any letter case).
  // A null QVariant() is NULL where the statement's parameter may be NULL (a
  // column value, a procedure input, a CAST); an argument of a stored function
  // is described as required and needs CAST(:name AS type) to receive NULL.
  // A QByteArray fills a binary blob.
  Query& bind(const QString& name, const QVariant& value);

  // Runs the statement. False with error() set when a parameter of the text
  // was not bound, a bound name is not in the text, or the database refuses
  // the statement.
  bool exec();
  // Moves to the next result row; false after the last.
  bool next();
  QVariant value(int column) const;
  // A result column by name, any letter case; an invalid QVariant when the
  // result has no such column.
  QVariant value(const QString& column) const;
  // The current row with its column names.
  const QSqlRecord& record() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int rowsAffected() const { return m_rowsAffected; }
  const QString& error() const { return m_error; }

 private:
  bool fail(const QString& message);

  Connection* m_connection;
  QString m_text;                 // with "?" in place of each ":name"
  QStringList m_placeholders;     // upper-case names in order of appearance
  QString m_parseError;
  std::map<QString, QVariant> m_values;
  QSqlQuery m_query;
  bool m_singleRow = false;       // EXECUTE PROCEDURE: one row at most
  bool m_streaming = false;       // rows come from m_query (inside a caller's transaction)
  // A row is kept as its values alone; the column names are read once per
  // statement, since describing the columns again for every row costs more
  // than reading the row.
  using Row = std::vector<QVariant>;
  Row readRow();
  QSqlRecord m_columns;           // the result's columns, without values
  std::vector<Row> m_rows;        // rows read before an own transaction was committed
  std::size_t m_nextRow = 0;
  Row m_current;
  mutable QSqlRecord m_record;    // record(), made when asked for
  mutable bool m_recordMade = false;
  int m_rowsAffected = -1;
  QString m_error;
};

// A call of a stored procedure by name with named parameters. Inputs not set
// are NULL.
class StoredProc {
 public:
  StoredProc(Connection& connection, const QString& procedure);

  StoredProc& set(const QString& input, const QVariant& value);

  // EXECUTE PROCEDURE: the procedure's first row of outputs, readable with
  // value() at once.
  bool execute();
  // SELECT * FROM the procedure: every row it suspends; move with next().
  bool open();
  bool next();
  QVariant value(const QString& output) const;
  const QSqlRecord& record() const { return m_current; }
  const QString& error() const { return m_error; }

 private:
  bool run(bool selectRows);

  Connection* m_connection;
  QString m_procedure;
  std::map<QString, QVariant> m_inputs;
  std::vector<QSqlRecord> m_rows;
  std::size_t m_nextRow = 0;
  QSqlRecord m_current;
  QString m_error;
};

}  // namespace talvesk::db
