// The older clients of the long-recording windows against the fake centre:
// the device client's streams with their progress, its texts and its patient
// and cancel commands, and the older items-data commands.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>

#include "TeleTestSupport.h"
#include "TestSupport.h"
#include "FakeCentre.h"
#include "tele/HolterDeviceServerClient.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::tele {
namespace {

using test::FakeCentre;
using test::Peer;

// Eight bytes in UTF-8, so a shorter text such as "7" or "WS-1" has the key wrapped round it, and
// a longer one such as "Задание" wraps the key.
constexpr const char* kKey = "ключ";

using test::failureOf;

// Each test has a centre and a progress list of its own, while device() makes a new client at
// every call. Reports from successive clients pile up in `progress` until the test clears it.
class HolterClients : public ::testing::Test {
 protected:
  HolterClients() { test::ensureCoreApplication(); }
  // One figure goes to allWaits for all the waits; tests that provoke a stall pass 300 to get
  // through it quickly.
  HolterDeviceServerClient device(int waitMs = 3000) {
    HolterDeviceServerClient d("127.0.0.1", centre.port(), "dev-17", "WS-1", kKey, allWaits(waitMs));
    // The handler captures the fixture and not `d`, so it stays valid when the client is returned.
    d.SetProgressHandler([this](int p) { progress.push_back(p); });
    return d;
  }
  FakeCentre centre{kKey};
  std::vector<int> progress;
};

TEST_F(HolterClients, SendStreamReportsProgressPerFullBlock) {
  std::string received;
  centre.onDevice(17, [&](Peer& p) {
    const std::int32_t size = p.word();
    received = p.bytes(static_cast<std::size_t>(size));
    // Sent after `received` is filled, so a client that has the status finds the test's copy
    // complete.
    p.send(0);
  });
  struct Case {
    std::size_t size;
    std::vector<int> reports;
  };
  // 131072 bytes: two full blocks and no partial one; 70000: one full block
  // leaves 4464 bytes (94 %), then the last piece.
  const Case cases[] = {{131072, {50, 100}}, {70000, {94, 100}}, {100, {100}}};
  // 65536 of 70000 bytes is 93.6 %, so the expected 94 asks for rounding to the nearest; cutting
  // off would give 93.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    progress.clear();
    std::vector<std::uint8_t> stream(c.size);
    // The pattern takes 256 different values before it repeats, so neighbouring bytes that change
    // places show up in the comparison.
    for (std::size_t i = 0; i < c.size; ++i) stream[i] = static_cast<std::uint8_t>(i * 13);
    device().SendStream(stream);
    EXPECT_EQ(progress, c.reports);
    // Sent as they are, not obfuscated.
    EXPECT_EQ(received, std::string(stream.begin(), stream.end()));
  }
}

TEST_F(HolterClients, SendNamedDataSendsItsWordsAndGivesTheNewId) {
  centre.onDevice(23, [](Peer& p) {
    std::string words = std::to_string(p.word());
    words += " " + p.text();
    words += " " + std::to_string(p.word());
    words += " " + std::to_string(p.word());
    const std::int32_t size = p.word();
    words += " " + std::to_string(size);
    p.note("named:" + words + " " + p.bytes(static_cast<std::size_t>(size)));
    // Two words answer the command: the status 0, then the new id that the client returns.
    p.send(0);
    p.send(4711);
  });
  const std::vector<std::uint8_t> data = {'d', 'a', 't', 'a'};
  EXPECT_EQ(device().SendNamedData("Холтер.dat", data), 4711);
  // Four notes make up the connection: id, name, command and the handler's own line.
  const auto log = centre.log(4);
  EXPECT_EQ(log.back(), "named:1 Холтер.dat 0 -1 4 data");
  EXPECT_EQ(progress, std::vector<int>{100});
}

TEST_F(HolterClients, RequestStreamTakesTheBytesAsTheyCome) {
  std::string held;
  centre.onDevice(18, [&](Peer& p) {
    const std::string first = p.plainText();
    const std::string second = p.plainText();
    p.note("texts:" + first + "|" + second);
    // The server's own copy: the client may have all the bytes, and the test
    // may end, while this thread is still inside its send.
    const std::string bytes = held;
    p.send(static_cast<std::int32_t>(bytes.size()));
    p.sendRaw(bytes);
  });
  // `held` is still empty, so the server announces a length of 0: the result is empty and no
  // progress is reported, not even 100.
  EXPECT_TRUE(device().RequestStream("Задание", "").empty());
  EXPECT_TRUE(progress.empty());
  held = std::string(2500, 'q');
  const std::vector<std::uint8_t> got = device().RequestStream("Задание", "7");
  EXPECT_EQ(std::string(got.begin(), got.end()), held);
  // The reports fit steps of 1024 bytes: 1024 of 2500 is 40.96 %, 2048 is 81.92 %, and the rest
  // makes 100.
  EXPECT_EQ(progress, (std::vector<int>{41, 82, 100}));
  // The handler notes its texts before it sends the reply, so the line is there once the client
  // has its bytes, and log() needs no count.
  EXPECT_EQ(centre.log().back(), "texts:Задание|7");
}

