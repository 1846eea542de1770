/*
 * Builds the monitor's full-screen dialog and joins it to the controller that runs the recording.
 * Clicks, keys and timer ticks meant for the controller pass through Guarded; the controller
 * answers through the host methods at the end, which post tasks, set timers and refresh controls
 * or traces. Controls are looked up by object name, so BuildControls must run before ViewChanged
 * has a controller to read from. The live analysis is fed on the providing thread and reaches the
 * labels by a queued call. The destructor ends the controller before the widgets and the analysis
 * go.
 */
#include "monitor/ui/MonitorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/ErrorLog.h"
#include "core/OperationsLog.h"
#include "core/Paths.h"
#include "monitor/KvxUsbProvider.h"
#include "monitor/SerialSelectionsProvider.h"
#include "monitor/analysis/MonitorLiveAnalysis.h"
#include "monitor/ui/ChanelsMonitor.h"
#include "platform/FtdiBus.h"

namespace talvesk::monitor {
namespace {

QString css(const StatusCell& c) {
  return QStringLiteral("background-color: rgb(%1,%2,%3); color: rgb(%4,%5,%6);")
      .arg(c.color.r)
      .arg(c.color.g)
      .arg(c.color.b)
      .arg(c.font.r)
      .arg(c.font.g)
      .arg(c.font.b);
}

void showCell(QLabel* l, const StatusCell& c) {
  if (!l) return;
  l->setText(QString::fromStdString(c.text));
  l->setToolTip(QString::fromStdString(c.hint));
  l->setStyleSheet(css(c));
  l->setEnabled(c.enabled);
}

QLabel* label(QWidget* parent, QBoxLayout* row, const QString& name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  row->addWidget(l);
  return l;
}

QPushButton* button(QWidget* parent, QBoxLayout* row, const QString& name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // A button without focus cannot take Enter or Space for itself, and a click on it leaves the
  // keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  row->addWidget(b);
  return b;
}

// The FTDI cardiomodule of the USB library.
ProviderFactory usbFactory(std::uint8_t modelFlag) {
  // The flag is captured by value because the factory is kept and called long after this function
  // has returned.
  return [modelFlag](double scale) -> std::unique_ptr<TKVXSelectionsProviderAbstract> {
    // Built at the first call and shared by the providers made later; being static, it outlives
    // each of them.
    static platform::LibFtdiDevices bus;
    KvxUsbOptions o;
    o.modelFlag = modelFlag;
    o.cmIni = paths::programDir() / "CM.ini";
    o.sampleScale = scale;
    // Touches nothing of the window, so it works on whichever thread the reader reports from, even
    // while the window closes.
    o.onReaderFailure = [](const std::string& why) { WriteOperationsLog(kUsbVariant.libraryName, why); };
    return std::make_unique<TKVXSelectionsProvider>(bus, std::move(o));
  };
}

// The cardiomodule on the serial port that ecg.ini names, read afresh at each start.
ProviderFactory serialFactory(const KvxVariant& variant, std::filesystem::path ecgIni) {
  // Copied out, so the factory keeps no reference to the variant. The sample scale it is called
  // with goes unused for this device.
  const auto silence = variant.silenceTimeout;
  return [silence, ecgIni](double) -> std::unique_ptr<TKVXSelectionsProviderAbstract> {
    return std::make_unique<TKVXSerialSelectionsProvider>(SerialPortPath(ecgIni), silence);
  };
}

// The index is the electrode's place in MonitorView::electrodes, which ViewChanged relies on.
// BuildControls puts the labels on the bar in another order.
constexpr std::array<const char*, 10> kIndicatorNames = {
    "stDeviceChanelLStatus",  "stDeviceChanelFStatus",  "stDeviceChanelC1Status", "stDeviceChanelC2Status",
    "stDeviceChanelC3Status", "stDeviceChanelC4Status", "stDeviceChanelC5Status", "stDeviceChanelC6Status",
    "stDeviceChanelRStatus",  "stDeviceChanelNStatus"};

}  // namespace

// The timers and controls are made before the controller, which gets this window as its host and
// may call back at once. The slots use m_controller only when a timer fires or a control is
// clicked, so they can be connected while it is still null.
TfmCGKVXMonitor::TfmCGKVXMonitor(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                 std::uint8_t modelFlag, MonitorWindowOptions options)
    : QDialog(owner),
      m_session(std::make_unique<MonitorSession>(variant, callerEcg, modelFlag, paths::programDir())) {
  // These three are plain members that can be replaced, for instance to run without message boxes;
  // their callers test them for empty first.
  informUser = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
  beep = [] { QApplication::beep(); };
  setWindowTitle(QStringLiteral("Монитор"));
  Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
  if (variant.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setStyleSheet(QStringLiteral("QDialog { background-color: rgb(181,174,159); }"));
  if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  for (auto& t : m_timers) {
    t = new QTimer(this);
  }
  for (std::size_t i = 0; i < m_timers.size(); ++i) {
    const auto which = static_cast<MonitorTimer>(i);
    connect(m_timers[i], &QTimer::timeout, this, [this, which] {
      Guarded("timer", [this, which] { m_controller->TimerFired(which); });
    });
  }
  // The restart runs once per SetTimer call; the other timers repeat until they are switched off.
  m_timers[static_cast<std::size_t>(MonitorTimer::Restart)]->setSingleShot(true);
  BuildControls();
  const std::filesystem::path windows = options.windowsDir.empty() ? paths::windowsDir() : options.windowsDir;
  const std::filesystem::path settingsDir = MonitorController::SettingsDirFor(m_session->ProgramDir(), windows);
  ProviderFactory factory = options.factory;
  // A factory given in the options wins; otherwise the variant decides between the USB and the
  // serial device.
  if (!factory) factory = variant.usesModelFlag ? usbFactory(modelFlag) : serialFactory(variant, settingsDir / "ecg.ini");
  m_controller = std::make_unique<MonitorController>(*m_session, static_cast<IMonitorHost&>(*this), std::move(factory),
                                                     settingsDir, options.timings);
  ArmLiveAnalysis();
  // Installed on the application, because keys arrive at whichever child has the focus. It has to
  // come off again in the destructor.
  qApp->installEventFilter(this);
  ViewChanged();
}

TfmCGKVXMonitor::~TfmCGKVXMonitor() {
  // Comes first: from here on m_controller is null, and eventFilter's actions use it untested.
  qApp->removeEventFilter(this);
  // Stops a running acquisition and joins the pipeline's threads while the
  // widgets they report to still exist.
  auto controller = std::move(m_controller);
  // The member is already empty while this runs, so a ViewChanged or EndModal that the stopping
  // controller calls passes over it.
  controller.reset();
}

void TfmCGKVXMonitor::ArmLiveAnalysis() {
  // The analysis counts its durations in samples at 200 per second. At another rate no feed is set
  // and m_live stays empty.
  if (m_session->MonitorFrequency() != 200) return;
  // The analysed leads are the caller's channels in their order; a channel
  // without a standard lead (the Nehb leads) is named by its place.
  std::vector<int> leads;
  const int count = std::clamp(m_session->CallerLeadCount(), 0, 12);
  for (int n = 0; n < count; ++n) {
    const int lead = m_session->ChannelLeads()[static_cast<std::size_t>(n)];
    // Channels with the leads 1, 2 and 20 become 1, 2 and 3: the third has no number within 1..12
    // and takes its place instead.
    leads.push_back(lead >= 1 && lead <= 12 ? lead : n + 1);
  }
  m_live = std::make_unique<MonitorLiveAnalysis>(std::move(leads));
  m_live->workArea().CallerLeadCount = m_session->CallerLeadCount();
  // The feed keeps this bare pointer, so m_live must outlive the controller's use of it; the
  // destructor sees to that by ending the controller in its body, before the members go.
  MonitorLiveAnalysis* live = m_live.get();
  m_controller->SetAnalysisFeed(
      [this, live](std::span<const std::int16_t> samples, int analysed) {
        // The work area's lead tables have 12 rows, so the count is held within them before it is
        // narrowed to a byte.
        live->workArea().AnalysisLeadCount = static_cast<std::uint8_t>(std::clamp(analysed, 0, 12));
        MonitorController::AnalysisResult r;
        const bool changed = live->addSelection(samples);
        // Rate and window flag go back to the controller after each selection; the labels are
        // refreshed only when addSelection reports a change.
        r.windowAnalysed = live->lastWindowAnalysed();
        r.heartRate = live->heartRate();
        if (changed) {
          // Runs on the providing thread: the window gets a copy on its own.
          const MonitorLiveState state = live->state();
          QStringList lines;
          for (const std::string& l : state.statements) lines << QString::fromStdString(l);
          const QString rate = QString::number(state.heartRate);
          // With the window as context object, Qt drops the call if the window is destroyed before
          // it is delivered.
          QMetaObject::invokeMethod(this, [this, rate, lines] { ShowLiveAnalysis(rate, lines); }, Qt::QueuedConnection);
        }
        return r;
      },
      [live] { live->stop(); });
}

void TfmCGKVXMonitor::ShowLiveAnalysis(const QString& heartRate, const QStringList& statements) {
  if (QLabel* hr = Control(QStringLiteral("Label4"))) hr->setText(heartRate);
  m_statements->setText(statements.join(QLatin1Char('\n')));
  // Without statements the strip is hidden and gives its height back to the traces.
  m_statements->setVisible(!statements.isEmpty());
}

QString TfmCGKVXMonitor::LiveStatementsText() const { return m_statements->text(); }

// Finds labels only, and gives null for an unknown name. The names set in BuildControls are
// therefore keys: ViewChanged uses most results untested, and eventFilter compares against the
// same names.
QLabel* TfmCGKVXMonitor::Control(const QString& name) const { return findChild<QLabel*>(name); }

// Makes the status bar, the electrode bar, the statement strip and the trace panel from top to
// bottom, then connects the buttons. Nothing is filled in here: texts that change start empty and
// come from ViewChanged. The trace widget itself is added at the first show.
void TfmCGKVXMonitor::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  m_pnlStatus = new QWidget(this);
  m_pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
  m_pnlStatus->setFixedHeight(20);
  auto* top = new QHBoxLayout(m_pnlStatus);
  top->setContentsMargins(0, 0, 0, 0);
  label(m_pnlStatus, top, QStringLiteral("pbXSqueeze"), {});
  label(m_pnlStatus, top, QStringLiteral("pbYSqueeze"), {});
  label(m_pnlStatus, top, QStringLiteral("lbBandControl"), QStringLiteral(" Контроль электродов (F5) "));
  label(m_pnlStatus, top, QStringLiteral("stBandControl"), {});
  label(m_pnlStatus, top, QStringLiteral("Label2"), QStringLiteral(" Контроль диапазона (F6) "));
  label(m_pnlStatus, top, QStringLiteral("stIsoControl"), {});
  label(m_pnlStatus, top, QStringLiteral("Label9"), QStringLiteral("  Стабилизация изолинии (F7)"));
  label(m_pnlStatus, top, QStringLiteral("stStabControl"), {});
  label(m_pnlStatus, top, QStringLiteral("Label1"), QStringLiteral("  Ctrl - Успокоение"));
  m_btnEndWrite = button(m_pnlStatus, top, QStringLiteral("btnEndWrite"), QStringLiteral("Окончить запись"));
  m_btnWithOutRlf = button(m_pnlStatus, top, QStringLiteral("btnWithOutRLF"), QStringLiteral("III, R, L, F"));
  const KvxVariant& variant = m_session->Variant();
  static constexpr std::array<const char*, 5> kUsbService = {"10", "11", "12", "13", "14"};
  static constexpr std::array<const char*, 3> kSerialService = {"500 Hz", "1000 Hz", "2000 Hz"};
  // i - 1 indexes the captions unchecked: the count may be at most 3 when the buttons are shown
  // and 5 when they are hidden.
  for (int i = 1; i <= variant.serviceButtons; ++i) {
    const char* caption = variant.serviceButtonsShown ? kSerialService[static_cast<std::size_t>(i - 1)]
                                                      : kUsbService[static_cast<std::size_t>(i - 1)];
    QPushButton* b = button(m_pnlStatus, top, QStringLiteral("RzButton%1").arg(i), QString::fromUtf8(caption));
    b->setVisible(variant.serviceButtonsShown);
    connect(b, &QPushButton::clicked, this, [this, i] { Guarded("service", [this, i] { m_controller->ServiceButton(i); }); });
  }
  if (variant.serviceButtons == 5) {
    // Two more hidden buttons for the commands 13 and 14.
    for (int i : {4, 5}) {
      // For i = 4 this is Button1 with caption 13, and it calls ServiceButton(4), as RzButton4
      // does.
      QPushButton* b = button(m_pnlStatus, top, QStringLiteral("Button%1").arg(i - 3), QString::number(9 + i));
      b->hide();
      connect(b, &QPushButton::clicked, this, [this, i] { Guarded("service", [this, i] { m_controller->ServiceButton(i); }); });
    }
  }
  // Hidden service controls; a click or a change is only kept in the control.
  m_chChannels = new QCheckBox(m_pnlStatus);
  m_chChannels->setObjectName(QStringLiteral("chChannels"));
  m_chFilter = new QCheckBox(m_pnlStatus);
  m_chFilter->setObjectName(QStringLiteral("chFilter"));
  m_cbFilterRate = new QComboBox(m_pnlStatus);
  m_cbFilterRate->setObjectName(QStringLiteral("cbFilterRate"));
  m_cbFilterRate->addItems({QStringLiteral("20"), QStringLiteral("40"), QStringLiteral("45"), QStringLiteral("60"),
                            QStringLiteral("62")});
  // The casts give the list one element type; three different pointer types could not be deduced.
  for (QWidget* w : {static_cast<QWidget*>(m_chChannels), static_cast<QWidget*>(m_chFilter),
                     static_cast<QWidget*>(m_cbFilterRate)}) {
    w->setFocusPolicy(Qt::NoFocus);
    w->hide();
    top->addWidget(w);
  }
  top->addStretch(1);
  m_panel3 = new QWidget(m_pnlStatus);
  m_panel3->setObjectName(QStringLiteral("Panel3"));
  auto* p3 = new QHBoxLayout(m_panel3);
  p3->setContentsMargins(0, 0, 0, 0);
  m_btnPause = button(m_panel3, p3, QStringLiteral("RzBitBtn1"), QStringLiteral("Остановить"));
  label(m_panel3, p3, QStringLiteral("Label5"), QStringLiteral(" Запись "));
  label(m_panel3, p3, QStringLiteral("Label6"), {});
  label(m_panel3, p3, QStringLiteral("Label3"), QStringLiteral(" ЧСС "))->hide();
  // Hidden, yet ShowLiveAnalysis and ViewChanged go on writing the heart rate into it.
  label(m_panel3, p3, QStringLiteral("Label4"), {})->hide();
  // The lead buttons are hidden in the panel; they act when clicked all the same.
  static constexpr std::array<const char*, 4> kLeadButtons = {"OtvI", "OtvII", "OtvIII", "Otv3"};
  static constexpr std::array<const char*, 4> kLeadCaptions = {"I", "II", "III", "3 отв"};
  for (std::size_t b = 0; b < kLeadButtons.size(); ++b) {
    QPushButton* lead = button(m_panel3, p3, QString::fromUtf8(kLeadButtons[b]), QString::fromUtf8(kLeadCaptions[b]));
    lead->hide();
    m_leadButtons[b] = lead;
    const int which = static_cast<int>(b);
    connect(lead, &QPushButton::clicked, this, [this, which] {
      Guarded("lead button", [this, which] { m_controller->LeadButtonClicked(which); });
    });
  }
  top->addWidget(m_panel3);
  label(m_pnlStatus, top, QStringLiteral("Label10"), QStringLiteral(" 00:00:00"));
  m_btnReset = button(m_pnlStatus, top, QStringLiteral("btnReset"), QStringLiteral("Сброс"));
  m_btnReset->hide();
  QPushButton* breath = button(m_pnlStatus, top, QStringLiteral("btnBreath"), QStringLiteral("F1 - вдох"));
  QPushButton* minimise = button(m_pnlStatus, top, QStringLiteral("BtnMinApp"), QStringLiteral("Свернуть"));
  QPushButton* esc = button(m_pnlStatus, top, QStringLiteral("BtnEsc"), QStringLiteral("Esc - отмена"));
  root->addWidget(m_pnlStatus);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFixedHeight(20);
  auto* second = new QHBoxLayout(panel1);
  second->setContentsMargins(0, 0, 0, 0);
  label(panel1, second, QStringLiteral("lbDeviceStatus"), QStringLiteral(" Электрод"));
  // The places 8, 0, 1, 9 and then 2 to 7 put the indicators on the bar as R, L, F, N, C1 to C6.
  for (int e : {8, 0, 1, 9, 2, 3, 4, 5, 6, 7}) label(panel1, second, QString::fromUtf8(kIndicatorNames[static_cast<std::size_t>(e)]), {});
  label(panel1, second, QStringLiteral("stProcessingStatus"), {})->setMinimumWidth(160);
  QLabel* notice = label(panel1, second, QStringLiteral("stDialogOfSelectionsSaving"), {});
  notice->hide();
  second->setStretchFactor(notice, 1);  // the notice takes the rest of the bar
  root->addWidget(panel1);

  m_statements = new QLabel(this);
  m_statements->setObjectName(QStringLiteral("LiveStatements"));
  m_statements->hide();
  root->addWidget(m_statements);

  m_pnlMonitor = new QWidget(this);
  m_pnlMonitor->setObjectName(QStringLiteral("pnlMonitor"));
  m_pnlMonitor->setFocusPolicy(Qt::ClickFocus);
  auto* monitorLayout = new QVBoxLayout(m_pnlMonitor);
  monitorLayout->setContentsMargins(0, 0, 0, 0);
  // Stretch 1 gives the trace panel the height the fixed bars leave over.
  root->addWidget(m_pnlMonitor, 1);

  connect(m_btnEndWrite, &QPushButton::clicked, this, [this] { Guarded("btnEndWrite", [this] { m_controller->EndButton(); }); });
  connect(m_btnWithOutRlf, &QPushButton::clicked, this,
          [this] { Guarded("btnWithOutRLF", [this] { m_controller->WithOutRlfClicked(); }); });
  connect(m_btnReset, &QPushButton::clicked, this, [this] { Guarded("btnReset", [this] { m_controller->RestartAcquisition(); }); });
  connect(m_btnPause, &QPushButton::clicked, this, [this] { Guarded("RzBitBtn1", [this] { m_controller->PauseClicked(); }); });
  // Goes the same way as the F1 key, so button and key cannot drift apart.
  connect(breath, &QPushButton::clicked, this,
          [this] { Guarded("btnBreath", [this] { m_controller->KeyPressed(MonitorKeys::F1); }); });
  connect(esc, &QPushButton::clicked, this, [this] { Guarded("BtnEsc", [this] { m_controller->CancelButton(); }); });
  connect(minimise, &QPushButton::clicked, this, [this] {
    // Only the program's own windows are minimised, never the program ended.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->showMinimized();
    // Focus returns to the trace panel, where the key handling expects it after a click.
    FocusMonitor();
  });
}

// Qt does not support exceptions that leave a slot or an event handler, so actions run through
// here. The journal is written before the message is shown, since a modal box can stay open for a
// long time.
void TfmCGKVXMonitor::Guarded(const char* where, const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    const std::string why = CurrentExceptionMessage();
    WriteOperationsLog(m_session->Variant().libraryName, std::string(where) + ": " + why);
    if (showError) showError(QString::fromStdString(why));
  }
}

