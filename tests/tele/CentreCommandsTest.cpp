// The device and items-data clients against the fake centre: the logins and
// their failures, every command with the answers that matter, and one items
// client shared by two threads.

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "TeleTestSupport.h"
#include "FakeCentre.h"
#include "TestSupport.h"
#include "tele/DeviceServerClient.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::tele {
namespace {

namespace fs = std::filesystem;
using test::FakeCentre;
using test::Peer;

constexpr const char* kKey = "ключ";
const TDeviceDescriptor kDevice{"dev-17", "WS-1", kKey};

using test::failureOf;

class CentreCommands : public ::testing::Test {
 protected:
  CentreCommands() { test::ensureCoreApplication(); }
  std::unique_ptr<DeviceServerClient> client(const TDeviceDescriptor& d = kDevice) {
    return std::make_unique<DeviceServerClient>("127.0.0.1", centre.port(), nullptr, d, allWaits(3000));
  }
  FakeCentre centre{kKey};
};

TEST_F(CentreCommands, LoginVariants) {
  struct Case {
    const char* name;
    std::function<void(FakeCentre&)> script;
    bool request;  // the failure shows at the XML request, not at the creation
    std::string text;
  };
  const Case cases[] = {
      {"device: last status 1", [](FakeCentre& c) { c.afterName = 1; }, true,
       "неизвесный ответ от сервера, errorcode: 1"},
      {"device: wrong name or key", [](FakeCentre& c) { c.afterName = -13; }, true, "неверное имя/пароль устройства"},
      {"device: unknown device after the id", [](FakeCentre& c) { c.afterId = -10; }, true,
       "неизвестное устройство"},
      {"device: no answer to the name", [](FakeCentre& c) { c.silentAfterName = true; }, true,
       "сервер не зарегистрировал устройство: dev-17"},
      {"items: last status 0", [](FakeCentre& c) { c.itemsAfterName = 0; }, false,
       "неизвесный ответ от сервера данных, errorcode: 0"},
      {"items: wrong name or key", [](FakeCentre& c) { c.itemsAfterName = -4; }, false,
       "неверное имя или пароль элемента"},
      {"items: the opening refused", [](FakeCentre& c) { c.itemsAfterOpen = 2; }, false,
       "неизвесный ответ от сервера данных, errorcode: 2"},
      {"items: no answer to the name", [](FakeCentre& c) { c.itemsSilentAfterName = true; }, false,
       "сервер данных не принял клиента: dev-17"},
      // An items-data server that is down fails the creation, though the
      // task needs only the device server.
      {"items: down", [](FakeCentre& c) { c.itemsGreeting = FakeCentre::Greeting::CloseAtOnce; }, false,
       "сервер данных не отвечает"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCentre fresh(kKey);
    c.script(fresh);
    const auto make = [&] {
      return std::make_unique<DeviceServerClient>("127.0.0.1", fresh.port(), nullptr, kDevice, allWaits(500));
    };
    if (c.request) {
      auto d = make();
      EXPECT_EQ(failureOf([&] { d->ExecuteXMLRequest("<x/>"); }), c.text);
    } else {
      EXPECT_EQ(failureOf(make), c.text);
    }
  }
}

TEST_F(CentreCommands, AnEmptyKeySendsTheNameAsTheWordZeroAndTheLoginGoesOn) {
  FakeCentre plain("");
  plain.onDevice(8, [](Peer& p) {
    p.note("request:" + p.plainText());
    p.send(0);
    p.note("closing:" + std::to_string(p.word()));
  });
  EXPECT_TRUE(DeviceServerClient("127.0.0.1", plain.port(), nullptr, {"dev-17", "WS-1", ""}, allWaits(3000))
                  .ExecuteXMLRequest("<x/>")
                  .isEmpty());
  // Items login, then the device login and the command; the request goes
  // plain. The closing word and the bye reach two servers in either order.
  std::vector<std::string> log = plain.log(8);
  ASSERT_EQ(log.size(), 8u);
  std::sort(log.begin() + 6, log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"id:dev-17", "name:-", "id:dev-17", "name:-", "cmd:8", "request:<x/>",
                                           "bye", "closing:0"}));
}