TEST_F(HolterClients, TextsPatientsAndCancellations) {
  centre.onDevice(19, [](Peer& p) {
    const std::string text = p.plainText();
    // An empty answer is the word 0 alone, which the client has to give back as an empty text.
    if (text.empty()) p.send(0);
    else p.sendText("ответ на " + text);
  });
  EXPECT_EQ(device().RequestText("вопрос"), "ответ на вопрос");
  EXPECT_EQ(device().RequestText(""), "");

  std::string patientReply;
  centre.onDevice(10, [&](Peer& p) {
    p.plainText();
    if (patientReply.empty()) p.send(0);
    else p.sendText(patientReply);
  });
  // The handler reads `patientReply` at each connection, so the three calls walk the client's
  // three outcomes: digits become the id, other text is added to the error, and an empty reply
  // gives the error without a detail.
  patientReply = "1234";
  EXPECT_EQ(device().CreatePacient("<ROOT/>"), 1234);
  patientReply = "Нет такого";
  EXPECT_EQ(failureOf([&] { device().CreatePacient("<ROOT/>"); }), "пациент не создан, ошибка: Нет такого");
  patientReply.clear();
  EXPECT_EQ(failureOf([&] { device().CreatePacient("<ROOT/>"); }), "пациент не создан");

  std::int32_t answer = 0;
  centre.onDevice(24, [&](Peer& p) {
    p.note("cancel:" + std::to_string(p.word()));
    p.send(answer);
  });
  // The codes -19, -20 and -21 lie side by side on purpose: the first still counts as cancelled,
  // like 0 and 5, the second is a plain false, and the third throws with its code in the text.
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, "true"}, {5, "true"}, {-19, "true"}, {-20, "false"}, {-21, "ошибка при отмене вызова, код ответа: -21"}};
  for (const auto& [code, outcome] : cases) {
    answer = code;
    std::string got;
    try {
      // Return value and exception are both turned into a string, so one table can hold all the
      // outcomes.
      got = device().CancelCall(99) ? "true" : "false";
    } catch (const CentreError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, outcome) << code;
  }
  EXPECT_EQ(centre.log().back(), "cancel:99");
}

TEST_F(HolterClients, TheOlderDeviceClientsOwnTexts) {
  // Every negative status is the generic text, -13 too.
  centre.afterName = -13;
  // The status comes in the login's last step, so the call fails before its command is sent and
  // needs no handler.
  EXPECT_EQ(failureOf([&] { device().RequestText("x"); }), "ошибка выполнения, ErrorCode: -13");
  centre.afterName = 0;
  centre.silentAfterName = true;
  // No answer to the name is reported as a refusal that names the device id, not as a timeout.
  EXPECT_EQ(failureOf([&] { device(300).RequestText("x"); }), "Сервер отклонил запрос на соединение: dev-17");
  centre.silentAfterName = false;
  // The answer stalls after the length: the older client's wait text.
  centre.onDevice(19, [](Peer& p) {
    p.plainText();
    p.send(10);
    p.sendRaw("abc");
    p.word();  // holds the connection open and silent
  });
  EXPECT_EQ(failureOf([&] { device(300).RequestText("x"); }), "сервер не отвечает");
}

TEST_F(HolterClients, TheDefaultWaitsAreTheOlderClientsOwn) {
  EXPECT_EQ(kHolterWaits.greeting, 5000);
  EXPECT_EQ(kHolterWaits.login, 5000);
  EXPECT_EQ(kHolterWaits.firstData, 120000);
  EXPECT_EQ(kHolterWaits.nextData, 600000);
  centre.deviceGreeting = FakeCentre::Greeting::Silent;
  const auto start = std::chrono::steady_clock::now();
  // Built without the waits argument, unlike in device(), so that the client's own defaults are
  // the ones timed.
  EXPECT_EQ(failureOf([&] { HolterDeviceServerClient("127.0.0.1", centre.port(), "d", "n", kKey).RequestText("x"); }),
            "сервер не отвечает. ЭКГ поступила в очередь");
  const auto took = std::chrono::steady_clock::now() - start;
  // The bounds sit round the greeting wait of 5000 ms: the lower one leaves 100 ms for timer
  // slack, and the upper one would catch a second wait of 5 s on top.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::milliseconds(9000));
}

