/*
 * Counts the days between two studies by reading each stored time with its own query and
 * subtracting them; a failure on either side ends the count.
 */
#include "database/StudyDates.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::db {
namespace {

std::optional<QDateTime> studyTime(Connection& c, int studyId, QString* error) {
  Query q(c, "SELECT INPUTDATETIME FROM STUDY WHERE ID = :id");
  q.bind(QStringLiteral("id"), studyId);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // A study that does not exist and one without a date give the same message.
  if (!q.next() || q.value(0).isNull()) {
    if (error) *error = QStringLiteral("Нет даты исследования %1").arg(studyId);
    return std::nullopt;
  }
  return q.value(0).toDateTime();
}

}  // namespace

std::optional<int> studyDaysBetween(Connection& connection, int fromStudyId, int toStudyId, QString* error) {
  const auto from = studyTime(connection, fromStudyId, error);
  if (!from) return std::nullopt;
  const auto to = studyTime(connection, toStudyId, error);
  if (!to) return std::nullopt;
  // Calendar arithmetic on the stored wall-clock times, free of time zones.
  const QDateTime a(from->date(), from->time(), Qt::UTC);
  const QDateTime b(to->date(), to->time(), Qt::UTC);
  const double days = static_cast<double>(a.msecsTo(b)) / 86'400'000.0;
  // Under the default rounding mode 12 hours (0.5) give 0 and 36 hours (1.5) give 2.
  const double rounded = std::nearbyint(days);
  // Limited while still a double, so the cast to int cannot overflow.
  return static_cast<int>(std::clamp(rounded, double(std::numeric_limits<std::int16_t>::min()),
                                     double(std::numeric_limits<std::int16_t>::max())));
}

}  // namespace talvesk::db
