/*
 * Builds the main menu and carries out its commands, mostly by handing control to the main form as
 * a working mode, a modal dialog or a command. FormCreate makes the widgets, actions and timers
 * once, and FormShow applies the current settings to them whenever the program shows the window.
 * The handlers share the main form's single database connection, which may point at the work
 * database or the city archive, so those that depend on it check or switch it first.
 * Thermal-printer polling runs on PrintTimer and is paused around work that must not compete with
 * it. The window holds a reference to the main form, which has to outlive it.
 */
#include "shell/MainMenuWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTcpSocket>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "platform/SleepWatcher.h"
#include "shell/ExitBackup.h"
#include "shell/MainForm.h"
#include "shell/SmallWindows.h"

namespace talvesk::app {
namespace {

// Blocks the calling thread for up to five seconds; a refusal and a timeout both give false. The
// connection is dropped at once, as only the reachability of the port matters.
bool plainProbe(const std::string& host, int port) {
  QTcpSocket socket;
  socket.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
  const bool ok = socket.waitForConnected(5000);
  socket.abort();
  return ok;
}

// Puts the wall clock's date and time directly into a LocalTime, with no time-zone conversion;
// fractions of a second are dropped.
LocalTime localNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  using namespace std::chrono;
  return LocalTime(sys_days(year{d.year()} / d.month() / d.day()).time_since_epoch()) + hours(t.hour()) +
         minutes(t.minute()) + seconds(t.second());
}

// The progress window of the copy: the hint alone, shown until the copy ends.
class BackupProgress : public QWidget {
 public:
  // Has no parent, so it stays a window of its own while the exit action hides both the band and
  // the menu.
  BackupProgress() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("BackupProgress");
    setWindowTitle(QString::fromUtf8(kProgramTitle));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QString::fromUtf8(kBackupHint), this));
  }
};

}  // namespace

