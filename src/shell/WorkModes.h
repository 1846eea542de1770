#pragma once
// The working mode of the workstation: which work window is shown below (or
// instead of) the main band. Writing the mode closes the windows of the other
// modes and shows the chosen one. The windows themselves belong to the
// archive, recording, work place and patients subsystems; this class talks to
// them only through IWorkModeHost, so the rules can be tested without them.

#include <cstdint>
#include <string>

#include "shell/AppMessages.h"

namespace talvesk::app {

enum class TTalveskWorkMode : std::uint8_t {
  twmMainMenu = 0,
  twmCardiomodule = 1,
  twmCardiomodule2 = 2,
  twmFerunList = 3,
  twmFerun06List = 4,
  twmNone5 = 5,
  twmKatalog = 6,
  twmECGWork = 7,
  twmNone8 = 8,
  twmOpenFile = 9,
  twmPatients = 10,
  twmCustomForm = 11,
};

// The mode's window as the user knows it ("Работа с архивом" ...); "" for the
// modes without a window.
std::string workModeTitle(TTalveskWorkMode mode);

enum class WorkWindow { MainMenu, RegCM, FerunList, Ferun06List, Katalog, ECGWork, Patients, CustomForm };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct ScreenGeometry {
  int width = 1280;
  int height = 1024;
  Rect workArea{0, 0, 1280, 984};  // the screen less the task bar
};

// The main band is 92 pixels high across the screen at the top left.
inline constexpr int kBandHeight = 92;
// Below the band: top 92, left 0, the screen's width, down to the bottom of the work area.
Rect underBand(const ScreenGeometry& s);
// On the work area: its top left corner, the screen's width and its height.
Rect onWorkArea(const ScreenGeometry& s);
// Top left of the screen, the screen's width and the work area's height.
Rect fullHeight(const ScreenGeometry& s);

// Cardiograph link status of the list windows.
enum CardiographLink { kNoLink = 0, kNoRecordings = 1, kListRead = 2 };

class IWorkModeHost {
 public:
  virtual ~IWorkModeHost() = default;
  virtual bool windowExists(WorkWindow w) const = 0;
  virtual void createWindow(WorkWindow w) = 0;
  virtual bool windowVisible(WorkWindow w) const = 0;
  virtual void closeWindow(WorkWindow w) = 0;
  virtual void hideWindow(WorkWindow w) = 0;
  // Places the window, shows it and brings it to the front.
  virtual void showWindow(WorkWindow w, const Rect& where) = 0;
  // Places the window and shows it modally; returns when it closes. May throw.
  virtual void showWindowModal(WorkWindow w, const Rect& where) = 0;
  // Connects the cardiograph of a list window (FerunList, Ferun06List) and reads its list.
  virtual int connectCardiograph(WorkWindow w) = 0;
  // The archive: dynamics selection off, the given study made current.
  virtual void prepareKatalog(int studyNumber) = 0;
  // The number of the current record (the study the archive selects).
  virtual int currentStudyNumber() const = 0;
  // Mode 9: open the record folder given with -S, show it, write it back and end.
  virtual void openStudyFile() = 0;
  virtual bool bandVisible() const = 0;
  virtual void showBand() = 0;
  virtual void hideBand() = 0;
  // The main menu's thermal-printer poll timer.
  virtual void setPrintTimerEnabled(bool on) = 0;
  // The one-second timer that gives the main menu the focus.
  virtual void startMenuFocusTimer() = 0;
  virtual ScreenGeometry screen() const = 0;
};

// Switches that decide parts of the mode change (from ecg.ini and the command line).
struct WorkModeSwitches {
  int TermoPrinter = 1;
  bool NotCheckTermoprinter = false;
  bool SingleRecordMode = false;
  // The patients window is the home screen: the first mode, and where the
  // work place returns to.
  bool HolterMode = false;
};

class WorkModeSwitch {
 public:
  WorkModeSwitch(IWorkModeHost& host, IMessages& messages, WorkModeSwitches switches);

  TTalveskWorkMode mode() const { return m_mode; }
  // The setter of TalveskWorkMode. A failure of the ECG work place is logged
  // as "showecgwork" and thrown on as TMyException.
  void setMode(TTalveskWorkMode mode);
  void setSwitches(const WorkModeSwitches& s) { m_switches = s; }

  // True after the archive mode was entered, false after the main menu.
  bool KatalogModeActive() const { return m_katalogModeActive; }
  // 1 when the recording or patients window was shown, 3 for the archive and a single record.
  int CallerContext() const { return m_callerContext; }
  void setCallerContext(int c) { m_callerContext = c; }

  // The band is being shown by the mode change itself (FormShow must not act).
  bool ShowingForm() const { return m_showingForm; }
  bool FormShowActive() const { return m_formShowActive; }
  void setFormShowActive(bool on) { m_formShowActive = on; }
  // The first mode when the band is shown.
  TTalveskWorkMode firstMode() const;

  // Closing the main form is refused while device work has disabled it.
  bool CloseAllowed() const { return m_closeAllowed; }
  void EnableClose() { m_closeAllowed = true; }
  void DisableClose() { m_closeAllowed = false; }

 private:
  void ShowMainMenu();
  void ShowRegCM();
  void ShowCardiographList(WorkWindow w);
  void ShowKatalog(int studyNumber);
  void ShowECGWork();
  void ShowPatients();
  void showBandMarked();

  IWorkModeHost& m_host;
  IMessages& m_messages;
  WorkModeSwitches m_switches;
  TTalveskWorkMode m_mode = TTalveskWorkMode::twmMainMenu;
  bool m_katalogModeActive = false;
  int m_callerContext = 1;
  bool m_showingForm = false;
  bool m_formShowActive = false;
  bool m_closeAllowed = true;
};

}  // namespace talvesk::app
