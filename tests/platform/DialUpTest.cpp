// The dial-up links: NetworkManager's command line as a scripted fake on the
// PATH, and the connectors' cadence against a scripted dial-up service.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordingDialUp.h"
#include "platform/DialUp.h"

namespace talvesk::platform {
namespace {

using namespace std::chrono_literals;

// Waits up to `limit` for `done`; a loaded machine may be slow.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// A fake nmcli: keeps the active connections in a file of its folder and logs
// every call's arguments.
class FakeNmcli {
 public:
  FakeNmcli() {
    const QString script = m_dir.filePath("nmcli");
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"SH(#!/bin/sh
d="$(dirname "$0")"
echo "$*" >> "$d/calls"
touch "$d/active"
if [ "$1 $2 $3 $4" = "-t -f RUNNING general" ]; then
  [ -e "$d/stopped" ] && echo "asleep" || echo "running"
  exit 0
fi
if [ "$1 $2 $3" = "connection up id" ]; then echo "$4" >> "$d/active"; exit 0; fi
if [ "$1 $2 $3" = "connection down id" ]; then
  grep -vxF -- "$4" "$d/active" > "$d/active.new"; mv "$d/active.new" "$d/active"; exit 0
fi
if [ "$1 $2 $3 $4 $5 $6" = "-t -f NAME connection show --active" ]; then
  sed -e 's/\\/\\\\/g' -e 's/:/\\:/g' "$d/active"; exit 0
fi
exit 2
)SH");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", (m_dir.path() + ":" + m_oldPath).toUtf8());
  }
  ~FakeNmcli() { qputenv("PATH", m_oldPath); }
  QString calls() const {
    QFile f(m_dir.filePath("calls"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void stopManager() { QFile(m_dir.filePath("stopped")).open(QIODevice::WriteOnly); }

 private:
  QTemporaryDir m_dir;
  QByteArray m_oldPath;
};

TEST(NmcliDialUp, DialsTestsAndHangsUpNamedConnections) {
  FakeNmcli nm;
  NmcliDialUp link;
  ASSERT_TRUE(link.available());
  EXPECT_FALSE(link.connected("Модем"));
  link.dial("Модем", "user", "secret-word");
  // Names differing only in letter case are the same connection.
  EXPECT_TRUE(eventually([&] { return link.connected("МОДЕМ"); }));
  EXPECT_FALSE(link.connected("Модем 2"));
  link.dial("Line:2", "", "");
  EXPECT_TRUE(eventually([&] { return link.connected("line:2"); }));
  link.hangUp("Модем");
  EXPECT_TRUE(eventually([&] { return !link.connected("модем"); }));
  EXPECT_TRUE(link.connected("Line:2"));
  const QString calls = nm.calls();
  EXPECT_TRUE(calls.contains("connection up id Модем\n"));
  EXPECT_TRUE(calls.contains("connection down id Модем\n"));
  EXPECT_FALSE(calls.contains("secret-word"));
}

TEST(NmcliDialUp, WithoutNetworkManagerTheLinkIsUnavailableAndStaysDown) {
  {
    FakeNmcli nm;
    nm.stopManager();
    EXPECT_FALSE(NmcliDialUp().available());
  }
  QTemporaryDir empty;
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", empty.path().toUtf8());
  NmcliDialUp link;
  EXPECT_FALSE(link.available());
  link.dial("Модем", "", "");
  link.hangUp("Модем");
  EXPECT_FALSE(link.connected("Модем"));
  qputenv("PATH", oldPath);
}

TEST(SplitTerseLine, EscapedSeparatorsStayInTheField) {
  EXPECT_EQ(SplitTerseLine(R"(Line\:2:ppp0)"), (QStringList{"Line:2", "ppp0"}));
  EXPECT_EQ(SplitTerseLine(R"(a\\b)"), (QStringList{R"(a\b)"}));
}

DialUpSettings twoEntries() { return {"A", "ua", "pa", "B", "ub", "pb"}; }
DialUpSettings oneEntry() { return {"A", "ua", "pa", "  ", "", ""}; }

std::vector<std::string> repeat(const std::string& s, int n) { return std::vector<std::string>(n, s); }
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(NetworkConnector, DialsEachDownLinkEveryThirtyTurnsAndWaitsTenTests) {
  test::RecordingDialUp dialUp;
  NetworkConnector::Timing fast{std::chrono::milliseconds(1), 10, 30};
  {
    NetworkConnector keeper(dialUp, twoEntries(), [&] { dialUp.log("button"); }, fast);
    ASSERT_TRUE(eventually([&] { return dialUp.count("dial A ua") >= 3; }));
  }
  const auto calls = dialUp.calls();
  // One round: test, dial and ten waiting tests of the first link, the same
  // for the second with the check button; then 29 turns without a test.
  const auto round = join({{"test A", "dial A ua"}, repeat("test A", 10), {"test B", "dial B ub", "button"},
                           repeat("test B", 10)});
  const auto twoRounds = join({round, round});
  ASSERT_GE(calls.size(), twoRounds.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(twoRounds.size())), twoRounds);
  // The end: second link hung up, then the first, nothing after.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "hangup B");
  EXPECT_EQ(calls.back(), "hangup A");
}

TEST(NetworkConnector, ALinkThatComesUpEndsTheWaitAndIsNotDialledAgain) {
  test::RecordingDialUp dialUp(2);  // up on the third test after the dial
  NetworkConnector::Timing fast{std::chrono::milliseconds(1), 10, 30};
  {
    NetworkConnector keeper(dialUp, oneEntry(), {}, fast);
    ASSERT_TRUE(eventually([&] { return dialUp.count("test A") >= 6; }));
  }
  const auto calls = dialUp.calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"test A", "dial A ua", "test A", "test A"}));
  EXPECT_EQ(dialUp.count("dial A ua"), 1);
}

