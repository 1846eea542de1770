/*
 * Runs the application's start-up with a fixture and works the real main menu through its buttons
 * and actions. Each test prepares the fixture first, some with an ecg.ini or replacement services,
 * then puts its steps into options.started and calls run(), which hands that callback the main
 * window. The callbacks capture the test's locals by reference, so these must live until run()
 * returns. Checks placed after run() look at what the callbacks collected or what is left on disk.
 */
#include "shell/MainMenuWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QPushButton>

#include <algorithm>

#include "StartupFixture.h"
#include "core/IniFile.h"
#include "shell/MainForm.h"
#include "shell/SmallWindows.h"

namespace talvesk::app {
namespace {

using test::StartupFixture;

// The menu's visible buttons by their place from top to bottom.
std::vector<std::string> columnOf(TFMainMenu& menu) {
  // isVisible() is true for a button just while the windows around it are shown too, so this must
  // be called with the menu on screen.
  std::vector<QPushButton*> shown;
  for (const MenuButtonInfo& info : menuButtons())
    if (menu.button(info.id)->isVisible()) shown.push_back(menu.button(info.id));
  // Sorting by y() makes the result follow the screen and not the order of menuButtons(), so a
  // button placed wrongly shows up as a wrong order.
  std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  std::vector<std::string> out;
  for (auto* b : shown) out.push_back(b->objectName().toStdString());
  return out;
}

// The column lists object names from top to bottom as they appear when IsDebugBuild() is false.
struct ColumnCase {
  const char* name;
  const char* ini;
  std::vector<std::string> column;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class MenuColumnOnScreen : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(MenuColumnOnScreen, ShowsTheButtonsOfTheSettings) {
  StartupFixture f;
  // The settings have to be on disk before run(), because the menu is already built when the
  // started callback gets it.
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", GetParam().ini);
  // A build for the developers adds the diagnostics comparison after verification.
  std::vector<std::string> expected = GetParam().column;
  // The extra button goes before BtnSynchronyze if the row has it, otherwise before BtnExit. As
  // each row ends with BtnExit, the search always finds a place. In "reduced" it therefore follows
  // BtnSetup.
  if (IsDebugBuild()) {
    auto at = std::find_if(expected.begin(), expected.end(),
                           [](const std::string& n) { return n == "BtnSynchronyze" || n == "BtnExit"; });
    expected.insert(at, "BtnCompareDiagnostic");
  }
  f.options.started = [&](TFBase& base) { EXPECT_EQ(columnOf(*base.mainMenu()), expected); };
  EXPECT_EQ(f.run(), RunOutcome::Finished);
}

// An Address under [Common] brings in BtnNetCatalog, but ViewArchive=1 takes it away again even
// with the address present. In "reduced", CMWork=0 removes BtnRegistration while BtnCatalog stays,
// since ArchiveWork is not switched off.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuColumnOnScreen,
    ::testing::Values(
        ColumnCase{"defaults", "",
                   {"BtnRegistration", "BtnFerunWork", "BtnCatalog", "BtnLog", "BtnStatistic",
                    "BtnPrintAppointmentCard", "BtnSetup", "BtnVerification", "BtnExit"}},
        ColumnCase{"city archive and sync",
                   "[Options]\r\nShowSynchronyze=1\r\n[Common]\r\nAddress=server:/base\r\n",
                   {"BtnRegistration", "BtnFerunWork", "BtnCatalog", "BtnNetCatalog", "BtnLog", "BtnStatistic",
                    "BtnPrintAppointmentCard", "BtnSetup", "BtnVerification", "BtnSynchronyze", "BtnExit"}},
        ColumnCase{"reduced",
                   "[options]\r\nCMWork=0\r\nECGJournal=0\r\nStatistic=0\r\nPrint=0\r\nPoverka=0\r\n",
                   {"BtnFerunWork", "BtnCatalog", "BtnSetup", "BtnExit"}},
        ColumnCase{"city archive view", "[options]\r\nViewArchive=1\r\n[Common]\r\nAddress=server:/base\r\n",
                   {"BtnRegistration", "BtnFerunWork", "BtnCatalog", "BtnLog", "BtnStatistic",
                    "BtnPrintAppointmentCard", "BtnSetup", "BtnVerification", "BtnExit"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MainMenuWindow, CityArchiveViewDisablesRegistration) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nViewArchive=1\r\n");
  f.options.started = [&](TFBase& base) {
    EXPECT_FALSE(base.mainMenu()->button(MenuButton::Registration)->isEnabled());
    // The action holds the keyboard shortcut. Were just the button disabled, the key would still
    // start registration.
    EXPECT_FALSE(base.mainMenu()->action(MenuButton::Registration)->isEnabled());
    EXPECT_TRUE(base.mainMenu()->button(MenuButton::Catalog)->isEnabled());
  };
  f.run();
}

TEST(MainMenuWindow, ButtonsCarryTheirCaptionsAndKeys) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    TFMainMenu& m = *base.mainMenu();
    EXPECT_EQ(m.button(MenuButton::Catalog)->text().toStdString(), " 2. Работа с архивом");
    // The shortcut sits on the action and the caption on the button, so the digit in the text and
    // the key that works are checked separately.
    EXPECT_EQ(m.action(MenuButton::Catalog)->shortcut().toString().toStdString(), "2");
    EXPECT_EQ(m.action(MenuButton::Exit)->shortcut().toString().toStdString(), "0");
    EXPECT_EQ(m.aExtrModeRegistration->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(m.LblCaption->text().toStdString(), "Режим работы");
    EXPECT_EQ(m.windowTitle().toStdString(), "ТАЛВЕСК-12");
    // The column is centred and half the screen wide.
    const int w = base.screen().width;
    EXPECT_EQ(m.Menu->width(), w / 2);
    EXPECT_EQ(m.Menu->x(), (w - w / 2) / 2);
  };
  f.run();
}

TEST(MainMenuWindow, WorkingModesSwitchAndCloseEachOthersWindows) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    TFMainMenu& m = *base.mainMenu();
    // click() runs the handler before it returns, so the new mode can be checked on the next line.
    m.button(MenuButton::Catalog)->click();
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmKatalog);
    EXPECT_TRUE(base.windowVisible(WorkWindow::Katalog));
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(base.windows().window(WorkWindow::Katalog)->windowTitle().toStdString(), "Работа с архивом");