// Fills in the default services before FormCreate, which already uses the main form and the
// service callbacks.
TFMainMenu::TFMainMenu(TFBase& base, MainMenuServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_base(base), m_services(std::move(services)) {
  setObjectName("FMainMenu");
  setWindowTitle(QStringLiteral("ТАЛВЕСК-12"));
  // m_ownDetector keeps the fallback alive; m_services.detector only points at it.
  if (m_services.detector == nullptr) {
    m_ownDetector = std::make_unique<platform::SystemCardiomoduleDetector>();
    m_services.detector = m_ownDetector.get();
  }
  if (!m_services.probeServerPort) m_services.probeServerPort = plainProbe;
  // Without a thermal printer m_poll stays null, and so each handler that uses it tests it first.
  // The sleep watcher is needed only for the poll and is therefore made only here.
  if (m_services.thermalPrinter != nullptr) {
    m_poll = std::make_unique<ThermalPrinterPoll>(
        *m_services.thermalPrinter, m_base.usbReset(),
        [](const std::string& kind, const std::string& text) { WriteOperationsLog(kind, text); });
    auto* sleep = new platform::SleepWatcher(this);
    connect(sleep, &platform::SleepWatcher::suspending, this, [this] { powerEvent(PowerEvent::SuspendRequested); });
    connect(sleep, &platform::SleepWatcher::resumed, this, [this] { powerEvent(PowerEvent::ResumedAutomatically); });
  }
  FormCreate();
  // Another data folder: the archive's filter lists come from its database.
  m_base.Talv_DB().OnChangeDB = [this](store::TTalveskECG_DB&) {
    if (auto* katalog = dynamic_cast<IKatalogWindow*>(m_base.windows().window(WorkWindow::Katalog)))
      katalog->LoadFilterLists();
  };
}

// The callback set in the constructor captures this, so it must be removed before the menu is
// gone; a later change of data folder would otherwise call into a destroyed object.
TFMainMenu::~TFMainMenu() {
  // The main form outlives its menu (the start-up makes it first and ends it last).
  m_base.Talv_DB().OnChangeDB = nullptr;
}

// Runs once, from the constructor. Geometry set here is provisional, because the switches that
// decide the column are applied in FormShow.
void TFMainMenu::FormCreate() {
  LblCaption = new QLabel(QStringLiteral("Режим работы"), this);
  LblCaption->setObjectName("LblCaption");
  QFont f = LblCaption->font();
  f.setPointSize(f.pointSize() + 10);
  f.setBold(true);
  LblCaption->setFont(f);
  LblCaption->adjustSize();
  Menu = new QWidget(this);
  Menu->setObjectName("Menu");

  using Handler = void (TFMainMenu::*)();
  // Each button of menuButtons() needs an entry here: at() below throws for a missing one, which
  // would stop the menu from being built.
  const std::map<MenuButton, Handler> handlers = {
      {MenuButton::Registration, &TFMainMenu::aRegistrationExecute},
      {MenuButton::FerunWork, &TFMainMenu::aFerunWorkExecute},
      {MenuButton::Catalog, &TFMainMenu::aCatalogExecute},
      {MenuButton::NetCatalog, &TFMainMenu::BtnNetCatalogClick},
      {MenuButton::Log, &TFMainMenu::aLogExecute},
      {MenuButton::Statistic, &TFMainMenu::aStatisticExecute},
      {MenuButton::PrintAppointmentCard, &TFMainMenu::aPrintAppointmentCardExecute},
      {MenuButton::Setup, &TFMainMenu::aSetupExecute},
      {MenuButton::Verification, &TFMainMenu::aVerificationExecute},
      {MenuButton::CompareDiagnostic, &TFMainMenu::aCompareDiagnosticExecute},
      {MenuButton::Synchronyze, &TFMainMenu::aSynchronyzeExecute},
      {MenuButton::Exit, &TFMainMenu::aExitExecute},
  };
  // The action is the centre of each entry: a click triggers it and so does its key, so both reach
  // the handler by the same path. Disabling the action silences the key and, through changed,
  // greys the button too.
  for (const MenuButtonInfo& info : menuButtons()) {
    auto* b = new QPushButton(QString::fromUtf8(info.caption), Menu);
    b->setObjectName(info.objectName);
    b->setStyleSheet("text-align: left; font-size: 14pt;");
    auto* a = new QAction(QString::fromUtf8(info.caption), this);
    if (*info.shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(info.shortcut)));
    // The keys are plain digits and letters, so they are limited to the time when this window is
    // active and do not take typing from other windows.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    if (Handler h = handlers.at(info.id)) connect(a, &QAction::triggered, this, h);
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    m_buttons[info.id] = b;
    m_actions[info.id] = a;
  }
  // F1 has no button and stays enabled; its handler decides from ExtrMode whether to do anything.
  aExtrModeRegistration = new QAction(this);
  aExtrModeRegistration->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(aExtrModeRegistration);
  connect(aExtrModeRegistration, &QAction::triggered, this, &TFMainMenu::aExtrModeRegistrationExecute);

  TermoMenu = new QWidget(this);
  TermoMenu->setObjectName("TermoMenu");
  auto* termo = new QVBoxLayout(TermoMenu);
  termo->addWidget(new QLabel(QStringLiteral("Электрокардиограф"), TermoMenu));
  BtnAccumZaryad = new QPushButton(QStringLiteral("Заряд аккумулятора термопринтера"), TermoMenu);
  BtnCheckConnect = new QPushButton(QStringLiteral("Проверить соединение"), TermoMenu);
  BtnCheckBalans = new QPushButton(QStringLiteral("Проверить баланс"), TermoMenu);
  BtnResetUSBDevices = new QPushButton(QStringLiteral("Перезапуск устройств"), TermoMenu);
  for (QPushButton* b : {BtnAccumZaryad, BtnCheckBalans, BtnCheckConnect, BtnResetUSBDevices}) termo->addWidget(b);
  termo->addStretch(1);
  TermoMenu->hide();
  connect(BtnAccumZaryad, &QPushButton::clicked, this, &TFMainMenu::BtnAccumZaryadClick);
  connect(BtnCheckConnect, &QPushButton::clicked, this, &TFMainMenu::BtnCheckConnectClick);
  connect(BtnCheckBalans, &QPushButton::clicked, this, &TFMainMenu::BtnCheckBalansClick);
  connect(BtnResetUSBDevices, &QPushButton::clicked, this, &TFMainMenu::BtnResetUSBDevicesClick);

  // Both timers are only prepared here. FormShow and the handlers start PrintTimer, while
  // StartPrintTimer is started by powerEvent alone, to resume polling five seconds later.
  PrintTimer = new QTimer(this);
  PrintTimer->setObjectName("PrintTimer");
  PrintTimer->setInterval(1000);
  StartPrintTimer = new QTimer(this);
  StartPrintTimer->setObjectName("StartPrintTimer");
  StartPrintTimer->setInterval(5000);
  connect(PrintTimer, &QTimer::timeout, this, &TFMainMenu::PrintTimerTimer);
  connect(StartPrintTimer, &QTimer::timeout, this, &TFMainMenu::StartPrintTimerTimer);

  // A result of -1 is treated as a failed read and tried once more. If it is -1 again, that value
  // is kept, and the verification then uses the base coefficient 0.51 for device code 2.
  if (m_services.readFirmwareNumber) {
    m_state.FirmwareNumber = m_services.readFirmwareNumber();
    if (m_state.FirmwareNumber == -1 && m_services.readCardiomoduleNumber) {
      m_services.readCardiomoduleNumber();  // wakes the device for a second read
      QThread::msleep(100);
      m_state.FirmwareNumber = m_services.readFirmwareNumber();
    }
  }
  const int screenWidth = m_base.screen().width;
  // Only left, top and width are taken from this default layout; they depend on the screen and not
  // on the switches, so FormShow arrives at the same values.
  StageGuard("Start create fmainmenu menuforms", [&] {
    const MenuLayout l = layoutMainMenu({}, screenWidth);
    Menu->setGeometry(l.menuLeft, l.menuTop, l.menuWidth, Menu->height());
  });
  StageGuard("Start create fmainmenu lblCaption forms", [&] {
    LblCaption->move((screenWidth - LblCaption->width()) / 2, 1);
  });
}

