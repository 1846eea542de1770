#pragma once
// A dial-up service that notes every call ("dial <entry> <user>", "hangup
// <entry>", "test <entry>") from whichever thread makes it. A link comes up
// `upAfterTests` tests after its dial; never when negative.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DialUp.h"

namespace talvesk::test {

class RecordingDialUp final : public platform::IDialUp {
 public:
  explicit RecordingDialUp(int upAfterTests = -1) : m_upAfter(upAfterTests) {}
  bool available() override { return true; }
  void dial(const QString& entry, const QString& user, const QString&) override {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("dial " + entry.toStdString() + (user.isEmpty() ? "" : " " + user.toStdString()));
    m_testsSinceDial[entry.toStdString()] = 0;
  }
  void hangUp(const QString& entry) override { log("hangup " + entry.toStdString()); }
  bool connected(const QString& entry) override {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("test " + entry.toStdString());
    auto it = m_testsSinceDial.find(entry.toStdString());
    if (it == m_testsSinceDial.end() || m_upAfter < 0) return false;
    return ++it->second > m_upAfter;
  }
  void log(const std::string& s) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(s);
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  int count(const std::string& call) {
    const auto c = calls();
    return static_cast<int>(std::count(c.begin(), c.end(), call));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::map<std::string, int> m_testsSinceDial;
  int m_upAfter;
};

}  // namespace talvesk::test
