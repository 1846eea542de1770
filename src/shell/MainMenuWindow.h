#pragma once
// TFMainMenu, the window of working mode 0: a centred column of numbered
// buttons, one per kind of work, and for workstations with the built-in
// thermal printer a small panel of printer and connection buttons. Each button
// runs an action that opens the windows it needs, prepares a few switches and
// either changes the working mode or shows a dialog. The windows of the other
// subsystems are reached through the main form's window registry; the device
// services through MainMenuServices.

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/CardiomoduleDetector.h"
#include "platform/TextLineTransmitter.h"
#include "shell/MainMenuModel.h"
#include "shell/PrinterPoll.h"

namespace talvesk::app {

class TFBase;

struct MainMenuServices {
  platform::ICardiomoduleDetector* detector = nullptr;  // nullptr: the computer's own devices
  IThermalPrinter* thermalPrinter = nullptr;            // the thermal printer form's link
  // The settings dialogs' reads of the cardiomodule (-1 on failure).
  std::function<int()> readFirmwareNumber;
  std::function<int()> readCardiomoduleNumber;
  // A recording of all twelve leads in the monitor; 1 when it was completed.
  std::function<int()> verificationRecording;
  // The recording window starts a registration with these names.
  std::function<void(const QuickNames&)> quickRegistration;
  std::function<bool()> thermalPrinterPresent;
  // The print preview with that many pages of referral forms.
  std::function<void(int pages)> prepareReferrals;
  // The thermal printer form's restart of the USB devices.
  std::function<void()> resetUsbDevices;
  // A TCP connection to host:port within 5 s (nullptr: a plain socket probe).
  std::function<bool(const std::string& host, int port)> probeServerPort;
  // The modem's text link on that port at 2400 baud (nullptr: the serial port
  // itself), and the waits of the balance query around it.
  std::function<std::unique_ptr<platform::TextLineTransmitter>(const std::string& devicePath)> openModem;
  platform::BalanceQueryTiming balanceTiming;
};

// Switches the menu sets for the other windows.
struct MenuState {
  bool FromRegistration = false;
  bool PatientDataEntered = false;
  int VerificationMode = 0;
  int FirmwareNumber = -1;
  int Ferun06Model = 0;
  long long StudyGeneratorValue = 0;
  std::string ArchiveButtonCaption;  // the archive window's btnViewArchive
};

class TFMainMenu : public QWidget {
  Q_OBJECT

 public:
  TFMainMenu(TFBase& base, MainMenuServices services, QWidget* parent = nullptr);
  ~TFMainMenu() override;

  QPushButton* button(MenuButton id) const { return m_buttons.at(id); }
  QAction* action(MenuButton id) const { return m_actions.at(id); }
  const MenuLayout& layout() const { return m_layout; }
  MenuState& state() { return m_state; }

  QLabel* LblCaption;
  QWidget* Menu;
  QWidget* TermoMenu;
  QPushButton* BtnAccumZaryad;
  QPushButton* BtnCheckConnect;
  QPushButton* BtnCheckBalans;
  QPushButton* BtnResetUSBDevices;
  QAction* aExtrModeRegistration;
  QTimer* PrintTimer;
  QTimer* StartPrintTimer;

  void UpdateSynchronyzeCaption();

 public slots:
  void aRegistrationExecute();
  void aCatalogExecute();
  void BtnNetCatalogClick();
  void aLogExecute();
  void aStatisticExecute();
  void aPrintAppointmentCardExecute();
  void aSetupExecute();
  void aVerificationExecute();
  void aCompareDiagnosticExecute();
  // " 8. Синхронизация с сервером": the study exchange's synchronisation, then
  // the count of unsent studies again.
  void aSynchronyzeExecute();
  void aFerunWorkExecute();
  void aExitExecute();
  void aExtrModeRegistrationExecute();
  void PrintTimerTimer();
  void StartPrintTimerTimer();
  void BtnAccumZaryadClick();
  void BtnCheckConnectClick();
  void BtnCheckBalansClick();
  void BtnResetUSBDevicesClick();
  void powerEvent(PowerEvent e);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void createActionWindows();
  // The archive window's database points at the expected file; false with the
  // reason. `reconnected` tells whether it had to be pointed there anew.
  bool reconnectWorkDatabase(const std::string& expected, std::string& error, bool* reconnected = nullptr);
  // The archive's filter lists from the database it now works on.
  void reloadKatalogFilters(bool clearFilters);
  std::string expectedWorkDatabase() const;
  std::string cityArchiveDatabase() const;
  bool printerPollAllowed() const;
  void restartPrintTimerIfAllowed();
  std::string nowText() const;

  TFBase& m_base;
  MainMenuServices m_services;
  std::unique_ptr<platform::ICardiomoduleDetector> m_ownDetector;
  std::unique_ptr<ThermalPrinterPoll> m_poll;
  std::map<MenuButton, QPushButton*> m_buttons;
  std::map<MenuButton, QAction*> m_actions;
  MenuLayout m_layout;
  MenuState m_state;
};

}  // namespace talvesk::app
