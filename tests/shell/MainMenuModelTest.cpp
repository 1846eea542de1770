/*
 * Checks the menu's plain functions without opening a window: which buttons show and where they
 * sit, the captions, the cardiograph chosen from ini text, and the values used for verification
 * and quick registration. Most tests pass settings in and compare the returned value. The scale
 * coefficient test goes through a real ini file, since lowering and restoring it must both reach
 * the disk. The last test fills an ECG with numbers that reveal their lead and sample, then looks
 * for them in the patient record.
 */
#include "shell/MainMenuModel.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace talvesk::app {
namespace {

using B = MenuButton;

// One row of the button table. The expected list is compared as a vector, so the order from top to
// bottom counts as much as the set of buttons.
struct LayoutCase {
  const char* name;
  MenuSwitches switches;
  std::vector<MenuButton> expected;
};

// GoogleTest finds this overload by argument type and prints the row's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class MenuColumn : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MenuColumn, ShowsTheButtonsTheSettingsAllow) {
  const MenuLayout l = layoutMainMenu(GetParam().switches, 1280);
  EXPECT_EQ(visibleButtons(l), GetParam().expected);
}

// Starts from the default switches, so a row states just what differs from them. The parameter is
// a plain function pointer, which means the lambdas passed here cannot capture anything.
MenuSwitches with(void (*f)(MenuSwitches&)) {
  MenuSwitches s;
  f(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuColumn,
    ::testing::Values(
        LayoutCase{"defaults", {},
                   {B::Registration, B::FerunWork, B::Catalog, B::Log, B::Statistic, B::PrintAppointmentCard, B::Setup,
                    B::Verification, B::Exit}},
        LayoutCase{"everything", with([](MenuSwitches& s) {
                     s.CityArchiveAvailable = true;
                     s.IsDebugBuild = true;
                     s.ShowSynchronyze = true;
                   }),
                   {B::Registration, B::FerunWork, B::Catalog, B::NetCatalog, B::Log, B::Statistic,
                    B::PrintAppointmentCard, B::Setup, B::Verification, B::CompareDiagnostic, B::Synchronyze, B::Exit}},
        LayoutCase{"nothing optional", with([](MenuSwitches& s) {
                     // Catalog disappears here because ArchiveWork is off as well; in the row
                     // "archive only", CMWork alone is off and Catalog stays.
                     s.CMWork = s.ArchiveWork = s.ECGJournal = s.Statistic = s.Print = s.Poverka = false;
                   }),
                   {B::FerunWork, B::Setup, B::Exit}},
        LayoutCase{"archive only", with([](MenuSwitches& s) { s.CMWork = false; }),
                   {B::FerunWork, B::Catalog, B::Log, B::Statistic, B::PrintAppointmentCard, B::Setup, B::Verification,
                    B::Exit}}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a test name, so "nothing optional"
      // has to become "nothing_optional".
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST(MainMenuLayout, PlacesButtonsInAColumnWithAGapBeforeExit) {
  const MenuLayout l = layoutMainMenu({}, 1280);
  EXPECT_EQ(l.menuWidth, 640);
  EXPECT_EQ(l.menuLeft, 320);
  EXPECT_EQ(l.menuTop, 50);
  // Follows the column down: the first button is at 8 and each next one 44 lower, which is 40 of
  // height and 4 of spacing. The ninth, Exit, lands at 8 + 8 * 44 + 20 = 380.
  int expectedTop = 8;
  for (const ButtonPlacement& b : l.buttons) {
    // Hidden buttons stay in the list but take no room, so expectedTop must not move for them.
    if (!b.visible) {
      EXPECT_FALSE(b.enabled);
      continue;
    }
    if (b.id == B::Exit) expectedTop += 20;
    EXPECT_EQ(b.top, expectedTop);
    EXPECT_EQ(b.left, 8);
    EXPECT_EQ(b.width, 640 - 16);
    EXPECT_EQ(b.height, 40);
    expectedTop += 44;
  }
  // Nine visible buttons, the exit gap and the closing margin.
  EXPECT_EQ(l.menuHeight, 8 + 9 * 44 + 20 + 4);
  EXPECT_EQ(l.termoWidth, 256);
  EXPECT_EQ(l.termoLeft, 32);
}

TEST(MainMenuLayout, CityArchiveViewDisablesRegistration) {
  MenuSwitches s;
  s.ViewArchive = 1;
  s.CityArchiveAvailable = false;  // ViewArchive 1 makes it unavailable
  const MenuLayout l = layoutMainMenu(s, 1024);
  // The index counts hidden buttons too: 0 is Registration and 3 is NetCatalog, as in the row
  // "everything". Registration stays in the column but cannot be pressed.
  EXPECT_TRUE(l.buttons[0].visible);
  EXPECT_FALSE(l.buttons[0].enabled);
  EXPECT_FALSE(l.buttons[3].visible);
}

TEST(MainMenuModel, CaptionsAndShortcuts) {
  EXPECT_STREQ(menuButton(B::Registration).caption, " 1. Работа с кардиомодулем");
  EXPECT_STREQ(menuButton(B::NetCatalog).caption, " А. Работа с сетевым архивом");
  EXPECT_STREQ(menuButton(B::Exit).shortcut, "0");
  // EXPECT_STREQ tells a null pointer from an empty string, so a button without a key has to carry
  // "" and not nullptr.
  EXPECT_STREQ(menuButton(B::CompareDiagnostic).shortcut, "");
  EXPECT_EQ(synchronyzeCaption(12), " 8. Синхронизация с сервером (12 ЭКГ)");
  EXPECT_EQ(synchronyzeHint(12), "Синхронизировать неотправленные ЭКГ (12 шт.)");
}

TEST(MainMenuModel, CardiographChoice) {
  struct Case {
    std::string ini;
    FerunChoice::Kind kind;
    int model;
  };
  // A model counts as configured when both its flag and its port are set, and letter case in
  // sections and keys does not matter. Ferun03 gives FerunList with model 0; ferun06, bormu02 and
  // ferun06TM give Ferun06List with models 1, 2 and 3. Ferun03 configured together with ferun06
  // leaves the choice to the user.
  const Case cases[] = {
      {"", FerunChoice::NotConfigured, 0},
      {"[options]\nferun03=1\n", FerunChoice::NotConfigured, 0},  // no port
      {"[options]\nferun03=1\nferunportnum=3\n", FerunChoice::FerunList, 0},
      {"[Options]\nFerun06=1\nFerun06PortNum=4\n", FerunChoice::Ferun06List, 1},
      {"[options]\nbormu02=1\nbormu02portnum=4\n", FerunChoice::Ferun06List, 2},
      {"[options]\nferun06TM=1\nferun06TMportnum=4\n", FerunChoice::Ferun06List, 3},
      // A flag without its port does not take the choice from the configured model.
      {"[options]\nferun06=1\nferun06portnum=4\nferun06TM=1\n", FerunChoice::Ferun06List, 1},
      {"[options]\nferun03=1\nferunportnum=3\nferun06=1\nferun06portnum=4\n", FerunChoice::AskUser, 0},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ASSERT_TRUE(ini.parse(c.ini));
    const FerunChoice f = chooseFerun(ini);
    EXPECT_EQ(f.kind, c.kind) << c.ini;
    EXPECT_EQ(f.Ferun06Model, c.model) << c.ini;
  }
  // The dialog's answer uses the same numbering as the models, with 0 standing for the FerunList
  // choice.
  EXPECT_EQ(ferunFromDialog(0).kind, FerunChoice::FerunList);
  EXPECT_EQ(ferunFromDialog(2).Ferun06Model, 2);
}

TEST(MainMenuModel, VerificationScaleCoefficient) {
  struct Case {
    std::string ini;
    int code;
    int firmware;
    double during;
    double restored;
  };
  // Codes 2 and 4 lower the coefficient by 0.03, code 3 by 0.01. With code 2 the starting value
  // depends on the firmware, 0.51 for 5 and 1.0 for 3 or 13, and that value is also what comes
  // back afterwards.
  const Case cases[] = {
      {"[Options]\n", 2, 5, 0.48, 0.51},
      {"[Options]\n", 2, 3, 0.97, 1.0},
      {"[Options]\n", 2, 13, 0.97, 1.0},
      {"[Options]\nKVXScaleCoef=0.6\n", 3, 5, 0.59, 0.6},
      {"[Options]\nKVXScaleCoef=0.6\n", 4, 5, 0.57, 0.6},
      {"[Options]\nKVXScaleCoef=0.7\n", 2, 5, 0.48, 0.51},  // code 2 rewrites the coefficient first
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::writeFile(dir / "ecg.ini", c.ini);
    IniFile ini(dir / "ecg.ini");
    // The result has to be kept until restoreScaleCoef gets it. Both checks open the file anew, so
    // a change held just in ini's memory would fail.
    const double k = lowerScaleCoefForVerification(ini, c.code, c.firmware);
    EXPECT_NEAR(IniFile(dir / "ecg.ini").readFloat("options", "kvxscalecoef", 0), c.during, 1e-9) << c.ini;
    restoreScaleCoef(ini, k);
    EXPECT_NEAR(IniFile(dir / "ecg.ini").readFloat("options", "kvxscalecoef", 0), c.restored, 1e-9) << c.ini;
  }
}

TEST(MainMenuModel, QuickRegistrationNames) {
  // The numbers are joined without leading zeros: 3 February gives "23" after the year, and 9:05
  // gives "95". With the last argument true, everything goes into the surname, separated by
  // blanks.
  const QuickNames split = quickRegistrationNames(2024, 2, 3, 9, 5, 7, false);
  EXPECT_EQ(split.surname, "202423");
  EXPECT_EQ(split.firstName, "95");
  EXPECT_EQ(split.patronymic, "7");
  const QuickNames one = quickRegistrationNames(2024, 12, 31, 23, 59, 0, true);
  EXPECT_EQ(one.surname, "20241231 2359 0");
  EXPECT_EQ(one.firstName, "");
}

// A 10 s recording at 250 Hz whose lead k carries k * 1000 + sample number.
void fillRamp(TW12ECGObj& ecg) {
  // Ten seconds at 250 Hz make 2500 samples per lead. The largest value, 12 * 1000 + 2500 = 14500,
  // fits in 16 bits.
  ASSERT_TRUE(ecg.SetECGFormat(12, 10, 250));
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 1; i <= ecg.SamplesCount; ++i)
      ecg.UnPackedECG[static_cast<std::size_t>(lead - 1)][static_cast<std::size_t>(i - 1)] =
          static_cast<std::int16_t>(lead * 1000 + i);
}

TEST(MainMenuModel, VerificationRecordTakesTheRecording) {
  using namespace std::chrono;
  TW12ECGObj ecg;
  fillRamp(ecg);
  // An ASSERT that fails inside fillRamp leaves just that function, so the sample count is checked
  // again before the test relies on it.
  ASSERT_EQ(ecg.SamplesCount, 2500);
  TPacientInfo record;
  // The record starts with another patient's data and lead list, so values left standing would
  // show up in the checks below.
  record.setFIO("Иванов Иван");
  record.setBirthYear(1960);
  record.LeadList[0] = 8;
  record.LeadList[15] = 1;  // left by a study of the first cardiograph family
  const local_days today{2026y / December / 17d};
  fillVerificationRecord(record, ecg, today);

  EXPECT_EQ(record.FIO(), "ПОВЕРКА");
  EXPECT_EQ(record.BirthYear2Digit(), 0);
  EXPECT_EQ(floor<days>(record.InputDate()), today);
  EXPECT_EQ(record.LeadList[0], 12);
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(record.LeadList[static_cast<std::size_t>(k)], k);
  EXPECT_EQ(record.LeadList[15], 0);
  struct Sample {
    int lead, index;  // index counts from 0 in the record's buffers
    int expected;
  };
  // Leads count from 1 and samples from 0, so lead 7 at 2499 holds 7 * 1000 + 2500 = 9500. The
  // fifth row needs kVerificationSamples to exceed 2500, leaving a zero-filled tail after the
  // recording.
  const Sample samples[] = {
      {1, 0, 1001}, {12, 0, 12001}, {7, 2499, 9500},
      {7, 2500, 0}, {12, kVerificationSamples - 1, 0},  // beyond the recording
      {1, kVerificationSamples, 0},                    // beyond the copied span
  };
  for (const Sample& c : samples) {
    EXPECT_EQ(record.MainSamples().at(c.lead, c.index), c.expected) << c.lead << ":" << c.index;
  }
}

}  // namespace
}  // namespace talvesk::app
