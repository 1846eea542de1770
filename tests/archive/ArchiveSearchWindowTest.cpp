// "Поиск по архиву" offscreen against the centre's stand-in: the patients
// found, the recordings of the chosen one oldest first, the load button
// following the ticks, the load of the ticked recordings, and the archive's
// filters cleared when the window closes after a load (and only then).
#include "archive/ui/ArchiveSearchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "CentrePackageFixture.h"
#include "DatabaseTestSupport.h"
#include "StoreFixture.h"
#include "TestSupport.h"
#include "core/CodePage.h"
#include "shell/DeviceProfile.h"

namespace talvesk::archive {
namespace {

constexpr const char* kKey = "key-s";
constexpr std::int32_t kServerPatient = 903;

void ensureApplication() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // static. The application is made once and shared by the tests of the process, since Qt allows
  // one instance at a time.
  static int argc = 1;
  static char name[] = "test_archive_centre_window";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Each test gets its own database, program folder and scripted centre. The centre is declared
// before the patient that is built on it, so it is also destroyed after it.
class PacSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    centre.onDevice(8, [](test::Peer& p) {
      p.plainText();
      // The text is converted because its XML header declares windows-1251, while the literals
      // here are UTF-8; without this the Cyrillic name would not be read back as it was written.
      p.sendText(cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Objects><A><ID>" +
                                  std::to_string(kServerPatient) +
                                  "</ID><Name>ОРЛОВА ВЕРА</Name><BirthDate>07.08.1944</BirthDate><Gender>Ж</Gender>"
                                  "<Address>Псков</Address></A></Objects></ROOT>"));
      p.word();
    });
    test::CentreMeasurement later, earlier;
    // The name holds day, month, year and time in two digits each: 150307101502 appears in the
    // list as 15.03.07 10:15.
    later.name = "150307101502";
    later.fio = "ОРЛОВА ВЕРА";
    later.gender = "Ж";
    earlier.name = "020307235959";
    earlier.fio = "ОРЛОВА ВЕРА";
    earlier.gender = "Ж";
    // After the load these two values are looked for in the study row: 12 in CONSULTING and the
    // bytes 5 and 6 in DECISION.
    earlier.tactic = 12;
    earlier.answer = {5, 6};
    // The newer recording is added first, so a list that merely kept this order would fail the
    // oldest-first check.
    patient.add(later);
    patient.add(earlier);
  }
  // The callbacks capture the fixture, so a window built from them must not outlive it; the tests
  // keep their windows as locals.
  CentreArchiveSearch::Services services() {
    CentreArchiveSearch::Services s;
    s.centre = [this]() -> std::unique_ptr<ICentreArchive> {
      // Each call makes a new client for the loopback centre. It has to use the same key that the
      // centre was built with.
      return std::make_unique<CentreArchive>(test::loopbackEndpoint(centre, "dev-s", kKey), false);
    };
    s.message = [this](const QString& m) { messages.push_back(m); };
    s.work = [this] { return &base.db(); };
    s.settings = test::testSettings();
    s.tempDir = program.path() / "Temp";
    return s;
  }

  test::TemplateCopy base;
  test::TempDir program;
  test::FakeCentre centre{kKey};
  test::CentreOfOnePatient patient{centre, kServerPatient};
  std::vector<QString> messages;
};