void TfmCGKVXMonitor::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  // Set before anything is started: the dialog gets another show event when it is shown again, and
  // that must not start the recording a second time.
  m_shown = true;
  m_chChannels->setChecked(false);
  m_chFilter->setChecked(false);
  // Entry 1 is "40".
  m_cbFilterRate->setCurrentIndex(1);
  if (!m_monitor) {
    // Made before Show is called below, so that selections arriving during the start already have
    // a widget to be drawn on.
    m_monitor = new TfmMonitor(m_controller->DisplayList(), m_pnlMonitor);
    m_pnlMonitor->layout()->addWidget(m_monitor);
  }
  Guarded("show", [this] { m_controller->Show(); });
}

bool TfmCGKVXMonitor::eventFilter(QObject* watched, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  // The filter sees the events of the whole application. isAncestorOf stops at window borders, so
  // keys typed in a message box over the monitor are left alone.
  const bool mine = w && (w == this || isAncestorOf(w));
  if (!mine) return QDialog::eventFilter(watched, e);
  if (e->type() == QEvent::MouseButtonPress) {
    const QString name = watched->objectName();
    std::function<void()> action;
    // These cells are labels, which have no clicked signal, so a press is recognised by the object
    // name and acts like the matching key; the speed cell has a call of its own.
    if (name == QLatin1String("pbXSqueeze")) action = [this] { m_controller->SpeedClicked(); };
    if (name == QLatin1String("pbYSqueeze")) action = [this] { m_controller->KeyPressed(MonitorKeys::F4); };
    if (name == QLatin1String("stBandControl")) action = [this] { m_controller->KeyPressed(MonitorKeys::F5); };
    if (name == QLatin1String("stIsoControl")) action = [this] { m_controller->KeyPressed(MonitorKeys::F6); };
    if (name == QLatin1String("stStabControl")) action = [this] { m_controller->KeyPressed(MonitorKeys::F7); };
    if (action) {
      Guarded(name.toUtf8().constData(), action);
      return true;
    }
    return QDialog::eventFilter(watched, e);
  }
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return QDialog::eventFilter(watched, e);
  // Each widget of the window passes its keys on; the window takes each once.
  if (watched != this) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // The event of the Ctrl key itself may not carry the modifier, so the key is tested too.
  // Releasing Ctrl thus counts as Ctrl and does not reach KeyUpWithoutCtrl, while releasing F5 on
  // its own does.
  const bool ctrl = k->modifiers().testFlag(Qt::ControlModifier) || k->key() == Qt::Key_Control;
  if (e->type() == QEvent::KeyRelease) {
    if (!ctrl) Guarded("key up", [this] { m_controller->KeyUpWithoutCtrl(); });
    return false;
  }
  // Ctrl wins over the key it is held with: Ctrl+F5 calls CtrlDown and never the F5 action.
  if (ctrl) {
    Guarded("Ctrl", [this] { m_controller->CtrlDown(); });
    return true;
  }
  MonitorKeys::Key key = MonitorKeys::Other;
  switch (k->key()) {
    case Qt::Key_F1: key = MonitorKeys::F1; break;
    case Qt::Key_F4: key = MonitorKeys::F4; break;
    case Qt::Key_F5: key = MonitorKeys::F5; break;
    case Qt::Key_F6: key = MonitorKeys::F6; break;
    case Qt::Key_F7: key = MonitorKeys::F7; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = MonitorKeys::Enter; break;
    case Qt::Key_Escape: key = MonitorKeys::Escape; break;
    default: return false;
  }
  Guarded("key", [this, key] { m_controller->KeyPressed(key); });
  // Taking the event keeps QDialog from its own handling, where Escape would reject the dialog and
  // Enter press a default button.
  return true;
}

