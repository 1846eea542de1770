#pragma once
// Small helpers the storing routines share: a write scope that joins the
// caller's transaction or makes its own, statement runners that report the
// database's reason, and conversions between the record's values and Qt's.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::store::detail {

inline void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Runs inside the caller's transaction when one is active, otherwise in one
// of its own that rolls back unless commit() succeeds.
class WriteScope {
 public:
  explicit WriteScope(db::Connection& connection) {
    if (!connection.inTransaction()) m_own.emplace(connection);
  }
  bool started(QString* error) const {
    if (m_own && !m_own->isActive()) {
      setError(error, m_own->error());
      return false;
    }
    return true;
  }
  bool commit(QString* error) {
    if (!m_own) return true;
    if (!m_own->commit()) {
      setError(error, m_own->error());
      return false;
    }
    return true;
  }

 private:
  std::optional<db::Transaction> m_own;
};

inline bool exec(db::Query& q, QString* error) {
  if (q.exec()) return true;
  setError(error, q.error());
  return false;
}

// Runs an inserting procedure and takes its OUT_ID; false unless it gave a key.
bool insertThrough(db::StoredProc& procedure, int* id, QString* error);

// OUT_ID of a selectable get-or-insert procedure for `name`.
bool lookupId(db::Connection& connection, const QString& procedure, const QString& name, int* id, QString* error);

// UTF-8 text of the program as the database keeps it: only characters of
// Windows-1251 (others become "?"), at most `width` characters.
QString columnText(std::string_view utf8, int width);

QByteArray bytesOf(std::span<const std::uint8_t> bytes);
// Five little-endian 16-bit words.
QByteArray wordBlob(std::int16_t w0, std::int16_t w1 = 0, std::int16_t w2 = 0, std::int16_t w3 = 0,
                    std::int16_t w4 = 0);

QDateTime toQDateTime(std::chrono::local_seconds t);
std::chrono::local_seconds fromQDateTime(const QDateTime& t);

}  // namespace talvesk::store::detail
