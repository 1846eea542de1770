#include "shell/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QThread>

#include <fstream>

#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "core/Paths.h"
#include "core/SystemHelpers.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/FolderTrim.h"
#include "shell/MainMenuWindow.h"
#include "shell/SmallWindows.h"

namespace talvesk::app {
namespace {

class QTimerSwitch final : public ITimerSwitch {
 public:
  explicit QTimerSwitch(QTimer& t) : m_timer(t) {}
  void setEnabled(bool on) override {
    if (on) m_timer.start();
    else m_timer.stop();
  }
  bool enabled() const override { return m_timer.isActive(); }

 private:
  QTimer& m_timer;
};

QTimer* makeTimer(QObject* parent, const char* name, int ms, bool singleShot = false) {
  auto* t = new QTimer(parent);
  t->setObjectName(name);
  t->setInterval(ms);
  t->setSingleShot(singleShot);
  return t;
}

// The single-record start hands the doctor's conclusion back to whoever gave
// the record folder: "d1.dta" there, written only when the record has one.
bool writeRecordFolderConclusion(const std::filesystem::path& folder, const TPacientInfo& record,
                                 std::string* error) {
  const std::string& document = record.ConclusionDocument;
  if (document.empty()) return true;
  const std::filesystem::path file = folder / "d1.dta";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(document.data(), static_cast<std::streamsize>(document.size()));
  out.close();
  if (out) return true;
  if (error) *error = "Cannot write " + file.string();
  return false;
}

}  // namespace

std::string TFBase::VersionCaption() { return "Версия " + GetVersionText(); }

std::string TFBase::AboutText() {
  return VersionCaption() + "\nТалвеск-12, электрокардиографическая рабочая станция";
}

TFBase::TFBase(std::unique_ptr<WorkstationConfig> config, WorkstationServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_services(services) {
  setObjectName("FBase");
  if (m_services.database == nullptr) {
    m_ownDatabase = makeWorkDatabase(config->Settings.DBAdminPassword);
    m_services.database = m_ownDatabase.get();
  }
  if (m_services.backup == nullptr) {
    m_ownBackup = std::make_unique<platform::GbakBackup>();
    m_services.backup = m_ownBackup.get();
  }
  m_state = std::make_unique<WorkstationState>(std::move(config), *m_services.database, *m_services.messages, *this,
                                               m_services.knowledgeBase);
  // A container that cannot take a record tells the user, not only its caller;
  // one used off the main thread (the print and consultation threads) can show
  // no box, so its message goes to the error log.
  TW12ECGObj::SetMessageHandler([messages = m_services.messages](const std::string& text) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) messages->error(text);
    else MyExceptionLog().Add("(TW12ECGObj) " + text);
  });
  setWindowTitle(QString::fromUtf8(kProgramTitle));
  m_services.windows->setPlaceholderClose([this](WorkWindow w) {
    // A stand-in window hands control back the way its window will: to the menu.
    if (w == WorkWindow::ECGWork || w == WorkWindow::MainMenu) closeWindow(w);
    if (w != WorkWindow::MainMenu) setTalveskWorkMode(TTalveskWorkMode::twmMainMenu);
  });

  ECGTimer = makeTimer(this, "ECGTimer", ConsultationQueue::kIntervalMs);
  DelTimer = makeTimer(this, "DelTimer", 24 * 60 * 60 * 1000);
  Timer1 = makeTimer(this, "Timer1", 10);
  Timer2 = makeTimer(this, "Timer2", 1000);
  availableResetUSBDevicesTimer = makeTimer(this, "availableResetUSBDevicesTimer", 60000);
  connect(ECGTimer, &QTimer::timeout, this, &TFBase::ECGTimerTimer);
  connect(DelTimer, &QTimer::timeout, this, &TFBase::DelTimerTimer);
  connect(Timer1, &QTimer::timeout, this, &TFBase::Timer1Timer);
  connect(Timer2, &QTimer::timeout, this, &TFBase::Timer2Timer);
  connect(availableResetUSBDevicesTimer, &QTimer::timeout, this, &TFBase::availableResetUSBDevicesTimerTimer);
  m_queueTimer = std::make_unique<QTimerSwitch>(*ECGTimer);