// --- IMonitorHost -------------------------------------------------------------

void TfmCGKVXMonitor::Post(std::function<void()> task) {
  // Callable from another thread: the task runs later in the window's event loop, never inside
  // this call, and is dropped if the window goes first. What it throws ends in Guarded.
  QMetaObject::invokeMethod(
      this, [this, task = std::move(task)] { Guarded("posted", task); }, Qt::QueuedConnection);
}

void TfmCGKVXMonitor::SetTimer(MonitorTimer timer, bool on, int ms) {
  QTimer* t = m_timers[static_cast<std::size_t>(timer)];
  if (!on) {
    t->stop();
    return;
  }
  // Starting a running timer sets it back, so the full ms pass again from now.
  t->start(ms);
}

bool TfmCGKVXMonitor::TimerOn(MonitorTimer timer) const { return m_timers[static_cast<std::size_t>(timer)]->isActive(); }

void TfmCGKVXMonitor::Beep() {
  if (beep) beep();
}

void TfmCGKVXMonitor::Inform(const std::string& text) {
  if (informUser) informUser(QString::fromStdString(text));
}

void TfmCGKVXMonitor::ShowError(const std::string& text) {
  if (showError) showError(QString::fromStdString(text));
}

void TfmCGKVXMonitor::EndModal(int result) {
  // The acquisition stops before the caller gets the window back.
  if (m_controller && m_controller->Provider()) m_controller->Provider()->Enabled = false;
  // Hides the dialog and ends its exec() with this result.
  done(result);
}

