/*
 * Carries out the shared steps of the storing routines: running procedures that return a key, and
 * turning text, bytes, words and times into the forms Qt and the database take. Key lookups end in
 * insertThrough, so one rule decides what a valid key is. The conversions keep no state.
 */
#include "database/store/StoreSql.h"

#include "core/CodePage.h"

namespace talvesk::store::detail {

bool insertThrough(db::StoredProc& procedure, int* id, QString* error) {
  if (!procedure.execute()) {
    setError(error, procedure.error());
    return false;
  }
  *id = procedure.value(QStringLiteral("OUT_ID")).toInt();
  // Only a positive key counts; NULL reads as 0 and is refused.
  if (*id > 0) return true;
  setError(error, QStringLiteral("Процедура не вернула ключ новой строки"));
  return false;
}

bool lookupId(db::Connection& connection, const QString& procedure, const QString& name, int* id, QString* error) {
  db::StoredProc p(connection, procedure);
  p.set(QStringLiteral("IN_NAME"), name);
  return insertThrough(p, id, error);
}

QString columnText(std::string_view utf8, int width) {
  // The round trip replaces foreign characters before the cut, so the width counts the characters
  // that will be stored.
  const std::string safe = cp::cp1251ToUtf8(cp::utf8ToCp1251(utf8));
  return QString::fromStdString(safe).left(width);
}

QByteArray bytesOf(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray wordBlob(std::int16_t w0, std::int16_t w1, std::int16_t w2, std::int16_t w3, std::int16_t w4) {
  QByteArray b;
  b.reserve(10);
  for (std::int16_t w : {w0, w1, w2, w3, w4}) {
    // Unsigned, so the shift brings in no sign bits: -2 gives FE FF.
    const auto u = static_cast<std::uint16_t>(w);
    b.append(static_cast<char>(u & 0xFF));
    b.append(static_cast<char>(u >> 8));
  }
  return b;
}

QDateTime toQDateTime(std::chrono::local_seconds t) {
  using namespace std::chrono;
  // floor keeps the time of day non-negative before 1970: -1 s becomes 1969-12-31 23:59:59.
  const auto d = floor<days>(t);
  const hh_mm_ss hms{t - d};
  const QDate date = QDate(1970, 1, 1).addDays(d.time_since_epoch().count());
  return QDateTime(date, QTime(static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                               static_cast<int>(hms.seconds().count())));
}

std::chrono::local_seconds fromQDateTime(const QDateTime& t) {
  using namespace std::chrono;
  const auto d = local_days{days{QDate(1970, 1, 1).daysTo(t.date())}};
  return d + seconds{QTime(0, 0).secsTo(t.time())};
}

}  // namespace talvesk::store::detail
