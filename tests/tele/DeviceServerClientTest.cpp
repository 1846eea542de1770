/*
 * Sends XML requests through the device-server client to a fake server on the local machine. Each
 * call logs in with the device id and name, sends the request, reads the reply and ends with a
 * closing word. The server's status fields are set before a call to make the login or the reply
 * fail, and its record of connections is read afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "FakeDeviceServer.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::tele {
namespace {

class DeviceServerClientTest : public ::testing::Test {
 protected:
  // QCoreApplication keeps references to argc and argv, so they are static and outlive this
  // constructor. The object is made once and left in place for later tests.
  DeviceServerClientTest() {
    static int argc = 1;
    static char name[] = "test_tele";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  test::FakeDeviceServer server{"ключ"};
  DeviceServerClient client() {
    return DeviceServerClient("127.0.0.1", server.port(), nullptr, {"dev-17", "WS-1", "ключ"}, allWaits(3000));
  }
};

TEST_F(DeviceServerClientTest, TheRequestAndTheReplyCrossScrambledOnALoggedInConnection) {
  // The bytes are Windows-1251 letters written as escapes. They must come back unchanged, with no
  // conversion to another encoding on the way.
  server.reply = QByteArray("<?xml version=\"1.0\"?><ROOT>\xC8\xC2\xC0\xCD</ROOT>");
  const QByteArray request("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>\xC8</Name></ROOT>");
  EXPECT_EQ(client().ExecuteXMLRequest(request), server.reply);
  EXPECT_EQ(client().ExecuteXMLRequest(request), server.reply);
  const auto seen = server.seen(2);
  ASSERT_EQ(seen.size(), 2u);  // each request a connection of its own
  EXPECT_EQ(seen[0].deviceId, "dev-17");
  EXPECT_EQ(seen[0].deviceName, "WS-1");
  EXPECT_EQ(seen[0].request, request);
  EXPECT_TRUE(seen[0].closed);
}

TEST_F(DeviceServerClientTest, AnEmptyReplyIsAnEmptyTextAndTheClosingWordStillGoes) {
  EXPECT_TRUE(client().ExecuteXMLRequest("<x/>").isEmpty());
  const auto seen = server.seen(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].closed);
}

TEST_F(DeviceServerClientTest, RefusedLoginsAndRequestsThrow) {
  server.loginStatus = 1;
  EXPECT_THROW(
      {
        try {
          client().ExecuteXMLRequest("<x/>");
        } catch (const CentreError& e) {
          // The text is checked here and the exception thrown again, so that the outer macro still
          // sees its type.
          EXPECT_STREQ(e.what(), "неизвесный ответ от сервера, errorcode: 1");
          throw;
        }
      },
      CentreError);
  server.loginStatus = 0;
  server.replyStatus = -2;
  EXPECT_THROW(client().ExecuteXMLRequest("<x/>"), CentreError);
  EXPECT_THROW(DeviceServerClient("127.0.0.1", 1, nullptr, {"d", "n", "k"}, allWaits(500)).ExecuteXMLRequest("<x/>"),
               CentreError);
}

}  // namespace
}  // namespace talvesk::tele
