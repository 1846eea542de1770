// Replies whose length word says more than the reply holds: the clients fail
// with the centre's kind of message, at once, and reserve no more memory than
// the bytes that came.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>

#include "LargestAllocation.h"
#include "ScriptedCentre.h"
#include "tele/DeviceServerClient.h"
#include "tele/ManagersServerClient.h"

namespace talvesk::tele {
namespace {

using test::ScriptedCentre;
using test::WireScript;
using Server = ScriptedCentre::Server;
using After = ScriptedCentre::After;

constexpr std::int32_t k2GiB = 0x7FFFFFFF;
constexpr std::int32_t kLargestReply = 16 << 20;
constexpr int kWaitMs = 300;

// The answers before the reply's length: the device server's greeting (1),
// its status after the device id (0) and the login's last status (0); the
// managers server's greeting (1, 0).
WireScript deviceLoggedIn() { return std::move(WireScript().word(1).word(0).word(0)); }
WireScript managersGreeted() { return std::move(WireScript().word(1).word(0)); }

std::vector<std::uint8_t> ask(Server server, int port) {
  if (server == Server::Managers) return ManagersServerClient("127.0.0.1", port, "manager", "k", kWaitMs).GetBlob();
  const QByteArray reply =
      DeviceServerClient("127.0.0.1", port, nullptr, {"dev-17", "WS-1", "ключ"}, allWaits(kWaitMs))
          .ExecuteXMLRequest("<x/>");
  return {reply.begin(), reply.end()};
}

class LyingReply : public ::testing::Test {
 protected:
  LyingReply() {
    static int argc = 1;
    static char name[] = "test_tele";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};

TEST_F(LyingReply, FailsAtOnceWithoutReservingTheClaimedLength) {
  struct Case {
    const char* name;
    Server server;
    WireScript answers;
    After after;
    std::string text;
  };
  const std::string tooLong = "сервер сообщил недопустимую длину ответа: 2147483647";
  Case cases[] = {
      {"device: 2 GiB, then the end", Server::Device, deviceLoggedIn().word(k2GiB), After::Close, tooLong},
      {"device: 2 GiB and a few bytes", Server::Device, deviceLoggedIn().word(k2GiB).bytes(5), After::Close, tooLong},
      {"device: 2 GiB, then silence", Server::Device, deviceLoggedIn().word(k2GiB), After::StaySilent, tooLong},
      {"device: one past the largest reply", Server::Device, deviceLoggedIn().word(kLargestReply + 1).bytes(5),
       After::Close, "сервер сообщил недопустимую длину ответа: 16777217"},
      {"device: the largest reply, 5 bytes of it", Server::Device, deviceLoggedIn().word(kLargestReply).bytes(5),
       After::Close, "ответ сервера оборван: получено 5 байт из 16777216"},
      {"device: one byte short, then silence", Server::Device, deviceLoggedIn().word(100).bytes(99),
       After::StaySilent, "сервер не отвечает"},
      {"managers: 2 GiB, then the end", Server::Managers, managersGreeted().word(k2GiB), After::Close, tooLong},
      {"managers: 2 GiB and a few bytes", Server::Managers, managersGreeted().word(k2GiB).bytes(3), After::Close,
       tooLong},
      {"managers: the largest blob, none of it", Server::Managers, managersGreeted().word(kLargestReply),
       After::Close, "ответ сервера оборван: получено 0 байт из 16777216"},
      {"managers: 70000 of 1000000 bytes", Server::Managers, managersGreeted().word(1000000).bytes(70000),
       After::Close, "ответ сервера оборван: получено 70000 байт из 1000000"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCentre centre(c.server, c.answers.take(), c.after);
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    std::size_t largest = 0;
    {
      test::LargestAllocation watch;
      try {
        ask(c.server, centre.port());
      } catch (const CentreError& e) {
        failure = e.what();
      }
      largest = watch.bytes();
    }
    EXPECT_EQ(failure, c.text);
    // One wait for the silent peer at most, and never the claimed size in memory.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs + 1500));
    EXPECT_LT(largest, std::size_t{1} << 20);
  }
}

// A reply of many pieces arrives whole, unscrambled, and the length word that
// announced it is not what the memory grew by in advance.
TEST_F(LyingReply, ATrueLongReplyArrivesWhole) {
  for (Server server : {Server::Device, Server::Managers}) {
    SCOPED_TRACE(server == Server::Device ? "device" : "managers");
    std::vector<std::uint8_t> reply(300000);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
    std::vector<std::uint8_t> onWire = reply;
    keyScramble(onWire, server == Server::Device ? "ключ" : "k");
    std::vector<std::uint8_t> answers =
        (server == Server::Device ? deviceLoggedIn() : managersGreeted()).word(300000).take();
    answers.insert(answers.end(), onWire.begin(), onWire.end());
    ScriptedCentre centre(server, std::move(answers), After::Close);
    EXPECT_EQ(ask(server, centre.port()), reply);
  }
}

}  // namespace
}  // namespace talvesk::tele
