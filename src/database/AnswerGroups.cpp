/*
 * Brings the ANSWER_GROUP table in line with a given list of group and code pairs. It compares
 * first and rewrites the whole table only on a difference.
 */
#include "database/AnswerGroups.h"

#include <algorithm>

#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::db {

bool storeAnswerGroups(Connection& connection, std::vector<AnswerGroupMember> members, QString* error) {
  // Sorted by group, then code, without duplicates, which matches the ORDER BY below. The lists
  // can then be compared directly: (2,1), (1,5), (1,5) becomes (1,5), (2,1).
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());

  Query read(connection, "SELECT GRP, CODE FROM ANSWER_GROUP ORDER BY GRP, CODE");
  if (!read.exec()) {
    if (error) *error = read.error();
    return false;
  }
  std::vector<AnswerGroupMember> stored;
  while (read.next()) stored.emplace_back(read.value(0).toInt(), read.value(1).toInt());
  if (stored == members) return true;

  // Every early return below leaves t uncommitted, and its destructor rolls back, so the old
  // grouping survives a failed insert.
  Transaction t(connection);
  if (!t.isActive()) {
    if (error) *error = t.error();
    return false;
  }
  Query clear(connection, "DELETE FROM ANSWER_GROUP");
  if (!clear.exec()) {
    if (error) *error = clear.error();
    return false;
  }
  for (const auto& [group, code] : members) {
    Query insert(connection, "INSERT INTO ANSWER_GROUP (GRP, CODE) VALUES (:grp, :code)");
    insert.bind(QStringLiteral("grp"), group).bind(QStringLiteral("code"), code);
    if (!insert.exec()) {
      if (error) *error = insert.error();
      return false;
    }
  }
  if (!t.commit()) {
    if (error) *error = t.error();
    return false;
  }
  return true;
}

}  // namespace talvesk::db
