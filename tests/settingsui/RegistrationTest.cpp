/*
 * Runs workstation registration against a fake managers server and follows the data from the form
 * fields to the device folder. fill() takes the identity from an existing device folder or makes a
 * new one; registerWorkstation() writes the profile, makes its checks, sends the zipped and
 * scrambled device document, and leaves a device folder only if the upload succeeds. The managers
 * key must be on disk before anything is sent. The zone helpers and the choice of a default
 * expert, which depends on the same device folder and profile, are covered too.
 */
#include "settingsui/Registration.h"
#include "settingsui/SettingsPresenter.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <set>

#include "FakeManagersServer.h"
#include "SettingsFixture.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/SystemHelpers.h"
#include "core/ZipStream.h"
#include "core/Xml1251.h"

namespace talvesk::settingsui {
namespace {

using test::FakeManagersServer;
using test::SettingsFixture;
using test::writeManagersKey;

// Adds a fake server and a profile to the settings fixture. The client factory made in
// registration() captures this, so the returned object must not outlive the fixture.
struct Registering : SettingsFixture {
  Registering() {
    ctx.centreAddress = "127.0.0.1";
    profile.serverAddress = "127.0.0.1";
  }
  WorkstationRegistration registration() {
    // Host and key come from the code under test, but the port is the fake server's, asked for
    // when a client is made.
    return WorkstationRegistration(ctx, [this](const std::string& host, const std::string& key) {
      return std::make_unique<tele::ManagersServerClient>(QString::fromStdString(host), server.port(), "manager", key,
                                                          2000);
    });
  }
  FakeManagersServer server;
  ProfileFields profile;
  std::filesystem::path devices() const { return program / "Profile" / "Devices"; }
};

TEST(Registration, DevicePasswordAndIdentifier) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string p = makeDevicePassword();
    ASSERT_EQ(p.size(), 64u);
    // isalnum is undefined for negative char values, hence the cast.
    for (char c : p) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 20u);
  const std::string id = makeDeviceIdentifier();
  // 36 characters fit a GUID written as 32 digits and 4 hyphens; the next check rules out braces
  // and lower-case hex letters.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_of("{}abcdef"), std::string::npos);
}

TEST(Registration, UploadsTheZippedDeviceDocumentScrambledWithTheManagersKey) {
  Registering f;
  writeManagersKey(f.settingsDir, "Ключ-1");
  auto r = f.registration();
  r.fill();
  EXPECT_EQ(r.fields.name, "4711");
  EXPECT_EQ(r.fields.password.size(), 64u);
  r.fields.zone = "Город.Район 1";
  r.fields.phone = "+7 123";
  ASSERT_TRUE(r.registerWorkstation(f.profile));
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kRegistered});
  ASSERT_EQ(f.server.storedBlobs().size(), 1u);
  auto blob = f.server.storedBlobs()[0];
  // The layers come off in reverse order: unscramble in place, then open the zip. The key is
  // converted first because its Cyrillic letters have other bytes in UTF-8 and would give a
  // different result.
  tele::keyUnscramble(blob, cp::utf8ToCp1251("Ключ-1"));
  TZipArchive zip(blob);
  ASSERT_TRUE(zip.IsOpen());
  ASSERT_EQ(zip.Count(), 1u);
  EXPECT_EQ(zip.ItemName(0), r.fields.identifier + "/DATA.xml");
  test::TempDir out;
  ASSERT_TRUE(zip.ExtractAll(out.path()));
  const std::string xml = test::readFile(out / (r.fields.identifier + "/DATA.xml"));
  // rfind from position 0 can match only at the very start, which makes this a starts-with test.
  EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='windows-1251'?>", 0), 0u);
  EXPECT_NE(xml.find(cp::utf8ToCp1251("Город.Район 1")), std::string::npos) << "Windows-1251 text";
  XmlDocument doc;
  ASSERT_TRUE(doc.read(xml));
  std::vector<std::string> names, texts;
  // Nodes that are not elements are skipped. Both vectors keep document order, so a reordered
  // element fails the comparison as well.
  for (auto c : doc.root().children()) {
    if (c.type() != pugi::node_element) continue;
    names.push_back(c.name());
    texts.push_back(xmlText(c));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Password", "TextDescription", "Zone", "PhoneNumber", "Role",
                                             "CryptoContainer"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"4711", r.fields.password, "ГКБ №1", "Город.Район 1", "+7 123", "0",
                                             ""}));
  // The device folder holds the same document; the page now shows it.
  EXPECT_EQ(test::readFile(f.devices() / r.fields.identifier / "DATA.xml"), xml);
  // A new object holds nothing from the first one, so an equal identifier and password show that
  // fill() read the folder and did not generate new ones.
  auto again = f.registration();
  again.fill();
  EXPECT_EQ(again.fields.identifier, r.fields.identifier);
  EXPECT_EQ(again.fields.password, r.fields.password);
  EXPECT_EQ(again.fields.zone, "Город.Район 1");
  EXPECT_EQ(f.values.ServerIP, "127.0.0.1");
}

