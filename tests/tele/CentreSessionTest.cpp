// The connection layer every client shares: the obfuscation, the greeting and
// its failures, the status texts, and the way through a SOCKS proxy.

#include <gtest/gtest.h>

#include <chrono>

#include "TeleTestSupport.h"
#include "FakeCentre.h"
#include "FakeSocksProxy.h"
#include "tele/CentreConnection.h"
#include "tele/DeviceServerClient.h"
#include "tele/HolterDeviceServerClient.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::tele {
namespace {

using test::FakeCentre;
using test::FakeSocksProxy;
using Greeting = FakeCentre::Greeting;

constexpr const char* kKey = "ключ";
const TDeviceDescriptor kDevice{"dev-17", "WS-1", kKey};

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

using test::failureOf;

class CentreSession : public ::testing::Test {
 protected:
  CentreSession() { test::ensureCoreApplication(); }
};

TEST(KeyScrambleVectors, FollowTheShorterOfBufferAndKey) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> buffer;
    std::string key;
    std::vector<std::uint8_t> scrambled;
  };
  const Case cases[] = {
      // One byte and eight key bytes: the byte takes the sum of them all.
      {"key longer than the buffer", {0x05}, "\x01\x02\x03\x04\x05\x06\x07\x08", {0x05 + 36}},
      {"the key wraps the buffer twice", {0, 0, 0}, "\x01\x02\x03\x04\x05\x06\x07", {1 + 4 + 7, 2 + 5, 3 + 6}},
      {"equal lengths: one key byte each", {0x10, 0x20, 0x30}, "\x01\x02\x03", {0x11, 0x22, 0x33}},
      {"buffer longer: the key repeats", {0, 0, 0, 0, 0}, "\x01\x02", {1, 2, 1, 2, 1}},
      {"sums wrap at 256", {0xFF, 0x80}, "\x02\x80", {0x01, 0x00}},
      {"an empty key changes nothing", {1, 2, 3}, "", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> b = c.buffer;
    keyScramble(b, c.key);
    EXPECT_EQ(b, c.scrambled);
    // The fake centre's own rule agrees, and undoing restores the bytes.
    EXPECT_EQ(bytes(test::obfuscate({c.buffer.begin(), c.buffer.end()}, c.key)), c.scrambled);
    keyUnscramble(b, c.key);
    EXPECT_EQ(b, c.buffer);
  }
  std::vector<std::uint8_t> empty;
  keyScramble(empty, "key");
  EXPECT_TRUE(empty.empty());
}

