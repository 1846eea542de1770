#pragma once
// A centre on the loopback that files patients and serves one patient's
// measurement packages.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "FakeCentre.h"
#include "archive/CentreStudies.h"
#include "platform/DialUp.h"
#include "core/CodePage.h"
#include "CentreMeasurementPackage.h"

namespace talvesk::test {

// The centre of one patient: command 10 files the patient under `patientId`,
// the items-data server lists `names` and serves the packages, counting the
// downloads per name.
class CentreOfOnePatient {
 public:
  CentreOfOnePatient(FakeCentre& centre, std::int32_t patientId) : m_id(patientId) {
    centre.onDevice(10, [this](Peer& p) {
      {
        std::lock_guard g(m_lock);
        requests.push_back(p.plainText());
      }
      p.sendText(std::to_string(m_id));
      p.word();
    });
    centre.onItems(12, [this](Peer& p) {
      const std::string id = p.plainText();
      std::lock_guard g(m_lock);
      std::string list;
      for (const std::string& n : names) list += n + ",";
      if (id != std::to_string(m_id) || list.empty())
        p.send(0);
      else
        p.sendText(list);
    });
    centre.onItems(13, [this](Peer& p) {
      const std::string path = p.plainText();
      std::lock_guard g(m_lock);
      const std::string name = path.substr(path.rfind('/') + 1);
      ++downloads[name];
      const auto it = packages.find(name);
      const std::vector<std::uint8_t> bytes = it == packages.end() ? std::vector<std::uint8_t>{} : it->second;
      p.sendText(std::string(bytes.begin(), bytes.end()));
    });
  }
  void add(const CentreMeasurement& m) {
    std::lock_guard g(m_lock);
    names.push_back(m.name);
    packages[m.name] = centrePackage(m_id, m);
  }
  // A package as given, served under `name`.
  void addRaw(const std::string& name, std::vector<std::uint8_t> bytes) {
    std::lock_guard g(m_lock);
    names.push_back(name);
    packages[name] = std::move(bytes);
  }
  int downloadsOf(const std::string& name) {
    std::lock_guard g(m_lock);
    return downloads[name];
  }
  std::vector<std::string> requestsSeen() {
    std::lock_guard g(m_lock);
    return requests;
  }

  std::vector<std::string> names;  // in the centre's order

 private:
  std::int32_t m_id;
  std::mutex m_lock;
  std::map<std::string, std::vector<std::uint8_t>> packages;
  std::map<std::string, int> downloads;
  std::vector<std::string> requests;
};

// The fake centre as the workstation reaches it on the loopback.
inline archive::CentreEndpoint loopbackEndpoint(const FakeCentre& centre, const std::string& device,
                                                const std::string& key, const std::string& zone = {}) {
  archive::CentreEndpoint e;
  e.host = QStringLiteral("127.0.0.1");
  e.port = centre.port();
  e.device = {device, "WS-" + device, key};
  e.zone = zone;
  e.waits = tele::allWaits(5000);
  return e;
}

// A dial-up whose links come up when told, counting its dials.
class ScriptedDialUp : public platform::IDialUp {
 public:
  std::atomic<bool> up{false};
  std::atomic<int> dials{0};
  bool available() override { return true; }
  void dial(const QString&, const QString&, const QString&) override { ++dials; }
  void hangUp(const QString&) override {}
  bool connected(const QString&) override { return up; }
};

// Runs the event loop until `done` holds or 20 s have passed.
template <typename F>
bool spinUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

}  // namespace talvesk::test