// The hour has no leading zero: 9:05:04 on 7 March 2024 reads "07.03.2024 9:05:04".
std::string TFMainMenu::nowText() const {
  return QDateTime::currentDateTime().toString("dd.MM.yyyy h:mm:ss").toStdString();
}

// Spontaneous events come from the window system, for instance on restoring a minimised window,
// and must not rebuild the column or restart the poll.
void TFMainMenu::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Stops the poll so that it does not go on behind a closed menu; FormShow starts it again if the
// settings call for it.
void TFMainMenu::closeEvent(QCloseEvent* event) {
  PrintTimer->stop();
  QWidget::closeEvent(event);
}

// Recomputes everything from the settings, since the setup dialog or another mode may have changed
// them since the last show.
void TFMainMenu::FormShow() {
  WorkstationConfig& cfg = m_base.config();
  settings::EcgSettings& s = cfg.Settings;
  s.refresh(cfg.files, "ViewArchive");
  const bool checkPrinter = !s.NotCheckTermoprinter;
  // With NotCheckTermoprinter set, neither the panel nor the timer is touched, so the panel stays
  // hidden as FormCreate left it.
  if (checkPrinter) {
    TermoMenu->setVisible(s.TermoPrinter == 0);
    if (s.TermoPrinter == 0) PrintTimer->start();
    else PrintTimer->stop();
  }
  MenuSwitches sw;
  sw.CMWork = s.CMWork;
  sw.ArchiveWork = s.ArchiveWork;
  sw.CityArchiveAvailable = s.cityArchiveAvailable();
  sw.ECGJournal = s.ECGJournal;
  sw.Statistic = s.Statistic;
  sw.Print = s.Print;
  sw.Poverka = s.Poverka;
  sw.IsDebugBuild = IsDebugBuild();
  sw.ShowSynchronyze = s.ShowSynchronyze;
  sw.ViewArchive = s.ViewArchive;
  m_layout = layoutMainMenu(sw, m_base.screen().width);
  Menu->setGeometry(m_layout.menuLeft, m_layout.menuTop, m_layout.menuWidth, m_layout.menuHeight);
  for (const ButtonPlacement& p : m_layout.buttons) {
    QPushButton* b = m_buttons.at(p.id);
    // The button is set as well as the action, because changed is emitted only when the action's
    // state really changes.
    m_actions.at(p.id)->setEnabled(p.enabled);
    b->setEnabled(p.enabled);
    b->setVisible(p.visible);
    // Hidden entries carry zero geometry, so theirs is not applied.
    if (p.visible) b->setGeometry(p.left, p.top, p.width, p.height);
  }
  if (button(MenuButton::Catalog)->isVisible() && button(MenuButton::Catalog)->isEnabled())
    button(MenuButton::Catalog)->setFocus();
  if (s.ShowSynchronyze) {
    // The bare caption goes in first: the update returns early while the city archive is
    // connected, and a count from an earlier show would otherwise remain.
    button(MenuButton::Synchronyze)->setText(QString::fromUtf8(kSynchronyzeCaption));
    UpdateSynchronyzeCaption();
  }
  // The panel's height is taken from its last button, so it ends ten pixels below it whatever the
  // font size.
  if (s.TermoPrinter == 0) {
    TermoMenu->setGeometry(m_layout.termoLeft, m_layout.menuTop, m_layout.termoWidth,
                           BtnResetUSBDevices->geometry().bottom() + 10);
  }
  activateWindow();
}

