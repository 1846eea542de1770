/*
 * Brings a database to the structure its SQL scripts describe, by matching each statement against
 * a short list of allowed forms and, for most of them, asking the system tables whether the object
 * is already there. applyStructure sends the scripts through one Runner, which splits them, skips
 * what exists and runs the rest through exec. CREATE TABLE on an existing table becomes a column
 * by column comparison instead. The Runner remembers the generators and tables it created, and
 * later SET GENERATOR and CREATE TRIGGER statements depend on that memory, so creation must come
 * first in the scripts. The first failure ends the run.
 */
#include "database/StructureRunner.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include "database/Connection.h"
#include "database/Query.h"
#include "database/SqlScript.h"

namespace talvesk::db {
namespace {

using RX = QRegularExpression;
// Statements span several lines, so the dot must match line breaks too; without that the (.*) of a
// table body would stop at the first one.
constexpr auto kOpts = RX::CaseInsensitiveOption | RX::DotMatchesEverythingOption;

// An identifier as the system tables keep it: quoted as written, else in capitals.
QString storedName(const QString& identifier) {
  // The size test keeps out a lone quote, which both starts and ends with the same character.
  if (identifier.size() >= 2 && identifier.startsWith(u'"') && identifier.endsWith(u'"'))
    return identifier.mid(1, identifier.size() - 2);
  return identifier.toUpper();
}

struct ColumnInfo {
  int type = 0;          // RDB$FIELD_TYPE
  int charLength = 0;    // characters of a text column
};

class Runner {
 public:
  Runner(Connection& c, StructureReport* r) : m_c(c), m_report(r) {}

  bool run(const NamedScript& script, QString* error) {
    QList<ScriptStatement> statements;
    QString splitError;
    // The whole script is split before its first statement runs, so a script that cannot be split
    // changes nothing itself.
    if (!splitSqlScript(script.text, &statements, &splitError)) {
      *error = script.name + QStringLiteral(": ") + splitError;
      return false;
    }
    for (const ScriptStatement& s : statements) {
      QString why;
      if (!statement(s.text, &why)) {
        *error = QStringLiteral("%1, строка %2: %3").arg(script.name).arg(s.line).arg(why);
        return false;
      }
    }
    return true;
  }

 private:
  bool exec(const QString& text, QString* error) {
    if (!m_c.execute(SqlText::trusted(text), error)) return false;
    // Counted only after success, so skipped and failed statements stay out of statementsRun.
    ++m_report->statementsRun;
    return true;
  }

  // Three outcomes: no value when the query itself failed, with the reason in error; false when no
  // row came back; true when one did. Callers must test the optional before the bool inside it.
  std::optional<bool> exists(SqlText sql, const QString& name, QString* error) {
    Query q(m_c, std::move(sql));
    q.bind(QStringLiteral("name"), name);
    if (!q.exec()) {
      *error = q.error();
      return std::nullopt;
    }
    return q.next();
  }

