/*
 * Talks to a centre server over a non-blocking socket, with poll supplying the time limits. The
 * free functions make the TCP connection and the SOCKS handshakes; `open` picks the route, keeps
 * the descriptor in m_socket and checks the greeting, so a constructed object is ready for its
 * first command. The send and receive methods then build words, texts and payloads on `writeAll`
 * and `readSome`. Both directions share one byte stream, so a caller must read a reply to its end
 * before it reads the next word. Failures leave as CentreError.
 */
#include "tele/CentreConnection.h"

#include <QHostAddress>
#include <QHostInfo>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace talvesk::tele {

namespace {
constexpr const char* kUnknownProtocol = "протокол сервера неизвестен";
constexpr const char* kSendFailed = "could not send via connection";
constexpr const char* kLengthRefused = "сервер сообщил недопустимую длину ответа: ";
// The most bytes one read takes.
constexpr std::size_t kReceivePieceBytes = std::size_t{1} << 20;

std::string cutShort(std::size_t got, std::size_t announced) {
  return "ответ сервера оборван: получено " + std::to_string(got) + " байт из " + std::to_string(announced);
}

// ---- the SOCKS handshakes; any failure makes the attempt false ----

// ---- the socket ----

bool pollFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  // The end time is fixed once, so a poll restarted after a signal gets only what is left: 300 ms
  // into a wait of 1000, the next poll gets about 700. A negative `ms` becomes a check without
  // waiting.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    // An error or a hang-up on the socket also counts as ready. True means that the next call will
    // not block, not that it will succeed.
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Returns a connected descriptor that the caller owns and must close, or -1 with nothing left
// open.
int connectOne(const QHostAddress& address, int port, int ms) {
  sockaddr_storage a{};
  socklen_t len = 0;
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    len = sizeof(sockaddr_in);
  } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    const Q_IPV6ADDR ip = address.toIPv6Address();
    std::copy(std::begin(ip.c), std::end(ip.c), v6->sin6_addr.s6_addr);
    len = sizeof(sockaddr_in6);
  } else {
    // Neither IPv4 nor IPv6: there is no address to fill in.
    return -1;
  }
  // The socket stays non-blocking for its whole life, since the time limits rest on pollFor.
  // Close-on-exec keeps it out of programs the workstation starts.
  const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    int error = errno;
    // A non-blocking connect normally reports EINPROGRESS. Writable then means that the attempt
    // has ended, and SO_ERROR tells how: 0 for connected, otherwise the error.
    if (error == EINPROGRESS && pollFor(fd, POLLOUT, ms)) {
      socklen_t l = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &l) != 0) error = errno;
    } else if (error == EINPROGRESS) {
      // Replaces EINPROGRESS after a wait without result; the non-zero value sends the descriptor
      // to the close below.
      error = ETIMEDOUT;
    }
    if (error != 0) {
      ::close(fd);
      return -1;
    }
  }
  // The protocol sends a word and then its bytes, and answers id by id: with
  // the small-packet delay every such exchange would wait for an
  // acknowledgement.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A TCP connection to host:port within `ms`; -1 when none could be made.
int connectTo(const QString& host, int port, int ms) {
  // Checked before the port is narrowed to 16 bits, where 65616 would turn into 80.
  if (port <= 0 || port > 65535) return -1;
  QList<QHostAddress> addresses;
  // A literal address is used as it is, without a name lookup.
  if (QHostAddress a; a.setAddress(host)) addresses = {a};
  else addresses = QHostInfo::fromName(host).addresses();
  // The addresses are tried in turn, each with the whole of `ms`, and the first that connects is
  // taken.
  for (const QHostAddress& a : addresses)
    if (const int fd = connectOne(a, port, ms); fd >= 0) return fd;
  return -1;
}