    // Goes from one working mode straight to another without passing the menu, so the switch
    // itself has to close the archive window.
    base.setTalveskWorkMode(TTalveskWorkMode::twmCardiomodule);
    EXPECT_TRUE(base.windowVisible(WorkWindow::RegCM));
    EXPECT_FALSE(base.windowVisible(WorkWindow::Katalog));
    // The work window begins below the band at the top of the screen and must not cover it.
    EXPECT_EQ(base.windows().window(WorkWindow::RegCM)->geometry().top(), kBandHeight);

    // The stand-in's own button hands control back to the menu.
    auto* close = base.windows().window(WorkWindow::RegCM)->findChild<QPushButton*>("BtnClose");
    // ASSERT leaves just this callback when it fails; run() still carries on to its end.
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmMainMenu);
    EXPECT_FALSE(base.windowVisible(WorkWindow::RegCM));
    EXPECT_TRUE(m.isVisible());

    // The modal work place returns to the menu when it closes.
    base.setTalveskWorkMode(TTalveskWorkMode::twmECGWork);
    EXPECT_EQ(f.modalTitles.back(), "Рабочее место ЭКГ");
  };
  f.run();
}

TEST(MainMenuWindow, DialogsOfTheMenuAreShownModally) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    TFMainMenu& m = *base.mainMenu();
    m.button(MenuButton::Log)->click();
    m.button(MenuButton::Statistic)->click();
    m.button(MenuButton::Setup)->click();
    // Comparing the whole list checks the order of the three clicks and also that no other modal
    // window came up in between.
    EXPECT_EQ(f.modalTitles, (std::vector<std::string>{"Журнал регистрации", "Статистика", "Настройки"}));
    // These dialogs are not working modes, so opening them must leave the mode at the main menu.
    EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmMainMenu);
    EXPECT_TRUE(base.windowExists(WorkWindow::Patients));
  };
  f.run();
}