// Leaves the caption alone while the city archive is connected, as its studies are not the ones
// waiting to be sent. With ViewArchive other than 0 nothing is queried and 0 is shown; a failed
// query also shows 0.
void TFMainMenu::UpdateSynchronyzeCaption() {
  WorkstationConfig& cfg = m_base.config();
  if (!cfg.Settings.ShowSynchronyze) return;
  if (m_base.database().databaseName() == cityArchiveDatabase()) return;
  int count = 0;
  if (cfg.Settings.ViewArchive == 0) {
    std::string error;
    count = m_base.database().unsentStudyCount(error).value_or(0);
  }
  button(MenuButton::Synchronyze)->setText(QString::fromStdString(synchronyzeCaption(count)));
  button(MenuButton::Synchronyze)->setToolTip(QString::fromStdString(synchronyzeHint(count)));
}

std::string TFMainMenu::expectedWorkDatabase() const { return workDatabaseName(m_base.config()); }

std::string TFMainMenu::cityArchiveDatabase() const { return cityArchiveName(m_base.config()); }

// Returns true when the connection is on the expected database at the end, whether it already was
// or has just been opened. reconnected is set only for a newly opened one, so that callers reload
// lists only when the data behind them changed. The old connection is closed before the new one is
// tried, so after a failure there is none at all.
bool TFMainMenu::reconnectWorkDatabase(const std::string& expected, std::string& error, bool* reconnected) {
  IWorkDatabase& db = m_base.database();
  if (reconnected) *reconnected = false;
  if (db.connected() && db.databaseName() == expected) return true;
  db.disconnect();
  const bool ok = db.connect(expected, error);
  if (reconnected) *reconnected = ok;
  return ok;
}

// Does nothing when the archive window has not been made or does not offer IKatalogWindow. Filters
// are cleared before the lists are loaded, so the old selection is not carried over.
void TFMainMenu::reloadKatalogFilters(bool clearFilters) {
  auto* katalog = dynamic_cast<IKatalogWindow*>(m_base.windows().window(WorkWindow::Katalog));
  if (katalog == nullptr) return;
  if (clearFilters) katalog->ClearAllFilters();
  katalog->LoadFilterLists();
}

// Handlers call this before they switch modes or reload filters, because those look the windows
// up. Windows that exist are kept, so repeated calls are harmless.
void TFMainMenu::createActionWindows() {
  for (WorkWindow w : {WorkWindow::Katalog, WorkWindow::RegCM, WorkWindow::ECGWork})
    if (!m_base.windowExists(w)) m_base.createWindow(w);
}

// Opens the cardiomodule mode for a new patient. The flags and the doctor's choice are set before
// the mode is switched, so that the windows it opens find them ready.
void TFMainMenu::aRegistrationExecute() {
  createActionWindows();
  settings::EcgSettings& s = m_base.config().Settings;
  m_state.PatientDataEntered = true;
  // The connection can have been moved only where a city archive is available, so it is checked
  // only then. A failure goes to the error log and registration continues.
  if (s.cityArchiveAvailable()) {
    std::string error;
    if (!reconnectWorkDatabase(expectedWorkDatabase(), error)) MyExceptionLog().Add("(workbase) " + error);
  }
  s.refresh(m_base.config().files, "DoctorPodpis");
  DoctorChoice& doctors = m_base.state().doctors();
  doctors.DoctorPodpis = s.DoctorPodpis;
  // The doctor chosen for earlier work is forgotten before the dialog can ask again. Purpose 0
  // marks a choice made for registration; the archive uses 1.
  doctors.SigningDoctor.clear();
  doctors.DoctorSelectPurpose = 0;
  if (s.DoctorSelect) m_base.showDialog(MenuDialog::DoctorSelect, this);
  m_state.FromRegistration = true;
  m_base.setTalveskWorkMode(TTalveskWorkMode::twmCardiomodule);
  UpdateSynchronyzeCaption();
}