TEST(NetworkConnector, ABlankSecondEntryIsNeverTouchedAndTheButtonFollowsTheFirstDial) {
  test::RecordingDialUp dialUp;
  NetworkConnector::Timing fast{std::chrono::milliseconds(1), 2, 3};
  {
    NetworkConnector keeper(dialUp, oneEntry(), [&] { dialUp.log("button"); }, fast);
    ASSERT_TRUE(eventually([&] { return dialUp.count("dial A ua") >= 3; }));
  }
  const auto calls = dialUp.calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"test A", "dial A ua", "button"}));
  for (const auto& c : calls) EXPECT_EQ(c.find(" B"), std::string::npos) << c;
  EXPECT_EQ(calls.back(), "hangup A");
}

TEST(NetworkConnector, StoppingDuringADialWaitHangsUpAtOnceSecondThenFirst) {
  test::RecordingDialUp dialUp;
  // A wait of ten tests of ten 100 ms ticks: ten seconds if it were finished.
  NetworkConnector::Timing slow{std::chrono::milliseconds(100), 10, 30};
  auto keeper = std::make_unique<NetworkConnector>(dialUp, twoEntries(), std::function<void()>{}, slow);
  ASSERT_TRUE(eventually([&] { return dialUp.count("dial A ua") == 1; }));
  const auto start = std::chrono::steady_clock::now();
  keeper.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  const auto calls = dialUp.calls();
  EXPECT_EQ(dialUp.count("dial B ub"), 0);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "hangup B");
  EXPECT_EQ(calls.back(), "hangup A");
}

TEST(NetConnector, DialAndWaitWaitsDialWaitSecondsPerLinkAndHangsUpSecondFirst) {
  test::RecordingDialUp dialUp(0);
  NetConnector two(dialUp, twoEntries());
  std::vector<std::chrono::milliseconds> sleeps;
  EXPECT_TRUE(two.DialAndWait([&](std::chrono::milliseconds d) { sleeps.push_back(d); }));
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(100, 100ms));  // 5 s per link
  two.HangUpAll();
  EXPECT_EQ(dialUp.calls(), (std::vector<std::string>{"dial A ua", "test A", "dial B ub", "test B", "hangup B",
                                                      "hangup A"}));

  test::RecordingDialUp lone;
  NetConnector one(lone, oneEntry());
  one.DialWait = 1;
  sleeps.clear();
  EXPECT_FALSE(one.DialAndWait([&](std::chrono::milliseconds d) { sleeps.push_back(d); }));
  EXPECT_EQ(sleeps.size(), 10u);
  one.HangUpAll();
  EXPECT_EQ(lone.calls(), (std::vector<std::string>{"dial A ua", "test A", "hangup A"}));
}

