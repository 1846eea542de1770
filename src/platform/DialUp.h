#pragma once
// Dial-up links to the consultation centre. A phonebook entry of the settings
// is a NetworkManager connection of the same name: dialling brings it up,
// hanging up takes it down, and a link is up while the connection is active.
// Without NetworkManager the links report themselves unavailable and stay
// down, so the sending goes on over whatever network there is.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ProgramLauncher.h"

namespace talvesk::platform {

// The two entries of ecg.ini [Common] ConName.. ConPassword2; a blank second
// name means one link only.
struct DialUpSettings {
  QString entry, user, password;
  QString entry2, user2, password2;
  bool hasFirst() const { return !entry.trimmed().isEmpty(); }
  bool hasSecond() const { return !entry2.trimmed().isEmpty(); }
};

// The operating system's dial-up service. May be called from any thread.
class IDialUp {
 public:
  virtual ~IDialUp() = default;
  // False when the system has no dial-up service to ask.
  virtual bool available() = 0;
  // Both start the system's action and return at once; a failure shows only
  // as a link that stays down.
  virtual void dial(const QString& entry, const QString& user, const QString& password) = 0;
  virtual void hangUp(const QString& entry) = 0;
  // An active connection has the entry's name (letter case ignored).
  virtual bool connected(const QString& entry) = 0;
};

// NetworkManager through its command line `nmcli`, found on the PATH when
// the launcher names no path for it. The connection keeps its own secrets:
// the user and password of the settings are not put on a command line, where
// every user of the computer could read them.
class NmcliDialUp final : public IDialUp {
 public:
  explicit NmcliDialUp(ProgramLauncher launcher = ProgramLauncher());
  bool available() override;
  void dial(const QString& entry, const QString& user, const QString& password) override;
  void hangUp(const QString& entry) override;
  bool connected(const QString& entry) override;

 private:
  ProgramLauncher m_launcher;
};

// Splits one line of `nmcli -t` output into its fields (":" separates,
// "\:" and "\\" stand for the characters themselves).
QStringList SplitTerseLine(const QString& line);

// Dials and hangs up on demand for a feature that talks to the centre.
class NetConnector {
 public:
  NetConnector(IDialUp& dialUp, DialUpSettings settings);
  void Dial();
  void Dial2();
  void HangUp();
  void HangUp2();
  bool Connected();
  bool Connected2();
  const DialUpSettings& settings() const { return m_settings; }

  // One-second waits after a dial before its callers test the link.
  int DialWait = 5;
  // The callers' pattern: dial the first link, wait `DialWait` seconds in
  // `stepMs` sleeps, test it; the same for the second entry when it is set.
  // True when the first link is up. `sleep` is replaced in tests.
  bool DialAndWait(const std::function<void(std::chrono::milliseconds)>& sleep = {}, int stepMs = 100);
  // The sending's pattern: dial the first link and wait as above; when it is
  // up, the second entry (when set) is dialled and awaited the same way. True
  // when the first link is up and, with a second entry, the second too.
  bool DialInTurn(const std::function<void(std::chrono::milliseconds)>& sleep = {}, int stepMs = 100);
  // Second link (when set), then the first.
  void HangUpAll();

 private:
  IDialUp& m_dialUp;
  DialUpSettings m_settings;
};

// Keeps the links up for the whole run on a thread of its own: every 30
// turns of about 200 ms a link that is down is dialled and awaited up to ten
// seconds. Destroying it stops the thread at once (also during a wait) and
// hangs up the second link, then the first.
class NetworkConnector {
 public:
  struct Timing {
    std::chrono::milliseconds tick{100};  // one sleep of a turn and of a wait
    int waitSteps = 10;                   // waits after a dial, each of ten ticks
    int turnsPerTest = 30;
  };
  // `enableCheckButton` is called from the connector's thread; the caller
  // hands it on to its own thread.
  NetworkConnector(IDialUp& dialUp, DialUpSettings settings, std::function<void()> enableCheckButton,
                   Timing timing);
  NetworkConnector(IDialUp& dialUp, DialUpSettings settings, std::function<void()> enableCheckButton)
      : NetworkConnector(dialUp, std::move(settings), std::move(enableCheckButton), Timing()) {}
  ~NetworkConnector();
  NetworkConnector(const NetworkConnector&) = delete;
  NetworkConnector& operator=(const NetworkConnector&) = delete;

 private:
  void Execute();
  // False when told to stop during the sleep.
  bool sleepTick();
  void waitFor(bool second);

  IDialUp& m_dialUp;
  DialUpSettings m_settings;
  std::function<void()> m_enableCheckButton;
  Timing m_timing;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_terminated = false;
  std::thread m_thread;
};

// The program's dial-up objects: the on-demand connector a feature last made
// and the keeper thread of `SetConnect`.
class DialUpLinks {
 public:
  DialUpLinks(std::shared_ptr<IDialUp> dialUp, DialUpSettings settings, bool keepConnected);
  ~DialUpLinks();

  IDialUp& dialUp() { return *m_dialUp; }
  const DialUpSettings& settings() const { return m_settings; }
  // `SetConnect` with a first entry: the keeper thread runs for the whole run.
  bool keepsConnected() const { return m_keepConnected && m_settings.hasFirst(); }

  // Replaces the feature's connector with a new one from the settings.
  NetConnector& newConnector();
  NetConnector* connector() { return m_connector.get(); }
  // A feature's dial-up before it talks to the centre (the consult commands,
  // the answers on demand, the synchronisation, the city-archive upload): a
  // new connector, then up to `rounds` rounds of DialInTurn; true once a
  // round brought the links up.
  bool dialForCentre(int rounds, const std::function<void(std::chrono::milliseconds)>& sleep = {}, int stepMs = 100);
  // Hangs the feature's connector up (second link, then first) and frees it;
  // false when there was none.
  bool releaseConnector();

  // What every keeper started later calls after a dial, and its waits.
  void setEnableCheckButton(std::function<void()> enableCheckButton) { m_enableCheckButton = std::move(enableCheckButton); }
  void setKeeperTiming(NetworkConnector::Timing timing) { m_timing = timing; }
  // Stops the keeper (which hangs its links up) and starts a new one.
  void startNetworkConnector();
  // False when no keeper ran.
  bool stopNetworkConnector();
  bool networkConnectorRunning() const { return m_keeper != nullptr; }

 private:
  std::shared_ptr<IDialUp> m_dialUp;
  DialUpSettings m_settings;
  bool m_keepConnected;
  std::unique_ptr<NetConnector> m_connector;
  std::unique_ptr<NetworkConnector> m_keeper;
  std::function<void()> m_enableCheckButton;
  NetworkConnector::Timing m_timing;
};

}  // namespace talvesk::platform
