#pragma once
// One workstation per user session. The lock is an exclusive advisory lock on
// a file in the runtime folder; the operating system releases it when the
// process ends, however it ends, so a crashed run never blocks the next one.

#include <filesystem>
#include <string>

namespace talvesk::platform {

// $TALVESK_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR, else the system's
// temporary folder.
std::filesystem::path runtimeDir();

class SingleInstanceLock {
 public:
  // `lockName` names the lock file "<lockName>.lock" in `dir`.
  explicit SingleInstanceLock(std::string lockName = "Talvesk12", std::filesystem::path dir = runtimeDir());
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  // True when another process holds the lock. Otherwise this object holds it
  // from now on. A lock file that cannot be created at all does not stop the
  // program: the answer is then false and lastError() says why.
  bool anotherInstanceRuns();

  const std::filesystem::path& lockPath() const { return m_path; }
  const std::string& lastError() const { return m_error; }

 private:
  std::filesystem::path m_path;
  std::string m_error;
  int m_fd = -1;
};

}  // namespace talvesk::platform