  m_usbReset.wokeUp(UsbResetState::Clock::now());
  buildBand();
  const WorkstationConfig& cfg = m_state->config();
  if (!cfg.databaseFound) return;  // the program ends; nothing more to start
  store::TTalveskECG_DB& db = m_state->Talv_DB();
  db.SetDBPath(cfg.DataPath);
  db.Pacient().PacientNum = db.LastNum();
  ECGTimer->start();
  DelTimer->start();
  if (cfg.Settings.TermoPrinter == 0) availableResetUSBDevicesTimer->start();
  startDialUp();
}

void TFBase::startDialUp() {
  const settings::EcgSettings& s = Settings();
  const auto text = [](const std::string& t) { return QString::fromStdString(t); };
  platform::DialUpSettings entries{text(s.ConName),  text(s.ConUser),  text(s.ConPassword),
                                   text(s.ConName2), text(s.ConUser2), text(s.ConPassword2)};
  std::shared_ptr<platform::IDialUp> service =
      m_services.dialUp ? m_services.dialUp : std::make_shared<platform::NmcliDialUp>();
  auto links = std::make_unique<platform::DialUpLinks>(std::move(service), std::move(entries), s.SetConnect);
  // The keeper dials on its own thread; the button belongs to this one.
  links->setEnableCheckButton([self = QPointer<TFBase>(this)] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
          if (self && self->m_menu) self->m_menu->BtnCheckConnect->setEnabled(true);
        },
        Qt::QueuedConnection);
  });
  if (links->keepsConnected()) links->startNetworkConnector();
  m_state->setDialUp(std::move(links));
}

TFBase::~TFBase() {
  // The list folders are trimmed once more at the end of the run.
  if (config().databaseFound) TrimListFolders(config().ProgramDir);
  // Hangs up what a feature dialled, then stops the keeper with its links.
  m_state->setDialUp(nullptr);
  m_services.windows->setPlaceholderClose({});
  // The windows were made with this form's state, so they go before it does.
  m_services.windows->clear();
  TW12ECGObj::SetMessageHandler(nullptr);
}

void TFBase::buildBand() {
  const ScreenGeometry s = screen();
  setGeometry(0, 0, s.width, kBandHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  RzClockStatus1 = new QLabel(this);
  RzClockStatus1->setObjectName("RzClockStatus1");
  auto* clock = new QTimer(this);
  auto tick = [this] { RzClockStatus1->setText(QTime::currentTime().toString("h:mm:ss")); };
  connect(clock, &QTimer::timeout, this, tick);
  tick();
  clock->start(1000);
  auto* name = new QLabel(QStringLiteral("ТАЛВЕСК-12"), this);
  QFont big = name->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  name->setFont(big);
  LblVersion = new QLabel(QString::fromStdString(" " + VersionCaption()), this);
  LblVersion->setObjectName("LblVersion");
  auto* title = new QVBoxLayout;
  title->addWidget(name);
  title->addWidget(LblVersion);
  BtnAbout = new QPushButton(QStringLiteral("О предприятии"), this);
  BtnAbout->setObjectName("BtnAbout");
  BtnMinimizeApp = new QPushButton(this);
  BtnMinimizeApp->setObjectName("BtnMinimizeApp");
  BtnMinimizeApp->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
  BtnMinimizeApp->setToolTip(QStringLiteral("Свернуть"));
  BtnCloseApp = new QPushButton(this);
  BtnCloseApp->setObjectName("BtnCloseApp");
  BtnCloseApp->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  BtnCloseApp->setToolTip(QStringLiteral("Закрыть программу"));
  layout->addWidget(RzClockStatus1);
  layout->addSpacing(16);
  layout->addLayout(title);
  layout->addStretch(1);
  layout->addWidget(BtnAbout);
  layout->addWidget(BtnMinimizeApp);
  layout->addWidget(BtnCloseApp);
  connect(BtnAbout, &QPushButton::clicked, this, &TFBase::BtnAboutClick);
  connect(BtnCloseApp, &QPushButton::clicked, this, &QWidget::close);
  connect(BtnMinimizeApp, &QPushButton::clicked, this, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->showMinimized();
  });
}

void TFBase::ReadDeviceProfile() {
  WorkstationConfig& cfg = config();
  if (auto device = app::ReadDeviceProfile(cfg.ProgramDir, cfg.centreMode())) cfg.device = std::move(*device);
  cfg.CurrentZone = cfg.device.DeviceZone;
}

void TFBase::setMainMenu(TFMainMenu* menu) {
  m_menu = menu;
  m_services.windows->adopt(WorkWindow::MainMenu, menu);
}