// Opens the archive on the work database, or on the city archive when ViewArchive is 1 and nothing
// is connected.
void TFMainMenu::aCatalogExecute() {
  createActionWindows();
  WorkstationConfig& cfg = m_base.config();
  settings::EcgSettings& s = cfg.Settings;
  cfg.CmdLineStartFile.clear();
  if (s.cityArchiveAvailable()) {
    // Back from the city archive: the doctor, area and department lists are
    // the work database's again.
    std::string error;
    bool reconnected = false;
    if (!reconnectWorkDatabase(expectedWorkDatabase(), error, &reconnected)) MyExceptionLog().Add("(workbase) " + error);
    if (reconnected) reloadKatalogFilters(false);
  }
  s.refresh(cfg.files, "DoctorPodpis");
  m_base.state().doctors().DoctorPodpis = s.DoctorPodpis;
  s.refresh(cfg.files, "ViewArchive");
  // An empty Address skips the attempt, and either way the connection itself is tested afterwards.
  // Without one the action ends here, before the doctor's choice or the working mode is changed.
  if (s.ViewArchive == 1 && !m_base.database().connected()) {
    s.refresh(cfg.files, "Address");
    s.refresh(cfg.files, "DLLName");
    std::string error;
    if (!s.Address.empty()) m_base.database().connect(cityArchiveDatabase(), error);
    if (!m_base.database().connected()) {
      m_base.messages().information("Нет соединения с городским архивом");
      return;
    }
    m_state.ArchiveButtonCaption = "Городской архив";
  }
  m_state.FromRegistration = false;
  m_base.state().doctors().SigningDoctor.clear();
  m_base.state().doctors().DoctorSelectPurpose = 1;
  if (s.DoctorZaklPodpis) m_base.showDialog(MenuDialog::DoctorSelect, this);
  m_base.setTalveskWorkMode(TTalveskWorkMode::twmKatalog);
}

// Moves the shared connection to the city archive. If that fails, the work database is already
// disconnected as well; the registration and archive actions connect it again through
// reconnectWorkDatabase.
void TFMainMenu::BtnNetCatalogClick() {
  createActionWindows();
  std::string error;
  bool reconnected = false;
  if (!reconnectWorkDatabase(cityArchiveDatabase(), error, &reconnected)) {
    m_base.messages().information("Нет соединения с городским архивом");
    return;
  }
  // The work database's filters mean nothing in the city archive.
  if (reconnected) reloadKatalogFilters(true);
  m_state.ArchiveButtonCaption = "Городской архив";
  m_state.FromRegistration = false;
  m_base.setTalveskWorkMode(TTalveskWorkMode::twmKatalog);
}

void TFMainMenu::aLogExecute() {
  createActionWindows();
  m_base.showDialog(MenuDialog::Journal, this);
}

// The statistics dialog needs the patients window besides the usual three. Exceptions are caught
// here because Qt does not support letting them pass from a slot into its event loop.
void TFMainMenu::aStatisticExecute() {
  createActionWindows();
  if (!m_base.windowExists(WorkWindow::Patients)) m_base.createWindow(WorkWindow::Patients);
  try {
    m_base.showDialog(MenuDialog::Statistic, this);
  } catch (const std::exception& e) {
    m_base.messages().error(e.what());
  }
}

// The dialog gives its first callback the number of pages and the second the text of a warning.
// Without a prepareReferrals service a placeholder preview is shown in its place. Both callbacks
// use this, which is valid because the dialog is local and runs modally.
void TFMainMenu::aPrintAppointmentCardExecute() {
  createActionWindows();
  TFPrintAppointmentCards dialog(
      [this](int pages) {
        if (m_services.prepareReferrals) {
          m_services.prepareReferrals(pages);
        } else {
          PlaceholderWindow preview(QStringLiteral("НАПРАВЛЕНИЕ  N _____ (%1 стр.)").arg(pages), this);
          m_base.windows().runModal(preview);
        }
      },
      [this](const std::string& text) { m_base.messages().warning(text); }, this);
  m_base.windows().runModal(dialog);
}

// Polling needs both TermoPrinter 0 and the check not switched off. Handlers that paused the poll
// ask again here, since the settings may have changed meanwhile.
bool TFMainMenu::printerPollAllowed() const {
  const settings::EcgSettings& s = m_base.config().Settings;
  return s.TermoPrinter == 0 && !s.NotCheckTermoprinter;
}

void TFMainMenu::restartPrintTimerIfAllowed() {
  if (printerPollAllowed()) PrintTimer->start();
}