// The sending dials the second entry only behind a first link that is up,
// and counts the link up only when the second is up too.
TEST(NetConnector, DialInTurnNeedsTheFirstLinkBeforeTheSecond) {
  std::vector<std::chrono::milliseconds> sleeps;
  const auto sleep = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
  test::RecordingDialUp up(0);
  NetConnector two(up, twoEntries());
  EXPECT_TRUE(two.DialInTurn(sleep));
  EXPECT_EQ(up.calls(), (std::vector<std::string>{"dial A ua", "test A", "dial B ub", "test B"}));
  EXPECT_EQ(sleeps.size(), 100u);

  test::RecordingDialUp down;
  NetConnector failing(down, twoEntries());
  sleeps.clear();
  EXPECT_FALSE(failing.DialInTurn(sleep));
  EXPECT_EQ(down.calls(), (std::vector<std::string>{"dial A ua", "test A"})) << "no second dial behind a dead first";
  EXPECT_EQ(sleeps.size(), 50u);

  test::RecordingDialUp lone(0);
  EXPECT_TRUE(NetConnector(lone, oneEntry()).DialInTurn(sleep));
}

TEST(DialUpLinks, DialForCentreTriesRoundsOnANewConnector) {
  auto down = std::make_shared<test::RecordingDialUp>();
  DialUpLinks links(down, oneEntry(), false);
  EXPECT_FALSE(links.dialForCentre(3, [](std::chrono::milliseconds) {}));
  EXPECT_EQ(down->count("dial A ua"), 3);
  EXPECT_NE(links.connector(), nullptr) << "the connector stays for the run";

  auto up = std::make_shared<test::RecordingDialUp>(0);
  DialUpLinks good(up, oneEntry(), false);
  EXPECT_TRUE(good.dialForCentre(3, [](std::chrono::milliseconds) {}));
  EXPECT_EQ(up->count("dial A ua"), 1);
}

// Before a feature talks to the centre: three attempts at most, the second
// link dialled only once the first is up, and no dial after a success.
TEST(DialUpLinks, CentreLinksAreDialledUpToThreeTimes) {
  const auto noSleep = [](std::chrono::milliseconds) {};
  auto down = std::make_shared<test::RecordingDialUp>();
  DialUpLinks one(down, oneEntry(), false);
  EXPECT_FALSE(one.dialForCentre(3, noSleep));
  EXPECT_EQ(down->calls(), (std::vector<std::string>{"dial A ua", "test A", "dial A ua", "test A", "dial A ua",
                                                     "test A"}));
  auto up = std::make_shared<test::RecordingDialUp>(0);
  DialUpLinks two(up, twoEntries(), false);
  EXPECT_TRUE(two.dialForCentre(3, noSleep));
  EXPECT_EQ(up->calls(), (std::vector<std::string>{"dial A ua", "test A", "dial B ub", "test B"}));
}

TEST(DialUpLinks, TheFeatureConnectorIsHungUpWhenReplacedByNothingOrAtTheEnd) {
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  {
    DialUpLinks links(dialUp, twoEntries(), false);
    EXPECT_FALSE(links.keepsConnected());
    EXPECT_FALSE(links.releaseConnector());
    links.newConnector().Dial();
  }
  EXPECT_EQ(dialUp->calls(), (std::vector<std::string>{"dial A ua", "hangup B", "hangup A"}));
  EXPECT_FALSE(DialUpLinks(dialUp, {"", "", "", "B", "", ""}, true).keepsConnected());
}

}  // namespace
}  // namespace talvesk::platform