int TFBase::showDialog(MenuDialog d, QWidget* parent) { return m_services.windows->showDialog(d, *m_state, parent); }
bool TFBase::runCommand(MenuCommand c, QWidget* parent) { return m_services.windows->runCommand(c, *m_state, parent); }

void TFBase::EnableClose() {
  modes().EnableClose();
  BtnCloseApp->setEnabled(true);
  BtnMinimizeApp->setEnabled(true);
}

void TFBase::DisableClose() {
  modes().DisableClose();
  BtnCloseApp->setEnabled(false);
  BtnMinimizeApp->setEnabled(false);
}

void TFBase::setConsultationServices(IQueueStudySource* source, IConsultationSender* sender) {
  m_queue.reset();
  if (source == nullptr) {
    if (auto* own = dynamic_cast<FirebirdWorkDatabase*>(m_services.database)) {
      m_ownQueueSource = std::make_unique<DatabaseQueueSource>(*own, workDatabaseName(config()));
      source = m_ownQueueSource.get();
    }
  }
  if (source == nullptr || sender == nullptr) return;
  const WorkstationConfig& cfg = config();
  QueueSettings qs;
  qs.ViewServer = cfg.Settings.ViewServer;
  qs.ServerIP = cfg.server.ServerIP;
  qs.DataPath = cfg.DataPath;
  qs.programDir = cfg.ProgramDir;
  m_queue = std::make_unique<ConsultationQueue>(qs, *source, *sender, *m_services.messages, *m_queueTimer);
}

ScreenGeometry TFBase::screen() const {
  ScreenGeometry g;
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect all = s->geometry();
    const QRect work = s->availableGeometry();
    g.width = all.width();
    g.height = all.height();
    g.workArea = {work.left(), work.top(), work.width(), work.height()};
  }
  return g;
}

bool TFBase::windowExists(WorkWindow w) const { return m_services.windows->exists(w); }

void TFBase::createWindow(WorkWindow w) { m_services.windows->create(w, *m_state, nullptr); }

bool TFBase::windowVisible(WorkWindow w) const {
  QWidget* win = m_services.windows->window(w);
  return win != nullptr && win->isVisible();
}

void TFBase::closeWindow(WorkWindow w) {
  if (QWidget* win = m_services.windows->window(w)) win->close();
}

void TFBase::hideWindow(WorkWindow w) {
  if (QWidget* win = m_services.windows->window(w)) win->hide();
}

void TFBase::showWindow(WorkWindow w, const Rect& r) {
  QWidget* win = m_services.windows->create(w, *m_state, nullptr);
  win->setGeometry(r.left, r.top, r.width, r.height);
  win->show();
  win->raise();
  win->activateWindow();
}

void TFBase::showWindowModal(WorkWindow w, const Rect& r) {
  QWidget* win = m_services.windows->create(w, *m_state, nullptr);
  win->setGeometry(r.left, r.top, r.width, r.height);
  if (auto* dialog = qobject_cast<QDialog*>(win)) {
    m_services.windows->runModal(*dialog);
  } else {
    win->setWindowModality(Qt::ApplicationModal);
    win->show();
  }
}

int TFBase::connectCardiograph(WorkWindow w) {
  if (auto* list = dynamic_cast<ICardiographListWindow*>(m_services.windows->window(w)))
    return list->ConnectCardiograph();
  return kListRead;  // the stand-in window has nothing to connect
}

void TFBase::prepareKatalog(int studyNumber) {
  if (auto* katalog = dynamic_cast<IKatalogWindow*>(m_services.windows->window(WorkWindow::Katalog))) {
    katalog->SetDynamicsSelectMode(0);
    katalog->SetStudyNumber(studyNumber);
  }
}

int TFBase::currentStudyNumber() const { return static_cast<int>(m_state->Talv_DB().Pacient().PacientNum); }

void TFBase::openStudyFile() {
  // Every failure is logged and told before the program closes, so a record
  // that could not be shown is never mistaken for one that was; the doctor's
  // conclusion goes back to the record folder all the same.
  store::TTalveskECG_DB& db = Talv_DB();
  try {
    db.Pacient().PacientNum = db.LastNum();
    const bool load = db.Pacient().AutoLoadInfo && m_services.openRecordFolder;
    if (!load || m_services.openRecordFolder(*this)) setTalveskWorkMode(TTalveskWorkMode::twmECGWork);
  } catch (const std::exception& e) {
    MyExceptionLog().Add(std::string("(openstudyfile) ") + e.what());
    m_services.messages->error(e.what());
  }
  std::string error;
  if (!writeRecordFolderConclusion(config().RecordFolderParam, db.Pacient(), &error))
    MyExceptionLog().Add("(d1.dta) " + error);
  close();
}

