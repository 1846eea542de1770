#pragma once
// The answer groups of the conclusion engine, as the database's search by
// answer group (UDF_SEARCHDECGROUP) reads them. The programs write the
// grouping of their knowledge base at start-up, so the database and the
// program that offers the group choice always agree.

#include <QString>

#include <utility>
#include <vector>

namespace talvesk::db {

class Connection;

// One member: answer group and answer code.
using AnswerGroupMember = std::pair<int, int>;

// Replaces the stored grouping by `members` in one transaction; a database
// that already holds exactly this grouping is not written.
bool storeAnswerGroups(Connection& connection, std::vector<AnswerGroupMember> members, QString* error);

}  // namespace talvesk::db