// Walks through one whole visit: search, choice of a patient, ticking, load, and a second showing.
// The steps depend on each other, since the recordings are asked for by the current patient row
// and the load takes the ticked recordings.
TEST_F(PacSelectTest, SearchChooseTickAndLoad) {
  int cleared = 0;
  TFPacSelect w(services(), [&cleared] { ++cleared; });
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Поиск по архиву"));
  w.show();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  w.edName->setText(QStringLiteral("ОРЛОВА"));
  w.btnPacSearch->click();
  ASSERT_EQ(w.lvPac->topLevelItemCount(), 1);
  QTreeWidgetItem* row = w.lvPac->topLevelItem(0);
  EXPECT_EQ(row->text(0), QStringLiteral("ОРЛОВА ВЕРА"));
  // The centre sent 07.08.1944; the list shows just the year.
  EXPECT_EQ(row->text(1), QStringLiteral("1944"));
  EXPECT_EQ(row->text(2), QStringLiteral("Ж"));
  EXPECT_EQ(row->text(3), QStringLiteral("Псков"));
  EXPECT_EQ(row->data(0, Qt::UserRole).toInt(), kServerPatient);
  EXPECT_EQ(w.lvPac->header()->sectionSize(0), 163);

  w.lvPac->setCurrentItem(row);
  // Works on the current row, so the row has to be made current first.
  w.RzButton1->click();
  EXPECT_EQ(w.lblEcg->text(), QStringLiteral("ЭКГ ОРЛОВА ВЕРА"));
  ASSERT_EQ(w.chStList->count(), 2);
  EXPECT_EQ(w.chStList->item(0)->text(), QStringLiteral("02.03.07 23:59"));
  EXPECT_EQ(w.chStList->item(1)->text(), QStringLiteral("15.03.07 10:15"));
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled()) << "a new list leaves the button as it was";
  w.chStList->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(w.BtnSaveESelectedECGs->isEnabled());
  w.BtnDeselectAll->click();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  // Ticked again because the deselect button has just cleared it; without a tick the load button
  // would stay disabled.
  w.chStList->item(0)->setCheckState(Qt::Checked);

  w.BtnSaveESelectedECGs->click();
  // The load is over when click() returns, so the result, the message and the database can be
  // checked without waiting.
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(cleared, 1) << "closing after a load clears the archive's filters";
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(kLoadFinished)});
  // The recording left unticked must not be fetched at all.
  EXPECT_EQ(patient.downloadsOf("150307101502"), 0);
  const auto rows = test::select(base.db(), "SELECT consulting, send, decision FROM study");
  ASSERT_EQ(rows.size(), 1u);
  // The result is keyed by upper-case column names, although the query writes them in lower case.
  EXPECT_EQ(rows[0].at("CONSULTING").toInt(), 12);
  EXPECT_EQ(rows[0].at("SEND").toInt(), 1);
  EXPECT_EQ(rows[0].at("DECISION").toByteArray(), QByteArray("\x05\x06", 2));

  // Shown again it starts empty; closed without a load it leaves the filters.
  w.show();
  EXPECT_EQ(w.lvPac->topLevelItemCount(), 0);
  EXPECT_EQ(w.chStList->count(), 0);
  EXPECT_TRUE(w.edName->text().isEmpty());
  w.BtnCancel->click();
  // Still 1: the load of the first showing must not count again when the second one is cancelled.
  EXPECT_EQ(cleared, 1);
}

TEST_F(PacSelectTest, SelectAllOnAnEmptyListKeepsTheLoadDisabled) {
  TFPacSelect w(services(), {});
  w.show();
  w.BtnSelectAll->click();
  EXPECT_FALSE(w.BtnSaveESelectedECGs->isEnabled());
  // The name field is still empty, so the search ends in a message asking for a name.
  w.btnPacSearch->click();
  EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(kSearchEnterName)});
}

// A click in the year field selects its whole text, so a typed year replaces
// the old one instead of joining it.
TEST_F(PacSelectTest, AClickInTheYearFieldSelectsItsText) {
  TFPacSelect w(services(), {});
  w.show();
  w.nGR->setValue(1956);
  // The spin box takes mouse and key input through its inner line edit, so the click has to be
  // sent there.
  QLineEdit* year = w.nGR->findChild<QLineEdit*>();
  ASSERT_NE(year, nullptr);
  // Drops any selection left by setValue, so that the one checked below comes from the click.
  year->deselect();
  QTest::mouseClick(year, Qt::LeftButton, {}, QPoint(2, year->height() / 2));
  // Lets work queued by the click run before the selection is read.
  QApplication::processEvents();
  EXPECT_EQ(year->selectedText(), QStringLiteral("1956"));
  QTest::keyClicks(year, "1961");
  EXPECT_EQ(w.nGR->value(), 1961);
}

