#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <QSqlField>

#include "database/FirebirdEngine.h"

namespace talvesk::test {
namespace fs = std::filesystem;

void useTestEngine() {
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
  fs::permissions(m_dir.path() / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  m_connection = openDatabase(file());
  if (!m_connection) throw std::runtime_error("template copy does not open");
}

namespace {

Values rowOf(const QSqlRecord& r) {
  Values v;
  for (int i = 0; i < r.count(); ++i) v[r.fieldName(i).toUpper()] = r.value(i);
  return v;
}

}  // namespace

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
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSPACIENT"), v);
}

int addStudy(db::Connection& c, int patientId, QDateTime when, const Values& more) {
  Values v{{"PACIENT_ID", patientId}, {"INPUTDATETIME", when}};
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSSTUDY"), v);
}

int addEcg(db::Connection& c, int studyId, int type, const Values& more) {
  Values v{{"STUDY_ID", studyId}, {"TYPE1", type}, {"LENGHTSEC", 10}, {"FREQUENCY", 250}, {"LEADS_COUNT", 12}};
  for (const auto& [k, x] : more) v[k] = x;
  return execProc(c, QStringLiteral("INSECG"), v);
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(static_cast<char>(v & 0xFF));
  return b;
}

QByteArray words(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
  }
  return b;
}

}  // namespace talvesk::test
