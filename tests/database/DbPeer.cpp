// A second program on the same database file, started by the tests:
//   talvesk_db_peer <firebird root> <database> insert <surname prefix> <count>
//     registers <count> patients, each with a study and an ECG row, one
//     transaction per patient, and checks that every key it was given leads
//     to the row it inserted; prints "OK <count>".
//   talvesk_db_peer <firebird root> <database> converse
//     expects the patient "РОДИТЕЛЬ" written by the test, adds "ПОТОМОК",
//     prints "ready", waits for a line on its input, then expects
//     "РОДИТЕЛЬ2"; prints "done".
// Any failure is printed and ends the program with code 1.

#include <cstdio>
#include <iostream>
#include <string>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "database/Connection.h"
#include "database/FirebirdEngine.h"
#include "database/Query.h"

using namespace talvesk::db;

namespace {

int fail(const QString& why) {
  std::printf("FAIL %s\n", why.toUtf8().constData());
  std::fflush(stdout);
  return 1;
}

bool call(StoredProc& p, int* id, QString* error) {
  if (!p.execute()) {
    *error = p.error();
    return false;
  }
  *id = p.value(QStringLiteral("OUT_ID")).toInt();
  return true;
}

QVariant lookup(Connection& c, SqlText sql, int id) {
  Query q(c, std::move(sql));
  q.bind(QStringLiteral("id"), id);
  if (!q.exec() || !q.next()) return {};
  return q.value(0);
}

int countPatients(Connection& c, const QString& fam) {
  Query q(c, "SELECT COUNT(*) FROM PACIENT WHERE FAM = :fam");
  q.bind(QStringLiteral("fam"), fam);
  return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

int insert(Connection& c, const QString& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const QString fam = prefix + QString::number(i);
    Transaction t(c);
    if (!t.isActive()) return fail(t.error());
    int patient = 0, study = 0, ecg = 0;
    QString error;
    StoredProc p(c, QStringLiteral("INSPACIENT"));
    p.set(QStringLiteral("FAM"), fam).set(QStringLiteral("GENDER"), 1);
    if (!call(p, &patient, &error)) return fail(error);
    StoredProc s(c, QStringLiteral("INSSTUDY"));
    s.set(QStringLiteral("PACIENT_ID"), patient).set(QStringLiteral("INPUTDATETIME"), QDateTime::currentDateTime());
    if (!call(s, &study, &error)) return fail(error);
    StoredProc e(c, QStringLiteral("INSECG"));
    e.set(QStringLiteral("STUDY_ID"), study).set(QStringLiteral("TYPE1"), 0);
    if (!call(e, &ecg, &error)) return fail(error);
    if (lookup(c, "SELECT FAM FROM PACIENT WHERE ID = :id", patient).toString() != fam)
      return fail(QStringLiteral("patient key %1 is not the row of %2").arg(patient).arg(fam));
    if (lookup(c, "SELECT PACIENT_ID FROM STUDY WHERE ID = :id", study).toInt() != patient)
      return fail(QStringLiteral("study key %1 is not the study of patient %2").arg(study).arg(patient));
    if (lookup(c, "SELECT STUDY_ID FROM ECG WHERE ID = :id", ecg).toInt() != study)
      return fail(QStringLiteral("ECG key %1 is not the row of study %2").arg(ecg).arg(study));
    if (!t.commit()) return fail(t.error());
  }
  std::printf("OK %d\n", count);
  return 0;
}

int converse(Connection& c) {
  if (countPatients(c, QStringLiteral("РОДИТЕЛЬ")) != 1) return fail(QStringLiteral("the test's patient is not seen"));
  StoredProc p(c, QStringLiteral("INSPACIENT"));
  p.set(QStringLiteral("FAM"), QStringLiteral("ПОТОМОК"));
  if (!p.execute()) return fail(p.error());
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  if (countPatients(c, QStringLiteral("РОДИТЕЛЬ2")) != 1)
    return fail(QStringLiteral("the test's second patient is not seen"));
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail(QStringLiteral("usage: talvesk_db_peer <root> <database> insert|converse ..."));
  QString error;
  if (!useEmbeddedEngine(argv[1], &error)) return fail(error);
  ConnectionParams params;
  params.database = QString::fromLocal8Bit(argv[2]);
  auto c = Connection::open(params, &error);
  if (!c) return fail(error);
  const std::string command = argv[3];
  if (command == "insert" && argc == 6) return insert(*c, QString::fromLocal8Bit(argv[4]), std::atoi(argv[5]));
  if (command == "converse") return converse(*c);
  return fail(QStringLiteral("unknown command"));
}
