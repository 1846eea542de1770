#pragma once
// Splits an SQL script into its statements the way the command-line tool of
// the database does: statements end with the terminator, which "SET TERM"
// changes (procedure bodies hold semicolons); comments outside statements are
// dropped, literals and quoted names are kept whole.

#include <QString>
#include <QStringList>

namespace talvesk::db {

struct ScriptStatement {
  QString text;  // without the terminator
  int line = 0;  // 1-based line of its first character in the script
};

// False with the reason (and the line) when a literal, quoted name or
// comment is not closed, or the last statement has no terminator.
bool splitSqlScript(const QString& script, QList<ScriptStatement>* statements, QString* error);

}  // namespace talvesk::db
