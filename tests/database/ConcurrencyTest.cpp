// Several programs on one database file: the embedded engine shares the file
// between processes, each sees the rows the other committed, and inserts
// made at the same moment each get their own keys.

#include <gtest/gtest.h>

#include <QProcess>

#include <set>
#include <thread>

#include "DatabaseTestSupport.h"

namespace talvesk::test {
namespace {

QString peer() { return QString::fromStdString(peerProgram().string()); }
QString root() { return QString::fromUtf8(TALVESK_FIREBIRD_ROOT); }

TEST(ConcurrencyTest, TwoProcessesOnOneFileSeeEachOthersCommittedRows) {
  TemplateCopy t;
  addPatient(t.db(), "РОДИТЕЛЬ");

  QProcess child;
  child.start(peer(), {root(), t.file(), "converse"});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The child has the file open while this process keeps its own connection.
  ASSERT_TRUE(child.waitForReadyRead(60000)) << child.readAllStandardError().toStdString();
  const QByteArray ready = child.readLine().trimmed();
  ASSERT_EQ(ready, "ready") << ready.toStdString() << child.readAll().toStdString();

  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM PACIENT WHERE FAM = :f", {{"f", QString("ПОТОМОК")}}).toInt(), 1);
  addPatient(t.db(), "РОДИТЕЛЬ2");
  child.write("check\n");
  child.closeWriteChannel();
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

TEST(ConcurrencyTest, ProcessesInsertingAtOnceGetTheirOwnKeys) {
  TemplateCopy t;
  constexpr int kEach = 150;
  QProcess a, b;
  a.start(peer(), {root(), t.file(), "insert", "АЛЬФА", QString::number(kEach)});
  b.start(peer(), {root(), t.file(), "insert", "БЕТА", QString::number(kEach)});
  // This process inserts at the same time through its own connection.
  std::vector<std::pair<int, QString>> mine;
  for (int i = 0; i < kEach; ++i) {
    const QString fam = QString("ГАММА%1").arg(i);
    mine.emplace_back(addPatient(t.db(), fam), fam);
  }
  for (QProcess* p : {&a, &b}) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    EXPECT_TRUE(p->readAllStandardOutput().startsWith("OK")) << "peer output";
  }
  for (const auto& [id, fam] : mine)
    EXPECT_EQ(scalar(t.db(), "SELECT FAM FROM PACIENT WHERE ID = :id", {{"id", id}}).toString(), fam);
  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM PACIENT").toInt(), 3 * kEach);
  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(DISTINCT ID) FROM PACIENT").toInt(), 3 * kEach);
  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM STUDY S JOIN PACIENT P ON P.ID = S.PACIENT_ID").toInt(), 2 * kEach);
  EXPECT_EQ(scalar(t.db(), "SELECT COUNT(*) FROM ECG E JOIN STUDY S ON S.ID = E.STUDY_ID").toInt(), 2 * kEach);
}

// Two connections of one process, on two threads, each registering patients
// with studies inside its own transactions.
TEST(ConcurrencyTest, ConnectionsOnTwoThreadsGetTheirOwnKeys) {
  TemplateCopy t;
  constexpr int kEach = 100;
  std::vector<std::pair<int, QString>> results[2];
  std::string errors[2];
  auto work = [&](int which) {
    auto c = openDatabase(t.file());
    if (!c) return;
    for (int i = 0; i < kEach; ++i) {
      const QString fam = QString(which ? "ПРАВЫЙ%1" : "ЛЕВЫЙ%1").arg(i);
      db::Transaction tr(*c);
      db::StoredProc p(*c, "INSPACIENT");
      p.set("FAM", fam);
      if (!p.execute()) {
        errors[which] = p.error().toStdString();
        return;
      }
      const int id = p.value("OUT_ID").toInt();
      db::StoredProc s(*c, "INSSTUDY");
      s.set("PACIENT_ID", id);
      if (!s.execute() || !tr.commit()) {
        errors[which] = (s.error() + tr.error()).toStdString();
        return;
      }
      results[which].emplace_back(id, fam);
    }
  };
  std::thread left(work, 0), right(work, 1);
  left.join();
  right.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  std::set<int> ids;
  for (const auto& list : results)
    for (const auto& [id, fam] : list) {
      ids.insert(id);
      EXPECT_EQ(scalar(t.db(), "SELECT FAM FROM PACIENT WHERE ID = :id", {{"id", id}}).toString(), fam);
    }
  EXPECT_EQ(ids.size(), 2u * kEach);
}

}  // namespace
}  // namespace talvesk::test