void TFBase::setPrintTimerEnabled(bool on) {
  if (m_menu == nullptr) return;
  if (on) m_menu->PrintTimer->start();
  else m_menu->PrintTimer->stop();
}

void TFBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFBase::takeSingleRecord() {
  // The highest study number bounds the record number; it is read before the
  // number is checked, so a known counter is never reset to 1.
  std::string error;
  const WorkstationConfig& cfg = config();
  IWorkDatabase& work = *m_services.database;
  store::TTalveskECG_DB& db = Talv_DB();
  if (!work.connected()) work.connect(workDatabaseName(cfg), error);
  if (auto g = work.studyGeneratorValue(error)) db.SetDBSize(static_cast<std::int32_t>(*g));
  std::uint32_t n = db.LastNum() + 1;
  if (db.DBSizeKnown() && n > static_cast<std::uint32_t>(std::max(0, db.DBSize()))) n = 1;
  const std::filesystem::path folder = cfg.RecordFolderParam;
  if (auto mobile = paths::findNoCase(folder, "Mobile1.dta")) {
    const std::filesystem::path target = cfg.DataPath / ("Mobile" + std::to_string(n) + ".dta");
    std::error_code ec;
    std::filesystem::copy_file(*mobile, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::last_write_time(target, std::filesystem::last_write_time(*mobile, ec), ec);
    if (ec) MyExceptionLog().Add("(Mobile1.dta) " + ec.message());
  }
  db.SetLastNum(n);
  if (!db.SavePos(&error)) MyExceptionLog().Add("(pos.dta) " + error);
  db.Pacient().PacientNum = n;
  modes().setCallerContext(3);
}

void TFBase::FormShow() {
  WorkModeSwitch& m = modes();
  if (m.ShowingForm() || m.FormShowActive()) return;
  m.setFormShowActive(true);
  try {
    if (config().SingleRecordMode) takeSingleRecord();
    setTalveskWorkMode(m.firstMode());
  } catch (...) {
    m.setFormShowActive(false);
    throw;
  }
  m.setFormShowActive(false);
}

void TFBase::closeEvent(QCloseEvent* event) {
  if (!CloseAllowed()) {
    event->ignore();
    return;
  }
  event->accept();
  // The other windows are top-level windows of their own; the run ends here.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->hide();
  QCoreApplication::quit();
}

void TFBase::Timer1Timer() {
  Timer1->stop();
  const CommandLine& cl = config().commandLine;
  if (cl.firstSwitch == "-A") {
    for (WorkWindow w : {WorkWindow::Katalog, WorkWindow::RegCM, WorkWindow::ECGWork})
      if (!windowExists(w)) createWindow(w);
    setTalveskWorkMode(TTalveskWorkMode::twmKatalog);
    return;
  }
  const bool done = m_services.commandLineImport && m_services.commandLineImport(cl);
  if (!done) {
    MyExceptionLog().Add("(commandline) " + cl.firstSwitch + " was not carried out");
    return;
  }
  if (cl.firstSwitch == "-PARUS" || cl.firstSwitch == "-STARTXML")
    setTalveskWorkMode(TTalveskWorkMode::twmCardiomodule);
}

void TFBase::Timer2Timer() {
  Timer2->stop();
  if (m_menu != nullptr && Settings().ExtrMode && m_menu->isVisible()) {
    m_menu->activateWindow();
    m_menu->setFocus();
  }
}

void TFBase::DelTimerTimer() { TrimListFolders(config().ProgramDir); }

void TFBase::ECGTimerTimer() {
  if (m_queue) m_queue->ECGTimerTimer();
}

void TFBase::availableResetUSBDevicesTimerTimer() {
  long long seconds = 0;
  if (!m_usbReset.tick(UsbResetState::Clock::now(), seconds)) return;
  WriteOperationsLog(UsbResetState::logText(seconds),
                     QDateTime::currentDateTime().toString("dd.MM.yyyy h:mm:ss").toStdString());
  availableResetUSBDevicesTimer->stop();
}

void TFBase::BtnAboutClick() {
  if (m_about.isNull()) m_about = new TFAbout(config().SettingsDir / "ecg.ini", this);
  m_services.windows->runModal(*m_about);
}

}  // namespace talvesk::app