TEST_F(CentreCommands, EachXmlRequestIsAConnectionOfItsOwnOnOneItemsSession) {
  centre.onDevice(8, [](Peer& p) {
    const std::string request = p.plainText();
    p.sendText("<ROOT>" + request + "</ROOT>");
    p.note("closing:" + std::to_string(p.word()));
  });
  {
    auto d = client();
    EXPECT_EQ(d->ExecuteXMLRequest("<a/>"), QByteArray("<ROOT><a/></ROOT>"));
    EXPECT_EQ(d->ExecuteXMLRequest("<b/>"), QByteArray("<ROOT><b/></ROOT>"));
  }
  centre.log(11);
  EXPECT_EQ(centre.deviceConnections(), 2);
  EXPECT_EQ(centre.itemsConnections(), 1);
}

TEST_F(CentreCommands, ItemInfosReadEachAnswerInRequestOrder) {
  centre.onItems(7, [](Peer& p) {
    std::vector<std::string> names;
    for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) names.push_back(n);
    p.note("names:" + std::to_string(names.size()) + " first:" + std::to_string(names[0].size()));
    p.send(0);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i == 1) {
        p.send(-3);
        continue;
      }
      p.sendText("Эксперт " + std::to_string(i));
      p.sendText("Зона");
      p.sendText("");
      p.sendText("+7 900");
    }
  });
  auto d = client();
  const TItemInfos infos = d->GetItemInfos({std::string(300, 'a'), "b", "c"});
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].code, 1);
  EXPECT_EQ(infos[0].text1, "Эксперт 0");
  EXPECT_EQ(infos[0].text2, "Зона");
  EXPECT_EQ(infos[0].text3, "");
  EXPECT_EQ(infos[0].text4, "+7 900");
  EXPECT_EQ(infos[1].code, -3);
  EXPECT_EQ(infos[1].text1 + infos[1].text2 + infos[1].text3 + infos[1].text4, "????");
  EXPECT_EQ(infos[2].code, 1);
  EXPECT_EQ(infos[2].text1, "Эксперт 2");
  // The long name went with its first 255 bytes only.
  const auto log = centre.log(4);
  EXPECT_NE(std::find(log.begin(), log.end(), "names:3 first:255"), log.end());
}

TEST_F(CentreCommands, MeasurementListsSplitAtCommas) {
  centre.onItems(12, [](Peer& p) {
    const std::string patient = p.plainText();
    if (patient == "1") p.send(0);
    else if (patient == "2") p.sendText("010203040506,,070809101112,");
    else p.sendText(" a ,b");
  });
  auto d = client();
  EXPECT_FALSE(d->ItemsClient().GetMeasurementList("1").has_value());
  EXPECT_EQ(d->ItemsClient().GetMeasurementList("2"), (std::vector<std::string>{"010203040506", "070809101112"}));
  EXPECT_EQ(d->ItemsClient().GetMeasurementList("3"), (std::vector<std::string>{" a ", "b"}));
  EXPECT_EQ(SplitCommaList(",,,"), std::vector<std::string>{});
}

TEST_F(CentreCommands, AMeasurementPackageArrivesWhole) {
  std::string package;
  for (int i = 0; i < 200000; ++i) package.push_back(static_cast<char>(i * 31 + i / 977));
  centre.onItems(13, [&](Peer& p) {
    p.note("path:" + p.plainText());
    p.sendText(package);
  });
  auto d = client();
  const std::vector<std::uint8_t> got = d->ItemsClient().GetMeasurementPackage("77", "010203040506");
  EXPECT_EQ(std::string(got.begin(), got.end()), package);
  const auto log = centre.log(4);
  EXPECT_NE(std::find(log.begin(), log.end(), "path:77/Measurements/010203040506"), log.end());
}

TEST_F(CentreCommands, ItemTextsAnswerIdByIdWithEForRefusals) {
  centre.onItems(31, [](Peer& p) {
    const std::int32_t count = p.word();
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t id = p.word();
      if (id == 6) p.send(-1);
      else if (id == 7) p.send(0);
      else p.sendText("<ROOT><Id>" + std::to_string(id) + "</Id></ROOT>");
    }
  });
  auto d = client();
  EXPECT_EQ(d->GetItemsTexts({5, 6, 7}),
            (std::vector<std::string>{"<ROOT><Id>5</Id></ROOT>", "E", ""}));
  EXPECT_TRUE(d->GetItemsTexts({}).empty());
}

