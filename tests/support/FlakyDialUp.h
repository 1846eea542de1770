#pragma once
// A dial-up service whose links come up from the (failFirst + 1)-th dial of
// an entry on (never when failFirst is negative); it counts the dials of
// each entry, from whichever thread they come.

#include <map>
#include <mutex>
#include <string>

#include "platform/DialUp.h"

namespace talvesk::test {

class FlakyDialUp final : public platform::IDialUp {
 public:
  explicit FlakyDialUp(int failFirst) : m_failFirst(failFirst) {}
  bool available() override { return true; }
  void dial(const QString& entry, const QString&, const QString&) override {
    std::lock_guard lock(m_mutex);
    ++m_dials[entry.toStdString()];
  }
  void hangUp(const QString&) override {}
  bool connected(const QString& entry) override {
    std::lock_guard lock(m_mutex);
    return m_failFirst >= 0 && m_dials[entry.toStdString()] > m_failFirst;
  }
  int dials(const std::string& entry) {
    std::lock_guard lock(m_mutex);
    return m_dials[entry];
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, int> m_dials;
  int m_failFirst;
};

}  // namespace talvesk::test
