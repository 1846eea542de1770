/*
 * Gives the database tests their engine setup, throwaway databases and one-line ways to run SQL.
 * openDatabase sets up the engine before it connects, and TemplateCopy builds on it to hand out a
 * private copy of the template. The statement helpers take a connection, bind the given values by
 * name and record a gtest failure on error instead of throwing, so a caller gets an empty or -1
 * result and runs on. addPatient, addStudy and addEcg go through execProc, and the two snapshots
 * go through select, turning a whole database into maps that can be compared.
 */
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlField>

#include "database/FirebirdEngine.h"

namespace talvesk::test {
namespace fs = std::filesystem;

// Must return void, because ASSERT_TRUE leaves the function with a plain return.
void useTestEngine() {
  // A static local is initialised once even when several threads arrive together, as when
  // ConcurrencyTest opens connections on two threads. A failed setup is not tried again; later
  // calls fail on the stored result. The lambda returns bool, so it uses ADD_FAILURE, which does
  // not return.
  static const bool ready = [] {
    QString error;
    const bool ok = db::useEmbeddedEngine(TALVESK_FIREBIRD_ROOT, &error);
    if (!ok) ADD_FAILURE() << error.toStdString();
    return ok;
  }();
  ASSERT_TRUE(ready);
}

fs::path templateDatabase() { return TALVESK_TEMPLATE_DB; }
fs::path peerProgram() { return TALVESK_DB_PEER; }
fs::path databaseTestData() { return TALVESK_DB_TEST_DATA; }

// Returns null after recording the failure, so callers have to check the pointer before use.
std::unique_ptr<db::Connection> openDatabase(const QString& name, const QString& password) {
  useTestEngine();
  QString error;
  db::ConnectionParams params;
  params.database = name;
  params.password = password;
  auto c = db::Connection::open(params, &error);
  if (!c) ADD_FAILURE() << "cannot open " << name.toStdString() << ": " << error.toStdString();
  return c;
}

TemplateCopy::TemplateCopy() {
  fs::copy_file(templateDatabase(), m_dir.path() / "W12.fdb");
  // copy_file can carry the template's mode over to the copy, so a read-only template would give a
  // read-only database. Owner read and write are therefore set before the file is opened.
  fs::permissions(m_dir.path() / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  m_connection = openDatabase(file());
  // db() dereferences m_connection without a check, so construction must not end with a null one.
  if (!m_connection) throw std::runtime_error("template copy does not open");
}

namespace {

// Upper-case keys let callers write r.at("T") whatever case the driver reports. Two columns of the
// same name would share one key and the later would win, so joined queries need aliases.
Values rowOf(const QSqlRecord& r) {
  Values v;
  for (int i = 0; i < r.count(); ++i) v[r.fieldName(i).toUpper()] = r.value(i);
  return v;
}

}  // namespace

// For procedures that return a row set: opens a cursor and reads it to the end. An empty result
// means either no rows or an error, and only the error adds a test failure.
std::vector<Values> callProc(db::Connection& c, const QString& procedure, const Values& inputs) {
  db::StoredProc p(c, procedure);
  for (const auto& [k, v] : inputs) p.set(k, v);
  std::vector<Values> rows;
  if (!p.open()) {
    ADD_FAILURE() << procedure.toStdString() << ": " << p.error().toStdString();
    return rows;
  }
  while (p.next()) rows.push_back(rowOf(p.record()));
  return rows;
}

// For procedures that return a single set of outputs. -1 marks a failed call; a NULL output reads
// as 0 through toInt().
int execProc(db::Connection& c, const QString& procedure, const Values& inputs, const QString& output) {
  db::StoredProc p(c, procedure);
  for (const auto& [k, v] : inputs) p.set(k, v);
  if (!p.execute()) {
    ADD_FAILURE() << procedure.toStdString() << ": " << p.error().toStdString();
    return -1;
  }
  return p.value(output).toInt();
}

std::vector<Values> select(db::Connection& c, db::SqlText sql, const Values& params) {
  db::Query q(c, std::move(sql));
  for (const auto& [k, v] : params) q.bind(k, v);
  std::vector<Values> rows;
  if (!q.exec()) {
    ADD_FAILURE() << q.error().toStdString();
    return rows;
  }
  while (q.next()) rows.push_back(rowOf(q.record()));
  return rows;
}

void run(db::Connection& c, db::SqlText sql, const Values& params) {
  db::Query q(c, std::move(sql));
  for (const auto& [k, v] : params) q.bind(k, v);
  if (!q.exec()) ADD_FAILURE() << q.error().toStdString();
}

// An absent row and a NULL in the first column both come back as a null QVariant, which toInt()
// turns into 0.
QVariant scalar(db::Connection& c, db::SqlText sql, const Values& params) {
  db::Query q(c, std::move(sql));
  for (const auto& [k, v] : params) q.bind(k, v);
  if (!q.exec()) {
    ADD_FAILURE() << q.error().toStdString();
    return {};
  }
  return q.next() ? q.value(0) : QVariant();
}

int addPatient(db::Connection& c, const QString& fam, const QString& name, const QString& pname, int gender,
               QDate birth, const Values& more) {
  Values v{{"FAM", fam}, {"NAME", name}, {"PNAME", pname}, {"GENDER", gender}, {"BIRTH_DATE", birth},
           {"ONLY_BIRTH_YEAR", 0}};
  // Entries in more overwrite the defaults or add inputs, so {"GENDER", 2} replaces the 1. Keys
  // are compared with case, so "gender" would become a second entry beside "GENDER".
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSPACIENT"), v);
}

int addStudy(db::Connection& c, int patientId, QDateTime when, const Values& more) {
  Values v{{"PACIENT_ID", patientId}, {"INPUTDATETIME", when}};
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSSTUDY"), v);
}

int addEcg(db::Connection& c, int studyId, int type, const Values& more) {
  // The keys are the procedure's own parameter names, so the spelling LENGHTSEC has to stay as it
  // is.
  Values v{{"STUDY_ID", studyId}, {"TYPE1", type}, {"LENGHTSEC", 10}, {"FREQUENCY", 250}, {"LEADS_COUNT", 12}};
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSECG"), v);
}

// Each kind of object has its own key prefix, so a table and a procedure of one name do not
// collide. System names are blank-padded, hence the TRIM calls. Column values read
// type/length/subtype/segment, with the length in characters where the column has one and in bytes
// otherwise: an INTEGER column gives 8/4/0/0, its NULL segment length read as 0.
std::map<QString, QString> structureSnapshot(db::Connection& c) {
  std::map<QString, QString> out;
  for (const auto& r : select(c,
                              "SELECT TRIM(RF.RDB$RELATION_NAME) AS T, TRIM(RF.RDB$FIELD_NAME) AS N, "
                              "F.RDB$FIELD_TYPE AS FT, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS L, "
                              "F.RDB$FIELD_SUB_TYPE AS ST, F.RDB$SEGMENT_LENGTH AS SEG "
                              "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                              "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                              "WHERE R.RDB$SYSTEM_FLAG = 0"))
    out["column " + r.at("T").toString() + "." + r.at("N").toString()] =
        QString("%1/%2/%3/%4").arg(r.at("FT").toInt()).arg(r.at("L").toInt()).arg(r.at("ST").toInt()).arg(r.at("SEG").toInt());
  // The parameters are appended to one string per direction, so the ORDER BY is what makes equal
  // signatures give equal text.
  for (const auto& r : select(c,
                              "SELECT TRIM(PP.RDB$PROCEDURE_NAME) AS P, PP.RDB$PARAMETER_TYPE AS K, "
                              "TRIM(PP.RDB$PARAMETER_NAME) AS N, F.RDB$FIELD_TYPE AS FT, "
                              "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) AS L "
                              "FROM RDB$PROCEDURE_PARAMETERS PP JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = PP.RDB$FIELD_SOURCE "
                              "ORDER BY PP.RDB$PROCEDURE_NAME, PP.RDB$PARAMETER_TYPE, PP.RDB$PARAMETER_NUMBER")) {
    QString& params = out["procedure " + r.at("P").toString() + (r.at("K").toInt() ? " out" : " in")];
    params += QString("%1:%2/%3,").arg(r.at("N").toString()).arg(r.at("FT").toInt()).arg(r.at("L").toInt());
  }
  // A procedure without parameters has no row in the query above; this bare entry still records
  // that it exists.
  for (const auto& r : select(c, "SELECT TRIM(RDB$PROCEDURE_NAME) AS P FROM RDB$PROCEDURES"))
    out["procedure " + r.at("P").toString()] = "";
  for (const auto& r : select(c,
                              "SELECT TRIM(RDB$FUNCTION_NAME) AS F, RDB$MODULE_NAME AS M FROM RDB$FUNCTIONS "
                              "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
    out["function " + r.at("F").toString()] = r.at("M").isNull() ? "stored" : "external";
  for (const auto& r : select(c, "SELECT TRIM(RDB$GENERATOR_NAME) AS G FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"))
    out["generator " + r.at("G").toString()] = "";
  // Triggers are counted per table and type rather than named, so renaming one leaves the snapshot
  // unchanged.
  for (const auto& r : select(c,
                              "SELECT TRIM(RDB$RELATION_NAME) AS T, RDB$TRIGGER_TYPE AS K, COUNT(*) AS N "
                              "FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 GROUP BY 1, 2"))
    out[QString("triggers %1 %2").arg(r.at("T").toString()).arg(r.at("K").toInt())] = r.at("N").toString();
  // Only keys named FK_ are listed; names the engine generates itself, such as INTEG_12, can
  // differ between databases of equal structure.
  for (const auto& r : select(c,
                              "SELECT TRIM(RDB$CONSTRAINT_NAME) AS N, TRIM(RDB$RELATION_NAME) AS T "
                              "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' "
                              "AND RDB$CONSTRAINT_NAME STARTING WITH 'FK_'"))
    out["foreign key " + r.at("N").toString()] = r.at("T").toString();
  return out;
}

std::map<QString, QStringList> dataSnapshot(db::Connection& c) {
  std::map<QString, QStringList> out;
  for (const auto& t : select(c, "SELECT TRIM(RDB$RELATION_NAME) AS T FROM RDB$RELATIONS "
                                 "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL")) {
    const QString table = t.at("T").toString();
    QStringList rows;
    // A table name cannot be a bound parameter, so it is joined into the text; it comes from the
    // system tables, with views left out.
    for (const auto& r : select(c, db::SqlText::trusted("SELECT * FROM " + table))) {
      QStringList cells;
      for (const auto& [k, v] : r)
        cells << k + "=" + (v.isNull() ? QString("NULL")
                            : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                  : v.toString());
      rows << cells.join(";");
    }
    // SELECT without ORDER BY promises no order, so the rows are sorted as text to make two
    // snapshots comparable.
    rows.sort();
    out[table] = rows;
  }
  return out;
}

// Only the low eight bits are kept, so 255 and -1 give the same byte.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(static_cast<char>(v & 0xFF));
  return b;
}

// Low byte first: 300 (0x012C) becomes 2C 01, and -2 becomes FE FF.
QByteArray words(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
  }
  return b;
}

}  // namespace talvesk::test