// The poll rests while the setup dialog is open and resumes only if the settings, as they are
// after it, still allow it.
void TFMainMenu::aSetupExecute() {
  createActionWindows();
  PrintTimer->stop();
  m_base.showDialog(MenuDialog::Setup, this);
  UpdateSynchronyzeCaption();
  restartPrintTimerIfAllowed();
}

// Records a verification signal with a temporarily lowered scale coefficient. Detection comes
// first, because its code decides by how much the coefficient is lowered.
void TFMainMenu::aVerificationExecute() {
  WorkstationConfig& cfg = m_base.config();
  settings::EcgSettings& s = cfg.Settings;
  const auto detectionIni = cfg.files.fileFor(settings::IniRole::Detection);
  // Code 0 means nothing was detected and keeps the code known so far. Otherwise the file and the
  // settings in memory are updated together, as the coefficient below is chosen from the memory
  // copy.
  if (const int code = m_services.detector->detect(detectionIni); code != 0) {
    IniFile(detectionIni).writeInteger("Options", "cardiomodule", code);
    s.cardiomodule = code;
  }
  createActionWindows();
  PrintTimer->stop();
  m_base.modes().setCallerContext(1);
  // While this is 1, PrintTimerTimer does not let the poll run, even if the timer is started in
  // the meantime.
  m_state.VerificationMode = 1;
  m_state.FromRegistration = false;

  IniFile settingsIni(cfg.files.settingsFile());
  // The returned coefficient has to reach restoreScaleCoef whatever the recording gives; otherwise
  // the next verification could start from the lowered value.
  const double coef = lowerScaleCoefForVerification(settingsIni, s.cardiomodule, m_state.FirmwareNumber);
  m_base.ECGTimer->stop();
  // Only a result of 1 yields a record. A missing recording service counts as 0 and just undoes
  // the preparations.
  const int result = m_services.verificationRecording ? m_services.verificationRecording() : 0;
  m_base.ECGTimer->start();
  if (result == 1) {
    // The current record is filled before the mode switch, because the work place opens on it.
    fillVerificationRecord(m_base.Talv_DB().Pacient(), m_base.CurrentECG(),
                           std::chrono::floor<std::chrono::days>(localNow()));
    m_base.setTalveskWorkMode(TTalveskWorkMode::twmECGWork);
  }
  m_state.VerificationMode = 0;
  restoreScaleCoef(settingsIni, coef);
  restartPrintTimerIfAllowed();
}

// The count is refreshed only after the command reports success, as otherwise the number of unsent
// studies is taken as unchanged.
void TFMainMenu::aSynchronyzeExecute() {
  createActionWindows();
  if (!m_base.runCommand(MenuCommand::Synchronyze, this)) return;
  UpdateSynchronyzeCaption();
}

void TFMainMenu::aCompareDiagnosticExecute() {
  createActionWindows();
  m_base.modes().setCallerContext(6);
  std::string error;
  // If the generator cannot be read, the bound stays as it was and the comparison still opens.
  if (auto g = m_base.database().studyGeneratorValue(error)) {
    // The highest study number bounds the record numbers the comparison walks.
    m_state.StudyGeneratorValue = *g;
    m_base.Talv_DB().SetDBSize(static_cast<std::int32_t>(*g));
  }
  m_base.showDialog(MenuDialog::CompareDiagnostic, this);
}

// Goes to the list of the one configured family, or asks when several models are configured.
// Cancelling the question leaves the menu as it is.
void TFMainMenu::aFerunWorkExecute() {
  createActionWindows();
  const IniFile ini(m_base.config().files.settingsFile());
  FerunChoice c = chooseFerun(ini);
  if (c.kind == FerunChoice::NotConfigured) {
    m_base.messages().information(kFerunNotConfigured);
    return;
  }
  if (c.kind == FerunChoice::AskUser) {
    // The order of these names is fixed by ferunFromDialog, which gets only the index: "Бормю-02"
    // is item 2 and so becomes the second family's list with model 2.
    const auto chosen = m_base.messages().choose(
        menuDialogTitle(MenuDialog::CardiographChoice),
        {"Ферун", "Ферун-06", "Бормю-02", "Ферун-06ТМ"});
    if (!chosen) return;
    c = ferunFromDialog(*chosen);
  }
  if (c.kind == FerunChoice::FerunList) {
    m_base.setTalveskWorkMode(TTalveskWorkMode::twmFerunList);
  } else if (c.kind == FerunChoice::Ferun06List) {
    // The model is stored before the mode switch, since both families' lists are reached by mode
    // alone and the mode does not carry the model.
    m_state.Ferun06Model = c.Ferun06Model;
    m_base.setTalveskWorkMode(TTalveskWorkMode::twmFerun06List);
  }
}

