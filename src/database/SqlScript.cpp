/*
 * Cuts an SQL script into statements in one pass, keeping the line on which each one starts. Text
 * gathers in `current` until the active terminator appears; SET TERM commands change that
 * terminator and are not returned. A failure leaves the statements found so far in the list.
 */
#include "database/SqlScript.h"

#include <QRegularExpression>

namespace talvesk::db {

bool splitSqlScript(const QString& script, QList<ScriptStatement>* statements, QString* error) {
  statements->clear();
  QString terminator = QStringLiteral(";");
  QString current;
  int line = 1;
  int startLine = 0;
  const qsizetype n = script.size();
  static const QRegularExpression setTerm(QStringLiteral(R"(^\s*SET\s+TERM\s+(\S+)\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);

  auto failAt = [&](const QString& what, int at) {
    if (error) *error = QStringLiteral("%1 (строка %2)").arg(what).arg(at);
    return false;
  };

  for (qsizetype i = 0; i < n;) {
    const QChar c = script[i];
    // While nothing but blanks has been gathered, the scan is between statements, and startLine
    // follows along until the first real character.
    if (current.trimmed().isEmpty()) {
      // Between statements: skip blanks and comments.
      if (c.isSpace()) {
        if (c == u'\n') ++line;
        ++i;
        current.clear();
        continue;
      }
      if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
        while (i < n && script[i] != u'\n') ++i;
        // The line break itself is left for the next turn, which counts it.
        continue;
      }
      if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
        const int at = line;
        const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
        if (end < 0) return failAt(QStringLiteral("Комментарий не закрыт"), at);
        // Line breaks inside skipped text are counted too, or the later line numbers would be too
        // low.
        line += static_cast<int>(script.mid(i, end - i).count(u'\n'));
        i = end + 2;
        continue;
      }
      startLine = line;
    }
    // Literals, quoted names and comments are consumed before the terminator test, so a semicolon
    // inside them does not end the statement.
    if (c == u'\'' || c == u'"') {
      const int at = line;
      qsizetype j = i + 1;
      for (;; ++j) {
        if (j >= n) return failAt(QStringLiteral("Строка или имя в кавычках не закрыты"), at);
        if (script[j] == c) {
          if (j + 1 < n && script[j + 1] == c) {
            ++j;
            continue;
          }
          break;
        }
      }
      const QString piece = script.mid(i, j - i + 1);
      line += static_cast<int>(piece.count(u'\n'));
      current += piece;
      i = j + 1;
      continue;
    }
    // Inside a statement comments stay part of its text.
    if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
      while (i < n && script[i] != u'\n') current += script[i++];
      continue;
    }
    if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
      const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
      if (end < 0) return failAt(QStringLiteral("Комментарий не закрыт"), line);
      const QString piece = script.mid(i, end + 2 - i);
      line += static_cast<int>(piece.count(u'\n'));
      current += piece;
      i = end + 2;
      continue;
    }
    if (QStringView(script).mid(i, terminator.size()) == terminator) {
      const qsizetype used = terminator.size();
      const QString text = current.trimmed();
      // With "SET TERM ^ ;" the old terminator ";" ends the command, `text` is "SET TERM ^" and
      // "^" takes over. A terminator may be longer than one character, such as "!!", which is why
      // whole strings are compared.
      const auto m = setTerm.match(text);
      if (m.hasMatch())
        terminator = m.captured(1);
      else
        statements->append({text, startLine});
      current.clear();
      i += used;
      continue;
    }
    if (c == u'\n') ++line;
    current += c;
    ++i;
  }
  // Blanks and comments after the last terminator were skipped above, so what remains here is an
  // unfinished statement, reported at its first line.
  if (!current.trimmed().isEmpty()) return failAt(QStringLiteral("Последний оператор не завершён"), startLine);
  return true;
}

}  // namespace talvesk::db
