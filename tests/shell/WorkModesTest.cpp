#include "shell/WorkModes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "TestSupport.h"
#include "core/ErrorLog.h"

namespace talvesk::app {
namespace {

const char* nameOf(WorkWindow w) {
  switch (w) {
    case WorkWindow::MainMenu: return "menu";
    case WorkWindow::RegCM: return "regcm";
    case WorkWindow::FerunList: return "ferun";
    case WorkWindow::Ferun06List: return "ferun06";
    case WorkWindow::Katalog: return "katalog";
    case WorkWindow::ECGWork: return "ecgwork";
    case WorkWindow::Patients: return "patients";
    case WorkWindow::CustomForm: return "custom";
  }
  return "?";
}

// Windows as sets of flags; every call is written to a journal.
class FakeHost : public IWorkModeHost {
 public:
  bool windowExists(WorkWindow w) const override { return created.count(w) > 0; }
  void createWindow(WorkWindow w) override {
    created.insert(w);
    log.push_back(std::string("create ") + nameOf(w));
  }
  bool windowVisible(WorkWindow w) const override { return visible.count(w) > 0; }
  void closeWindow(WorkWindow w) override {
    visible.erase(w);
    log.push_back(std::string("close ") + nameOf(w));
    if (onClose) onClose(w);
  }
  void hideWindow(WorkWindow w) override {
    visible.erase(w);
    log.push_back(std::string("hide ") + nameOf(w));
  }
  void showWindow(WorkWindow w, const Rect& r) override {
    visible.insert(w);
    where[w] = r;
    log.push_back(std::string("show ") + nameOf(w));
  }
  void showWindowModal(WorkWindow w, const Rect& r) override {
    where[w] = r;
    log.push_back(std::string("modal ") + nameOf(w));
    if (failModal) throw std::runtime_error("work place broke");
    if (onModal) onModal();
  }
  int connectCardiograph(WorkWindow w) override {
    log.push_back(std::string("connect ") + nameOf(w));
    return linkStatus;
  }
  void prepareKatalog(int n) override { log.push_back("katalog study " + std::to_string(n)); }
  int currentStudyNumber() const override { return study; }
  void openStudyFile() override { log.push_back("open study file"); }
  bool bandVisible() const override { return band; }
  void showBand() override {
    band = true;
    log.push_back("show band");
    if (onShowBand) onShowBand();
  }
  void hideBand() override {
    band = false;
    log.push_back("hide band");
  }
  void setPrintTimerEnabled(bool on) override { printTimer = on; }
  void startMenuFocusTimer() override { log.push_back("focus timer"); }
  ScreenGeometry screen() const override { return {1280, 1024, {0, 0, 1280, 984}}; }

  std::set<WorkWindow> created{WorkWindow::MainMenu};
  std::set<WorkWindow> visible;
  std::map<WorkWindow, Rect> where;
  std::vector<std::string> log;
  int linkStatus = kListRead;
  int study = 42;
  bool band = true;
  bool failModal = false;
  bool printTimer = false;
  std::function<void()> onModal, onShowBand;
  std::function<void(WorkWindow)> onClose;
};

TEST(WorkModes, EachModeShowsItsWindowAndClosesTheOthers) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  sw.setMode(TTalveskWorkMode::twmMainMenu);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::MainMenu}));
  EXPECT_EQ(host.where[WorkWindow::MainMenu], (Rect{0, 92, 1280, 1024 - 92}));

  sw.setMode(TTalveskWorkMode::twmCardiomodule);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::RegCM}));
  EXPECT_EQ(host.where[WorkWindow::RegCM], (Rect{0, 92, 1280, 984 - 92}));
  EXPECT_EQ(sw.CallerContext(), 1);
  EXPECT_TRUE(host.created.count(WorkWindow::Katalog) && host.created.count(WorkWindow::ECGWork));

  sw.setMode(TTalveskWorkMode::twmKatalog);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::Katalog}));
  EXPECT_EQ(host.where[WorkWindow::Katalog], (Rect{0, 0, 1280, 984}));
  EXPECT_TRUE(sw.KatalogModeActive());
  EXPECT_EQ(sw.CallerContext(), 3);
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "katalog study 42"), host.log.end());

  sw.setMode(TTalveskWorkMode::twmFerunList);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::FerunList}));

  sw.setMode(TTalveskWorkMode::twmPatients);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::Patients}));

  sw.setMode(TTalveskWorkMode::twmMainMenu);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::MainMenu}));
  EXPECT_FALSE(sw.KatalogModeActive());
  EXPECT_TRUE(msg.entries.empty());
}