TEST(StatusTexts, EachServerFamilyHasItsOwn) {
  struct Case {
    std::string (*family)(std::int32_t);
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {deviceStatusText, -1, "ошибка выполнения команды"},
      {deviceStatusText, -10, "неизвестное устройство"},
      {deviceStatusText, -11, "измерение уже существует"},
      {deviceStatusText, -12, "сервер занят обработкой команды, пришедшей от этого же устройства"},
      {deviceStatusText, -13, "неверное имя/пароль устройства"},
      {deviceStatusText, -7, "ошибка выполнения, ErrorCode: -7"},
      {deviceStatusText, -3, "ошибка выполнения, ErrorCode: -3"},
      {itemsStatusText, -2, "неизвестное сообщение"},
      {itemsStatusText, -3, "элемент не найден на сервере"},
      {itemsStatusText, -4, "неверное имя или пароль элемента"},
      {itemsStatusText, -5, "элемент не найден на сервере"},
      {itemsStatusText, -13, "ошибка выполнения, ErrorCode: -13"},
      {managersStatusText, -5, "объект не найден"},
      {managersStatusText, -6, "дневной журнал событий не найден"},
      {genericStatusText, -13, "ошибка выполнения, ErrorCode: -13"},
      {genericStatusText, -1, "ошибка выполнения, ErrorCode: -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.family(c.code), c.text) << c.code;
}

// Greetings as each client meets them: the texts, and how soon a server that
// closed at once is given up (a closed connection counts as silence, no wait).
TEST_F(CentreSession, GreetingFailuresCarryEachClientsText) {
  enum class Client { Device, Items, Holter };
  struct Case {
    const char* name;
    Client client;
    Greeting greeting;
    std::string text;
  };
  const Case cases[] = {
      {"device: greeting 2", Client::Device, Greeting::Two, "протокол сервера неизвестен"},
      {"device: closed at once", Client::Device, Greeting::CloseAtOnce, "сервер не отвечает"},
      {"device: silent", Client::Device, Greeting::Silent, "сервер не отвечает"},
      {"items: greeting 2", Client::Items, Greeting::Two, "протокол сервера данных неизвестен"},
      {"items: closed at once", Client::Items, Greeting::CloseAtOnce, "сервер данных не отвечает"},
      {"items: silent", Client::Items, Greeting::Silent, "сервер данных не отвечает"},
      {"older device: greeting 2", Client::Holter, Greeting::Two, "протокол сервера неизвестен"},
      {"older device: closed at once", Client::Holter, Greeting::CloseAtOnce,
       "сервер не отвечает. ЭКГ поступила в очередь"},
      {"older device: silent", Client::Holter, Greeting::Silent, "сервер не отвечает. ЭКГ поступила в очередь"},
  };
  constexpr int kWait = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCentre centre(kKey);
    if (c.client == Client::Items) centre.itemsGreeting = c.greeting;
    else centre.deviceGreeting = c.greeting;
    int progressClosed = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = failureOf([&] {
      if (c.client == Client::Holter) {
        HolterDeviceServerClient("127.0.0.1", centre.port(), "dev-17", "WS-1", kKey, allWaits(kWait))
            .RequestText("x");
      } else if (c.client == Client::Items) {
        ItemsDataServerClient("127.0.0.1", centre.port() + 1, nullptr, kDevice, allWaits(kWait),
                              [&] { ++progressClosed; });
      } else {
        DeviceServerClient("127.0.0.1", centre.port(), nullptr, kDevice, allWaits(kWait), [&] { ++progressClosed; })
            .ExecuteXMLRequest("<x/>");
      }
    });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(failure, c.text);
    if (c.greeting == Greeting::CloseAtOnce) {
      EXPECT_LT(took, std::chrono::milliseconds(kWait));
    }
    if (c.greeting == Greeting::Silent) {
      EXPECT_GE(took, std::chrono::milliseconds(kWait - 50));
    }
    // A greeting of 2 ends the exchange: the client sends nothing more.
    if (c.greeting == Greeting::Two) {
      EXPECT_TRUE(centre.log().empty() || c.client == Client::Device);
    }
    // The consultation's progress window goes before a time-out is shown.
    if (c.client != Client::Holter && c.greeting != Greeting::Two) {
      EXPECT_EQ(progressClosed, 1);
    }
  }
}

TEST_F(CentreSession, AGreetingOfTwoFromTheDeviceServerSendsNoLogin) {
  FakeCentre centre(kKey);
  centre.deviceGreeting = Greeting::Two;
  DeviceServerClient client("127.0.0.1", centre.port(), nullptr, kDevice, allWaits(2000));
  EXPECT_EQ(failureOf([&] { client.ExecuteXMLRequest("<x/>"); }), "протокол сервера неизвестен");
  // Only the items-data login of the client's creation reached the centre.
  EXPECT_EQ(centre.log(2), (std::vector<std::string>{"id:dev-17", "name:WS-1"}));
}

TEST_F(CentreSession, AStatusErrorClosesTheProgressWindowFirst) {
  FakeCentre centre(kKey);
  centre.onItems(30, [](test::Peer& p) {
    p.plainText();
    p.send(-13);
  });
  int closed = 0;
  ItemsDataServerClient items("127.0.0.1", centre.port() + 1, nullptr, kDevice, allWaits(2000), [&] { ++closed; });
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(failureOf([&] { items.GetDeviceXML("dev-17"); }), "ошибка выполнения, ErrorCode: -13");
  EXPECT_EQ(closed, 1);
}

// The proxy chain: SOCKS4, then SOCKS5 without and then with the login, each
// on a fresh connection to the proxy; the first that is granted carries the
// session, and a CONNECT reply of any address type is read to its end before
// the server's greeting.
TEST_F(CentreSession, TheProxyChainFindsTheFirstKindThatIsGranted) {
  struct Case {
    const char* name;
    bool socks4, noAuth, login;
    int replyType;
    int attempts;  // connections to the proxy per session
    std::string granted;
  };
  const Case cases[] = {
      {"SOCKS4", true, false, false, 3, 1, "socks4 127.0.0.1:"},
      {"SOCKS5 without login, name reply", false, true, false, 3, 2, "connect 127.0.0.1:"},
      {"SOCKS5 with login, name reply", false, false, true, 3, 3, "socks5 login user/secret granted"},
      {"SOCKS5 with login, IPv4 reply", false, false, true, 1, 3, "socks5 login user/secret granted"},
      {"SOCKS5 with login, IPv6 reply", false, false, true, 4, 3, "socks5 login user/secret granted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCentre centre(kKey);
    centre.onDevice(8, [](test::Peer& p) {
      p.note("request:" + p.plainText());
      p.sendText("<ROOT>через прокси</ROOT>");
      p.word();
    });
    FakeSocksProxy proxy;
    proxy.grantSocks4 = c.socks4;
    proxy.grantNoAuth = c.noAuth;
    proxy.grantLogin = c.login;
    proxy.replyType = c.replyType;
    const TProxyServerParams params{"127.0.0.1", proxy.port(), "user", "secret"};
    {
      DeviceServerClient client("127.0.0.1", centre.port(), &params, kDevice, allWaits(3000));
      EXPECT_EQ(client.ExecuteXMLRequest("<x/>").toStdString(), "<ROOT>через прокси</ROOT>");
    }
    // The items-data session and the request's session each went the whole chain.
    EXPECT_EQ(proxy.connections(), 2 * c.attempts);
    const std::vector<std::string> log = proxy.log();
    ASSERT_FALSE(log.empty());
    if (c.attempts > 1) {
      EXPECT_EQ(log[0].rfind("socks4 127.0.0.1:", 0), 0u) << log[0];
    }
    bool found = false;
    for (const std::string& line : log) found = found || line.rfind(c.granted, 0) == 0;
    EXPECT_TRUE(found) << c.granted;
    // The target goes as a name, the dotted address too.
    if (!c.socks4) {
      const std::string target = "connect 127.0.0.1:" + std::to_string(centre.port()) + " (type 3)";
      EXPECT_NE(std::find(log.begin(), log.end(), target), log.end()) << target;
    }
  }
}

TEST_F(CentreSession, AProxyThatGrantsNothingIsOneFailure) {
  FakeCentre centre(kKey);
  FakeSocksProxy proxy;
  proxy.grantLogin = true;
  const TProxyServerParams wrongPassword{"127.0.0.1", proxy.port(), "user", "other"};
  EXPECT_EQ(failureOf([&] { DeviceServerClient("127.0.0.1", centre.port(), &wrongPassword, kDevice, allWaits(2000)); }),
            "соединение через прокси сервер не было установлено");
  EXPECT_EQ(proxy.connections(), 3);
  EXPECT_EQ(proxy.log().back(), "socks5 login user/other refused");
  // No proxy host or port: no attempt reaches anything.
  for (const TProxyServerParams& none : {TProxyServerParams{"", proxy.port(), "u", "p"},
                                         TProxyServerParams{"127.0.0.1", 0, "u", "p"}}) {
    EXPECT_EQ(failureOf([&] { DeviceServerClient("127.0.0.1", centre.port(), &none, kDevice, allWaits(2000)); }),
              "соединение через прокси сервер не было установлено");
  }
  EXPECT_EQ(proxy.connections(), 3);
  EXPECT_EQ(centre.itemsConnections(), 0);
}

TEST_F(CentreSession, ALoginTooLongForTheProxyIsRefusedNotCut) {
  FakeCentre centre(kKey);
  FakeSocksProxy proxy;
  proxy.user = std::string(300, 'u');
  const TProxyServerParams params{"127.0.0.1", proxy.port(), std::string(300, 'u'), "secret"};
  EXPECT_EQ(failureOf([&] { DeviceServerClient("127.0.0.1", centre.port(), &params, kDevice, allWaits(2000)); }),
            "соединение через прокси сервер не было установлено");
  for (const std::string& line : proxy.log()) EXPECT_EQ(line.find("login"), std::string::npos) << line;
}

}  // namespace
}  // namespace talvesk::tele
