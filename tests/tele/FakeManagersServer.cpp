#include "FakeManagersServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvesk::test {
namespace {

bool readAll(int fd, std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool readWord(int fd, std::int32_t& v) {
  std::uint8_t b[4];
  if (!readAll(fd, b, 4)) return false;
  v = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  return true;
}

void sendWord(int fd, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  ::send(fd, b, 4, MSG_NOSIGNAL);
}

}  // namespace

FakeManagersServer::FakeManagersServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(m_listen, 4);
  socklen_t len = sizeof a;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  m_thread = std::thread([this] { serve(); });
}

FakeManagersServer::~FakeManagersServer() {
  m_stop = true;
  m_thread.join();
  ::close(m_listen);
}

void FakeManagersServer::serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    ++m_connections;
    answer(fd);
    ::close(fd);
  }
}

void FakeManagersServer::answer(int fd) {
  if (silent) {
    std::uint8_t b;
    readAll(fd, &b, 1);  // until the client gives up
    return;
  }
  sendWord(fd, greeting);
  if (greeting != 1) return;
  sendWord(fd, loginStatus);
  if (loginStatus < 0) return;
  std::int32_t command = 0;
  if (!readWord(fd, command)) return;
  {
    std::lock_guard lock(m_mutex);
    m_commands.push_back(command);
  }
  if (command == 5) {
    std::int32_t size = 0;
    if (!readWord(fd, size) || size < 0) return;
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
    if (!readAll(fd, blob.data(), blob.size())) return;
    {
      std::lock_guard lock(m_mutex);
      m_blobs.push_back(std::move(blob));
    }
    sendWord(fd, replyStatus);
  } else if (command == 13) {
    if (replyStatus < 0) {
      sendWord(fd, replyStatus);
      return;
    }
    sendWord(fd, static_cast<std::int32_t>(blobToSend.size()));
    if (!blobToSend.empty()) ::send(fd, blobToSend.data(), blobToSend.size(), MSG_NOSIGNAL);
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
