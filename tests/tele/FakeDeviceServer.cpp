/*
 * Answers each device connection with one scripted login and at most one command 8, then records
 * what the client sent. A second thread lets clients log in on the items port. The same walk
 * scrambles and unscrambles, by the sign it is given. The test sets the statuses and the reply as
 * plain fields without a lock, so they belong before the client connects; the records are shared
 * under the mutex, and seen() waits for them.
 */
#include "FakeDeviceServer.h"

#include <unistd.h>

#include <chrono>

#include "LoopbackWire.h"

namespace talvesk::test {

namespace {

// The centre's scrambling, written from its rule: the key's bytes are added
// (or taken away) byte by byte, the shorter of the two walked round.
void walk(std::vector<std::uint8_t>& b, const std::string& key, int sign) {
  const std::size_t n = b.size(), m = key.size();
  if (n == 0 || m == 0) return;
  // Running to the longer length covers both cases: 2 bytes with a 3-byte key give b0+k0, b1+k1,
  // b0+k2, and 3 bytes with a 2-byte key give b0+k0, b1+k1, b2+k0.
  for (std::size_t i = 0; i < std::max(n, m); ++i)
    b[i % n] = static_cast<std::uint8_t>(b[i % n] + sign * static_cast<std::uint8_t>(key[i % m]));
}

bool readText(int fd, std::vector<std::uint8_t>& out) {
  std::int32_t n = 0;
  // A negative length is refused before the cast, which would make it a huge size.
  if (!readWord(fd, n) || n < 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return readAll(fd, out.data(), out.size());
}

}  // namespace

FakeDeviceServer::FakeDeviceServer(std::string password) : m_password(std::move(password)) {
  m_listen = listenOnLoopbackPair(&m_port, &m_itemsListen);
  m_thread = std::thread([this] { serveConnections(m_listen, m_stop, m_connections, [this](int fd) { answer(fd); }); });
  m_itemsThread = std::thread([this] { serveConnections(m_itemsListen, m_stop, m_itemsConnections, answerItemsLogin); });
}

FakeDeviceServer::~FakeDeviceServer() {
  m_stop = true;
  m_thread.join();
  m_itemsThread.join();
  ::close(m_listen);
  ::close(m_itemsListen);
}

void FakeDeviceServer::answer(int fd) {
  Seen s;
  sendWord(fd, 1);
  std::vector<std::uint8_t> id, name, request;
  // A client that leaves before both login texts are read is not recorded, while one refused by
  // `loginStatus` is, with an empty request.
  if (!readText(fd, id)) return;
  s.deviceId.assign(id.begin(), id.end());
  sendWord(fd, 0);
  if (!readText(fd, name)) return;
  walk(name, m_password, -1);
  s.deviceName.assign(name.begin(), name.end());
  sendWord(fd, loginStatus);
  std::int32_t command = 0;
  if (loginStatus == 0 && readWord(fd, command) && command == 8 && readText(fd, request)) {
    walk(request, m_password, -1);
    s.request = QByteArray(reinterpret_cast<const char*>(request.data()), static_cast<qsizetype>(request.size()));
    if (replyStatus < 0) {
      sendWord(fd, replyStatus);
    } else {
      std::vector<std::uint8_t> out(reply.begin(), reply.end());
      walk(out, m_password, 1);
      sendWord(fd, static_cast<std::int32_t>(out.size()));
      sendBytes(fd, out.data(), out.size());
      std::int32_t closing = -1;
      s.closed = readWord(fd, closing) && closing == 0;
    }
  }
  {
    std::lock_guard lock(m_mutex);
    m_seen.push_back(s);
  }
  m_recorded.notify_all();
}

std::vector<FakeDeviceServer::Seen> FakeDeviceServer::seen(std::size_t n) const {
  std::unique_lock lock(m_mutex);
  m_recorded.wait_for(lock, std::chrono::seconds(5), [&] { return m_seen.size() >= n; });
  return m_seen;
}

}  // namespace talvesk::test
