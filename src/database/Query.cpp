/*
 * Runs SQL statements and stored procedures with named parameters over Qt's SQL driver. Query
 * rewrites the names to "?" when constructed, checks the bound values in exec and then serves rows
 * through next. Inside a caller's transaction the rows are fetched one by one; otherwise exec
 * opens its own transaction, reads the rows into memory and commits. StoredProc builds a call from
 * the input names the database reports, runs it through a Query and keeps the resulting records.
 */
#include "database/Query.h"

#include <QRegularExpression>
#include <QSqlError>

#include <optional>

#include "database/Connection.h"

namespace talvesk::db {
namespace {

// A name cannot start with a digit, so the colon in text such as "1:2" is copied as it stands.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Replaces each ":name" outside literals, quoted names and comments by "?"
// and lists the names. A "?" of the caller's own is an error.
bool toPositional(const QString& sql, QString* text, QStringList* names, QString* error) {
  text->clear();
  text->reserve(sql.size());
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"') {
      const qsizetype start = i;
      for (++i; i < n; ++i) {
        if (sql[i] == c) {
          // A doubled quote stands for one quote inside the literal: in 'it''s :x' the scan passes
          // the pair and ends at the last quote, leaving :x untouched.
          if (i + 1 < n && sql[i + 1] == c) {
            ++i;
            continue;
          }
          break;
        }
      }
      text->append(sql.mid(start, i - start + 1));
    } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
      const qsizetype end = sql.indexOf(u'\n', i);
      const qsizetype stop = end < 0 ? n : end;
      text->append(sql.mid(i, stop - i));
      // The loop's ++i then lands on the line break, or on n when the comment runs to the end of
      // the text.
      i = stop - 1;
    } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      const qsizetype stop = end < 0 ? n : end + 2;
      text->append(sql.mid(i, stop - i));
      i = stop - 1;
    } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
      qsizetype j = i + 1;
      while (j < n && isNameChar(sql[j])) ++j;
      // A name is listed once per occurrence: "a = :x OR b = :X" becomes "a = ? OR b = ?" with the
      // names X, X, so one bound value is later added twice, in step with the markers.
      names->append(sql.mid(i + 1, j - i - 1).toUpper());
      text->append(u'?');
      i = j - 1;
    } else if (c == u'?') {
      *error = QStringLiteral("Позиционные параметры (?) не допускаются: значения передаются именованными параметрами");
      return false;
    } else {
      text->append(c);
    }
  }
  return true;
}

QVariant fieldValue(const QSqlRecord& record, const QString& name) {
  const int i = record.indexOf(name);
  return i < 0 ? QVariant() : record.value(i);
}

}  // namespace

