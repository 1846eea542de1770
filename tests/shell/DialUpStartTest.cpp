// The main form's dial-up: the keeper of SetConnect runs from the start and
// its links go down at the end; the main menu's balance query frees them
// around its exchange with the modem.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "RecordingDialUp.h"
#include "StartupFixture.h"
#include "core/CodePage.h"
#include "shell/MainForm.h"
#include "shell/MainMenuWindow.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

// A modem's port in memory: every line written is echoed and answered "OK",
// and the balance request is followed by the network's answer.
class ScriptedModemPort final : public platform::ISerialLink {
 public:
  // What the port saw stays with the test after the port is gone.
  ScriptedModemPort(std::string& openedPath, std::string& writtenBytes) : opened(openedPath), written(writtenBytes) {}
  bool open(const std::string& path, std::string&) override {
    opened = path;
    return true;
  }
  bool configure(int b, int, std::string&) override {
    baud = b;
    return true;
  }
  // Queues the whole reply at once, so the next read finds it waiting. The record for the test
  // keeps the line end, but the echo is cut at the first carriage return: the balance request
  // comes back as its own text, then OK, then the +CUSD line.
  bool write(std::span<const std::uint8_t> bytes) override {
    std::string line(bytes.begin(), bytes.end());
    written += line;
    line = line.substr(0, line.find('\r'));
    for (char c : line + "\r\nOK\r\n+CUSD: 0,\"Balance 42\",15\r\n") pending.push_back(static_cast<std::uint8_t>(c));
    return true;
  }
  // Hands over at most count bytes and leaves the rest queued for the next call; an empty queue
  // gives 0 without blocking.
  int read(std::uint8_t* buffer, int count) override {
    int n = 0;
    while (n < count && !pending.empty()) {
      buffer[n++] = pending.front();
      pending.pop_front();
    }
    return n;
  }
  void flushOutput() override {}
  void close() override {}

  std::string& opened;
  std::string& written;
  int baud = 0;
  std::deque<std::uint8_t> pending;
};

// Polls every 5 ms for up to 20 seconds and returns false on timeout. The condition is tested
// before the clock, so one that already holds costs no sleep.
bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(DialUpAtStart, SetConnectKeepsTheLinksUpAndTheEndHangsThemUp) {
  StartupFixture f;
  // Settings files are in Windows-1251.
  test::writeFile(f.prog / "DTAFB" / "ecg.ini",
                  cp::utf8ToCp1251("[options]\r\nTermoPrinter=1\r\nSetConnect=1\r\n[Common]\r\nConName=Модем\r\n"
                                   "ConName2=Резерв\r\n"));
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  f.options.dialUp = dialUp;
  f.options.started = [&](TFBase& base) {
    ASSERT_NE(base.state().dialUp(), nullptr);
    EXPECT_TRUE(base.state().dialUp()->networkConnectorRunning());
    // The start hook may run before the keeper has dialled, so the call is waited for rather than
    // expected at once.
    EXPECT_TRUE(eventually([&] { return dialUp->count("dial Модем") == 1; }));
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  const auto calls = dialUp->calls();
  // At least one dial and two hang-ups. The check also guards the indexing below, since size() - 2
  // is unsigned and would wrap on a shorter list.
  ASSERT_GE(calls.size(), 3u);
  // The links go down in the reverse order of their settings, ConName2 before ConName.
  EXPECT_EQ(calls[calls.size() - 2], "hangup Резерв");
  EXPECT_EQ(calls.back(), "hangup Модем");
}

TEST(DialUpAtStart, WithoutSetConnectNothingIsDialled) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=1\r\n[Common]\r\nConName=Модем\r\n");
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  f.options.dialUp = dialUp;
  // The dial-up object is there without SetConnect too; just its keeper stays idle.
  f.options.started = [&](TFBase& base) { EXPECT_FALSE(base.state().dialUp()->networkConnectorRunning()); };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  EXPECT_TRUE(dialUp->calls().empty());
}

TEST(BalanceQuery, TheMenuShowsTheModemsAnswerAndTheKeeperRunsAgain) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini",
                  "[options]\r\nTermoPrinter=0\r\nNotCheckTermoprinter=1\r\nSetConnect=1\r\nModemPortNum=2\r\n"
                  "[Common]\r\nConName=Модем\r\n");
  auto dialUp = std::make_shared<test::RecordingDialUp>();
  f.options.dialUp = dialUp;
  std::string opened, written;
  // The port writes into opened and written by reference, so both strings are declared before the
  // run and can still be read after the port is destroyed.
  f.options.menuServices.openModem = [&](const std::string& path) {
    auto link = std::make_unique<ScriptedModemPort>(opened, written);
    return std::make_unique<platform::TextLineTransmitter>(path, 2400, std::move(link),
                                                           platform::TextLineTiming{1, std::chrono::milliseconds(1), 100});
  };
  std::vector<std::chrono::milliseconds> waits;
  // Recording the waits instead of sleeping saves seven seconds and lets the test check their
  // length and order.
  f.options.menuServices.balanceTiming.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
  f.options.started = [&](TFBase& base) {
    TFMainMenu& menu = *base.mainMenu();
    EXPECT_EQ(menu.BtnCheckBalans->text(), "Проверить баланс");
    // The query runs to its end inside the click, so the next line can already expect the keeper
    // to be running again.
    menu.BtnCheckBalans->click();
    EXPECT_TRUE(base.state().dialUp()->networkConnectorRunning());
  };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
  // The device path ends in the number from ModemPortNum=2.
  EXPECT_EQ(opened, "/dev/ttyUSB2");
  // The port appends every write to this string, so equality also shows that a single command was
  // sent.
  EXPECT_EQ(written, "AT+CUSD=1,\"#102#\"\r\n");
  // The keeper was stopped (5 s), then the answer awaited (2 s).
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000),
                                                           std::chrono::milliseconds(2000)}));
  ASSERT_FALSE(f.messages.entries.empty());
  EXPECT_EQ(f.messages.entries.back().kind, "information");
  // Of the three lines the port answered, the echo and OK are left out and the +CUSD line is shown
  // as it came.
  EXPECT_EQ(f.messages.entries.back().text, "+CUSD: 0,\"Balance 42\",15");
}

}  // namespace
}  // namespace talvesk::app
