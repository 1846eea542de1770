#include "platform/DialUp.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace talvesk::platform {

namespace {

const QString kNmcli = QStringLiteral("nmcli");
// nmcli answers in a moment; a hung one must not hold a link test for long.
constexpr int kQueryTimeoutMs = 20000;

}  // namespace

QStringList SplitTerseLine(const QString& line) {
  QStringList fields;
  QString field;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char('\\') && i + 1 < line.size()) {
      field += line[++i];
    } else if (c == QLatin1Char(':')) {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  fields << field;
  return fields;
}

NmcliDialUp::NmcliDialUp(ProgramLauncher launcher) : m_launcher(std::move(launcher)) {
  // The launcher looks for unnamed programs beside the workstation; the
  // network manager's tool is the system's, on the PATH.
  if (!QFileInfo(m_launcher.programPath(kNmcli)).isAbsolute())
    m_launcher.setProgramPath(kNmcli, QStandardPaths::findExecutable(kNmcli));
}

bool NmcliDialUp::available() {
  if (m_launcher.programPath(kNmcli).isEmpty()) return false;
  QByteArray out;
  const auto r = m_launcher.runCapturing(kNmcli, {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("RUNNING"),
                                                  QStringLiteral("general")},
                                         out, kQueryTimeoutMs);
  return r.finished && r.exitCode == 0 && QString::fromUtf8(out).trimmed() == QStringLiteral("running");
}

void NmcliDialUp::dial(const QString& entry, const QString& /*user*/, const QString& /*password*/) {
  if (m_launcher.programPath(kNmcli).isEmpty()) return;
  QString error;
  m_launcher.startDetached(kNmcli, {QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("id"), entry},
                           {}, error);
}

void NmcliDialUp::hangUp(const QString& entry) {
  if (m_launcher.programPath(kNmcli).isEmpty()) return;
  QString error;
  m_launcher.startDetached(kNmcli,
                           {QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("id"), entry}, {},
                           error);
}

bool NmcliDialUp::connected(const QString& entry) {
  if (m_launcher.programPath(kNmcli).isEmpty()) return false;
  QByteArray out;
  const auto r = m_launcher.runCapturing(kNmcli,
                                         {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"),
                                          QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active")},
                                         out, kQueryTimeoutMs);
  if (!r.finished || r.exitCode != 0) return false;
  const QString wanted = entry.toUpper();
  for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = SplitTerseLine(line.trimmed());
    if (!fields.isEmpty() && fields.front().toUpper() == wanted) return true;
  }
  return false;
}

NetConnector::NetConnector(IDialUp& dialUp, DialUpSettings settings)
    : m_dialUp(dialUp), m_settings(std::move(settings)) {}

void NetConnector::Dial() { m_dialUp.dial(m_settings.entry, m_settings.user, m_settings.password); }
void NetConnector::Dial2() { m_dialUp.dial(m_settings.entry2, m_settings.user2, m_settings.password2); }
void NetConnector::HangUp() { m_dialUp.hangUp(m_settings.entry); }
void NetConnector::HangUp2() { m_dialUp.hangUp(m_settings.entry2); }
bool NetConnector::Connected() { return m_dialUp.connected(m_settings.entry); }
bool NetConnector::Connected2() { return m_dialUp.connected(m_settings.entry2); }

bool NetConnector::DialAndWait(const std::function<void(std::chrono::milliseconds)>& sleep, int stepMs) {
  const auto pause = [&](std::chrono::milliseconds d) {
    if (sleep)
      sleep(d);
    else
      std::this_thread::sleep_for(d);
  };
  const int steps = DialWait * 1000 / std::max(1, stepMs);
  Dial();
  for (int i = 0; i < steps; ++i) pause(std::chrono::milliseconds(stepMs));
  const bool first = Connected();
  if (m_settings.hasSecond()) {
    Dial2();
    for (int i = 0; i < steps; ++i) pause(std::chrono::milliseconds(stepMs));
    Connected2();
  }
  return first;
}

