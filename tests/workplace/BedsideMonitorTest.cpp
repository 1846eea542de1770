/*
 * Checks how a patient's entry fields become the start file of the bedside monitor program and how
 * that program is started. The lead order and the start record are checked first as plain values.
 * The later tests run the whole button action in temporary folders, with a small shell script in
 * place of the program and callbacks that record messages and work mode changes. The script's log
 * and its copy of the start file show what the program really received. The action goes through
 * entry check, lead choice, start file and program start, and the tests stop it at different
 * points to see what is left behind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "platform/ProgramLauncher.h"
#include "core/CodePage.h"
#include "workplace/BedsideMonitor.h"

namespace talvesk::workplace {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the Windows-1251 comparison needs. A file that
// cannot be opened gives an empty string, so a missing log shows up as a failed comparison.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RegistrationPatient patient() {
  RegistrationPatient p;
  p.card = QStringLiteral("К-17");
  p.surname = QStringLiteral("ИВАНОВА");
  p.name = QStringLiteral("АННА");
  p.patronymic = QStringLiteral("СЕРГЕЕВНА");
  p.birthDay = QStringLiteral("5");
  // The month is an index from zero, unlike the day: day "5" with month "0" comes out as 05.01,
  // the fifth of January.
  p.birthMonth = QStringLiteral("0");
  p.birthYear = QStringLiteral("1925");
  p.genderIndex = 1;
  p.constitutionIndex = 2;
  p.ads = 120;
  p.add = 80;
  p.doctor = QStringLiteral("ПЕТРОВ");
  p.diagnosis1 = QStringLiteral("ИБС");
  p.otdel = QStringLiteral("ТЕРАПИЯ");
  p.area = QStringLiteral("5");
  p.address = QStringLiteral("УЛ. ЛЕНИНА, 1");
  p.policy = QStringLiteral("123");
  return p;
}

TEST(BedsideMonitorTest, LeadOrderPutsTheChosenChestLeadsAfterTheLimbLeads) {
  // Bit k of the mask chooses chest lead Vk, which has lead number 6 + k: bits 2 and 5 give 8 and
  // 11. The chosen leads close up behind the six limb leads and zeros fill the rest of the twelve
  // places. 126 has bits 1 to 6 set, so nothing is left to fill.
  EXPECT_EQ(prikrovatLeadOrder((1u << 2) | (1u << 5)), (std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 8, 11, 0, 0, 0, 0}));
  EXPECT_EQ(prikrovatLeadOrder(0), (std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(prikrovatLeadOrder(126), (std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(BedsideMonitorTest, StartRecordFromTheEntryFields) {
  struct Case {
    const char* what;
    QString year;
    int current;
    QString birthday;
  };
  // Only two-digit years depend on the current year. With 2026, "25" becomes 2025, while "27"
  // would lie in the future as 2027 and so becomes 1927.
  const Case cases[] = {
      {"four digits stay, also when their last two lie in the future", QStringLiteral("1925"), 2026,
       QStringLiteral("05.01.1925")},
      {"four digits", QStringLiteral("1980"), 2026, QStringLiteral("05.01.1980")},
      {"two digits of this century", QStringLiteral("25"), 2026, QStringLiteral("05.01.2025")},
      {"two digits of the last century", QStringLiteral("27"), 2026, QStringLiteral("05.01.1927")},
  };
  for (const Case& c : cases) {
    RegistrationPatient p = patient();
    p.birthYear = c.year;
    EXPECT_EQ(FillStartXmlObject(p, false, false, c.current).Birthday, c.birthday) << c.what;
  }
  const StartXmlObject o = FillStartXmlObject(patient(), false, true, 2026);
  EXPECT_EQ(o.Fio, QStringLiteral("ИВАНОВА АННА СЕРГЕЕВНА"));
  EXPECT_EQ(o.Pol, QStringLiteral("Ж"));
  EXPECT_EQ(o.Constitution, QStringLiteral("АСТЕНИК"));
  EXPECT_EQ(o.AD, QStringLiteral("120.80"));
  EXPECT_EQ(o.Palata, QStringLiteral("5")) << "the ward in place of the area";
  EXPECT_TRUE(o.Area.isEmpty());
  RegistrationPatient one = patient();
  // With the first flag set, the surname field holds the full name: the name and patronymic are
  // still filled in here but must not be added to Fio.
  one.surname = QStringLiteral("ИВАНОВА АННА");
  one.genderIndex = 0;
  // An index with no constitution of its own falls back to НОРМОСТЕНИК.
  one.constitutionIndex = 7;
  const StartXmlObject p = FillStartXmlObject(one, true, false, 2026);
  EXPECT_EQ(p.Fio, QStringLiteral("ИВАНОВА АННА"));
  EXPECT_EQ(p.Pol, QStringLiteral("М"));
  EXPECT_EQ(p.Constitution, QStringLiteral("НОРМОСТЕНИК"));
  EXPECT_EQ(p.Area, QStringLiteral("5"));
}

// The launcher waits for the program's end in an event loop.
void ensureApplication() {
  // Static because the application object refers to these for as long as it lives, well after this
  // function has returned.
  static int argc = 1;
  static char name[] = "test_workplace_commands";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A program in place of the bedside monitor that logs its arguments and
// keeps a copy of the start file it was given.
struct BedsideProgram {
  test::TempDir folder, home;
  BedsideProgram() {
    ensureApplication();
    const fs::path script = folder.path() / "TalveskPrikrovat";
    // The stream is a temporary, so the script is written out and closed at the end of this
    // statement, before anything tries to run it. "$2" is the argument after -STARTXML, the start
    // file's path; the copy proves that the file was complete when the program ran.
    std::ofstream(script) << "#!/bin/sh\n"
                             "dir=$(dirname \"$0\")\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/args.log\"; done\n"
                             "cp \"$2\" \"$dir/seen.xml\"\n";
    // A newly written file is not executable, so without this the launcher could not start the
    // script.
    fs::permissions(script, fs::perms::owner_all);
  }
};

TEST(BedsideMonitorTest, StartWritesTheStartFileInWindows1251AndStartsTheProgram) {
  BedsideProgram program;
  platform::ProgramLauncher launcher(program.home.path());
  std::vector<int> modes;
  std::vector<QString> messages;
  int chooserShown = 0;
  // The three callbacks start empty and are filled in below, before the click uses them.
  BedsideStart s{program.home.path(), QString::fromStdString(program.folder.path().string()), false, false, 2026, launcher, {}, {}, {}};
  s.message = [&](const QString& m) { messages.push_back(m); };
  s.selectChestLeads = [&]() -> std::optional<std::uint16_t> {
    ++chooserShown;
    return static_cast<std::uint16_t>((1u << 2) | (1u << 5));  // V2, V5
  };
  s.setWorkMode = [&](int m) { modes.push_back(m); };
  ASSERT_TRUE(BtnPrikrovatMonitorClick(s, patient()));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(modes, std::vector<int>{0});

  const fs::path startFile = program.home.path() / "Temp" / "prikrovat.xml";
  // One argument a line, in the order given: the path must directly follow -STARTXML.
  EXPECT_EQ(readAll(program.folder.path() / "args.log"), "-STARTXML\n" + startFile.string() + "\n-LEADS12\n");
  const std::string bytes = readAll(startFile);
  EXPECT_EQ(readAll(program.folder.path() / "seen.xml"), bytes);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Code></Code><DataPacient>"
      "<Amcart>К-17</Amcart><Fio>ИВАНОВА АННА СЕРГЕЕВНА</Fio><Birthday>05.01.1925</Birthday><Pol>Ж</Pol>"
      "<Constitution>АСТЕНИК</Constitution><AD>120.80</AD><Doctor>ПЕТРОВ</Doctor><Diagnosys>ИБС</Diagnosys>"
      "<Otdel>ТЕРАПИЯ</Otdel><Area>5</Area><Palata></Palata><Address>УЛ. ЛЕНИНА, 1</Address><Workplace></Workplace>"
      "<Policy>123</Policy><Medic></Medic>"
      "<Leads xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"bin.base64\">AQIDBAUGCAsAAAAA</Leads>"
      "</DataPacient></ROOT>";
  // The expected text is UTF-8 in this source, so it is converted before the byte for byte
  // comparison.
  EXPECT_EQ(bytes, cp::utf8ToCp1251(expected));
  // Windows-1251 itself, not UTF-8: "Ж" is one byte 0xC6, "ИВАНОВА" is C8 C2 C0 CD CE C2 C0.
  EXPECT_NE(bytes.find("<Pol>\xC6</Pol>"), std::string::npos);
  EXPECT_NE(bytes.find("<Fio>\xC8\xC2\xC0\xCD\xCE\xC2\xC0 "), std::string::npos);
  // In UTF-8 each Cyrillic letter would take two bytes and the file would be longer than its
  // character count.
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(QString::fromStdString(expected).size())) << "one byte a character";
}

TEST(BedsideMonitorTest, NothingIsWrittenOrStartedWhenTheEntryOrTheLeadChoiceStops) {
  // The first run fails the entry check on an empty surname and gives one message. The second
  // passes it, but the lead chooser returns no value, which ends the action silently.
  for (bool badEntry : {true, false}) {
    BedsideProgram program;
    platform::ProgramLauncher launcher(program.home.path());
    std::vector<int> modes;
    std::vector<QString> messages;
    BedsideStart s{program.home.path(), QString::fromStdString(program.folder.path().string()), false, false, 2026, launcher, {}, {}, {}};
    s.message = [&](const QString& m) { messages.push_back(m); };
    s.selectChestLeads = [] { return std::optional<std::uint16_t>{}; };
    s.setWorkMode = [&](int m) { modes.push_back(m); };
    RegistrationPatient p = patient();
    if (badEntry) p.surname.clear();
    EXPECT_FALSE(BtnPrikrovatMonitorClick(s, p));
    EXPECT_EQ(messages.size(), badEntry ? 1u : 0u);
    EXPECT_FALSE(fs::exists(program.home.path() / "Temp" / "prikrovat.xml"));
    EXPECT_FALSE(fs::exists(program.folder.path() / "args.log"));
    EXPECT_TRUE(modes.empty());
  }
}

TEST(BedsideMonitorTest, AMissingProgramIsReportedAndTheWorkPlaceStays) {
  ensureApplication();
  // The folder named empty takes the place of the program folder, so there is nothing to start.
  test::TempDir home, empty;
  platform::ProgramLauncher launcher(home.path());
  std::vector<int> modes;
  std::vector<QString> messages;
  BedsideStart s{home.path(), QString::fromStdString(empty.path().string()), false, false, 2026, launcher, {}, {}, {}};
  s.message = [&](const QString& m) { messages.push_back(m); };
  // A mask of 0 is still a choice, limb leads only, and the action goes on; an empty optional
  // would have stopped it before the start file.
  s.selectChestLeads = [] { return std::optional<std::uint16_t>{0}; };
  s.setWorkMode = [&](int m) { modes.push_back(m); };
  EXPECT_FALSE(BtnPrikrovatMonitorClick(s, patient()));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("TalveskPrikrovat")));
  // The work mode changes only after a successful start, so a failed one leaves the work place as
  // it was.
  EXPECT_TRUE(modes.empty());
  EXPECT_TRUE(fs::exists(home.path() / "Temp" / "prikrovat.xml")) << "the start file is written before the start";
}

}  // namespace
}  // namespace talvesk::workplace