TEST_F(CentreCommands, ExpertsStateFieldsInWireOrder) {
  std::atomic<int> experts{0};
  centre.onItems(37, [&](Peer& p) {
    const int n = experts;
    p.send(n);
    for (int i = 0; i < n; ++i) {
      p.sendText("E" + std::to_string(i));
      p.sendText("Зона " + std::to_string(i));
      p.send(0x1205 + i);  // kind: the low byte counts
      p.send(0x101);        // on line
      p.send(i);            // flag
      p.send(100 + i);
      p.sendRaw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
      p.sendRaw(std::string(8, static_cast<char>(0xF0 + i)));
      p.send(3);
      p.send(4);
      p.send(5);
      p.sendText("<ROOT><ConnectionInfo><City>Город</City></ConnectionInfo></ROOT>");
    }
  });
  auto d = client();
  EXPECT_TRUE(d->GetExpertsStatus().empty());
  experts = 2;
  const TExpertsStatusList list = d->GetExpertsStatus();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "E1");
  EXPECT_EQ(list[1].text2, "Зона 1");
  EXPECT_EQ(list[1].kind, 0x06);
  EXPECT_EQ(list[1].online, 1);
  EXPECT_FALSE(list[0].flag);
  EXPECT_TRUE(list[1].flag);
  EXPECT_EQ(list[1].value1, 101);
  EXPECT_EQ(list[1].stamp1[7], 0x08);
  EXPECT_EQ(list[1].stamp2[0], 0xF1);
  EXPECT_EQ(list[1].value2, 3);
  EXPECT_EQ(list[1].value4, 5);
  EXPECT_EQ(list[1].info, "<ROOT><ConnectionInfo><City>Город</City></ConnectionInfo></ROOT>");
  EXPECT_TRUE(list[1].text3.empty());
}

TEST_F(CentreCommands, AnAnnouncedExpertCountBeyondReasonFailsAtOnce) {
  centre.onItems(37, [](Peer& p) { p.send(2000000000); });
  auto d = client();
  EXPECT_EQ(failureOf([&] { d->GetExpertsStatus(); }), "сервер сообщил недопустимое число экспертов: 2000000000");
}

TEST_F(CentreCommands, AccountDeviceAndXmlTexts) {
  for (std::int32_t command : {27, 30}) {
    centre.onItems(command, [command](Peer& p) {
      const std::string id = p.plainText();
      if (id.empty()) p.send(0);
      else p.sendText("<ROOT><Cmd>" + std::to_string(command) + "</Cmd><Id>" + id + "</Id></ROOT>");
    });
  }
  centre.onItems(10, [](Peer& p) {
    p.sendText("<Reply>" + p.plainText() + "</Reply>");
    p.note("closing:" + std::to_string(p.word()));
  });
  auto d = client();
  EXPECT_EQ(d->GetAccountXML("dev-17"), "<ROOT><Cmd>27</Cmd><Id>dev-17</Id></ROOT>");
  EXPECT_EQ(d->GetDeviceXML("dev-17"), "<ROOT><Cmd>30</Cmd><Id>dev-17</Id></ROOT>");
  EXPECT_EQ(d->GetDeviceXML(""), "");
  EXPECT_EQ(d->ItemsClient().ExecuteXMLRequest("<Найти/>"), "<Reply><Найти/></Reply>");
  const auto log = centre.log(7);
  EXPECT_NE(std::find(log.begin(), log.end(), "closing:0"), log.end());
}