bool NetConnector::DialInTurn(const std::function<void(std::chrono::milliseconds)>& sleep, int stepMs) {
  const auto wait = [&] {
    const int steps = DialWait * 1000 / std::max(1, stepMs);
    for (int i = 0; i < steps; ++i) {
      if (sleep)
        sleep(std::chrono::milliseconds(stepMs));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
  };
  Dial();
  wait();
  if (!Connected()) return false;
  if (!m_settings.hasSecond()) return true;
  Dial2();
  wait();
  return Connected2();
}

void NetConnector::HangUpAll() {
  if (m_settings.hasSecond()) HangUp2();
  HangUp();
}

NetworkConnector::NetworkConnector(IDialUp& dialUp, DialUpSettings settings, std::function<void()> enableCheckButton,
                                   Timing timing)
    : m_dialUp(dialUp),
      m_settings(std::move(settings)),
      m_enableCheckButton(std::move(enableCheckButton)),
      m_timing(timing),
      m_thread([this] { Execute(); }) {}

NetworkConnector::~NetworkConnector() {
  {
    std::lock_guard lock(m_mutex);
    m_terminated = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool NetworkConnector::sleepTick() {
  std::unique_lock lock(m_mutex);
  return !m_wake.wait_for(lock, m_timing.tick, [this] { return m_terminated; });
}

void NetworkConnector::waitFor(bool second) {
  for (int i = 0; i < m_timing.waitSteps; ++i) {
    for (int t = 0; t < 10; ++t)
      if (!sleepTick()) return;
    if (second ? m_dialUp.connected(m_settings.entry2) : m_dialUp.connected(m_settings.entry)) return;
  }
}

void NetworkConnector::Execute() {
  const auto terminated = [this] {
    std::lock_guard lock(m_mutex);
    return m_terminated;
  };
  long c1 = 0, c2 = 0;
  const bool second = m_settings.hasSecond();
  while (!terminated()) {
    try {
      if (c1 % m_timing.turnsPerTest == 0 && !m_dialUp.connected(m_settings.entry)) {
        m_dialUp.dial(m_settings.entry, m_settings.user, m_settings.password);
        if (!second && m_enableCheckButton) m_enableCheckButton();
        waitFor(false);
        if (terminated()) break;
      }
      if (!sleepTick()) break;
      ++c1;
      if (second && c2 % m_timing.turnsPerTest == 0 && !m_dialUp.connected(m_settings.entry2)) {
        m_dialUp.dial(m_settings.entry2, m_settings.user2, m_settings.password2);
        if (m_enableCheckButton) m_enableCheckButton();
        waitFor(true);
        if (terminated()) break;
      }
      if (!sleepTick()) break;
      ++c2;
    } catch (const std::exception&) {
      // A failed turn is tried again on the next one.
    }
  }
  if (second) m_dialUp.hangUp(m_settings.entry2);
  m_dialUp.hangUp(m_settings.entry);
}

DialUpLinks::DialUpLinks(std::shared_ptr<IDialUp> dialUp, DialUpSettings settings, bool keepConnected)
    : m_dialUp(std::move(dialUp)), m_settings(std::move(settings)), m_keepConnected(keepConnected) {}

DialUpLinks::~DialUpLinks() {
  // The feature's connector goes with the main form, the keeper last.
  releaseConnector();
  m_keeper.reset();
}

NetConnector& DialUpLinks::newConnector() {
  m_connector = std::make_unique<NetConnector>(*m_dialUp, m_settings);
  return *m_connector;
}

bool DialUpLinks::dialForCentre(int rounds, const std::function<void(std::chrono::milliseconds)>& sleep, int stepMs) {
  NetConnector& c = newConnector();
  for (int round = 0; round < rounds; ++round)
    if (c.DialInTurn(sleep, stepMs)) return true;
  return false;
}

bool DialUpLinks::releaseConnector() {
  if (!m_connector) return false;
  m_connector->HangUpAll();
  m_connector.reset();
  return true;
}

void DialUpLinks::startNetworkConnector() {
  m_keeper.reset();
  m_keeper = std::make_unique<NetworkConnector>(*m_dialUp, m_settings, m_enableCheckButton, m_timing);
}

bool DialUpLinks::stopNetworkConnector() {
  if (!m_keeper) return false;
  m_keeper.reset();
  return true;
}

}  // namespace talvesk::platform
