/*
 * Builds the lock file's path on construction, but takes the lock only when anotherInstanceRuns()
 * is called, and then keeps the descriptor open for the object's life. The open descriptor is the
 * lock, so the object must live as long as the program should count as running.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace talvesk::platform {

std::filesystem::path runtimeDir() {
  if (const char* d = std::getenv("TALVESK_RUNTIME_DIR"); d && *d) return d;
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return d;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

SingleInstanceLock::SingleInstanceLock(std::string lockName, std::filesystem::path dir) {
  // A shared temporary folder serves every user: keep one lock per user there.
  if (std::getenv("TALVESK_RUNTIME_DIR") == nullptr && std::getenv("XDG_RUNTIME_DIR") == nullptr)
    lockName += "-" + std::to_string(::getuid());
  m_path = dir / (lockName + ".lock");
}

// Closing the descriptor gives up the lock; the file itself stays and is reused.
SingleInstanceLock::~SingleInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

bool SingleInstanceLock::anotherInstanceRuns() {
  if (m_fd >= 0) return false;  // already ours
  // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
  // lock after this process ends.
  const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    m_error = "cannot open lock file " + m_path.string() + ": " + std::strerror(errno);
    return false;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // close() may change errno, so the reason is kept first.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return true;
    m_error = "cannot lock " + m_path.string() + ": " + std::strerror(err);
    return false;
  }
  m_fd = fd;
  return false;
}

}  // namespace talvesk::platform
