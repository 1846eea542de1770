/*
 * Accepts clients on one thread and serves each on another, so that several can be relayed at
 * once. The first byte of a connection picks the SOCKS4 or SOCKS5 handshake; the grant switches
 * decide its outcome, and a granted client is joined to the loopback port it asked for until
 * either side ends. The handshake steps leave their lines in the log under the mutex, which also
 * covers the list of threads. The stop flag ends the accept loop and the relays, which poll in
 * short turns to notice it.
 */
#include "FakeSocksProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackWire.h"

namespace talvesk::test {

namespace {

std::string readString(int fd, std::size_t n) {
  std::string s(n, '\0');
  // A short read gives an empty string, not a partial one, so callers can tell it by comparing
  // sizes.
  if (n > 0 && !readAll(fd, reinterpret_cast<std::uint8_t*>(s.data()), n)) return {};
  return s;
}

void put(int fd, std::vector<std::uint8_t> bytes) { sendBytes(fd, bytes.data(), bytes.size()); }

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Copies bytes both ways until either side ends or the proxy stops.
void relay(int a, int b, const std::atomic<bool>& stop) {
  std::uint8_t buf[65536];
  while (!stop) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // The 20 ms limit brings the loop back to the stop flag even when both sides are silent.
    if (::poll(p, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up or an error also goes on to recv, whose result of 0 or less then ends the relay;
      // skipped, it would make poll return at once for ever.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      sendBytes(i == 0 ? b : a, buf, static_cast<std::size_t>(n));
    }
  }
}

}  // namespace

FakeSocksProxy::FakeSocksProxy() {
  m_listen = listenOnLoopback(&m_port);
  m_accept = std::thread([this] {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the handshake, so refused connections are included.
      ++m_connections;
      std::lock_guard lock(m_mutex);
      m_threads.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  });
}

FakeSocksProxy::~FakeSocksProxy() {
  m_stop = true;
  // The accept thread is joined first: after that nothing can add to m_threads, and the list can
  // be walked without the lock.
  m_accept.join();
  for (std::thread& t : m_threads) t.join();
  ::close(m_listen);
}

void FakeSocksProxy::note(const std::string& line) {
  std::lock_guard lock(m_mutex);
  m_log.push_back(line);
}

std::vector<std::string> FakeSocksProxy::log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

void FakeSocksProxy::serve(int fd) {
  std::uint8_t version = 0;
  if (!readAll(fd, &version, 1)) return;
  int targetPort = 0;
  if (version == 4) {
    std::uint8_t req[7];
    // Starts at 1 and has to be read as 0: the byte after the address ends an empty user id, so a
    // request that carries an id is refused.
    std::uint8_t zero = 1;
    if (!readAll(fd, req, 7) || !readAll(fd, &zero, 1)) return;
    // The port comes high byte first: 0x1F and 0x90 give 31 * 256 + 144 = 8080.
    targetPort = (req[1] << 8) | req[2];
    const std::string ip = std::to_string(req[3]) + "." + std::to_string(req[4]) + "." + std::to_string(req[5]) +
                           "." + std::to_string(req[6]);
    const bool granted = grantSocks4 && req[0] == 1 && zero == 0;
    note("socks4 " + ip + ":" + std::to_string(targetPort) + (granted ? " granted" : " refused"));
    // The grant goes out before the target is tried, unlike in SOCKS5 below, so for a dead port
    // the client sees a grant and then the end of the connection.
    put(fd, {0, static_cast<std::uint8_t>(granted ? 90 : 91), 0, 0, 0, 0, 0, 0});
    if (!granted) return;
  } else if (version == 5) {
    std::uint8_t count = 0;
    if (!readAll(fd, &count, 1)) return;
    const std::string methods = readString(fd, count);
    // The size tells a broken read from a count of 0, which goes on and is refused as method -1.
    if (methods.size() != count) return;
    const bool offersNone = methods.find('\0') != std::string::npos;
    const bool offersLogin = methods.find('\2') != std::string::npos;
    // When the client offers both methods and both are granted, the one without a login wins.
    if (offersNone && grantNoAuth) {
      put(fd, {5, 0});
    } else if (offersLogin && grantLogin) {
      put(fd, {5, 2});
      std::uint8_t head[2];
      if (!readAll(fd, head, 2)) return;
      const std::string u = readString(fd, head[1]);
      std::uint8_t plen = 0;
      if (!readAll(fd, &plen, 1)) return;
      const std::string pw = readString(fd, plen);
      const bool ok = head[0] == 1 && u == user && pw == password;
      note("socks5 login " + u + "/" + pw + (ok ? " granted" : " refused"));
      put(fd, {1, static_cast<std::uint8_t>(ok ? 0 : 1)});
      if (!ok) return;
    } else {
      note("socks5 method " + std::to_string(methods.empty() ? -1 : static_cast<int>(methods[0])) + " refused");
      put(fd, {5, 0xFF});
      return;
    }
    std::uint8_t req[4];
    if (!readAll(fd, req, 4)) return;
    std::string host;
    if (req[3] == 3) {
      std::uint8_t len = 0;
      if (!readAll(fd, &len, 1)) return;
      host = readString(fd, len);
    } else if (req[3] == 1) {
      host = readString(fd, 4);
    } else {
      // Other address types, IPv6 among them, end the connection without a reply.
      return;
    }
    std::uint8_t portBytes[2];
    if (!readAll(fd, portBytes, 2)) return;
    targetPort = (portBytes[0] << 8) | portBytes[1];
    // The host is only logged; the connection goes to the loopback whatever its name.
    note("connect " + host + ":" + std::to_string(targetPort) + " (type " + std::to_string(req[3]) + ")");
    // The reply's length depends on its address type: 4 + 4 + 2 = 10 bytes for type 1, 4 + 1 + 20
    // + 2 = 27 for type 3 with the default name, 4 + 16 + 2 = 22 for IPv6.
    std::vector<std::uint8_t> reply = {5, 0, 0, static_cast<std::uint8_t>(replyType.load())};
    if (replyType == 1) {
      reply.insert(reply.end(), {127, 0, 0, 1});
    } else if (replyType == 3) {
      reply.push_back(static_cast<std::uint8_t>(replyName.size()));
      reply.insert(reply.end(), replyName.begin(), replyName.end());
    } else {
      reply.insert(reply.end(), 16, 0);
      // Fifteen zero bytes and a 1 make the IPv6 loopback address, ::1.
      reply[reply.size() - 1] = 1;
    }
    reply.push_back(static_cast<std::uint8_t>(targetPort >> 8));
    reply.push_back(static_cast<std::uint8_t>(targetPort & 0xFF));
    // Held back until the target is reached, so the reply and the server's
    // greeting can arrive in one piece: the client must take the reply's
    // exact length and no more.
    const int target = connectLoopback(targetPort);
    if (target < 0) return;
    put(fd, reply);
    relay(fd, target, m_stop);
    ::close(target);
    return;
  } else {
    return;
  }
  const int target = connectLoopback(targetPort);
  if (target < 0) return;
  relay(fd, target, m_stop);
  ::close(target);
}

}  // namespace talvesk::test