TEST(MainMenuWindow, CardiographChoice) {
  // An empty answer in a row that asks means the user dismissed the question, and the menu then
  // stays. In rows that do not ask, the answer plays no part.
  struct Case {
    std::string ini;
    std::optional<int> answer;
    TTalveskWorkMode mode;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"", std::nullopt, TTalveskWorkMode::twmMainMenu,
       {"information:Необходимо установить настройки для работы с кардиографом Ферун!"}},
      {"[options]\r\nferun06=1\r\nferun06portnum=3\r\n", std::nullopt, TTalveskWorkMode::twmFerun06List, {}},
      {"[options]\r\nferun03=1\r\nferunportnum=2\r\nbormu02=1\r\nbormu02portnum=3\r\n", std::nullopt,
       TTalveskWorkMode::twmMainMenu, {"choose:Выбор кардиографа"}},
      {"[options]\r\nferun03=1\r\nferunportnum=2\r\nbormu02=1\r\nbormu02portnum=3\r\n", 2,
       TTalveskWorkMode::twmFerun06List, {"choose:Выбор кардиографа"}},
  };
  for (const Case& c : cases) {
    // A fresh fixture per row keeps the messages and settings of one case out of the next.
    StartupFixture f;
    test::writeFile(f.prog / "DTAFB" / "ecg.ini", c.ini);
    f.messages.nextChoice = c.answer;
    f.options.started = [&](TFBase& base) {
      base.mainMenu()->button(MenuButton::FerunWork)->click();
      EXPECT_EQ(base.TalveskWorkMode(), c.mode) << c.ini;
      std::vector<std::string> got;
      // Kind and text are joined into one string, so a question shown as a plain notice would fail
      // as well.
      for (const auto& e : f.messages.entries) got.push_back(e.kind + ":" + e.text);
      EXPECT_EQ(got, c.messages) << c.ini;
      if (c.answer) {
        // The answer itself becomes the model number: 2 selects the model that bormu02 stands for
        // in the settings.
        EXPECT_EQ(base.mainMenu()->state().Ferun06Model, *c.answer);
      }
    };
    f.run();
  }
}

TEST(MainMenuWindow, VerificationStoresTheDeviceAndRestoresTheCoefficient) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[Options]\r\nKVXScaleCoef=0.6\r\n");
  double during = 0;
  // Neither 0 nor 1, so the check after run() fails if the recording was never started.
  int verificationDuring = -1;
  TFMainMenu* menu = nullptr;
  // Stands in for the recording and runs in the middle of the verification, the one moment when
  // the lowered coefficient can be seen. It reads the file anew to see what is really on disk, and
  // keeps the values for the checks after run().
  f.options.menuServices.verificationRecording = [&] {
    during = IniFile(f.prog / "DTAFB" / "ecg.ini").readFloat("options", "KVXScaleCoef", 0);
    verificationDuring = menu->state().VerificationMode;
    return 0;  // cancelled in the monitor
  };
  f.options.started = [&](TFBase& base) {
    // The recording callback uses this pointer, so it has to be set before the click that starts
    // the verification.
    menu = base.mainMenu();
    f.detector.code = 4;  // found when the verification searches again
    base.mainMenu()->button(MenuButton::Verification)->click();
    // A cancelled recording must still end the verification mode.
    EXPECT_EQ(base.mainMenu()->state().VerificationMode, 0);
    EXPECT_EQ(base.modes().CallerContext(), 1);
  };
  f.run();
  // Opened after run() to see the lasting result: the found code 4 is stored, and the coefficient
  // has gone from 0.6 to 0.57 and back although the recording was cancelled.
  const IniFile ini(f.prog / "DTAFB" / "ecg.ini");
  EXPECT_EQ(ini.readInteger("options", "cardiomodule", 0), 4);
  EXPECT_NEAR(during, 0.57, 1e-9);  // code 4 counts as 1: lowered by 0.03
  EXPECT_EQ(verificationDuring, 1);
  EXPECT_NEAR(ini.readFloat("options", "KVXScaleCoef", 0), 0.6, 1e-9);
}

