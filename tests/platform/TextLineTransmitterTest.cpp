// The modem's text link over a pseudo-terminal modem, and the balance query
// around it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeModem.h"
#include "RecordingDialUp.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "platform/DialUp.h"
#include "platform/TextLineTransmitter.h"

namespace talvesk::platform {
namespace {

using namespace std::chrono_literals;
using test::FakeModem;

// Turns a TextLineError into its text, and success into a text of its own, so that both fit one
// comparison. Other exceptions pass through and fail the test.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const TextLineError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(TextLineTransmitter, TheBalanceRequestGoesOutAsSeventeenCharactersAndCrLf) {
  ASSERT_EQ(std::strlen(kBalanceRequest), 17u);
  // The first 10 characters are AT+CUSD=1, with its comma; the quoted code adds 7, which makes the
  // 17.
  EXPECT_EQ(std::string(kBalanceRequest).substr(10), "\"#102#\"");
  FakeModem modem(FakeModem::Behaviour::Accept, "+CUSD: 0,\"100\",15");
  TextLineTransmitter link(modem.devicePath(), 2400, nullptr, {1, 1ms, 3000});
  link.Command(kBalanceRequest);
  // Command() has already taken the modem's OK, so the first line read here is the answer itself.
  EXPECT_EQ(link.ReadLine(), "+CUSD: 0,\"100\",15");
  EXPECT_EQ(modem.received(), std::string("AT+CUSD=1,\"#102#\"\r\n"));
}

TEST(TextLineTransmitter, AnAnswerMustBeginWithOk) {
  struct Case {
    FakeModem::Behaviour behaviour;
    // A lone O has to fail with the same text as a plain error: matching the first letter of OK is
    // not enough.
    std::string failure;
  } cases[] = {
      {FakeModem::Behaviour::Accept, "(no failure)"},
      {FakeModem::Behaviour::Error, "error of command: AT+CUSD=1,\"#102#\", response error"},
      {FakeModem::Behaviour::LoneO, "error of command: AT+CUSD=1,\"#102#\", response error"},
  };
  for (const auto& c : cases) {
    FakeModem modem(c.behaviour, "+CUSD: 0");
    TextLineTransmitter link(modem.devicePath(), 2400, nullptr, {1, 1ms, 3000});
    EXPECT_EQ(failureOf([&] { link.Command(kBalanceRequest); }), c.failure);
  }
}

TEST(TextLineTransmitter, ASilentDeviceFailsTheReadAfterThreeSeconds) {
  FakeModem modem(FakeModem::Behaviour::Silent);
  TextLineTransmitter link(modem.devicePath(), 2400, nullptr, {1, 1ms, 3000});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { link.ReadLine(); }), "could not read port");
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 100 ms below the 3 seconds; the upper one is wide, for a loaded
  // machine.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 15s);
  // A read that fails inside Command() keeps its own text, with the command put before it.
  EXPECT_EQ(failureOf([&] { link.Command("AT"); }), "error of command: AT, could not read port");
}

TEST(TextLineTransmitter, APortThatCannotBeOpenedIsTriedFiveTimesHalfASecondApart) {
  const auto start = std::chrono::steady_clock::now();
  // No timing is passed, so the defaults apply. The constructor itself throws, which is why it
  // runs inside the lambda.
  const std::string failure = failureOf([] { TextLineTransmitter("/nonexistent/ttyUSB0", 2400); });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(failure.rfind("cannot open comm port /nonexistent/ttyUSB0: ", 0), 0u) << failure;
  // Some reason must follow the prefix, but its wording is left open.
  EXPECT_GT(failure.size(), std::strlen("cannot open comm port /nonexistent/ttyUSB0: "));
  // Five pauses of 500 ms make 2500 ms, less 100 ms of slack. Four pauses would make only 2000 ms,
  // so the last attempt is followed by a pause too.
  EXPECT_GE(took, 2400ms);
}

// An overlong line is cut, not refused: of 300 characters sent, the first 255 come back.
TEST(TextLineTransmitter, LinesKeepTheirFirst255BytesWithoutCrAndLf) {
  FakeModem modem(FakeModem::Behaviour::Accept, std::string(300, 'x'));
  TextLineTransmitter link(modem.devicePath(), 2400, nullptr, {1, 1ms, 3000});
  link.Command("AT+CUSD=1");
  EXPECT_EQ(link.ReadLine(), std::string(255, 'x'));
}