void TfmCGKVXMonitor::ViewChanged() {
  // Null until the constructor has stored the controller, and again during destruction; there is
  // no view to read then.
  if (!m_controller) return;
  const MonitorView& v = m_controller->View();
  showCell(Control(QStringLiteral("stProcessingStatus")), v.processing);
  for (std::size_t e = 0; e < v.electrodes.size(); ++e)
    showCell(Control(QString::fromUtf8(kIndicatorNames[e])), v.electrodes[e]);
  Control(QStringLiteral("lbDeviceStatus"))->setVisible(v.deviceStatusShown);
  showCell(Control(QStringLiteral("stBandControl")), v.bandControl);
  showCell(Control(QStringLiteral("stIsoControl")), v.isoControl);
  showCell(Control(QStringLiteral("stStabControl")), v.stabControl);
  QLabel* notice = Control(QStringLiteral("stDialogOfSelectionsSaving"));
  showCell(notice, v.notice);
  notice->setVisible(v.notice.shown);
  Control(QStringLiteral("Label10"))->setText(QString::fromStdString(v.clock));
  Control(QStringLiteral("Label6"))->setText(QString::fromStdString(v.longClock));
  Control(QStringLiteral("pbXSqueeze"))->setText(QString::fromStdString(v.speed));
  Control(QStringLiteral("pbYSqueeze"))->setText(QString::fromStdString(v.gain));
  Control(QStringLiteral("Label4"))->setText(QString::fromStdString(v.heartRate));
  // The long-lead panel takes the place of the short clock and the end button, so these three
  // always switch together.
  m_panel3->setVisible(v.longLeadPanel);
  Control(QStringLiteral("Label10"))->setVisible(!v.longLeadPanel);
  m_btnEndWrite->setVisible(!v.longLeadPanel);
  m_btnWithOutRlf->setVisible(v.withOutRlfVisible);
  QFont f = m_btnWithOutRlf->font();
  f.setBold(true);
  f.setStrikeOut(v.withOutRlfStruck);
  m_btnWithOutRlf->setFont(f);
  m_btnReset->setEnabled(v.resetEnabled);
  m_btnPause->setText(QString::fromStdString(v.pauseCaption));
  for (std::size_t b = 0; b < m_leadButtons.size(); ++b) {
    const MonitorColor c = v.leadButtons[b];
    m_leadButtons[b]->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);").arg(c.r).arg(c.g).arg(c.b));
  }
  if (m_monitor) m_monitor->setVisible(v.displayShown || !m_shown);
}