Query::Query(Connection& connection, SqlText sql) : m_connection(&connection) {
  // A constructor has no result to return, so the parse error is stored and exec reports it.
  toPositional(sql.toString(), &m_text, &m_placeholders, &m_parseError);
  // EXECUTE PROCEDURE, and an INSERT or UPDATE of one row with RETURNING,
  // yield one row of outputs; the driver repeats it forever when asked for
  // more in forward-only mode.
  static const QRegularExpression executeProcedure(QStringLiteral(R"(^\s*EXECUTE\s+PROCEDURE\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression returning(QStringLiteral(R"(^\s*(INSERT|UPDATE)\b.*\bRETURNING\b)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
  // Both patterns are anchored to the start of the text, after optional blanks.
  m_singleRow = executeProcedure.match(m_text).hasMatch() || returning.match(m_text).hasMatch();
}

Query& Query::bind(const QString& name, const QVariant& value) {
  // Binding a name again replaces its value. The values survive exec, so a statement can be run
  // again after changing only some of them.
  m_values[name.toUpper()] = value;
  return *this;
}

bool Query::fail(const QString& message) {
  m_error = message;
  return false;
}

bool Query::exec() {
  // Everything from the previous run is dropped first, so a failed exec leaves no old rows to
  // read.
  m_error.clear();
  m_rows.clear();
  m_nextRow = 0;
  m_current.clear();
  m_columns = QSqlRecord();
  m_recordMade = false;
  m_rowsAffected = -1;
  m_streaming = false;
  if (!m_parseError.isEmpty()) return fail(m_parseError);
  // Checked in both directions before the database is touched: a misspelt name is reported here as
  // unknown instead of being ignored.
  for (const auto& [name, value] : m_values)
    if (!m_placeholders.contains(name))
      return fail(QStringLiteral("Параметра :%1 нет в запросе").arg(name.toLower()));
  for (const QString& name : m_placeholders)
    if (!m_values.count(name))
      return fail(QStringLiteral("Параметр :%1 не задан").arg(name.toLower()));

  // Outside a caller's transaction the statement gets one of its own, which
  // is committed once its rows have been read.
  std::optional<Transaction> own;
  if (!m_connection->inTransaction()) {
    own.emplace(*m_connection);
    if (!own->isActive()) return fail(own->error());
  }
  // The statement is released before its transaction ends, whatever happens.
  auto failWith = [this](const QSqlError& error) {
    const QString text = sqlErrorText(error);
    m_query = QSqlQuery();
    return fail(text);
  };
  m_query = QSqlQuery(m_connection->handle());
  m_query.setForwardOnly(true);
  if (!m_query.prepare(m_text)) return failWith(m_query.lastError());
  // Values are added by position, in the order toPositional listed the markers.
  for (const QString& name : m_placeholders) m_query.addBindValue(m_values[name]);
  if (!m_query.exec()) return failWith(m_query.lastError());
  m_rowsAffected = m_query.isSelect() ? -1 : m_query.numRowsAffected();
  m_columns = m_query.record();
  // The caller's transaction stays open, so rows can stay in the driver until next() asks for
  // them. They have to be read before that transaction ends.
  if (!own) {
    m_streaming = true;
    return true;
  }
  while ((!m_singleRow || m_rows.empty()) && m_query.next()) m_rows.push_back(readRow());
  // m_query.next() returns false both after the last row and on a failed fetch; only lastError
  // tells them apart, and a failure must not be committed.
  if (m_query.lastError().isValid()) return failWith(m_query.lastError());
  m_query = QSqlQuery();
  if (!own->commit()) return fail(own->error());
  return true;
}

Query::Row Query::readRow() {
  Row row;
  const int n = m_columns.count();
  row.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) row.push_back(m_query.value(i));
  return row;
}

bool Query::next() {
  m_recordMade = false;
  if (m_streaming) {
    // For a single-row statement m_nextRow stops the second fetch: it is 0 before the first row
    // and 1 after it, so the driver is not asked again.
    if (!(m_singleRow && m_nextRow > 0) && m_query.next()) {
      ++m_nextRow;
      m_current = readRow();
      return true;
    }
    // The caller sees false here just as at the end of the rows, so error() has to be checked
    // after the loop.
    if (m_query.lastError().isValid()) m_error = sqlErrorText(m_query.lastError());
    m_current.clear();
    return false;
  }
  if (m_nextRow >= m_rows.size()) {
    m_current.clear();
    return false;
  }
  // The buffered row is moved out, so the rows can be walked only once per exec.
  m_current = std::move(m_rows[m_nextRow++]);
  return true;
}

QVariant Query::value(int column) const {
  // Any index out of range gives an invalid QVariant, including the -1 that the lookup by name
  // passes for an unknown column.
  return column >= 0 && std::size_t(column) < m_current.size() ? m_current[std::size_t(column)] : QVariant();
}

QVariant Query::value(const QString& column) const { return value(m_columns.indexOf(column)); }

const QSqlRecord& Query::record() const {
  if (!m_recordMade) {
    // Built on first request after a move and kept until the next one. The returned reference is
    // to this one member, so the contents change when a later row's record is built; copy it to
    // keep it.
    m_record = m_current.empty() ? QSqlRecord() : m_columns;
    for (std::size_t i = 0; i < m_current.size(); ++i) m_record.setValue(int(i), m_current[i]);
    m_recordMade = true;
  }
  return m_record;
}

StoredProc::StoredProc(Connection& connection, const QString& procedure)
    : m_connection(&connection), m_procedure(procedure.trimmed().toUpper()) {}

StoredProc& StoredProc::set(const QString& input, const QVariant& value) {
  m_inputs[input.toUpper()] = value;
  return *this;
}

bool StoredProc::execute() {
  if (!run(false)) return false;
  // A procedure without an output row still counts as success; value() then gives invalid
  // variants.
  next();  // the outputs, when the procedure gave a row
  return true;
}

bool StoredProc::open() { return run(true); }

bool StoredProc::run(bool selectRows) {
  m_error.clear();
  m_rows.clear();
  m_nextRow = 0;
  m_current = QSqlRecord();
  // The name goes into the statement text unquoted, so only letters, digits, "_" and "$" pass.
  for (QChar c : m_procedure)
    if (!isNameChar(c)) {
      m_error = QStringLiteral("Недопустимое имя процедуры %1").arg(m_procedure);
      return false;
    }
  QStringList inputs;
  if (!m_connection->procedureInputs(m_procedure, &inputs, &m_error)) return false;
  // A misspelt input is an error, while an input that was not set is bound as NULL further down.
  for (const auto& [name, value] : m_inputs)
    if (!inputs.contains(name)) {
      m_error = QStringLiteral("У процедуры %1 нет параметра %2").arg(m_procedure, name);
      return false;
    }
  // The text is made of the procedure's own name and the parameter names the
  // database reported; the values go as parameters.
  QStringList markers;
  // Markers are numbered instead of using the input names: for a procedure P with two inputs,
  // execute produces "EXECUTE PROCEDURE P(:p0, :p1)", in the order of the reported list.
  for (int i = 0; i < inputs.size(); ++i) markers << QStringLiteral(":p%1").arg(i);
  QString text = (selectRows ? QStringLiteral("SELECT * FROM ") : QStringLiteral("EXECUTE PROCEDURE ")) + m_procedure;
  if (!inputs.isEmpty()) text += u'(' + markers.join(QStringLiteral(", ")) + u')';
  Query q(*m_connection, SqlText::trusted(text));
  for (int i = 0; i < inputs.size(); ++i) {
    auto it = m_inputs.find(inputs[i]);
    q.bind(QStringLiteral("p%1").arg(i), it == m_inputs.end() ? QVariant() : it->second);
  }
  if (!q.exec()) {
    m_error = q.error();
    return false;
  }
  while (q.next()) m_rows.push_back(q.record());
  // Inside a caller's transaction a fetch can fail midway, which ends the loop above like a normal
  // end of rows; the error text reveals it.
  if (!q.error().isEmpty()) {
    m_error = q.error();
    return false;
  }
  return true;
}

bool StoredProc::next() {
  if (m_nextRow >= m_rows.size()) {
    m_current = QSqlRecord();
    return false;
  }
  // The record is copied and m_rows stays filled until the next run.
  m_current = m_rows[m_nextRow++];
  return true;
}

QVariant StoredProc::value(const QString& output) const { return fieldValue(m_current, output); }

}  // namespace talvesk::db