// The settings build up in one ini: with nothing set the port number is 0, then 3 is used, and the
// device path wins although the 3 is still there.
TEST(ModemPortPath, AnExplicitDeviceWinsOverThePortNumber) {
  IniFile ini;
  EXPECT_EQ(ModemPortPath(ini), "/dev/ttyUSB0");
  ini.writeInteger("options", "ModemPortNum", 3);
  EXPECT_EQ(ModemPortPath(ini), "/dev/ttyUSB3");
  ini.writeString("options", "ModemPortDevice", "/dev/pts/7");
  EXPECT_EQ(ModemPortPath(ini), "/dev/pts/7");
}

TEST(QueryModemBalance, FreesTheLinksAsksTheModemAndRestartsTheKeeper) {
  // The modem sends CP1251 while the query returns UTF-8, so the Cyrillic text fails the
  // comparison below if the conversion is left out.
  const std::string balance = cp::utf8ToCp1251("+CUSD: 0,\"Баланс 100.50 р\",15");
  FakeModem modem(FakeModem::Behaviour::Accept, balance);
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  DialUpLinks links(dialUp, {"A", "", "", "B", "", ""}, true);
  links.startNetworkConnector();
  links.newConnector();
  std::vector<std::chrono::milliseconds> sleeps;
  BalanceQueryTiming timing;
  // Returns at once, so the 10 seconds of pauses cost no time, and logs into the same list as the
  // hang-ups and the opening, which makes their order comparable.
  timing.sleep = [&](std::chrono::milliseconds d) {
    sleeps.push_back(d);
    dialUp->log("sleep");
  };
  const std::string answer = QueryModemBalance(
      links,
      [&] {
        dialUp->log("open");
        return std::make_unique<TextLineTransmitter>(modem.devicePath(), 2400, nullptr,
                                                     TextLineTransmitter::Timing{1, 1ms, 3000});
      },
      timing);
  EXPECT_EQ(answer, "+CUSD: 0,\"Баланс 100.50 р\",15");
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{3000ms, 5000ms, 2000ms}));
  // The feature's links, then the keeper's, are down before the port opens
  // (the keeper's own tests and dials left out).
  std::vector<std::string> order;
  // rfind with position 0 matches only at the start, so this drops calls by their prefix.
  for (const auto& c : dialUp->calls())
    if (c.rfind("test ", 0) != 0 && c.rfind("dial ", 0) != 0) order.push_back(c);
  // The recorded pauses fall in this order: 3000 ms after the first pair of hang-ups, 5000 ms
  // after the second, and 2000 ms once the port is open.
  EXPECT_EQ(order, (std::vector<std::string>{"hangup B", "hangup A", "sleep", "hangup B", "hangup A",
                                                       "sleep", "open", "sleep"}));
  EXPECT_TRUE(links.networkConnectorRunning());
  // Only the keeper comes back; the connector made by newConnector() is gone for good.
  EXPECT_EQ(links.connector(), nullptr);
}

// The error has to leave QueryModemBalance with its text unchanged, yet not before the keeper is
// restarted, or a failed query would leave the program without its connection.
TEST(QueryModemBalance, AModemErrorIsThrownAfterTheKeeperRunsAgain) {
  FakeModem modem(FakeModem::Behaviour::Error);
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  DialUpLinks links(dialUp, {"A", "", "", "", "", ""}, true);
  links.startNetworkConnector();
  BalanceQueryTiming timing;
  timing.sleep = [](std::chrono::milliseconds) {};
  const std::string failure = failureOf([&] {
    QueryModemBalance(
        links,
        [&] {
          return std::make_unique<TextLineTransmitter>(modem.devicePath(), 2400, nullptr,
                                                       TextLineTransmitter::Timing{1, 1ms, 3000});
        },
        timing);
  });
  EXPECT_EQ(failure, "error of command: AT+CUSD=1,\"#102#\", response error");
  EXPECT_TRUE(links.networkConnectorRunning());
  // Without SetConnect nothing is started.
  DialUpLinks quiet(dialUp, {"A", "", "", "", "", ""}, false);
  // The port cannot be opened, so the query ends in an exception that failureOf absorbs; what
  // counts is the keeper's state afterwards.
  failureOf([&] {
    QueryModemBalance(quiet, [] { return std::make_unique<TextLineTransmitter>("/nonexistent", 2400, nullptr,
                                                                               TextLineTransmitter::Timing{1, 1ms, 10}); },
                      timing);
  });
  EXPECT_FALSE(quiet.networkConnectorRunning());
}

}  // namespace
}  // namespace talvesk::platform