void TfmCGKVXMonitor::DisplaySelection(const TSelections& selection) {
  // Until the first selection is counted the traces stay empty, though the sweep position already
  // advances.
  if (m_monitor) m_monitor->ShowSelection(selection, m_controller->Rings().SelectionCount.load() > 0);
}

void TfmCGKVXMonitor::DisplayChanged() {
  if (m_monitor) m_monitor->Apply(m_controller->Display());
}

int TfmCGKVXMonitor::DisplayWidth() const {
  // A widget that is missing, hidden or at most 10 pixels wide has no useful width yet; the
  // screen's is used in its place.
  if (m_monitor && m_monitor->isVisible() && m_monitor->width() > 10) return m_monitor->width();
  return ScreenWorkWidth();
}

int TfmCGKVXMonitor::ScreenWorkWidth() const {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen 1024 stands in, so callers always get a usable width.
  return s ? s->availableGeometry().width() : 1024;
}

void TfmCGKVXMonitor::FocusMonitor() { m_pnlMonitor->setFocus(); }

TfmCGKVXMonitor* CreateMonitorWindow(const KvxVariant& variant, QWidget* owner, TW12ECGObj* callerEcg,
                                     std::uint8_t modelFlag, MonitorWindowOptions options) {
  // A widget made without the host's application would end the host.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("the monitor window needs the program's QApplication");
  // An owner deletes the window along with itself, as Qt parents do; without one, the caller has
  // to delete it.
  return new TfmCGKVXMonitor(variant, owner, callerEcg, modelFlag, std::move(options));
}

}  // namespace talvesk::monitor
