/*
 * Plays the recorder on its own thread: bytes from the host are logged, gathered into three-byte
 * requests and answered from the script. The script is set before the thread starts and not
 * changed after, so only the log needs the lock.
 */
#include "FakeRecorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace talvesk::test {

FakeRecorder::FakeRecorder(Script script) : m_script(std::move(script)) {
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds);
  m_thread = std::thread([this] { run(); });
}

FakeRecorder::~FakeRecorder() {
  ::shutdown(m_fds[1], SHUT_RDWR);
  // The shutdown above ends a blocked recv(). Closing waits for the join, as the thread still uses
  // the descriptor.
  m_thread.join();
  ::close(m_fds[1]);
  if (m_fds[0] >= 0) ::close(m_fds[0]);
}

int FakeRecorder::takeHostEnd() {
  const int fd = m_fds[0];
  // With -1 here the destructor leaves the caller's descriptor alone.
  m_fds[0] = -1;
  return fd;
}

std::vector<std::uint8_t> FakeRecorder::received() {
  std::lock_guard g(m_lock);
  return m_received;
}

void FakeRecorder::run() {
  const int fd = m_fds[1];
  std::vector<std::uint8_t> pending;
  std::size_t modeTurn = 0;
  for (;;) {
    std::uint8_t buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    {
      std::lock_guard g(m_lock);
      m_received.insert(m_received.end(), buf, buf + n);
    }
    pending.insert(pending.end(), buf, buf + n);
    // A stream keeps no message bounds, so a request may arrive in parts or several together;
    // leftover bytes wait for the next recv().
    while (pending.size() >= 3) {
      const int code = pending[1];
      pending.erase(pending.begin(), pending.begin() + 3);
      if (code == m_script.silentOnCode) continue;
      std::vector<std::uint8_t> reply;
      if (code == 14) {
        reply = {0x2A, 14, 0, static_cast<std::uint8_t>(m_script.battery)};
      } else if (code == 4) {
        // Modes {1, 2} answer 1, 2, 2 and so on. The list must not be empty.
        const int mode = m_script.modes[std::min(modeTurn++, m_script.modes.size() - 1)];
        reply = {0x2A, 4, 0, static_cast<std::uint8_t>(mode), 0};
      } else if (code == 10) {
        reply = {0x2A, 10, 0, static_cast<std::uint8_t>(m_script.modeAfterStop), 0};
      } else {
        continue;
      }
      if (m_script.splitReplies) {
        ::send(fd, reply.data(), 2, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the second piece comes later
        ::send(fd, reply.data() + 2, reply.size() - 2, MSG_NOSIGNAL);
      } else {
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
  }
}

}  // namespace talvesk::test
