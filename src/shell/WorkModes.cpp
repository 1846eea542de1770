#include "shell/WorkModes.h"

#include "core/ErrorLog.h"

#include <exception>
#include <stdexcept>

namespace talvesk::app {

std::string workModeTitle(TTalveskWorkMode mode) {
  switch (mode) {
    case TTalveskWorkMode::twmMainMenu: return "Режим работы";
    case TTalveskWorkMode::twmCardiomodule: return "Работа с кардиомодулем";
    case TTalveskWorkMode::twmCardiomodule2: return "Работа с кардиомодулем (повторная регистрация)";
    case TTalveskWorkMode::twmFerunList: return "Работа с кардиографом \"Ферун\"";
    case TTalveskWorkMode::twmFerun06List: return "Работа с кардиографом \"Ферун-06\"";
    case TTalveskWorkMode::twmKatalog: return "Работа с архивом";
    case TTalveskWorkMode::twmECGWork: return "Рабочее место ЭКГ";
    case TTalveskWorkMode::twmOpenFile: return "Открытие записи";
    case TTalveskWorkMode::twmPatients: return "Пациенты";
    case TTalveskWorkMode::twmCustomForm:
    case TTalveskWorkMode::twmNone5:
    case TTalveskWorkMode::twmNone8: return "";
  }
  return "";
}

Rect underBand(const ScreenGeometry& s) {
  const int bottom = s.workArea.top + s.workArea.height;
  return {0, kBandHeight, s.width, bottom - kBandHeight};
}

Rect onWorkArea(const ScreenGeometry& s) { return {s.workArea.left, s.workArea.top, s.width, s.workArea.height}; }

Rect fullHeight(const ScreenGeometry& s) { return {0, 0, s.width, s.workArea.height}; }

WorkModeSwitch::WorkModeSwitch(IWorkModeHost& host, IMessages& messages, WorkModeSwitches switches)
    : m_host(host), m_messages(messages), m_switches(switches) {}

TTalveskWorkMode WorkModeSwitch::firstMode() const {
  if (m_switches.SingleRecordMode) return TTalveskWorkMode::twmOpenFile;
  return m_switches.HolterMode ? TTalveskWorkMode::twmPatients : TTalveskWorkMode::twmMainMenu;
}

void WorkModeSwitch::setMode(TTalveskWorkMode mode) {
  // The study the archive selects is the one in work when the mode was asked
  // for: the work place's close, which runs first here, clears the record.
  const int studyNumber = m_host.currentStudyNumber();
  // In the Holter mode the work place's exits lead back to the patients window.
  if (m_switches.HolterMode && mode == TTalveskWorkMode::twmMainMenu && m_mode == TTalveskWorkMode::twmECGWork)
    mode = TTalveskWorkMode::twmPatients;
  // The new mode is recorded before the windows close: the work place's close
  // keeps its records only when the repeated registration (mode 2) follows.
  m_mode = mode;
  auto closeIfVisible = [&](WorkWindow w) {
    if (m_host.windowExists(w) && m_host.windowVisible(w)) m_host.closeWindow(w);
  };
  closeIfVisible(WorkWindow::ECGWork);
  closeIfVisible(WorkWindow::Katalog);
  if (!m_host.windowExists(WorkWindow::FerunList)) m_host.createWindow(WorkWindow::FerunList);
  closeIfVisible(WorkWindow::FerunList);
  closeIfVisible(WorkWindow::RegCM);
  // The second cardiograph family's list and the patients window close too, so
  // no window of an earlier mode stays over the new one.
  closeIfVisible(WorkWindow::Ferun06List);
  closeIfVisible(WorkWindow::Patients);
  if (m_host.windowExists(WorkWindow::MainMenu) && m_host.windowVisible(WorkWindow::MainMenu))
    m_host.hideWindow(WorkWindow::MainMenu);

  if (m_switches.TermoPrinter == 0 && !m_switches.NotCheckTermoprinter)
    m_host.setPrintTimerEnabled(mode == TTalveskWorkMode::twmMainMenu);

  switch (mode) {
    case TTalveskWorkMode::twmMainMenu:
      m_katalogModeActive = false;
      ShowMainMenu();
      break;
    case TTalveskWorkMode::twmCardiomodule:
    case TTalveskWorkMode::twmCardiomodule2: ShowRegCM(); break;
    case TTalveskWorkMode::twmFerunList: ShowCardiographList(WorkWindow::FerunList); break;
    case TTalveskWorkMode::twmFerun06List: ShowCardiographList(WorkWindow::Ferun06List); break;
    case TTalveskWorkMode::twmKatalog:
      m_katalogModeActive = true;
      ShowKatalog(studyNumber);
      break;
    case TTalveskWorkMode::twmECGWork:
      try {
        ShowECGWork();
      } catch (...) {
        throw TMyException("showecgwork", CurrentExceptionMessage());
      }
      break;
    case TTalveskWorkMode::twmOpenFile:
      if (m_switches.SingleRecordMode) m_host.openStudyFile();
      break;
    case TTalveskWorkMode::twmPatients: ShowPatients(); break;
    case TTalveskWorkMode::twmCustomForm:
      m_host.hideBand();
      if (m_host.windowExists(WorkWindow::CustomForm)) m_host.showWindow(WorkWindow::CustomForm, onWorkArea(m_host.screen()));
      break;
    case TTalveskWorkMode::twmNone5:
    case TTalveskWorkMode::twmNone8: break;
  }
}

void WorkModeSwitch::showBandMarked() {
  if (m_host.bandVisible()) return;
  m_showingForm = true;
  try {
    m_host.showBand();
  } catch (...) {
    m_showingForm = false;
    throw;
  }
  m_showingForm = false;
}

void WorkModeSwitch::ShowMainMenu() {
  if (!m_host.bandVisible()) m_host.showBand();
  if (m_host.windowExists(WorkWindow::MainMenu)) {
    const ScreenGeometry s = m_host.screen();
    m_host.showWindow(WorkWindow::MainMenu, {0, kBandHeight, s.width, s.height - kBandHeight});
  }
  m_host.startMenuFocusTimer();
}

void WorkModeSwitch::ShowRegCM() {
  for (WorkWindow w : {WorkWindow::Katalog, WorkWindow::RegCM, WorkWindow::ECGWork})
    if (!m_host.windowExists(w)) m_host.createWindow(w);
  m_callerContext = 1;
  if (m_host.windowVisible(WorkWindow::ECGWork)) m_host.closeWindow(WorkWindow::ECGWork);
  showBandMarked();
  m_host.showWindow(WorkWindow::RegCM, underBand(m_host.screen()));
}

void WorkModeSwitch::ShowCardiographList(WorkWindow w) {
  if (!m_host.windowExists(w)) m_host.createWindow(w);
  const int status = m_host.connectCardiograph(w);
  if (status == kNoLink || status == kNoRecordings) {
    m_messages.warning(status == kNoLink ? "Нет связи с кардиографом!" : "В кардиографе нет зарегистрированных ЭКГ!");
    setMode(TTalveskWorkMode::twmMainMenu);
    return;
  }
  m_host.showWindow(w, fullHeight(m_host.screen()));
}

void WorkModeSwitch::ShowKatalog(int studyNumber) {
  m_callerContext = 3;
  if (m_host.windowExists(WorkWindow::MainMenu) && m_host.windowVisible(WorkWindow::MainMenu))
    m_host.hideWindow(WorkWindow::MainMenu);
  if (!m_host.windowExists(WorkWindow::Katalog)) m_host.createWindow(WorkWindow::Katalog);
  m_host.prepareKatalog(studyNumber);
  m_host.showWindow(WorkWindow::Katalog, onWorkArea(m_host.screen()));
}

void WorkModeSwitch::ShowECGWork() {
  for (WorkWindow w : {WorkWindow::MainMenu, WorkWindow::Katalog})
    if (m_host.windowExists(w) && m_host.windowVisible(w)) m_host.hideWindow(w);
  if (!m_host.windowExists(WorkWindow::ECGWork)) m_host.createWindow(WorkWindow::ECGWork);
  m_host.showWindowModal(WorkWindow::ECGWork, fullHeight(m_host.screen()));
}

void WorkModeSwitch::ShowPatients() {
  m_callerContext = 1;
  if (!m_formShowActive) m_host.hideBand();
  if (m_host.windowExists(WorkWindow::ECGWork) && m_host.windowVisible(WorkWindow::ECGWork))
    m_host.hideWindow(WorkWindow::ECGWork);
  showBandMarked();
  if (!m_host.windowExists(WorkWindow::Patients)) m_host.createWindow(WorkWindow::Patients);
  const ScreenGeometry s = m_host.screen();
  m_host.showWindow(WorkWindow::Patients, {0, kBandHeight, s.width, s.workArea.top + s.workArea.height - kBandHeight});
}

}  // namespace talvesk::app