// Each case breaks one precondition and must stop with that one message before the server is
// contacted or a device folder is made. An address of two blanks counts as none, yet it is stored
// in the profile as typed.
TEST(Registration, StopsWithTheChecksMessages) {
  struct Case {
    const char* name;
    std::string address, deviceName, zone;
    int cardiomodule;
    std::string message;
  };
  const Case cases[] = {
      {"no address", "  ", "1", "z", 5, kNoServerAddress},
      {"no cardiomodule", "127.0.0.1", "", "z", -1, kNoCardiomodule},
      {"number 0", "127.0.0.1", "", "z", 0, kNoCardiomodule},
      {"no zone", "127.0.0.1", "1", "", 5, kNoZone},
  };
  for (const Case& c : cases) {
    Registering f;
    writeManagersKey(f.settingsDir, "k");
    // The number matters only in the cases with an empty device name; 0 is refused just like -1.
    f.cardiomodule.number = c.cardiomodule;
    f.profile.serverAddress = c.address;
    auto r = f.registration();
    // The order is identifier, name, password, zone, phone. The identifier also names the device
    // folder checked below.
    r.fields = {"ID", c.deviceName, "p", c.zone, ""};
    EXPECT_FALSE(r.registerWorkstation(f.profile)) << c.name;
    EXPECT_EQ(f.messageTexts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(IniFile(f.program / "Profile" / "DWRServerDevice.ini").readString("START", "ServerIP"), c.address)
        << c.name << ": the profile is written first";
    EXPECT_EQ(f.server.connections(), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.devices() / "ID")) << c.name;
  }
}

TEST(Registration, FailedUploadLeavesTheWorkstationUnregistered) {
  Registering f;
  writeManagersKey(f.settingsDir, "k");
  // The server answers with -4, which reaches the user as its own message. With no device folder
  // left behind, a later fill() finds no registration to load.
  f.server.replyStatus = -4;
  auto r = f.registration();
  r.fields = {"ID", "12", "p", "z", ""};
  EXPECT_FALSE(r.registerWorkstation(f.profile));
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{"менеджер не авторизован"});
  EXPECT_FALSE(std::filesystem::exists(f.devices() / "ID"));
}

TEST(Registration, WithoutTheManagersKeyNothingIsSent) {
  Registering f;
  auto r = f.registration();
  r.fields = {"ID", "12", "p", "z", ""};
  EXPECT_FALSE(r.registerWorkstation(f.profile));
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kNoManagersKey});
  EXPECT_EQ(f.server.connections(), 0);
}

TEST(Registration, FillUsesTheFirstDeviceFolderAndNeedsNoCardiomodule) {
  Registering f;
  // BBB is made first and has no document; fill() must still take AAA. Its data.xml is found
  // although registering writes the name as DATA.xml.
  std::filesystem::create_directories(f.devices() / "BBB");
  test::writeFile(f.devices() / "AAA" / "data.xml",
                  cp::utf8ToCp1251("<?xml version='1.0' encoding='windows-1251'?><ROOT><Name>Старый</Name>"
                                   "<Password>pw</Password><Zone>Z</Zone><PhoneNumber>1</PhoneNumber></ROOT>"));
  f.cardiomodule.number = -1;
  auto r = f.registration();
  r.fill();
  EXPECT_EQ(r.fields.identifier, "AAA");
  EXPECT_EQ(r.fields.name, "Старый");
  EXPECT_EQ(r.fields.password, "pw");
  // The name came from the document, so the cardiomodule is not asked, here or in the registration
  // below, where its number of -1 would otherwise be refused.
  EXPECT_EQ(f.cardiomodule.reads, 0);
  writeManagersKey(f.settingsDir, "k");
  EXPECT_TRUE(r.registerWorkstation(f.profile));
  EXPECT_EQ(f.cardiomodule.reads, 0);
}

// Expert mode without a servers folder stops earlier than the other checks do: fill() makes no
// identity, and not even the profile is written.
TEST(Registration, ExpertModeWithoutServersDoesNothing) {
  Registering f;
  f.ctx.expertMode = true;
  auto r = f.registration();
  r.fill();
  EXPECT_TRUE(r.fields.identifier.empty());
  EXPECT_FALSE(r.registerWorkstation(f.profile));
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kNoServersFolder});
  EXPECT_FALSE(std::filesystem::exists(f.program / "Profile"));
}

