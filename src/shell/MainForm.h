#pragma once
// TFBase, the main form: a borderless band across the top of the screen with
// the clock, the version, the about button and the close and minimise
// buttons. It is made first and closed last; its creation runs the
// configuration (WorkstationConfig), it owns the workstation's shared state
// (WorkstationState: the records, the ECG container, the working mode and its
// flags) and the timers that run work by themselves, and closing it ends the
// program.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/DatabaseBackup.h"
#include "platform/DialUp.h"
#include "shell/AppMessages.h"
#include "shell/ConsultationQueue.h"
#include "shell/UsbReset.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkDatabase.h"
#include "shell/WorkModes.h"
#include "shell/WorkstationConfig.h"
#include "shell/WorkstationState.h"

namespace talvesk::app {

class TFMainMenu;
class TFBase;

// What the main form works with besides its configuration; tests give fakes.
struct WorkstationServices {
  IMessages* messages = nullptr;
  WindowRegistry* windows = nullptr;
  IWorkDatabase* database = nullptr;            // nullptr: the form's own connection
  platform::IDatabaseBackup* backup = nullptr;  // nullptr: the engine's backup tool
  // Hands the command line's referral (-PARUS), patient file (-STARTXML) or
  // old-record import (-L, -TV) to the study exchange; false when not done.
  std::function<bool(const CommandLine&)> commandLineImport;
  // Working mode 9 ("-S"): loads the study of the record folder into the
  // current record and readies the work place; false when there is none to
  // show (the reason was told). Empty: the work place opens the last record.
  std::function<bool(TFBase&)> openRecordFolder;
  // Reads the rule files of the automatic conclusion; empty: the state holds none.
  KnowledgeBaseLoader knowledgeBase;
  // The system's dial-up service; nullptr: NetworkManager.
  std::shared_ptr<platform::IDialUp> dialUp;
};

// The one-shot command-line timer and the consultation queue need nothing of
// the windows; their texts go to the error log when the study exchange that
// handles them is missing.
class TFBase : public QWidget, public IWorkModeHost {
  Q_OBJECT

 public:
  TFBase(std::unique_ptr<WorkstationConfig> config, WorkstationServices services, QWidget* parent = nullptr);
  ~TFBase() override;

  // The configuration found no database: the program ends when its message loop starts.
  bool terminateRequested() const { return !m_state->config().databaseFound; }

  // What the windows share; the registry hands it to every window it makes.
  WorkstationState& state() { return *m_state; }

  WorkstationConfig& config() { return m_state->config(); }
  const settings::EcgSettings& Settings() const { return m_state->Settings(); }
  IMessages& messages() { return *m_services.messages; }
  WindowRegistry& windows() { return *m_services.windows; }
  IWorkDatabase& database() { return *m_services.database; }
  platform::IDatabaseBackup& backupEngine() { return *m_services.backup; }
  UsbResetState& usbReset() { return m_usbReset; }
  WorkModeSwitch& modes() { return m_state->modes(); }

  TTalveskWorkMode TalveskWorkMode() const { return m_state->TalveskWorkMode(); }
  void setTalveskWorkMode(TTalveskWorkMode mode) { m_state->setTalveskWorkMode(mode); }

  // Makes the menu's dialog on first use, with the shared state, and shows it modally.
  int showDialog(MenuDialog d, QWidget* parent);
  bool runCommand(MenuCommand c, QWidget* parent);

  void setMainMenu(TFMainMenu* menu);
  TFMainMenu* mainMenu() const { return m_menu; }

  // Closing is refused while device work must not be interrupted.
  void EnableClose();
  void DisableClose();
  bool CloseAllowed() const { return m_state->modes().CloseAllowed(); }

  // The consultation client plugs in here; until then the queue does not run.
  // A null source means the form's own reading of the work database.
  void setConsultationServices(IQueueStudySource* source, IConsultationSender* sender);
  ConsultationQueue* consultationQueue() { return m_queue.get(); }

  // The version shown in the band, and the same with the maker's details.
  static std::string VersionCaption();
  static std::string AboutText();

  store::TTalveskECG_DB& Talv_DB() { return m_state->Talv_DB(); }
  TW12ECGObj& CurrentECG() { return m_state->CurrentECG(); }
  template <class T>
  const T& knowledgeBase() const {
    return m_state->knowledgeBase<T>();
  }
  void LoadKnowledgeBase() { m_state->LoadKnowledgeBase(); }

  // Re-reads the device's profile (its folder, login, password and zone) as
  // the windows that log in to the consultation centre do before they log in.
  void ReadDeviceProfile();

  QTimer* ECGTimer;
  QTimer* DelTimer;
  QTimer* Timer1;
  QTimer* Timer2;
  QTimer* availableResetUSBDevicesTimer;
  QLabel* RzClockStatus1;
  QLabel* LblVersion;
  QPushButton* BtnAbout;
  QPushButton* BtnCloseApp;
  QPushButton* BtnMinimizeApp;

  // IWorkModeHost
  bool windowExists(WorkWindow w) const override;
  void createWindow(WorkWindow w) override;
  bool windowVisible(WorkWindow w) const override;
  void closeWindow(WorkWindow w) override;
  void hideWindow(WorkWindow w) override;
  void showWindow(WorkWindow w, const Rect& where) override;
  void showWindowModal(WorkWindow w, const Rect& where) override;
  int connectCardiograph(WorkWindow w) override;
  void prepareKatalog(int studyNumber) override;
  int currentStudyNumber() const override;
  void openStudyFile() override;
  bool bandVisible() const override { return isVisible(); }
  void showBand() override { show(); }
  void hideBand() override { hide(); }
  void setPrintTimerEnabled(bool on) override;
  void startMenuFocusTimer() override { Timer2->start(); }
  ScreenGeometry screen() const override;

 public slots:
  void Timer1Timer();
  void Timer2Timer();
  void DelTimerTimer();
  void ECGTimerTimer();
  void availableResetUSBDevicesTimerTimer();
  void BtnAboutClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildBand();
  // The dial-up links from the settings; the keeper starts when SetConnect asks for it.
  void startDialUp();
  void FormShow();
  // Single-record mode: the record folder's study gets the next record number.
  void takeSingleRecord();

  WorkstationServices m_services;
  std::unique_ptr<IWorkDatabase> m_ownDatabase;
  std::unique_ptr<IQueueStudySource> m_ownQueueSource;
  std::unique_ptr<platform::IDatabaseBackup> m_ownBackup;
  std::unique_ptr<WorkstationState> m_state;
  std::unique_ptr<ConsultationQueue> m_queue;
  std::unique_ptr<ITimerSwitch> m_queueTimer;
  UsbResetState m_usbReset;
  TFMainMenu* m_menu = nullptr;
  QPointer<QDialog> m_about;
};

}  // namespace talvesk::app
