/*
 * Plays a prepared byte stream to a client as either of two servers, releasing it piece by piece
 * as the client's own messages arrive. WireScript builds the stream, and ScriptedCentre serves it
 * from a thread of its own. For the device server a second thread accepts the items login on the
 * next port. The answers are shared with the test's thread under a mutex, and each connection
 * works on its own copy.
 */
#include "ScriptedCentre.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "LoopbackWire.h"

namespace talvesk::test {

namespace {

// A text the client sends: its length word and bytes, read and dropped.
bool skipText(int fd) {
  std::int32_t n = 0;
  // The length is checked before the buffer is allocated, so a negative or huge word cannot size
  // it.
  if (!readWord(fd, n) || n < 0 || n > (1 << 20)) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  return readAll(fd, bytes.data(), bytes.size());
}

std::int32_t wordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

WireScript& WireScript::word(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}

WireScript& WireScript::bytes(std::size_t n, std::uint8_t value) {
  m_bytes.insert(m_bytes.end(), n, value);
  return *this;
}

ScriptedCentre::ScriptedCentre(Server server, std::vector<std::uint8_t> answers, After after)
    : m_server(server), m_after(after), m_answers(std::move(answers)) {
  if (server == Server::Device) {
    m_listen = listenOnLoopbackPair(&m_port, &m_itemsListen);
    m_itemsThread =
        std::thread([this] { serveConnections(m_itemsListen, m_stop, m_itemsConnections, answerItemsLogin); });
  } else {
    m_listen = listenOnLoopback(&m_port);
  }
  // The socket already listens when the thread starts, so a client may connect as soon as the
  // constructor returns.
  m_thread = std::thread([this] { serveConnections(m_listen, m_stop, m_connections, [this](int fd) { answer(fd); }); });
}

ScriptedCentre::~ScriptedCentre() {
  m_stop = true;
  // The threads are joined before the sockets are closed, because they poll those descriptors
  // until they see the stop flag.
  m_thread.join();
  if (m_itemsThread.joinable()) m_itemsThread.join();
  ::close(m_listen);
  if (m_itemsListen >= 0) ::close(m_itemsListen);
}

void ScriptedCentre::setAnswers(std::vector<std::uint8_t> answers) {
  std::lock_guard lock(m_mutex);
  m_answers = std::move(answers);
}

void ScriptedCentre::answer(int fd) {
  std::vector<std::uint8_t> stream;
  {
    std::lock_guard lock(m_mutex);
    stream = m_answers;
  }
  std::size_t at = 0;
  // Sends the next `n` bytes of the stream; false when it had fewer.
  auto give = [&](std::size_t n) {
    const std::size_t k = std::min(n, stream.size() - at);
    sendBytes(fd, stream.data() + at, k);
    at += k;
    return k == n;
  };
  // The script is a lambda called on the spot, so that each early return still reaches the closing
  // steps below.
  [&] {
    if (m_server == Server::Managers) {
      if (!give(8)) return;
      std::int32_t command = 0;
      if (readWord(fd, command)) give(stream.size() - at);
      return;
    }
    if (!give(4) || !skipText(fd) || !give(4) || !skipText(fd) || !give(4)) return;
    std::int32_t command = 0;
    if (!readWord(fd, command) || !skipText(fd)) return;
    const std::size_t rest = stream.size() - at;
    // A reply is whole when the bytes after its length word cover that length. For a length of 100
    // with 99 bytes, rest is 103 and 99 < 100, so no closing word is awaited.
    const bool whole = rest >= 4 && wordAt(stream, at) >= 0 &&
                       rest - 4 >= static_cast<std::size_t>(wordAt(stream, at));
    give(rest);
    std::int32_t closing = 0;
    // The client's closing word comes before the connection may end: the
    // client's socket gives up sending once it sees the end.
    if (whole) readWord(fd, closing);
  }();
  // Only the sending half is shut: the client sees the end of the reply, while the loop below goes
  // on reading until the client closes or is quiet for five seconds.
  if (m_after == After::Close) ::shutdown(fd, SHUT_WR);
  std::uint8_t b;
  while (readAll(fd, &b, 1)) {
  }
}

}  // namespace talvesk::test
