/*
 * Serves one scripted exchange per connection on a thread of its own: greeting, login status, one
 * command, its answer. The test sets the plain fields before it connects, and reads the received
 * commands and blobs back as copies taken under the mutex.
 */
#include "FakeManagersServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackWire.h"

namespace talvesk::test {

FakeManagersServer::FakeManagersServer() {
  m_listen = listenOnLoopback(&m_port);
  m_thread = std::thread([this] { serveConnections(m_listen, m_stop, m_connections, [this](int fd) { answer(fd); }); });
}

FakeManagersServer::~FakeManagersServer() {
  m_stop = true;
  m_thread.join();
  ::close(m_listen);
}

void FakeManagersServer::answer(int fd) {
  if (silent) {
    std::uint8_t b;
    readAll(fd, &b, 1);  // until the client gives up
    return;
  }
  sendWord(fd, greeting);
  if (greeting != 1) return;
  // The status follows the greeting at once; nothing is read from the client in between.
  sendWord(fd, loginStatus);
  if (loginStatus < 0) return;
  std::int32_t command = 0;
  if (!readWord(fd, command)) return;
  {
    // The lock covers just the push, so a slow client cannot hold up commands().
    std::lock_guard lock(m_mutex);
    m_commands.push_back(command);
  }
  if (command == 5) {
    std::int32_t size = 0;
    // A size of 0 is valid and stores an empty blob.
    if (!readWord(fd, size) || size < 0) return;
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
    if (!readAll(fd, blob.data(), blob.size())) return;
    {
      std::lock_guard lock(m_mutex);
      m_blobs.push_back(std::move(blob));
    }
    sendWord(fd, replyStatus);
  } else if (command == 13) {
    // The negative status stands where the length word would, and no bytes follow it.
    if (replyStatus < 0) {
      sendWord(fd, replyStatus);
      return;
    }
    sendWord(fd, static_cast<std::int32_t>(blobToSend.size()));
    sendBytes(fd, blobToSend.data(), blobToSend.size());
  }
}

std::vector<std::int32_t> FakeManagersServer::commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

std::vector<std::vector<std::uint8_t>> FakeManagersServer::storedBlobs() const {
  std::lock_guard lock(m_mutex);
  return m_blobs;
}

}  // namespace talvesk::test
