/*
 * Carries little-endian 32-bit words and raw bytes over loopback TCP for servers that run inside a
 * test. The word calls are built on the byte calls, and a false from a read means that the peer
 * ended, failed or stayed quiet. serveConnections owns each accepted descriptor and closes it, so
 * an answer function simply returns when its exchange is over.
 */
#include "LoopbackWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvesk::test {

bool readAll(int fd, std::uint8_t* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    // The 5000 ms limit covers each wait for more bytes, not the whole read, so a slow but steady
    // peer may take longer in total.
    if (poll(&p, 1, 5000) <= 0) return false;
    // Acknowledged at once, so that a client that writes a word and then its
    // bytes is not held back by its own small-packet delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool readWord(int fd, std::int32_t& v) {
  std::uint8_t b[4];
  if (!readAll(fd, b, 4)) return false;
  // The top byte is widened to unsigned before its shift, because 0xFF << 24 does not fit in an
  // int; the bytes FF FF FF FF read as -1.
  v = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  return true;
}

void sendWord(int fd, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  sendBytes(fd, b, 4);
}

void sendBytes(int fd, const std::uint8_t* bytes, std::size_t n) {
  if (n > 0) ::send(fd, bytes, n, MSG_NOSIGNAL);
}

int listenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 4);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

int listenOnLoopbackPair(int* port, int* second) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int first = listenOnLoopback(port);
    // Port 65535 has no successor, and P + 1 may already be taken; in both cases what was opened
    // is closed and a new P is drawn.
    if (*port < 65535) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(*port + 1));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0) {
        *second = fd;
        return first;
      }
      ::close(fd);
    }
    ::close(first);
  }
  *second = -1;
  return -1;
}

void answerItemsLogin(int fd) {
  sendWord(fd, 1);
  for (int text = 0; text < 2; ++text) {
    std::int32_t n = 0;
    if (!readWord(fd, n) || n < 0 || n > 4096) return;
    std::uint8_t bytes[4096];
    if (!readAll(fd, bytes, static_cast<std::size_t>(n))) return;
  }
  sendWord(fd, 1);
  std::int32_t open = 0;
  if (!readWord(fd, open) || open != 3) return;
  sendWord(fd, 1);
  std::int32_t bye = 0;
  while (readWord(fd, bye) && bye != 4) {
  }
}

void serveConnections(int listenFd, const std::atomic<bool>& stop, std::atomic<int>& connections,
                      const std::function<void(int fd)>& answer) {
  while (!stop) {
    pollfd p{listenFd, POLLIN, 0};
    // The short wait lets an idle loop look at stop about every 20 ms; a running answer has to
    // return before stop is noticed.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections;
    answer(fd);
    ::close(fd);
  }
}

}  // namespace talvesk::test