  // Picks the first form that matches, so the order counts: a primary key statement also fits the
  // general constraint pattern and has to be tried before it. True means the statement ran or was
  // not needed.
  bool statement(const QString& text, QString* error) {
    static const RX generator(QStringLiteral(R"(^CREATE\s+(?:GENERATOR|SEQUENCE)\s+(\w+)$)"), kOpts);
    static const RX setGenerator(QStringLiteral(R"(^SET\s+GENERATOR\s+(\w+)\s+TO\s+-?\d+$)"), kOpts);
    static const RX table(QStringLiteral(R"(^CREATE\s+TABLE\s+(\w+)\s*\((.*)\)$)"), kOpts);
    static const RX primaryKey(QStringLiteral(R"(^ALTER\s+TABLE\s+(\w+)\s+ADD\s+CONSTRAINT\s+(\w+)\s+PRIMARY\s+KEY\b)"), kOpts);
    static const RX constraint(QStringLiteral(R"(^ALTER\s+TABLE\s+(\w+)\s+ADD\s+CONSTRAINT\s+(\w+)\s)"), kOpts);
    static const RX index(QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?(?:ASC\w*\s+|DESC\w*\s+)?INDEX\s+(\w+)\s+ON\s+(\w+))"), kOpts);
    static const RX trigger(QStringLiteral(R"(^CREATE\s+TRIGGER\s+(\w+)\s+FOR\s+(\w+)\s)"), kOpts);
    static const RX always(QStringLiteral(R"(^(?:CREATE\s+OR\s+ALTER|RECREATE)\s)"), kOpts);

    if (auto m = generator.match(text); m.hasMatch()) {
      const QString name = m.captured(1).toUpper();
      auto e = exists("SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :name", name, error);
      if (!e) return false;
      if (*e) return true;
      if (!exec(text, error)) return false;
      m_createdGenerators.insert(name);
      return true;
    }
    if (auto m = setGenerator.match(text); m.hasMatch()) {
      // Only a generator this run created starts from the script's value.
      if (!m_createdGenerators.contains(m.captured(1).toUpper())) return true;
      return exec(text, error);
    }
    if (auto m = table.match(text); m.hasMatch()) return createTable(text, storedName(m.captured(1)), m.captured(2), error);
    if (auto m = primaryKey.match(text); m.hasMatch()) {
      // Looked up by table and not by constraint name, because a table can have only one primary
      // key: an older table whose key has another name must not be given a second.
      auto e = exists("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = :name "
                      "AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'",
                      m.captured(1).toUpper(), error);
      if (!e) return false;
      // An existing object ends here as success; exec is reached only when the lookup found
      // nothing.
      return *e || exec(text, error);
    }
    if (auto m = constraint.match(text); m.hasMatch()) {
      auto e = exists("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :name",
                      m.captured(2).toUpper(), error);
      if (!e) return false;
      return *e || exec(text, error);
    }
    if (auto m = index.match(text); m.hasMatch()) {
      auto e = exists("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :name", m.captured(1).toUpper(), error);
      if (!e) return false;
      return *e || exec(text, error);
    }
    if (auto m = trigger.match(text); m.hasMatch()) {
      // The key triggers come with their table; an older table keeps its own.
      if (!m_createdTables.contains(m.captured(2).toUpper())) return true;
      auto e = exists("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :name", m.captured(1).toUpper(), error);
      if (!e) return false;
      return *e || exec(text, error);
    }
    // These forms replace what is there, so they need no lookup and run, and are counted, every
    // time.
    if (always.match(text).hasMatch()) return exec(text, error);
    *error = QStringLiteral("Оператор этого вида не допускается в сценарии структуры: %1").arg(text.left(60));
    return false;
  }