// `waitMs` limits one wait for room in the send buffer, not the whole transfer: a slow peer that
// keeps taking bytes does not time out.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t n, int waitMs) {
  std::size_t sent = 0;
  while (sent < n) {
    // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; otherwise SIGPIPE could end the program.
    const ssize_t r = ::send(fd, bytes + sent, n - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // After a signal the send is simply repeated; with a full buffer it waits until the socket
      // is writable.
      if (errno != EINTR && !pollFor(fd, POLLOUT, waitMs)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes, int waitMs) {
  return writeAll(fd, bytes.data(), bytes.size(), waitMs);
}

// Exactly `n` bytes, each piece within `waitMs`.
bool readExact(int fd, std::uint8_t* out, std::size_t n, int waitMs) {
  std::size_t got = 0;
  while (got < n) {
    // Polling first keeps recv from finding an empty socket, and the wait starts anew for each
    // piece.
    if (!pollFor(fd, POLLIN, waitMs)) return false;
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r > 0) got += static_cast<std::size_t>(r);
    else if (r == 0 || (errno != EAGAIN && errno != EINTR)) return false;
  }
  return true;
}

// SOCKS wants the high byte first, unlike the centre's own words: 8080 (0x1F90) goes as 1F 90.
void pushPort(std::vector<std::uint8_t>& b, int port) {
  b.push_back(static_cast<std::uint8_t>((port >> 8) & 0xFF));
  b.push_back(static_cast<std::uint8_t>(port & 0xFF));
}

// A one-byte length field holds at most 255 bytes; a longer value is not cut
// (that would send another name or password), the attempt fails instead.
bool pushShortText(std::vector<std::uint8_t>& b, const std::string& text) {
  if (text.size() > 255) return false;
  b.push_back(static_cast<std::uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return true;
}

// A SOCKS4 request carries a numeric IPv4 address, so a host name is resolved here on the
// workstation. A host without an IPv4 address fails this attempt and is left to SOCKS5, which
// takes names.
bool ipv4Of(const QString& host, quint32& address) {
  QHostAddress a;
  if (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol) {
    address = a.toIPv4Address();
    return true;
  }
  for (const QHostAddress& found : QHostInfo::fromName(host).addresses())
    if (found.protocol() == QAbstractSocket::IPv4Protocol) {
      address = found.toIPv4Address();
      return true;
    }
  return false;
}

bool socks4(int s, const QString& host, int port, int waitMs) {
  quint32 ip = 0;
  if (!ipv4Of(host, ip)) return false;
  std::vector<std::uint8_t> req = {4, 1};
  pushPort(req, port);
  for (int shift = 24; shift >= 0; shift -= 8) req.push_back(static_cast<std::uint8_t>(ip >> shift));
  req.push_back(0);
  std::uint8_t reply[8];
  // Code 90 means granted. All 8 bytes are read, so that the server's greeting comes next in the
  // stream.
  return writeAll(s, req, waitMs) && readExact(s, reply, 8, waitMs) && reply[1] == 90;
}

bool socks5(int s, const QString& host, int port, const TProxyServerParams* login, int waitMs) {
  // Method 2 is user name and password, 0 is no login. Just one method is offered, so an answer
  // naming another one means refusal.
  const std::uint8_t method = login ? 2 : 0;
  std::uint8_t two[2];
  if (!writeAll(s, {5, 1, method}, waitMs) || !readExact(s, two, 2, waitMs) || two[1] != method) return false;
  if (login) {
    // The login exchange has its own version number, 1, and its status byte 0 means accepted.
    std::vector<std::uint8_t> auth = {1};
    if (!pushShortText(auth, login->user) || !pushShortText(auth, login->password)) return false;
    if (!writeAll(s, auth, waitMs) || !readExact(s, two, 2, waitMs) || two[1] != 0) return false;
  }
  // The target always goes as a domain name, a dotted address too.
  std::vector<std::uint8_t> connect = {5, 1, 0, 3};
  if (!pushShortText(connect, host.toStdString())) return false;
  pushPort(connect, port);
  // Version, reply code, reserved byte, address type, and the first byte of the bound address.
  // That fifth byte is read early because it is the length when the address is a name.
  std::uint8_t head[5];
  if (!writeAll(s, connect, waitMs) || !readExact(s, head, 5, waitMs) || head[1] != 0) return false;
  // The bound address and port are read to their end, so that the next byte
  // is the server's greeting.
  std::size_t rest = 0;
  // The rest is the address less the byte already read, plus two for the port: 4 - 1 + 2 = 5 for
  // IPv4, 16 - 1 + 2 = 17 for IPv6. For a name the byte read was its length, so a 9-character name
  // leaves 9 + 2 = 11.
  switch (head[3]) {
    case 1: rest = 5; break;
    case 3: rest = std::size_t{head[4]} + 2; break;
    case 4: rest = 17; break;
    default: return false;
  }
  std::vector<std::uint8_t> tail(rest);
  return readExact(s, tail.data(), rest, waitMs);
}

}  // namespace

CentreConnection::CentreConnection(const QString& host, int port, const TProxyServerParams* proxy,
                                   const CentreWaits& waits, ConnectionTexts texts,
                                   std::function<void()> beforeFailure)
    : m_waits(waits), m_texts(std::move(texts)), m_beforeFailure(std::move(beforeFailure)) {
  open(host, port, proxy);
}

// The text for a stalled receive keeps its default, and no function runs before a failure.
CentreConnection::CentreConnection(const QString& host, int port, int waitMs, StatusText statusText)
    : CentreConnection(host, port, nullptr, CentreWaits{waitMs, waitMs, waitMs, waitMs, waitMs, waitMs},
                       ConnectionTexts{kNoAnswerQueued, kUnknownProtocol, std::move(statusText)}) {}

// Takes ownership of `to`. Passing the descriptor already held would close it and keep its dead
// number.
void CentreConnection::Socket::reset(int to) {
  if (fd >= 0) ::close(fd);
  fd = to;
}

void CentreConnection::open(const QString& host, int port, const TProxyServerParams* proxy) {
  if (proxy) {
    bool through = false;
    for (int attempt = 0; attempt < 3 && !through; ++attempt) {
      // A refused handshake leaves the stream at an unknown point, so the next method starts on a
      // new connection.
      m_socket.reset();
      // With no proxy host or port all three rounds are skipped, and the proxy error below is
      // raised.
      if (proxy->host.empty() || proxy->port == 0) continue;
      m_socket.reset(connectTo(QString::fromStdString(proxy->host), proxy->port, m_waits.connect));
      if (m_socket.fd < 0) continue;
      through = attempt == 0   ? socks4(m_socket.fd, host, port, m_waits.proxy)
                : attempt == 1 ? socks5(m_socket.fd, host, port, nullptr, m_waits.proxy)
                               : socks5(m_socket.fd, host, port, proxy, m_waits.proxy);
    }
    if (!through) throw CentreError(kProxyFailed);
  } else {
    m_socket.reset(connectTo(host, port, m_waits.connect));
    // A connection that cannot be opened shows as a server that never greets.
    if (m_socket.fd < 0) failWaiting(m_texts.noAnswer);
  }
  // This wait only peeks, so the greeting is still whole for receiveInt. Through a proxy it is the
  // first word after the handshake.
  if (!waitForData(m_waits.greeting)) failWaiting(m_texts.noAnswer);
  if (receiveInt() != 1) throw CentreError(m_texts.unknownProtocol);
}

bool CentreConnection::readable(int ms) const { return pollFor(m_socket.fd, POLLIN, ms); }

// Returns the number of bytes read, 0 when the peer has closed, or -1 on an error; callers treat
// both of the latter as failure.
std::int64_t CentreConnection::readSome(std::uint8_t* out, std::size_t n) {
  for (;;) {
    const ssize_t r = ::recv(m_socket.fd, out, n, 0);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    // Readable was said and nothing is there after all: wait once more.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && readable(m_waits.nextData)) continue;
    return -1;
  }
}

void CentreConnection::failWaiting(const std::string& text) const {
  // Runs before the throw, since nothing after it would be reached.
  if (m_beforeFailure) m_beforeFailure();
  throw CentreError(text);
}

void CentreConnection::sendInt(std::int32_t v) {
  std::uint8_t b[4];
  // The cast to unsigned makes the shift plain for negative values too: 258 goes as 02 01 00 00,
  // -1 as four FF bytes.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  send(b);
}

void CentreConnection::send(std::span<const std::uint8_t> bytes) {
  // Nothing to send leaves the socket untouched, so an empty text consists of its length word
  // alone.
  if (bytes.empty()) return;
  if (!writeAll(m_socket.fd, bytes.data(), bytes.size(), m_waits.nextData)) throw CentreError(kSendFailed);
}

void CentreConnection::sendText(std::string_view bytes) {
  sendInt(static_cast<std::int32_t>(bytes.size()));
  send({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void CentreConnection::sendScrambled(std::string_view bytes, std::string_view key) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  // Scrambling works in place, hence the copy: the caller's bytes stay as they were.
  keyScramble(copy, key);
  sendInt(static_cast<std::int32_t>(copy.size()));
  send(copy);
}

void CentreConnection::sendScrambledName(std::string_view text, std::string_view key) {
  // An empty key sends no name at all here, whereas sendScrambled would send it in plain form.
  if (text.empty() || key.empty()) {
    sendInt(0);
    return;
  }
  sendScrambled(text, key);
}

std::int32_t CentreConnection::receiveInt() {
  std::uint8_t b[4];
  receive(b);
  // Each byte is widened to unsigned before its shift, so a high byte of 80 or more does not
  // overflow an int. FF FF FF FF comes back as -1, which checkStatus takes as an error.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

std::int32_t CentreConnection::receiveStatus() {
  const std::int32_t v = receiveInt();
  checkStatus(v);
  return v;
}

void CentreConnection::receive(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  // The first byte has its own limit, and a peer that closes before sending it is reported as
  // silent.
  if (!waitForData(m_waits.firstData)) failWaiting(kSilent);
  std::size_t got = 0;
  while (got < out.size()) {
    // Skipped on the first round, as the wait above has already seen a byte. Later rounds each get
    // a new nextData wait.
    if (got > 0 && !readable(m_waits.nextData)) failWaiting(m_texts.stalled);
    const std::size_t piece = std::min(out.size() - got, kReceivePieceBytes);
    const std::int64_t n = readSome(out.data() + got, piece);
    if (n <= 0) throw CentreError(kReceiveFailed);
    got += static_cast<std::size_t>(n);
  }
}

void CentreConnection::receiveInto(std::int64_t length,
                                   const std::function<void(std::span<const std::uint8_t>)>& sink) {
  if (length <= 0) return;
  if (!waitForData(m_waits.firstData)) failWaiting(kSilent);
  // One buffer of at most 1 MiB serves all the pieces, so the length does not decide the memory
  // used. The sink must use or copy its bytes before it returns, because the next read overwrites
  // them.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::int64_t>(length, kReceivePieceBytes)));
  std::int64_t got = 0;
  while (got < length) {
    // A peer that is still there has gone silent; one that closed sent less
    // than it announced.
    if (got > 0 && !readable(m_waits.nextData)) failWaiting(m_texts.stalled);
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - got, static_cast<std::int64_t>(piece.size())));
    const std::int64_t n = readSome(piece.data(), want);
    if (n <= 0) throw CentreError(cutShort(static_cast<std::size_t>(got), static_cast<std::size_t>(length)));
    // The piece is as long as the read was, which may be less than asked for. An exception from
    // the sink passes through and leaves the remaining bytes unread in the stream.
    sink({piece.data(), static_cast<std::size_t>(n)});
    got += n;
  }
}

std::vector<std::uint8_t> CentreConnection::receiveReply(std::int32_t length, std::size_t maxBytes) {
  // A length equal to `maxBytes` is still accepted. A length of 0 passes too and gives an empty
  // vector without waiting.
  if (length < 0 || static_cast<std::uint64_t>(length) > maxBytes)
    throw CentreError(kLengthRefused + std::to_string(length));
  const auto announced = static_cast<std::size_t>(length);
  std::vector<std::uint8_t> out;
  // The vector grows with what arrived, a piece at a time, never to the
  // announced length in advance.
  constexpr std::size_t kGrowBytes = std::size_t{64} << 10;
  while (out.size() < announced) {
    // A peer that is still there has gone silent; one that closed sent
    // less than it announced (its end reads as no bytes below).
    if (!readable(m_waits.nextData)) failWaiting(kSilent);
    const std::size_t at = out.size();
    const std::size_t piece = std::min(announced - at, kGrowBytes);
    out.resize(at + piece);
    const std::int64_t n = readSome(out.data() + at, piece);
    if (n <= 0) throw CentreError(cutShort(at, announced));
    // Cuts the vector back to what arrived: with 65536 bytes held and 1460 read, it grows to
    // 131072 and returns to 66996. The loop condition relies on this size.
    out.resize(at + static_cast<std::size_t>(n));
  }
  return out;
}

std::string CentreConnection::receiveScrambledText(std::string_view key, std::size_t maxBytes) {
  const std::int32_t n = receiveInt();
  // A negative word is not treated as a status here; it gives an empty text like 0.
  if (n <= 0) return {};
  std::vector<std::uint8_t> bytes = receiveReply(n, maxBytes);
  keyUnscramble(bytes, key);
  return {bytes.begin(), bytes.end()};
}

void CentreConnection::checkStatus(std::int32_t status) const {
  // Zero and positive words pass, as they may carry a value. For a negative one m_texts.status
  // must be set, since calling an empty function throws a different exception.
  if (status >= 0) return;
  if (m_beforeFailure) m_beforeFailure();
  throw CentreError(m_texts.status(status));
}

bool CentreConnection::waitForData(int ms) {
  // Readable, and a byte there: a peer that has closed counts as silence and
  // ends the wait at once.
  if (!readable(ms)) return false;
  std::uint8_t b;
  for (;;) {
    // MSG_PEEK leaves the byte in the socket for the read that follows. A result of 0 is the
    // peer's end, so just 1 counts as data.
    const ssize_t r = ::recv(m_socket.fd, &b, 1, MSG_PEEK);
    if (r >= 0 || errno != EINTR) return r == 1;
  }
}

bool CentreConnection::closedByPeer() {
  // Nothing to read at this moment means that no end has been seen, so the connection counts as
  // open.
  if (!readable(0)) return false;
  std::uint8_t b;
  for (;;) {
    const ssize_t r = ::recv(m_socket.fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
    // Unread bytes give 1 and therefore false, even when the peer has closed behind them.
    if (r >= 0) return r == 0;
    // An empty socket is still open; other errors, such as a reset, count as closed.
    if (errno != EINTR) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

void CentreConnection::waitForLoginAnswer(const std::string& failure) {
  // The answer itself stays unread for the caller. This failure is thrown directly, without
  // running m_beforeFailure.
  if (!waitForData(m_waits.login)) throw CentreError(failure);
}

}  // namespace talvesk::tele