// Ends the program, making a backup first when one is due. The study generator is read while the
// database is connected, the connection is closed for the copy, and the main form is closed last
// on each path.
void TFMainMenu::aExitExecute() {
  WorkstationConfig& cfg = m_base.config();
  settings::EcgSettings& s = cfg.Settings;
  if (!m_base.windowExists(WorkWindow::Katalog)) m_base.createWindow(WorkWindow::Katalog);
  s.refresh(cfg.files, "ViewArchive");
  IWorkDatabase& db = m_base.database();
  // In city-archive view without a connection there is nothing to back up, so if connecting fails
  // the program just ends.
  if (s.ViewArchive == 1 && !db.connected()) {
    s.refresh(cfg.files, "Address");
    std::string error;
    if (!s.Address.empty()) db.connect(cityArchiveDatabase(), error);
    if (!db.connected()) {
      m_base.close();
      QCoreApplication::quit();
      return;
    }
  }
  std::string error;
  // The result is not tested here; the generator read that follows decides whether a backup can be
  // considered.
  if (!db.connected()) reconnectWorkDatabase(expectedWorkDatabase(), error);
  const std::optional<long long> generator = db.studyGeneratorValue(error);
  // Without the generator value it cannot be judged whether a copy is due, so the reason is logged
  // and the program closes without one.
  if (!generator) {
    MyExceptionLog().Add("(backup) " + error);
    db.disconnect();
    m_base.close();
    return;
  }
  m_state.StudyGeneratorValue = *generator;
  // The backup keys are refreshed first so that the decision rests on what the settings files hold
  // now.
  for (const char* key : {"LastBackUp", "lastECG", "KolDay", "KolECG", "BackUpCopy"}) s.refresh(cfg.files, key);
  BackupState state;
  // The zero date stands for "never copied" and is not passed on, so backupDue does not take it
  // for a real time.
  if (s.LastBackUp != settings::zeroIniDateTime()) state.LastBackUp = s.LastBackUp;
  state.lastECG = s.lastECG;
  state.KolDay = s.KolDay;
  state.KolECG = s.KolECG;
  state.BackUpCopy = s.BackUpCopy;
  const LocalTime now = localNow();
  if (backupDue(state, *generator, now, s.ViewArchive)) {
    BackupProgress progress;
    progress.show();
    m_base.hide();
    hide();
    // The copy blocks the event loop, so pending events are handled now; otherwise the progress
    // window might not be painted nor the others seen to disappear.
    QCoreApplication::processEvents();
    // Releases this program's own hold on the database before its files are copied.
    db.disconnect();
    const BackupResult r = copyDataFiles(cfg.DataPath, now, m_base.backupEngine());
    if (r.ok) {
      // Recorded only now: a copy that failed is tried again at the next exit.
      s.LastBackUp = now;
      // Stores the generator value of this copy; at the next exit backupDue receives it beside the
      // value of that time.
      s.lastECG = static_cast<int>(*generator);
      std::string writeError;
      if (!s.write(cfg.files, {"LastBackUp", "lastECG"}, &writeError)) MyExceptionLog().Add("(backup) " + writeError);
      // Old copies are rotated only after a new one has succeeded, so a failed attempt does not
      // cost an earlier copy.
      rotateCopies(copyRootOf(cfg.DataPath), state.BackUpCopy, r.folder);
    } else {
      MyExceptionLog().Add("(backup) " + r.error);
      m_base.messages().warning("Резервная копия базы данных не создана:\n" + r.error);
    }
  }
  // Covers the path on which no copy was due and the connection is still open.
  db.disconnect();
  m_base.close();
}