TEST(MainMenuWindow, FinishedVerificationOpensTheRecordingInTheWorkPlace) {
  StartupFixture f;
  WorkstationState* state = nullptr;
  f.options.menuServices.verificationRecording = [&] {
    // Fills the current ECG as a recording would. EXPECT is used because ASSERT returns without a
    // value, which does not compile in a lambda that returns int.
    TW12ECGObj& ecg = state->CurrentECG();
    EXPECT_TRUE(ecg.SetECGFormat(12, 10, 250));
    // The first sample of each lead gets 100 plus its index from 0. The record counts leads from
    // 1, so lead 1 must show 100 and lead 12 must show 111.
    for (std::size_t k = 0; k < 12; ++k) ecg.UnPackedECG[k][0] = static_cast<std::int16_t>(100 + k);
    return 1;  // finished
  };
  f.options.started = [&](TFBase& base) {
    state = &base.state();
    // A patient already loaded must be replaced by the verification record and not lend it a name.
    base.Talv_DB().Pacient().setFIO("Петров Пётр");
    base.mainMenu()->button(MenuButton::Verification)->click();
    const TPacientInfo& rec = base.Talv_DB().Pacient();
    EXPECT_EQ(rec.FIO(), "ПОВЕРКА");
    // Today's calendar date is turned into a day count and that count is taken over as a local
    // day, with no time zone conversion that could shift it. floor drops the time of day from the
    // record's side.
    EXPECT_EQ(std::chrono::floor<std::chrono::days>(rec.InputDate()),
              std::chrono::local_days(std::chrono::sys_days(std::chrono::year{QDate::currentDate().year()} /
                                                            QDate::currentDate().month() / QDate::currentDate().day())
                                          .time_since_epoch()));
    EXPECT_EQ(rec.MainSamples().at(1, 0), 100);
    EXPECT_EQ(rec.MainSamples().at(12, 0), 111);
    EXPECT_EQ(rec.LeadList[0], 12);
    // back() on an empty vector is undefined, so the test stops here if no modal window was
    // opened.
    ASSERT_FALSE(f.modalTitles.empty());
    EXPECT_EQ(f.modalTitles.back(), "Рабочее место ЭКГ");
    EXPECT_EQ(base.mainMenu()->state().VerificationMode, 0);
  };
  f.run();
}

TEST(MainMenuWindow, CompareDiagnosticBoundsTheRecordNumbersByTheGenerator) {
  StartupFixture f;
  // The generator's value is expected to come back as the database size.
  f.database.generator = 4321;
  f.options.started = [&](TFBase& base) {
    // The handler is called directly because its button shows just when IsDebugBuild() is true,
    // and the test should hold in either build.
    base.mainMenu()->aCompareDiagnosticExecute();
    EXPECT_EQ(base.modes().CallerContext(), 6);
    EXPECT_TRUE(base.Talv_DB().DBSizeKnown());
    EXPECT_EQ(base.Talv_DB().DBSize(), 4321);
  };
  f.run();
}

// An archive window that records what the menu asks of its filters.
class FilterRecordingKatalog : public QWidget, public IKatalogWindow {
 public:
  explicit FilterRecordingKatalog(std::vector<std::string>& log) : m_log(log) {}
  // The interface requires these two, but they have no bearing on the filters and leave no entry.
  void SetDynamicsSelectMode(int) override {}
  void SetStudyNumber(int) override {}
  void LoadFilterLists() override { m_log.push_back("load"); }
  void ClearAllFilters() override { m_log.push_back("clear"); }

 private:
  std::vector<std::string>& m_log;
};

TEST(MainMenuWindow, ArchiveFiltersFollowTheDatabaseTheArchiveWorksOn) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nTermoPrinter=1\r\n[Common]\r\nAddress=server:/base\r\n");
  std::vector<std::string> log;
  // Registered before run(), so the archive window that the menu opens is this recording one.
  f.windows.registerWorkWindow(WorkWindow::Katalog, [&](WorkstationState&, QWidget*) { return new FilterRecordingKatalog(log); });
  struct Step {
    MenuButton button;
    std::vector<std::string> filters;  // what the archive was asked, this step only
  };
  // The order of the steps matters, as each expectation depends on the database the step before
  // left in use. Going to the city archive clears the filters before loading their lists, coming
  // back just loads, and a second visit to the same database asks nothing.
  const Step steps[] = {
      {MenuButton::NetCatalog, {"clear", "load"}},  // to the city archive
      {MenuButton::Catalog, {"load"}},              // back to the work database
      {MenuButton::Catalog, {}},                    // already there
  };
  f.options.started = [&](TFBase& base) {
    for (const Step& step : steps) {
      // Drops whatever the window was asked earlier, so the comparison covers this step alone.
      log.clear();
      // The previous step ended in the archive mode; the next click has to start from the menu
      // again.
      base.setTalveskWorkMode(TTalveskWorkMode::twmMainMenu);
      base.mainMenu()->button(step.button)->click();
      EXPECT_EQ(log, step.filters) << base.mainMenu()->button(step.button)->objectName().toStdString();
      EXPECT_EQ(base.TalveskWorkMode(), TTalveskWorkMode::twmKatalog);
    }
  };
  f.run();
}