TEST_F(CentreCommands, DownloadedFilesAreWrittenAsTheyCame) {
  test::TempDir dir;
  std::string file = "PK\x03\x04 update";
  bool breakOff = false;
  centre.onItems(45, [&](Peer& p) {
    p.note("file:" + std::to_string(p.word()));
    if (breakOff) {
      p.send(1000);
      p.sendRaw(file);
      p.close();  // the connection ends short
      return;
    }
    p.send(static_cast<std::int32_t>(file.size()));
    p.sendRaw(file);  // not obfuscated
  });
  const fs::path target = dir.path() / "UpdatePackage.zip";
  auto read = [&] {
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    auto d = client();
    d->DownloadFile(1, target);
    EXPECT_EQ(read(), file);
    file.clear();
    d->DownloadFile(1, target);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(read(), "");
  }
  // A download that breaks off leaves the file before it as it was.
  {
    std::ofstream(target, std::ios::binary) << "previous";
    file = "partial";
    breakOff = true;
    auto d = client();
    EXPECT_EQ(failureOf([&] { d->DownloadFile(1, target); }), "ответ сервера оборван: получено 7 байт из 1000");
    EXPECT_EQ(read(), "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

TEST_F(CentreCommands, TheClientSaysByeWhenItGoes) {
  client().reset();
  EXPECT_EQ(centre.log(3), (std::vector<std::string>{"id:dev-17", "name:WS-1", "bye"}));
}

// Two threads share one items client: each command holds the wire from its
// first word to its last byte, so the centre never sees a command broken by
// another and every answer goes to the thread that asked.
TEST_F(CentreCommands, TwoThreadsSharingAnItemsClientNeverInterleave) {
  centre.onItems(31, [](Peer& p) {
    const std::int32_t count = p.word();
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t id = p.word();
      p.sendText("текст " + std::to_string(id));
    }
  });
  centre.onItems(7, [](Peer& p) {
    std::vector<std::string> names;
    for (std::string n = p.plainText(); !n.empty(); n = p.plainText()) names.push_back(n);
    p.send(0);
    for (const std::string& n : names) {
      p.sendText(n + "!");
      p.sendText("2");
      p.sendText("3");
      p.sendText("4");
    }
  });
  ItemsDataServerClient items("127.0.0.1", centre.port() + 1, nullptr, kDevice, allWaits(5000));
  std::atomic<int> wrong{0};
  auto texts = [&] {
    for (int round = 0; round < 60; ++round) {
      const std::vector<std::int32_t> ids = {round, round + 1000, round + 2000};
      const auto lines = items.GetItemsTexts(ids);
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (lines.size() != ids.size() || lines[i] != "текст " + std::to_string(ids[i])) ++wrong;
    }
  };
  auto infos = [&] {
    for (int round = 0; round < 60; ++round) {
      const std::string name = "эксперт-" + std::to_string(round);
      const TItemInfos got = items.GetItemInfos({name, name + "b"});
      if (got.size() != 2 || got[0].text1 != name + "!" || got[1].text1 != name + "b!") ++wrong;
    }
  };
  std::thread a(texts), b(infos);
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(centre.faults().empty()) << centre.faults().front();
}

TEST_F(CentreCommands, TheArchiveUploadSendsTheFileScrambledAndGivesTheReply) {
  test::TempDir dir;
  std::string file(70000, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 31 % 251);
  test::writeFile(dir / "arch.zip", file);
  centre.onDevice(28, [&file](Peer& p) {
    const std::int32_t n = p.word();
    const std::string got = test::deobfuscate(p.bytes(static_cast<std::size_t>(n)), p.key());
    p.note(got == file ? "archive:intact" : "archive:changed");
    p.sendText("<ROOT><ID5>77</ID5></ROOT>");
  });
  EXPECT_EQ(client()->UploadArchive(dir / "arch.zip"), QByteArray("<ROOT><ID5>77</ID5></ROOT>"));
  const std::vector<std::string> log = centre.log(7);
  EXPECT_NE(std::find(log.begin(), log.end(), "cmd:28"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "archive:intact"), log.end());

  // A refusal comes back as the device family's text; a missing file never connects.
  centre.onDevice(28, [](Peer& p) {
    p.bytes(static_cast<std::size_t>(p.word()));
    p.send(-1);
  });
  EXPECT_EQ(failureOf([&] { client()->UploadArchive(dir / "arch.zip"); }), "ошибка выполнения команды");
  auto c = client();
  const int before = centre.deviceConnections();
  EXPECT_NE(failureOf([&] { c->UploadArchive(dir / "missing.zip"); }), "(no failure)");
  EXPECT_EQ(centre.deviceConnections(), before);
}

}  // namespace
}  // namespace talvesk::tele