TEST_F(HolterClients, OlderItemsCommands) {
  centre.onItems(24, [](Peer& p) {
    p.send(1);
    p.sendText("E1");
    p.sendText("Зона");
    // The test expects a kind of 7, the low byte of this word, so the client has to cut off the
    // bits above it.
    p.send(0x0207);
    p.send(1);
    p.send(42);  // value 1: no flag word before it
    // The two 8-byte stamps have different fillings, and the words after them different numbers,
    // so fields read in the wrong order would show.
    p.sendRaw(std::string(8, '\x11'));
    p.sendRaw(std::string(8, '\x22'));
    p.send(3);
    p.send(4);
    p.send(5);
    p.sendText("<ROOT/>");
  });
  const double stamp = 45291.75;  // 31.12.2023 18:00
  centre.onItems(34, [&](Peer& p) {
    const std::int32_t id = p.word();
    if (id != 1) {
      // The two negative answers part ways in the client: -5 makes GetItemRecord return false, -3
      // makes it throw. Neither is followed by a record.
      p.send(id == 2 ? -5 : -3);
      return;
    }
    p.send(0);
    const auto bits = std::bit_cast<std::uint64_t>(stamp);
    std::string raw(8, '\0');
    for (int i = 0; i < 8; ++i) raw[i] = static_cast<char>(bits >> (8 * i));
    p.sendRaw(test::obfuscate(raw, kKey));
    p.send(0x0103);
    p.sendText("первый");
    // The empty middle text is a bare word 0; the third text comes out right only if the client
    // reads nothing more for the second.
    p.send(0);
    p.sendText("третий");
  });
  // The items server listens one port above the device server. This one client is used for all the
  // calls below.
  ItemsDataServerClientHolter items("127.0.0.1", centre.port() + 1, "dev-17", "WS-1", kKey, allWaits(3000));
  const TExpertsStatusList experts = items.GetExpertsStatus();
  ASSERT_EQ(experts.size(), 1u);
  EXPECT_EQ(experts[0].kind, 7);
  EXPECT_EQ(experts[0].value1, 42);
  EXPECT_FALSE(experts[0].flag);
  EXPECT_EQ(experts[0].stamp2[3], 0x22);
  EXPECT_EQ(experts[0].value4, 5);
  EXPECT_EQ(experts[0].info, "<ROOT/>");

  TItemRecord r;
  ASSERT_TRUE(items.GetItemRecord(1, r));
  // Exact comparison holds, because 45291.75 has an exact binary form and its bits are carried
  // over unchanged.
  EXPECT_EQ(r.dateTime, stamp);
  EXPECT_EQ(r.state, 3);
  EXPECT_EQ(r.text1, "первый");
  EXPECT_EQ(r.text2, "");
  EXPECT_EQ(r.text3, "третий");
  EXPECT_FALSE(items.GetItemRecord(2, r));  // -5: not found, nothing more read
  EXPECT_EQ(failureOf([&] { items.GetItemRecord(3, r); }), "элемент не найден на сервере");
}

// ---- Packages kept in files ---------------------------------------------------

TEST_F(HolterClients, PackagesGoFromAndIntoFilesInTheirBlocks) {
  test::TempDir dir;
  std::string package(2621440, '\0');  // 2.5 MiB: two full blocks and a half
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7);
  test::writeFile(dir / "out.zip", package);
  std::string received;
  centre.onDevice(23, [&](Peer& p) {
    p.word();
    p.note("named:" + p.text());
    p.word();
    p.word();
    // The inner word() reads the length first, and bytes() then takes just that many.
    received = p.bytes(static_cast<std::size_t>(p.word()));
    p.send(0);
    p.send(77);
  });
  EXPECT_EQ(device().SendNamedFile("doc-1", dir / "out.zip"), 77);
  EXPECT_EQ(received, package);
  // One block is 1048576 of 2621440 bytes, or 40 %, so files go out in pieces of 1 MiB and not in
  // the 64 KiB of SendStream.
  EXPECT_EQ(progress, (std::vector<int>{40, 80, 100}));
  EXPECT_EQ(centre.log(4).back(), "named:doc-1");

  progress.clear();
  const std::string held(2500, 'r');
  centre.onDevice(18, [&](Peer& p) {
    const std::string path = p.plainText();
    const std::string names = p.plainText();
    p.note("texts:" + path + "|" + names);
    const std::string bytes = held;
    p.send(static_cast<std::int32_t>(bytes.size()));
    p.sendRaw(bytes);
  });
  device().RequestStreamToFile("5/Measurements/1", "a,b", dir / "in.zip");
  EXPECT_EQ(test::readFile(dir / "in.zip"), held);
  // The same steps as when the stream is taken into memory: 1024 bytes at a time, rounded to the
  // nearest per cent.
  EXPECT_EQ(progress, (std::vector<int>{41, 82, 100}));
  EXPECT_EQ(centre.log().back(), "texts:5/Measurements/1|a,b");
}

}  // namespace
}  // namespace talvesk::tele