TEST(MainMenuWindow, ReferralCardsGoToThePreview) {
  StartupFixture f;
  std::vector<int> prepared;
  f.options.menuServices.prepareReferrals = [&](int pages) { prepared.push_back(pages); };
  // This runner takes the place of showing dialogs, so it adds the titles itself. It presses the
  // print button of the referral dialog with three page counts: 0 and 51 are refused with a
  // message each, while 50 goes through.
  f.windows.setModalRunner([&](QDialog& d) {
    f.modalTitles.push_back(d.windowTitle().toStdString());
    if (auto* cards = qobject_cast<TFPrintAppointmentCards*>(&d)) {
      cards->BtnPrintClick(0);
      cards->BtnPrintClick(51);
      cards->BtnPrintClick(50);
    }
    // Braces around int make the lambda return a plain number and not Qt's enumeration type.
    return int{QDialog::Accepted};
  });
  f.options.started = [&](TFBase& base) { base.mainMenu()->button(MenuButton::PrintAppointmentCard)->click(); };
  f.run();
  EXPECT_EQ(f.modalTitles, std::vector<std::string>{"Печать направлений"});
  EXPECT_EQ(prepared, std::vector<int>{50});
  ASSERT_EQ(f.messages.entries.size(), 2u);
  EXPECT_EQ(f.messages.entries[0].text, "Ошибка при вводе количества страниц!");
}

TEST(MainMenuWindow, QuickRegistrationNamesThePatientByTheClock) {
  StartupFixture f;
  std::vector<QuickNames> started;
  f.options.menuServices.quickRegistration = [&](const QuickNames& n) { started.push_back(n); };
  f.options.started = [&](TFBase& base) {
    base.mainMenu()->aExtrModeRegistration->trigger();
    EXPECT_TRUE(base.mainMenu()->state().FromRegistration);
    EXPECT_FALSE(base.mainMenu()->state().PatientDataEntered);
  };
  f.run();
  ASSERT_EQ(started.size(), 1u);
  // The clock decides the names, so just the year at the front is compared. A first name that is
  // not empty shows the split form, since the joined form of quickRegistrationNames leaves it
  // blank.
  EXPECT_EQ(started[0].surname.substr(0, 4), std::to_string(QDate::currentDate().year()));
  EXPECT_FALSE(started[0].firstName.empty());
}

TEST(MainMenuWindow, QuickRegistrationIsOffWithoutExtrMode) {
  StartupFixture f;
  // Without this key quick registration works, as the test before shows; 0 has to switch it off.
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nExtrMode=0\r\n");
  int started = 0;
  f.options.menuServices.quickRegistration = [&](const QuickNames&) { ++started; };
  // Triggers the action in code, so the setting must hold here too and not just for the F1 key.
  f.options.started = [&](TFBase& base) { base.mainMenu()->aExtrModeRegistration->trigger(); };
  f.run();
  EXPECT_EQ(started, 0);
}

TEST(MainMenuWindow, CloseIsRefusedWhileDisabled) {
  StartupFixture f;
  f.options.started = [&](TFBase& base) {
    base.DisableClose();
    EXPECT_FALSE(base.BtnCloseApp->isEnabled());
    // close() returns false when the window refuses. A disabled button alone would not do, because
    // a window can be closed in other ways.
    EXPECT_FALSE(base.close());
    EXPECT_TRUE(base.isVisible());
    base.EnableClose();
    EXPECT_TRUE(base.BtnCloseApp->isEnabled());
    EXPECT_TRUE(base.close());
  };
  f.run();
}

// Key 8 runs the study exchange's synchronisation, after the windows it
// works with exist, and shows the count of unsent studies again.
TEST(MainMenuWindow, SynchronisationRunsTheRegisteredCommand) {
  StartupFixture f;
  test::writeFile(f.prog / "DTAFB" / "ecg.ini", "[options]\r\nShowSynchronyze=1\r\n");
  int runs = 0;
  bool windowsMade = false;
  f.windows.registerCommand(MenuCommand::Synchronyze, [&](WorkstationState&, QWidget* parent) {
    ++runs;
    // Looked up inside the command, because what matters is that both windows exist at the moment
    // it starts, not some time later.
    windowsMade = f.windows.exists(WorkWindow::Katalog) && f.windows.exists(WorkWindow::ECGWork);
    EXPECT_NE(parent, nullptr);
  });
  f.options.started = [&](TFBase& base) {
    base.mainMenu()->button(MenuButton::Synchronyze)->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(windowsMade);
    // Read after the command has returned; with no unsent studies the caption counts 0.
    EXPECT_EQ(base.mainMenu()->button(MenuButton::Synchronyze)->text().toStdString(),
              " 8. Синхронизация с сервером (0 ЭКГ)");
  };
  f.run();
}

}  // namespace
}  // namespace talvesk::app