TEST(WorkModes, AnyModeClosesAVisibleWorkPlaceFirst) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  host.created.insert(WorkWindow::ECGWork);
  host.visible.insert(WorkWindow::ECGWork);
  host.visible.insert(WorkWindow::MainMenu);
  sw.setMode(TTalveskWorkMode::twmKatalog);
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.front(), "close ecgwork");
}

// Leaving the work place for the archive: its close clears the current
// record, and the archive still selects the study that was in work.
TEST(WorkModes, TheArchiveSelectsTheStudyTheWorkPlaceHadOpen) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  host.created.insert(WorkWindow::ECGWork);
  host.created.insert(WorkWindow::Katalog);
  host.visible.insert(WorkWindow::ECGWork);
  host.study = 17;
  host.onClose = [&host](WorkWindow w) {
    if (w == WorkWindow::ECGWork) host.study = 0;  // the work place's close clears the record
  };
  sw.setMode(TTalveskWorkMode::twmKatalog);
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "katalog study 17"), host.log.end());
}

// The work place's close decides from the mode that follows whether its
// records stay (the repeated registration), so the mode is set before it closes.
TEST(WorkModes, TheWorkPlaceClosesSeeingTheModeThatFollows) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  sw.setMode(TTalveskWorkMode::twmECGWork);
  host.visible.insert(WorkWindow::ECGWork);
  TTalveskWorkMode seen = TTalveskWorkMode::twmECGWork;
  host.onClose = [&](WorkWindow w) {
    if (w == WorkWindow::ECGWork) seen = sw.mode();
  };
  sw.setMode(TTalveskWorkMode::twmCardiomodule2);
  EXPECT_EQ(seen, TTalveskWorkMode::twmCardiomodule2);
  EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::RegCM}));
}

TEST(WorkModes, UnreachableCardiographReturnsToTheMenu) {
  struct Case {
    int status;
    const char* text;
  };
  for (Case c : {Case{kNoLink, "Нет связи с кардиографом!"},
                 Case{kNoRecordings, "В кардиографе нет зарегистрированных ЭКГ!"}}) {
    for (auto mode : {TTalveskWorkMode::twmFerunList, TTalveskWorkMode::twmFerun06List}) {
      FakeHost host;
      host.linkStatus = c.status;
      RecordingMessages msg;
      WorkModeSwitch sw(host, msg, {});
      sw.setMode(mode);
      ASSERT_EQ(msg.entries.size(), 1u);
      EXPECT_EQ(msg.entries[0].kind, "warning");
      EXPECT_EQ(msg.entries[0].text, c.text);
      EXPECT_EQ(sw.mode(), TTalveskWorkMode::twmMainMenu);
      EXPECT_EQ(host.visible, (std::set<WorkWindow>{WorkWindow::MainMenu}));
    }
  }
}

TEST(WorkModes, PrintTimerRunsOnlyInTheMenuOnPrinterWorkstations) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, WorkModeSwitches{0, false, false});
  sw.setMode(TTalveskWorkMode::twmMainMenu);
  EXPECT_TRUE(host.printTimer);
  sw.setMode(TTalveskWorkMode::twmKatalog);
  EXPECT_FALSE(host.printTimer);

  FakeHost host2;
  host2.printTimer = true;
  WorkModeSwitch unchecked(host2, msg, WorkModeSwitches{0, true, false});
  unchecked.setMode(TTalveskWorkMode::twmKatalog);
  EXPECT_TRUE(host2.printTimer);  // never switched here
}

