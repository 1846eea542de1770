/*
 * Reads the computer's IPv4 and hardware addresses from its network interfaces and sends one
 * fixed-size message block over TCP. sendShortMessage resolves the host, connects with a time
 * limit and sends, reporting the outcome as a byte count or a negative code. Nothing is kept
 * between calls: each send opens a socket of its own, which closes when the function returns.
 */
#include "database/HostServices.h"

#include <QNetworkInterface>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace talvesk {
namespace {

bool usable(const QNetworkInterface& i) {
  const auto f = i.flags();
  return f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning) &&
         !f.testFlag(QNetworkInterface::IsLoopBack);
}

// Owns one descriptor and closes it on every return path; copying is disabled because two owners
// would close the same number twice.
class Socket {
 public:
  Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

bool resolveIPv4(const QString& host, in_addr* out) {
  const QByteArray name = host.trimmed().toUtf8();
  // Dotted text is converted directly; anything else goes to the name resolver, whose first IPv4
  // result is used. The resolver lookup is not covered by the connect timeout.
  if (inet_pton(AF_INET, name.constData(), out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return false;
  *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool connectWithin(int fd, const sockaddr_in& address, int timeoutMs) {
  // connect runs in non-blocking mode so that poll can bound the wait. The old flags are put back
  // afterwards, which makes the later send a blocking one again.
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = ::poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
    if (rc == 0) {
      // poll reports a socket writable when the connect has failed as well, so SO_ERROR decides
      // whether the connection really stands.
      int soError = 0;
      socklen_t len = sizeof soError;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) rc = -1;
    }
  }
  fcntl(fd, F_SETFL, flags);
  return rc == 0;
}

}  // namespace

QString localIPv4Address() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!usable(i)) continue;
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
  }
  return {};
}

QString macAddress() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    // Unlike localIPv4Address, this accepts interfaces that are down, so the result does not
    // depend on a cable being plugged in.
    if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    QString text = i.hardwareAddress().toUpper();
    text.replace(u':', u'-');
    // Six two-digit bytes and five separators make 17 characters; empty or longer hardware
    // addresses are passed over.
    if (text.size() == 17 && text != QStringLiteral("00-00-00-00-00-00")) return text;
  }
  return {};
}

int sendShortMessage(const QString& host, std::string_view message, std::uint16_t port, QString* error,
                     int timeoutMs) {
  Socket socket;
  if (socket.fd() < 0) {
    if (error) *error = QStringLiteral("not creat");
    return kMessageNoSocket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!resolveIPv4(host, &address.sin_addr) || !connectWithin(socket.fd(), address, timeoutMs)) {
    if (error) *error = QStringLiteral("Нет связи с %1:%2").arg(host.trimmed()).arg(port);
    return kMessageConnectFailed;
  }
  std::array<char, 251> block{};
  const std::size_t length = std::min<std::size_t>(message.size(), 250);
  // A message of 300 bytes gives length 250 and fills bytes 1 to 250; "abc" gives 3 and leaves 247
  // zeros. Lengths above 127 do not fit a signed char, so the receiver has to read this byte as
  // unsigned.
  block[0] = static_cast<char>(length);
  std::memcpy(block.data() + 1, message.data(), length);
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it SIGPIPE
  // would by default end the process.
  const ssize_t sent = ::send(socket.fd(), block.data(), block.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return kMessageNoSocket;
  }
  return static_cast<int>(sent);
}

}  // namespace talvesk