// Which profile the centre's studies, comparisons and archive search connect
// with: the device profile, or in expert mode the last server of Servers (in
// name order) with the expert's password as the key; without a Servers folder
// expert mode has no centre at all.
TEST(CentreProfileModeTest, ProfileFoldersAndModeGiveTheEndpoint) {
  auto device = [](const std::filesystem::path& folder, const std::string& name, const std::string& password,
                   const std::string& zone) {
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "DATA.XML", cp::utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Name>" +
                                                          name + "</Name><Password>" + password + "</Password><Zone>" +
                                                          zone + "</Zone></ROOT>"));
  };
  auto ini = [](const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    test::writeFile(file, text);
  };
  // The layouts cover a Servers folder that is missing, empty or filled, and a program folder
  // without a device profile.
  enum Layout { DeviceOnly, DeviceAndServers, EmptyServers, ServersOnly };
  auto lay = [&](const std::filesystem::path& p, Layout layout) {
    if (layout != ServersOnly) {
      ini(p / "Profile" / "DWRServerDevice.ini", "[START]\r\nServerIP=10.0.0.1\r\nServerPort=6001\r\nProxy=0\r\n");
      device(p / "Profile" / "Devices" / "dev-d", "DEV", "dev-key", "Север");
    }
    if (layout == EmptyServers) std::filesystem::create_directories(p / "Servers");
    if (layout == DeviceAndServers || layout == ServersOnly) {
      // Server A sorts before B and must not be chosen. Its address, device, zone and proxy
      // setting all differ from those of B, so a wrong pick shows up in the compared values.
      ini(p / "Servers" / "A" / "Profile" / "DWRServerExpert.ini", "[START]\r\nServerIP=10.0.0.9\r\nProxy=0\r\n");
      device(p / "Servers" / "A" / "Profile" / "Experts" / "exp-a", "EXPA", "a-key", "Запад");
      ini(p / "Servers" / "B" / "Profile" / "DWRServerExpert.ini",
          "[START]\r\nServerIP=10.0.0.2\r\nServerPort=7001\r\nProxy=1\r\nHost=10.9.9.9\r\nPort=1081\r\n");
      // The stored key must not come back in expert mode: the table expects the password from the
      // mode instead.
      device(p / "Servers" / "B" / "Profile" / "Experts" / "exp-b", "EXPB", "stored-key", "Юг");
    }
  };
  struct Case {
    const char* what;
    Layout layout;
    bool expert;
    std::optional<std::string> deviceId;  // nothing: no endpoint
    // The server column is checked even where no endpoint is expected; ":5001" is an empty address
    // with the port a profile has when no file sets it.
    std::string key, zone, proxy, server;
  };
  const std::vector<Case> table = {
      {"device mode", DeviceAndServers, false, "dev-d", "dev-key", "Север", "", "10.0.0.1:6001"},
      {"device mode, no Servers", DeviceOnly, false, "dev-d", "dev-key", "Север", "", "10.0.0.1:6001"},
      {"expert mode: the last server", DeviceAndServers, true, "exp-b", "expert-pw", "Юг", "10.9.9.9:1081",
       "10.0.0.2:7001"},
      {"expert mode without Servers", DeviceOnly, true, std::nullopt, "", "", "", ":5001"},
      {"expert mode, Servers without a server", EmptyServers, true, std::nullopt, "", "", "", ":5001"},
      {"device mode without a device", ServersOnly, false, std::nullopt, "", "", "", ":5001"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so files of one layout cannot leak into the next.
    test::TempDir program;
    lay(program.path(), c.layout);
    // The expert password is passed in device mode as well, where the key must still be the
    // device's own.
    const settings::CentreMode mode{c.expert, "expert-pw"};
    const app::ServerProfile server = app::readServerProfile(program.path(), c.expert);
    EXPECT_EQ(server.ServerIP + ":" + std::to_string(server.ServerPort), c.server);
    const auto e = centreEndpointOf(program.path(), QStringLiteral("h"), 1, mode);
    // Once both sides agree, a present endpoint also means a present expected id, so the
    // dereferences after the next line are valid.
    ASSERT_EQ(e.has_value(), c.deviceId.has_value());
    if (!e) continue;
    EXPECT_EQ(e->device.deviceId, *c.deviceId);
    EXPECT_EQ(e->device.password, c.key);
    EXPECT_EQ(e->zone, c.zone);
    // A missing proxy becomes an empty string, so a proxy that turns up where none is expected
    // fails the comparison too.
    EXPECT_EQ(e->proxy ? e->proxy->host + ":" + std::to_string(e->proxy->port) : std::string(), c.proxy);
    if (e->proxy) {
      EXPECT_EQ(e->proxy->user, "JkiyrbFumv") << "the profile's default proxy login";
    }
  }
}

}  // namespace
}  // namespace talvesk::archive