TEST(ZoneChoice, ListsAndTree) {
  // Splitting trims the items and drops empty ones. Joining sorts and keeps duplicates, so В
  // appears twice.
  EXPECT_EQ(splitZoneList(" А.Б ,, В "), (std::vector<std::string>{"А.Б", "В"}));
  EXPECT_EQ(splitZoneList(""), std::vector<std::string>{});
  EXPECT_EQ(joinZoneList({"В", "А.Б", "В"}), "А.Б,В,В");

  Registering f;
  const std::string release =
      "<ROOT><Version>1</Version><Domain><Name>Город</Name><Items><Z><Name>Район</Name></Z></Items></Domain></ROOT>";
  // The reply is scrambled with the same key that is written to disk next; with a different one
  // the tree could not be read.
  f.server.blobToSend.assign(release.begin(), release.end());
  tele::keyScramble(f.server.blobToSend, "k");
  writeManagersKey(f.settingsDir, "k");
  auto r = f.registration();
  r.fields.zone = "Старая";
  Zone shown;
  std::vector<std::string> preset;
  // The callback gets the tree and the current zone split into rows. Its answer replaces the old
  // zone entirely and passes through the sorting join, so Город moves ahead of Город.Район.
  ASSERT_TRUE(r.chooseZones(f.profile, [&](const Zone& tree, const std::vector<std::string>& rows) {
    shown = tree;
    preset = rows;
    return std::optional<std::vector<std::string>>({"Город.Район", "Город"});
  }));
  EXPECT_EQ(shown.name, "Город");
  ASSERT_EQ(shown.children.size(), 1u);
  EXPECT_EQ(shown.children[0].name, "Район");
  EXPECT_EQ(preset, std::vector<std::string>{"Старая"});
  EXPECT_EQ(r.fields.zone, "Город,Город.Район");

  const std::vector<std::uint8_t> version2 = {'<', 'R', 'O', 'O', 'T', '>', '<', 'V', 'e', 'r', 's', 'i', 'o', 'n',
                                              '>', '2', '<', '/', 'V', 'e', 'r', 's', 'i', 'o', 'n', '>', '<', '/',
                                              'R', 'O', 'O', 'T', '>'};
  EXPECT_THROW(parseZoneTree(version2), tele::CentreError);
  try {
    // Empty data is reported with the wrong-password text and not as a version or XML problem.
    parseZoneTree({});
  } catch (const tele::CentreError& e) {
    EXPECT_STREQ(e.what(), "неверный пароль");
  }
}

}  // namespace
}  // namespace talvesk::settingsui

namespace talvesk::settingsui {
namespace {

// "Выбрать" beside the default expert: the chooser is asked with the
// registered device and the profile's proxy; a confirmed expert becomes the
// workstation's default expert, a cancelled choice keeps the one it had, and
// an unregistered workstation asks nobody.
TEST(DefaultExpert, TheChosenExpertBecomesTheWorkstationsDefault) {
  test::SettingsFixture f;
  SettingsPresenter w(f.ctx, 1280);
  w.create();
  w.show();
  int asked = 0;
  auto chooser = [&](const SettingsPresenter::ExpertChoice&) -> std::optional<SettingsPresenter::ChosenExpert> {
    ++asked;
    return std::nullopt;
  };
  w.chooseDefaultExpert(chooser);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kNotRegistered});

  const auto device = f.program / "Profile" / "Devices" / "0A1B2C";
  std::filesystem::create_directories(device);
  test::writeFile(device / "DATA.XML", cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>4711</Name>"
                                                        "<Password>секрет</Password><Zone>Север</Zone></ROOT>"));
  test::writeFile(f.program / "Profile" / "DWRServerDevice.ini",
                  "[START]\r\nServerIP=10.1.1.1\r\nProxy=1\r\nHost=10.2.2.2\r\nPort=3128\r\n");
  // Set after show(), so the form has not seen these values. The cancelled pass still expects E-1
  // in the form, which means the call itself brings the running values into it.
  f.running.ExpertIDDefault = "E-1";
  f.running.ExpertFIODefault = "Прежний";
  // The cancelled pass has to run first: once E-7 is accepted, the E-1 it expects is gone.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    std::optional<SettingsPresenter::ExpertChoice> seen;
    w.chooseDefaultExpert([&](const SettingsPresenter::ExpertChoice& c) -> std::optional<SettingsPresenter::ChosenExpert> {
      // Copied out because the argument is only a reference and the checks run after the call has
      // returned.
      seen = c;
      if (!confirm) return std::nullopt;
      return SettingsPresenter::ChosenExpert{"E-7", "Иванова А.А."};
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->device.deviceId, "0A1B2C");
    EXPECT_EQ(seen->device.name, "4711");
    EXPECT_EQ(seen->device.password, "секрет");
    EXPECT_TRUE(seen->profile.proxy);
    EXPECT_EQ(seen->profile.host, "10.2.2.2");
    EXPECT_EQ(seen->profile.port, "3128");
    EXPECT_EQ(f.values.DeviceZone, "Север");
    EXPECT_EQ(w.form().values.ExpertIDDefault, confirm ? "E-7" : "E-1");
    EXPECT_EQ(w.form().values.ExpertFIODefault, confirm ? "Иванова А.А." : "Прежний");
    // The running settings follow the choice at once, without a save().
    EXPECT_EQ(f.running.ExpertIDDefault, confirm ? "E-7" : "E-1");
  }
}

}  // namespace
}  // namespace talvesk::settingsui
