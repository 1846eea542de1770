#pragma once
// Dates of stored studies.

#include <QString>

#include <optional>

namespace talvesk::db {

class Connection;

// Days from study `fromStudyId` to study `toStudyId` (their registration
// times; negative when the second is earlier), rounded half to even and
// limited to the signed 16-bit range. No value, with the reason, when either
// study or its date is missing.
std::optional<int> studyDaysBetween(Connection& connection, int fromStudyId, int toStudyId, QString* error);

}  // namespace talvesk::db