TEST(WorkModes, WorkPlaceFailureIsLoggedAndTravelsOn) {
  test::TempDir dir;
  MyExceptionLog().Open(dir / "Errors.log");
  FakeHost host;
  host.failModal = true;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  try {
    sw.setMode(TTalveskWorkMode::twmECGWork);
    ADD_FAILURE() << "no exception";
  } catch (const TMyException& e) {
    EXPECT_EQ(e.Name(), "showecgwork");
    EXPECT_STREQ(e.what(), "work place broke");
  }
  const auto lines = MyExceptionLog().Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": (showecgwork) work place broke"), std::string::npos) << lines[0];
}

TEST(WorkModes, ModalWorkPlaceReturnsWhenClosed) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  host.visible.insert(WorkWindow::MainMenu);
  // The work place's own close handling writes the next mode while it is open.
  host.onModal = [&] { sw.setMode(TTalveskWorkMode::twmMainMenu); };
  sw.setMode(TTalveskWorkMode::twmECGWork);
  EXPECT_EQ(sw.mode(), TTalveskWorkMode::twmMainMenu);
  EXPECT_EQ(host.where[WorkWindow::ECGWork], (Rect{0, 0, 1280, 984}));
}

TEST(WorkModes, ShowingTheBandForARecordingIsMarked) {
  FakeHost host;
  host.band = false;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  bool markedDuringShow = false;
  host.onShowBand = [&] { markedDuringShow = sw.ShowingForm(); };
  sw.setMode(TTalveskWorkMode::twmCardiomodule);
  EXPECT_TRUE(markedDuringShow);
  EXPECT_FALSE(sw.ShowingForm());
}

TEST(WorkModes, SingleRecordModeOpensTheRecordFolder) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, WorkModeSwitches{1, false, true});
  EXPECT_EQ(sw.firstMode(), TTalveskWorkMode::twmOpenFile);
  sw.setMode(sw.firstMode());
  EXPECT_EQ(host.log.back(), "open study file");

  WorkModeSwitch normal(host, msg, {});
  EXPECT_EQ(normal.firstMode(), TTalveskWorkMode::twmMainMenu);
}

TEST(WorkModes, HolterModeStartsWithThePatientsWindowAndTheWorkPlaceReturnsToIt) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitches holter;
  holter.HolterMode = true;
  WorkModeSwitch sw(host, msg, holter);
  EXPECT_EQ(sw.firstMode(), TTalveskWorkMode::twmPatients);
  sw.setMode(TTalveskWorkMode::twmECGWork);
  sw.setMode(TTalveskWorkMode::twmMainMenu);  // the work place's exit
  EXPECT_EQ(sw.mode(), TTalveskWorkMode::twmPatients);
  // The main menu asked for from elsewhere is the main menu.
  sw.setMode(TTalveskWorkMode::twmMainMenu);
  EXPECT_EQ(sw.mode(), TTalveskWorkMode::twmMainMenu);

  WorkModeSwitch normal(host, msg, {});
  normal.setMode(TTalveskWorkMode::twmECGWork);
  normal.setMode(TTalveskWorkMode::twmMainMenu);
  EXPECT_EQ(normal.mode(), TTalveskWorkMode::twmMainMenu);
}

TEST(WorkModes, CloseGuard) {
  FakeHost host;
  RecordingMessages msg;
  WorkModeSwitch sw(host, msg, {});
  EXPECT_TRUE(sw.CloseAllowed());
  sw.DisableClose();
  EXPECT_FALSE(sw.CloseAllowed());
  sw.EnableClose();
  EXPECT_TRUE(sw.CloseAllowed());
}

}  // namespace
}  // namespace talvesk::app