  // Fills the map by stored column name. The length in characters is preferred to the one in
  // bytes: a VARCHAR(50) in a four-byte character set takes 200 bytes and would otherwise not look
  // narrower than a script's VARCHAR(100).
  bool readColumns(const QString& tableName, std::map<QString, ColumnInfo>* columns, QString* error) {
    Query q(m_c,
            "SELECT TRIM(RF.RDB$FIELD_NAME) AS NAME, F.RDB$FIELD_TYPE AS FTYPE, "
            "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS CLEN "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = :name");
    q.bind(QStringLiteral("name"), tableName);
    if (!q.exec()) {
      *error = q.error();
      return false;
    }
    while (q.next()) columns->emplace(q.value(0).toString(), ColumnInfo{q.value(1).toInt(), q.value(2).toInt()});
    return true;
  }

  // A missing table is created as the script says. An existing one gets the
  // columns it lacks, and its VARCHAR columns narrower than the script's are
  // widened with their data kept; nothing is ever narrowed or dropped.
  bool createTable(const QString& text, const QString& tableName, const QString& body, QString* error) {
    auto e = exists("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :name", tableName, error);
    if (!e) return false;
    if (!*e) {
      if (!exec(text, error)) return false;
      // Recorded only once the table really exists; the trigger branch of statement reads this set
      // to decide whether a trigger belongs to a new table.
      m_createdTables.insert(tableName);
      m_report->createdTables << tableName;
      return true;
    }
    std::map<QString, ColumnInfo> columns;
    if (!readColumns(tableName, &columns, error)) return false;
    static const RX element(QStringLiteral(R"(^("[^"]+"|\w+)\s+(.*)$)"), kOpts);
    static const RX keyword(QStringLiteral(R"(^(CONSTRAINT|PRIMARY|FOREIGN|UNIQUE|CHECK)\b)"), kOpts);
    static const RX varchar(QStringLiteral(R"(^VARCHAR\s*\(\s*(\d+)\s*\))"), kOpts);
    for (const QString& raw : splitTopLevel(body)) {
      const QString item = raw.trimmed();
      // Table-level constraints inside the body are not columns and are passed over, so an
      // existing table does not gain them here.
      if (item.isEmpty() || keyword.match(item).hasMatch()) continue;
      const auto m = element.match(item);
      if (!m.hasMatch()) {
        *error = QStringLiteral("Не понято описание столбца: %1").arg(item);
        return false;
      }
      // The stored form serves for the lookup and the report, while the ALTER below uses the name
      // as the script writes it, with its quotes.
      const QString column = storedName(m.captured(1));
      const auto it = columns.find(column);
      const QString qualified = tableName + u'.' + column;
      if (it == columns.end()) {
        // The script's whole column description is reused, so type, default and other clauses
        // arrive as written.
        if (!exec(QStringLiteral("ALTER TABLE %1 ADD %2").arg(tableName, item), error)) return false;
        m_report->addedColumns << qualified;
        continue;
      }
      constexpr int kVarchar = 37;
      const auto width = varchar.match(m.captured(2));
      // All three must hold. With a stored width of 50 and a script width of 100 the column is
      // widened; with 100 stored and 50 in the script, or another stored type, it is left alone.
      if (width.hasMatch() && it->second.type == kVarchar && it->second.charLength < width.captured(1).toInt()) {
        if (!exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE VARCHAR(%3)")
                      .arg(tableName, m.captured(1), width.captured(1)),
                  error))
          return false;
        m_report->widenedColumns << qualified;
      }
    }
    return true;
  }

  // Cuts a table body at the commas outside parentheses and double quotes: "A NUMERIC(15,2), B
  // INTEGER" gives two pieces, since the comma in (15,2) stands at depth 1.
  static QStringList splitTopLevel(const QString& body) {
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (QChar c : body) {
      if (c == u'"') quoted = !quoted;
      if (!quoted && c == u'(') ++depth;
      if (!quoted && c == u')') --depth;
      if (!quoted && depth == 0 && c == u',') {
        parts << current;
        current.clear();
      } else {
        current += c;
      }
    }
    // No comma follows the last column, so it is added here; an empty body gives one empty piece,
    // which createTable skips.
    parts << current;
    return parts;
  }

  Connection& m_c;
  // Not owned and never null, since applyStructure puts in a local report when the caller passes
  // none.
  StructureReport* m_report;
  // Both sets hold upper-case names and last for all scripts of one applyStructure call, so a
  // later script can refer to what an earlier one created.
  QSet<QString> m_createdGenerators;
  QSet<QString> m_createdTables;
};

}  // namespace

QList<NamedScript> structureScripts() {
  QList<NamedScript> scripts;
  const QDir dir(QStringLiteral(":/talvesk/database/sql"));
  // Sorting by file name fixes the order in which the scripts run, so renaming a script can move
  // it ahead of one it needs.
  for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) scripts.append({name, QString::fromUtf8(f.readAll())});
  }
  return scripts;
}

bool applyStructure(Connection& connection, const QList<NamedScript>& scripts, StructureReport* report,
                    QString* error) {
  StructureReport local;
  StructureReport* r = report ? report : &local;
  // An empty list is refused, because the loop below would otherwise report success with nothing
  // applied.
  if (scripts.isEmpty()) {
    if (error) *error = QStringLiteral("Нет сценариев структуры базы данных");
    return false;
  }
  Runner runner(connection, r);
  QString why;
  for (const NamedScript& s : scripts)
    if (!runner.run(s, &why)) {
      if (error) *error = why;
      return false;
    }
  return true;
}

}  // namespace talvesk::db
