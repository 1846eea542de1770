/*
 * Connects the answer poller with the archive window: a timer or a menu command starts a poll, and
 * the poller reports back through the IAnswerWindows methods implemented here. The timer is
 * stopped for the length of a poll and started again by the poller's finished signal, so the ticks
 * do not pile up. Each poll or direct receipt reads the centre's profile again, while the place
 * for the answers is filled once in the constructor. Without a work database neither runs.
 */
#include "archive/ui/KatalogAnswers.h"

#include <QApplication>
#include <QMenu>
#include <QTcpSocket>
#include <QToolButton>

#include "archive/CentreStudies.h"
#include "archive/AnswerList.h"
#include "archive/KatalogController.h"
#include "archive/ui/AnswerListWindow.h"
#include "core/CodePage.h"
#include "platform/DialUp.h"
#include "shell/DeviceProfile.h"
#include "shell/WorkstationState.h"
#include "tele/CentreProfile.h"
#include "tele/DeviceServerClient.h"

namespace talvesk::archive {

namespace {
// Longest wait for the connection test, in milliseconds; the calling thread is blocked for that
// time.
constexpr int kProbeMs = 3000;
}  // namespace

KatalogAnswers::KatalogAnswers(app::WorkstationState& state, KatalogController& controller, db::Connection* work,
                               AnswerHooks hooks, QWidget* window)
    : QObject(window), m_state(state), m_controller(controller), m_work(work), m_hooks(std::move(hooks)),
      m_window(window) {
  // The poller and ReceiveServerAnswers() both work on this one place. It refers to this object as
  // its windows, so messages, printing and refreshes come back to the overrides below.
  m_place.work = work;
  m_place.dataPath = state.config().DataPath;
  m_place.tempFolder = state.config().ProgramDir / "Temp";
  m_place.protokolMessage = state.Settings().ProtokolMessage;
  m_place.parusFusion = state.Settings().ParusFusion;
  m_place.windows = this;
  // centre, centreAnswers and dialUp are replaceable members, which lets a caller substitute the
  // connection without touching the poll logic. The state is captured by reference and must
  // outlive this object.
  centre = [&state]() -> std::optional<AnswerPoller::Centre> {
    const std::filesystem::path dir = state.config().ProgramDir;
    const settings::CentreMode mode = state.config().centreMode();
    const app::ServerProfile server = app::readServerProfile(dir, mode.expert);
    const std::optional<app::DeviceProfile> profile = app::ReadDeviceProfile(dir, mode);
    if (!profile) return std::nullopt;
    const app::DeviceProfile& device = *profile;
    AnswerPoller::Centre c;
    c.host = QString::fromStdString(server.ServerIP);
    c.port = server.ServerPort;
    // Login and password are converted from UTF-8 to code page 1251 here; the folder is passed on
    // as it was read.
    c.device = {device.DeviceFolder, cp::utf8ToCp1251(device.DeviceLogin), cp::utf8ToCp1251(device.DevicePassword)};
    c.proxy = tele::ReadProfileProxy(dir, mode.expert);
    return c;
  };
  centreAnswers = [](const AnswerPoller::Centre& c) {
    // Behind a proxy the centre is reached through it: the proxy is what must answer.
    QTcpSocket socket;
    if (c.proxy) socket.connectToHost(QString::fromStdString(c.proxy->host), static_cast<quint16>(c.proxy->port));
    else socket.connectToHost(c.host, static_cast<quint16>(c.port));
    const bool ok = socket.waitForConnected(kProbeMs);
    // The test needs only the connection itself, so the socket is dropped at once and no data is
    // sent.
    socket.abort();
    return ok;
  };
  dialUp = [&state]() {
    // The conditions are checked from left to right: no dialling without a links object or without
    // a first link set up.
    platform::DialUpLinks* links = state.dialUp();
    return links && links->settings().hasFirst() && links->dialForCentre(3);
  };
  m_timer.setInterval(kDecisionTimerMs);
  connect(&m_timer, &QTimer::timeout, this, &KatalogAnswers::DecisionTimerTimer);
  // After a failed poll the next tick comes in 300000 ms, five minutes; one success brings the
  // interval back to 60000 ms.
  connect(&m_poller, &AnswerPoller::finished, this, [this](bool ok, QString, int) {
    // Armed again whatever the outcome; a failing centre is asked less often.
    m_timer.setInterval(ok ? kDecisionTimerMs : kDecisionRetryMs);
    m_timer.start();
  });
  if (m_work) m_timer.start();
}

KatalogAnswers::~KatalogAnswers() = default;

QToolButton* KatalogAnswers::makeMenuButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("BtnAnswers"));
  button->setText(QStringLiteral("Заключения"));
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  struct Item {
    const char* caption;
    // This is the name passed to showList(), separate from the translated caption. The entry
    // "Неотвеченные" opens a window titled "Неотвеченные ЭКГ".
    const char* list;
  };
  for (const Item& i : {Item{"Неотвеченные", kAnswerListQueue}, Item{"Отправленные", kAnswerListDescribed},
                        Item{"Поступившие", kAnswerListAnswers}}) {
    const QString caption = QString::fromUtf8(i.caption);
    const QString list = QString::fromUtf8(i.list);
    menu->addAction(caption, this, [this, caption, list] { showList(list, caption + QStringLiteral(" ЭКГ")); });
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("Забрать ответы по Интернет"), this, &KatalogAnswers::BtnGetAnswersClick);
  button->setMenu(menu);
  return button;
}

