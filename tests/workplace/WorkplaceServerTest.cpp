// The work place on a database reached through a Firebird server. scripts/test.sh
// starts a server on the loopback and hands its address and administrator
// password to the tests in TALVESK_TEST_FB_SERVER ("127.0.0.1/port") and
// TALVESK_TEST_FB_PASSWORD; without them these tests are skipped.

#include <gtest/gtest.h>

#include <cstdlib>

#include "WorkplaceFixture.h"

namespace talvesk::workplace {
namespace {
namespace fs = std::filesystem;

// The server dropped the work place's connection (as when it went away and
// came back): "Закрыть" connects again and saves, with the statistics row of
// the registration, instead of failing until the program is started anew.
TEST(WorkplaceServerTest, ClosingConnectsAgainAfterTheServerDroppedTheConnection) {
  const char* server = std::getenv("TALVESK_TEST_FB_SERVER");
  const char* password = std::getenv("TALVESK_TEST_FB_PASSWORD");
  if (!server || !*server || !password) GTEST_SKIP() << "no Firebird server given (scripts/test.sh starts one)";
  test::WorkplaceDb w;
  // Only the server opens this copy; this process never opens it itself.
  test::TempDir dir;
  fs::copy_file(test::templateDatabase(), dir.path() / "W12.fdb");
  fs::permissions(dir.path() / "W12.fdb", fs::perms::owner_read | fs::perms::owner_write);
  const QString name = QString::fromLocal8Bit(server) + ":" + QString::fromStdString((dir.path() / "W12.fdb").string());
  const auto work = test::openDatabase(name, QString::fromLocal8Bit(password));
  const auto other = test::openDatabase(name, QString::fromLocal8Bit(password));
  ASSERT_TRUE(work && other);
  w.work = work.get();

  const int id = w.store("cinc_E07505", "ЛЕБЕДЕВ ИЛЬЯ ИЛЬИЧ", QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  w.flags.EntryKind = 1;
  w.flags.NewRegistration = true;
  w.model->SelectPacient(id, true);
  const int attachment = test::scalar(*work, "SELECT CURRENT_CONNECTION FROM rdb$database").toInt();
  test::run(*other, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id", {{"id", attachment}});
  ASSERT_FALSE(work->answers());

  EXPECT_EQ(w.model->BtnExitClick(), WorkplaceModel::ExitResult::Closed);
  EXPECT_TRUE(w.messages.empty()) << w.messages.front().toStdString();
  EXPECT_EQ(w.modes, std::vector<int>{0});
  EXPECT_EQ(test::count(*other, "SELECT COUNT(*) FROM statistic"), 1);
  EXPECT_EQ(test::count(*other, "SELECT COUNT(*) FROM study"), 1);
  EXPECT_TRUE(work->answers());
  EXPECT_NE(test::scalar(*work, "SELECT CURRENT_CONNECTION FROM rdb$database").toInt(), attachment);
}

}  // namespace
}  // namespace talvesk::workplace
