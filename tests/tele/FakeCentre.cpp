/*
 * Plays both servers of the centre, each on its own loopback listener and thread. A connection
 * runs through greet, then a scripted login, then the handler registered for the command number;
 * the device server takes one command, the items server loops until the word 4. Peer turns a
 * failed read into Peer::Gone, and the scripts throw it themselves to leave the login early;
 * either way control ends at the loop that drains the socket. One mutex guards the handler tables,
 * the log and the faults, which the test thread and both server threads share.
 */
#include "FakeCentre.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "LoopbackWire.h"

namespace talvesk::test {

namespace {

// The centre's rule, step by step: with a buffer shorter than the key every
// key byte goes once onto the buffer, taken round; otherwise every buffer
// byte takes the next key byte, the key taken round.
std::string walk(std::string b, const std::string& k, int sign) {
  // An empty buffer has no byte to take the key, and an empty key changes nothing.
  if (b.empty() || k.empty()) return b;
  auto add = [sign](char& x, char key) {
    // The sum wraps at 256, which is what makes it reversible: 250 + 10 is stored as 4, and 4 - 10
    // gives 250 again.
    x = static_cast<char>(static_cast<unsigned char>(x) + sign * static_cast<unsigned char>(key));
  };
  // With 2 buffer bytes and 3 key bytes, the first buffer byte takes key bytes 0 and 2 and the
  // second takes key byte 1.
  if (b.size() < k.size()) {
    std::size_t j = 0;
    for (char key : k) {
      add(b[j], key);
      j = (j + 1 == b.size()) ? 0 : j + 1;
    }
  } else {
    std::size_t j = 0;
    for (char& x : b) {
      add(x, k[j]);
      j = (j + 1 == k.size()) ? 0 : j + 1;
    }
  }
  return b;
}

}  // namespace

std::string obfuscate(std::string bytes, const std::string& key) { return walk(std::move(bytes), key, +1); }
std::string deobfuscate(std::string bytes, const std::string& key) { return walk(std::move(bytes), key, -1); }

std::int32_t Peer::word() {
  std::int32_t v = 0;
  if (!readWord(m_fd, v)) throw Gone{};
  return v;
}

std::string Peer::bytes(std::size_t n) {
  std::string out(n, '\0');
  if (!readAll(m_fd, reinterpret_cast<std::uint8_t*>(out.data()), n)) throw Gone{};
  return out;
}

std::string Peer::text() {
  const std::int32_t n = word();
  // The length is checked before anything is allocated: a negative one would turn into a huge
  // size_t, and more than 16777216 bytes counts as a broken stream.
  if (n < 0 || n > (16 << 20)) throw Gone{};
  return bytes(static_cast<std::size_t>(n));
}

// Only the sending half is shut and the descriptor stays open, so the serving loop can still drain
// what the client sends.
void Peer::close() { ::shutdown(m_fd, SHUT_WR); }

std::string Peer::plainText() { return deobfuscate(text(), m_key); }

void Peer::send(std::int32_t w) { sendWord(m_fd, w); }

void Peer::sendRaw(const std::string& b) {
  sendBytes(m_fd, reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

void Peer::sendText(const std::string& plain) {
  send(static_cast<std::int32_t>(plain.size()));
  sendRaw(obfuscate(plain, m_key));
}

// Both listeners are open and the ports known before a thread starts, so a client may connect as
// soon as the constructor returns.
FakeCentre::FakeCentre(std::string key) : m_key(std::move(key)) {
  m_deviceListen = listenOnLoopbackPair(&m_port, &m_itemsListen);
  m_deviceThread = std::thread(
      [this] { serveConnections(m_deviceListen, m_stop, m_deviceConnections, [this](int fd) { serveDevice(fd); }); });
  m_itemsThread = std::thread(
      [this] { serveConnections(m_itemsListen, m_stop, m_itemsConnections, [this](int fd) { serveItems(fd); }); });
}

// The stop flag has to be raised before the joins, and the listeners are closed after them, when
// neither thread can still be using a descriptor.
FakeCentre::~FakeCentre() {
  m_stop = true;
  m_deviceThread.join();
  m_itemsThread.join();
  ::close(m_deviceListen);
  ::close(m_itemsListen);
}

void FakeCentre::onDevice(std::int32_t command, Handler h) {
  std::lock_guard lock(m_mutex);
  m_device[command] = std::move(h);
}

void FakeCentre::onItems(std::int32_t command, Handler h) {
  std::lock_guard lock(m_mutex);
  m_items[command] = std::move(h);
}

// Gives a copy, so the handler runs without the lock. It may call note(), which takes the same
// mutex and would otherwise deadlock. An unregistered command gives an empty Handler.
FakeCentre::Handler FakeCentre::handler(const std::map<std::int32_t, Handler>& table, std::int32_t command) const {
  std::lock_guard lock(m_mutex);
  const auto it = table.find(command);
  return it == table.end() ? Handler{} : it->second;
}

void FakeCentre::note(const std::string& what) {
  {
    std::lock_guard lock(m_mutex);
    m_log.push_back(what);
  }
  m_noted.notify_all();
}

std::vector<std::string> FakeCentre::log(std::size_t n) const {
  std::unique_lock lock(m_mutex);
  // With n = 0 the condition holds at once and nothing is waited for. On a timeout the shorter log
  // is returned, so the test fails on its own expectation instead of hanging.
  m_noted.wait_for(lock, std::chrono::seconds(5), [&] { return m_log.size() >= n; });
  return m_log;
}

std::vector<std::string> FakeCentre::faults() const {
  std::lock_guard lock(m_mutex);
  return m_faults;
}

bool FakeCentre::greet(int fd, Greeting g) {
  // Answers go out as they are written: a word and its bytes are two writes.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  switch (g) {
    case Greeting::One: sendWord(fd, 1); return true;
    case Greeting::Two: sendWord(fd, 2); return true;
    case Greeting::CloseAtOnce: return false;
    case Greeting::Silent: {
      // Stays connected until the client gives up and closes.
      std::uint8_t b;
      while (readAll(fd, &b, 1)) {
      }
      return false;
    }
  }
  return false;
}

void FakeCentre::serveDevice(int fd) {
  if (!greet(fd, deviceGreeting)) return;
  Peer peer(fd, m_key, [this](const std::string& w) { note(w); });
  try {
    note("id:" + peer.text());
    peer.send(afterId);
    if (afterId < 0) throw Peer::Gone{};
    // Read raw, not with plainText(), so that the word 0 alone can be told apart and noted as
    // "name:-".
    const std::string name = peer.text();
    note(name.empty() ? "name:-" : "name:" + deobfuscate(name, m_key));
    // Throwing here jumps to the drain below, so the client finds a connection that is open but
    // silent, not one that was closed.
    if (silentAfterName) throw Peer::Gone{};
    peer.send(afterName);
    if (afterName < 0) throw Peer::Gone{};
    const std::int32_t command = peer.word();
    note("cmd:" + std::to_string(command));
    if (Handler h = handler(m_device, command)) {
      h(peer);
    } else {
      std::lock_guard lock(m_mutex);
      m_faults.push_back("device command " + std::to_string(command));
    }
  } catch (const Peer::Gone&) {
  }
  // Whatever the client still sends is read and dropped until it closes.
  std::uint8_t b;
  while (readAll(fd, &b, 1)) {
  }
}

void FakeCentre::serveItems(int fd) {
  if (!greet(fd, itemsGreeting)) return;
  Peer peer(fd, m_key, [this](const std::string& w) { note(w); });
  try {
    note("id:" + peer.text());
    const std::string name = peer.text();
    note(name.empty() ? "name:-" : "name:" + deobfuscate(name, m_key));
    if (itemsSilentAfterName) throw Peer::Gone{};
    peer.send(itemsAfterName);
    // Here 1 alone lets the login go on, while the device server stops only on a negative status.
    if (itemsAfterName != 1) throw Peer::Gone{};
    if (peer.word() != 3) {
      std::lock_guard lock(m_mutex);
      m_faults.push_back("no word 3 after the login");
      throw Peer::Gone{};
    }
    peer.send(itemsAfterOpen);
    if (itemsAfterOpen != 1) throw Peer::Gone{};
    for (;;) {
      const std::int32_t command = peer.word();
      if (command == 4) {
        note("bye");
        break;
      }
      note("cmd:" + std::to_string(command));
      Handler h = handler(m_items, command);
      // Without a handler the length of the command's arguments is unknown, so the next command
      // word could not be found and the loop ends.
      if (!h) {
        std::lock_guard lock(m_mutex);
        m_faults.push_back("items command " + std::to_string(command));
        break;
      }
      h(peer);
    }
  } catch (const Peer::Gone&) {
  }
  std::uint8_t b;
  while (readAll(fd, &b, 1)) {
  }
}

}  // namespace talvesk::test