// Starts a registration at once, with the time in place of the patient's name. PatientDataEntered
// is false here, unlike in aRegistrationExecute, which tells the two kinds apart.
void TFMainMenu::aExtrModeRegistrationExecute() {
  createActionWindows();
  const settings::EcgSettings& s = m_base.config().Settings;
  if (!s.ExtrMode) return;
  if (s.TermoPrinter == 0) {
    PrintTimer->stop();
    // A missing thermalPrinterPresent service counts as a printer being present. If it reports
    // none, the message is shown, polling resumes and no registration starts.
    if (m_services.thermalPrinterPresent && !m_services.thermalPrinterPresent()) {
      TFFTCountMessage message(this);
      m_base.windows().runModal(message);
      PrintTimer->start();
      return;
    }
  }
  // The poll is left stopped for the registration; FormShow starts it again when the menu returns.
  PrintTimer->stop();
  m_state.FromRegistration = true;
  m_state.PatientDataEntered = false;
  const QDateTime now = QDateTime::currentDateTime();
  const QuickNames names = quickRegistrationNames(now.date().year(), now.date().month(), now.date().day(),
                                                  now.time().hour(), now.time().minute(), now.time().second(),
                                                  s.OneString != 0);
  if (m_services.quickRegistration) m_services.quickRegistration(names);
  else m_base.setTalveskWorkMode(TTalveskWorkMode::twmCardiomodule);
}

// One step of the printer poll. During a poll pause the timer keeps running and tick is simply
// told to go on.
void TFMainMenu::PrintTimerTimer() {
  const settings::EcgSettings& s = m_base.config().Settings;
  if (s.TermoPrinter != 0 || !m_poll) return;
  if (m_poll->PrinterPollPause()) {
    m_poll->tick(true, nowText());
    return;
  }
  // Stopped before the tick so that a slow exchange with the printer cannot be overlapped by the
  // next timeout. The tick's result decides whether another follows; if it is false, polling waits
  // until something else starts the timer.
  PrintTimer->stop();
  const bool mayRun = m_base.TalveskWorkMode() == TTalveskWorkMode::twmMainMenu && m_state.VerificationMode == 0 &&
                      printerPollAllowed();
  if (m_poll->tick(mayRun, nowText())) PrintTimer->start(1000);
}

// QTimer repeats by default, so stopping it here makes the delay a single one.
void TFMainMenu::StartPrintTimerTimer() {
  StartPrintTimer->stop();
  restartPrintTimerIfAllowed();
}

// The poll object decides what a suspend or resume calls for, and this method only applies its
// answer to the three timers. The USB reset timer belongs to the main form.
void TFMainMenu::powerEvent(PowerEvent e) {
  if (m_base.config().Settings.TermoPrinter != 0 || !m_poll) return;
  const auto a = m_poll->powerEvent(e, m_base.TalveskWorkMode() == TTalveskWorkMode::twmMainMenu,
                                    UsbResetState::Clock::now(), nowText());
  if (a.stopPrintTimer) PrintTimer->stop();
  if (a.startUsbResetTimer) m_base.availableResetUSBDevicesTimer->start();
  if (a.startDelayedPoll) StartPrintTimer->start();
}

void TFMainMenu::BtnAccumZaryadClick() {
  if (m_poll) m_poll->toggleCharging("BtnAccumZaryadClick", nowText());
}

// With the default probe the window can stand still for up to five seconds when the server does
// not answer.
void TFMainMenu::BtnCheckConnectClick() {
  const ServerProfile& server = m_base.config().server;
  const bool ok = m_services.probeServerPort(server.ServerIP, server.ServerPort);
  m_base.messages().information(ok ? "Соединение установлено!" : "Соединение отсутствует!");
}

// Without dial-up links there is nothing to ask through and the click has no effect. The modem is
// opened through the callback, so QueryModemBalance determines when; failures thrown as exceptions
// are shown to the user.
void TFMainMenu::BtnCheckBalansClick() {
  platform::DialUpLinks* links = m_base.state().dialUp();
  if (links == nullptr) return;
  const std::string port = platform::ModemPortPath(IniFile(m_base.config().files.settingsFile()));
  try {
    const std::string answer = platform::QueryModemBalance(
        *links,
        [&] {
          return m_services.openModem ? m_services.openModem(port)
                                      : std::make_unique<platform::TextLineTransmitter>(port, 2400);
        },
        m_services.balanceTiming);
    m_base.messages().information(answer);
  } catch (const std::exception& e) {
    m_base.messages().error(e.what());
  }
}

void TFMainMenu::BtnResetUSBDevicesClick() {
  m_base.usbReset().setAvailable(true);
  if (m_services.resetUsbDevices) m_services.resetUsbDevices();
  // Holds the interface for two seconds, so no other action can be started from the menu right
  // after the restart of the devices.
  QThread::msleep(2000);
}

}  // namespace talvesk::app
