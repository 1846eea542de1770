/*
 * Checks the key scrambling on its own and then the managers server client against a fake server
 * on the loopback. The fake is given its statuses or blob before the client calls, and afterwards
 * shows which commands and blobs reached it. Failures are judged by the text of the CentreError
 * that the client throws.
 */
#include "tele/ManagersServerClient.h"

#include <gtest/gtest.h>

#include "FakeManagersServer.h"

namespace talvesk::tele {
namespace {

using test::FakeManagersServer;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(KeyScramble, WalksTheShorterOfBufferAndKey) {
  // Buffer longer than the key: the key repeats over the buffer.
  auto b = bytes("\x01\x02\x03\x04\x05");
  keyScramble(b, "\x10\x20");
  // Byte by byte in hex: 01+10=11, 02+20=22, 03+10=13, 04+20=24, and 05+10=15 with the key begun a
  // third time.
  EXPECT_EQ(b, bytes("\x11\x22\x13\x24\x15"));
  // Buffer shorter than the key: every key byte is used once, the buffer round and round.
  std::vector<std::uint8_t> s = {0, 0};
  keyScramble(s, "\x01\x02\x03");
  // The third key byte comes back to the first buffer byte: 0+1+3=4, while the second gets only
  // 0+2=2.
  EXPECT_EQ(s, bytes("\x04\x02"));
  // Sums wrap at 256, and unscrambling restores the bytes.
  auto w = bytes("\xF0\x10");
  keyScramble(w, "\x20");
  // F0+20 is 110 in hex, of which the byte keeps 10; the other sum, 10+20=30, does not wrap.
  EXPECT_EQ(w, bytes("\x10\x30"));
  keyUnscramble(w, "\x20");
  EXPECT_EQ(w, bytes("\xF0\x10"));
  auto e = bytes("abc");
  keyScramble(e, "");
  EXPECT_EQ(e, bytes("abc"));
}

TEST(ManagersServerClient, PutBlobSendsCommand5WithTheScrambledBytes) {
  FakeManagersServer server;
  ManagersServerClient client(QStringLiteral("127.0.0.1"), server.port(), "manager", "key", 2000);
  auto blob = bytes("registration");
  client.PutBlob(blob);
  // These two checks are fatal because the next step indexes the first stored blob.
  ASSERT_EQ(server.commands(), std::vector<std::int32_t>{5});
  ASSERT_EQ(server.storedBlobs().size(), 1u);
  auto received = server.storedBlobs()[0];
  EXPECT_EQ(received, blob);  // the caller's stream holds the scrambled bytes
  keyUnscramble(received, "key");
  EXPECT_EQ(received, bytes("registration"));
}

TEST(ManagersServerClient, GetBlobUnscramblesTheStoredBlob) {
  FakeManagersServer server;
  server.blobToSend = bytes("<ROOT/>");
  keyScramble(server.blobToSend, "k");
  ManagersServerClient client(QStringLiteral("127.0.0.1"), server.port(), "manager", "k", 2000);
  EXPECT_EQ(client.GetBlob(), bytes("<ROOT/>"));
  EXPECT_EQ(server.commands(), std::vector<std::int32_t>{13});
}

TEST(ManagersServerClient, FailuresCarryTheCentresTexts) {
  struct Case {
    const char* name;
    std::int32_t greeting, login, reply;
    std::string text;
  };
  // Each row fails at a different point or with a different code: the greeting must be 1, then the
  // login status is judged, then the reply to the command. The last row shows that a code without
  // a text of its own is reported by number.
  const Case cases[] = {
      {"unknown greeting", 2, 0, 0, "протокол сервера неизвестен"},
      {"manager not found at login", 1, -3, 0, "менеджер не найден"},
      {"not authorised", 1, 0, -4, "менеджер не авторизован"},
      {"day log missing", 1, 0, -6, "дневной журнал событий не найден"},
      {"other code", 1, 0, -42, "ошибка выполнения, ErrorCode: -42"},
  };
  for (const Case& c : cases) {
    FakeManagersServer server;
    server.greeting = c.greeting;
    server.loginStatus = c.login;
    server.replyStatus = c.reply;
    ManagersServerClient client(QStringLiteral("127.0.0.1"), server.port(), "manager", "", 2000);
    auto blob = bytes("x");
    try {
      client.PutBlob(blob);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const CentreError& e) {
      EXPECT_EQ(e.what(), c.text) << c.name;
    }
  }
}

TEST(ManagersServerClient, SilentOrAbsentServerIsNoAnswer) {
  {
    FakeManagersServer server;
    server.silent = true;
    ManagersServerClient client(QStringLiteral("127.0.0.1"), server.port(), "manager", "", 200);
    // The inner catch checks the wording and throws again, so that the outer check still sees the
    // exception and its type.
    EXPECT_THROW(
        {
          try {
            client.GetBlob();
          } catch (const CentreError& e) {
            EXPECT_STREQ(e.what(), "сервер не отвечает. ЭКГ поступила в очередь");
            throw;
          }
        },
        CentreError);
  }
  int freePort;
  {
    FakeManagersServer gone;
    // Only the port number outlives this scope; the fake server is destroyed before the client
    // below tries to connect.
    freePort = gone.port();
  }
  ManagersServerClient client(QStringLiteral("127.0.0.1"), freePort, "manager", "", 200);
  auto blob = bytes("x");
  EXPECT_THROW(client.PutBlob(blob), CentreError);
}

}  // namespace
}  // namespace talvesk::tele