bool KatalogAnswers::startPoll() {
  if (!m_work || m_poller.running()) return false;
  // Stopped before the profile is read, so when there is no centre the timer stays off. A poll
  // started later from the menu arms it again on finishing.
  m_timer.stop();
  const std::optional<AnswerPoller::Centre> c = centre();
  return c && m_poller.Start(m_place, *c);
}

void KatalogAnswers::DecisionTimerTimer() {
  const app::TTalveskWorkMode mode = m_state.TalveskWorkMode();
  // Leaving here does not stop the timer, so the same check is made again at the next tick.
  if (mode == app::TTalveskWorkMode::twmCardiomodule || mode == app::TTalveskWorkMode::twmCardiomodule2 ||
      m_state.workplace().RecordingBusy)
    return;
  startPoll();
}

void KatalogAnswers::BtnGetAnswersClick() {
  const std::optional<AnswerPoller::Centre> c = centre();
  if (!c) return;
  // Dialling is tried only after the direct test has failed, and an unset dialUp counts as a
  // failed one.
  if (!centreAnswers(*c) && !(dialUp && dialUp())) {
    m_state.messages().error(kNotConnected);
    return;
  }
  // A poll already running is the one asked for.
  startPoll();
  m_state.messages().information("Запрос завершен!");
}

void KatalogAnswers::ReceiveServerAnswers(int studyId) {
  if (!m_work) return;
  // No profile to reach the centre with (expert mode without a server): no answers to take in.
  const std::optional<AnswerPoller::Centre> centreNow = centre();
  if (!centreNow) return;
  const AnswerPoller::Centre& c = *centreNow;
  // The qualified name picks the free function; without it the member of the same name would hide
  // it. The callback refers to the local centre data, which lives until this method returns, and
  // makes a new client for each request. A null proxy pointer means a direct connection.
  archive::ReceiveServerAnswers(m_place, studyId, [&c](const std::vector<int>& ids) {
    const tele::TProxyServerParams* proxy = c.proxy ? &*c.proxy : nullptr;
    tele::DeviceServerClient client(c.host, c.port, proxy, c.device, c.waits);
    return client.GetItemsTexts(ids);
  });
}

void KatalogAnswers::showList(const QString& listName, const QString& caption) {
  // The window is made at the first request and then reused. The QPointer becomes null if the
  // window is deleted, and the next request makes another.
  if (!m_list) {
    m_list = new TFListECG(
        m_state.config().DataPath,
        [this](int study) {
          // Comparison choosing is switched off first, so the listed study is not opened under
          // that mode.
          m_controller.SetDynamicsSelectMode(false);
          m_controller.setStudyNumber(study);
          m_controller.openStudy(study);
        },
        [this](const QString& why) { m_state.messages().error(why.toStdString()); }, m_window);
  }
  m_list->showList(listName, caption);
}

// 0 means that no study is open, which is the answer in any work mode but twmECGWork.
int KatalogAnswers::openStudyId() {
  if (m_state.TalveskWorkMode() != app::TTalveskWorkMode::twmECGWork) return 0;
  return static_cast<int>(m_state.Talv_DB().Pacient().PacientNum);
}

void KatalogAnswers::refreshOpenStudy(int studyId) {
  if (m_hooks.answerArrived) m_hooks.answerArrived(m_state, studyId);
}

void KatalogAnswers::beep() { QApplication::beep(); }

void KatalogAnswers::notice(int studyId, const QString& text) {
  const std::optional<int> pressed = m_state.messages().ask(text.toStdString(), {"OK", "Распечатать"});
  // Button 1 is "Распечатать". OK gives 0 and a box closed without a choice gives no index, so
  // neither prints.
  if (pressed == 1) print(studyId);
}

void KatalogAnswers::message(const QString& text) { m_state.messages().information(text.toStdString()); }

void KatalogAnswers::print(int studyId) {
  // The hooks are optional; an unset one makes the call do nothing, here as in the other two
  // forwarding methods.
  if (m_hooks.print) m_hooks.print(m_state, studyId);
}

void KatalogAnswers::hospitalDocument(int studyId, const QByteArray& conclusion) {
  if (m_hooks.hospitalDocument) m_hooks.hospitalDocument(m_state, studyId, conclusion);
}

}  // namespace talvesk::archive
