#pragma once
// The centre's device server (port P) and items-data server (P + 1) on the
// loopback, written from the wire format apart from the clients: its own
// framing on LoopbackWire and its own obfuscation. Each server answers one
// connection at a time on a thread of its own.
//
// Logins follow the centre's steps, with scripted answers and faults; a
// command is answered by the handler a test registers for its number, which
// reads and writes through `Peer`. An unknown command (as bytes of two
// commands mixed on the wire would give) is noted in `faults()`. Every
// connection notes what it saw in `log()`: "id:<id>", "name:<name>" (or
// "name:-" for the word 0 alone), "cmd:<n>", "bye", and what the handlers add.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

// The centre's obfuscation of a payload with the device key, and its undoing.
std::string obfuscate(std::string bytes, const std::string& key);
std::string deobfuscate(std::string bytes, const std::string& key);

// One connection of the fake centre. Reads throw `Peer::Gone` when the client
// has closed or stays silent for 5 s.
class Peer {
 public:
  struct Gone {};
  Peer(int fd, const std::string& key, std::function<void(const std::string&)> note)
      : m_fd(fd), m_key(key), m_note(std::move(note)) {}
  std::int32_t word();
  std::string bytes(std::size_t n);
  std::string text();       // length word and bytes as they came
  std::string plainText();  // a text read and deobfuscated
  void send(std::int32_t word);
  void sendRaw(const std::string& bytes);
  void sendText(const std::string& plain);  // length word and obfuscated bytes
  void note(const std::string& what) { m_note(what); }
  // Ends the server's side of the connection; the client reads its end.
  void close();
  const std::string& key() const { return m_key; }

 private:
  int m_fd;
  std::string m_key;
  std::function<void(const std::string&)> m_note;
};

class FakeCentre {
 public:
  using Handler = std::function<void(Peer&)>;
  // How a server begins a connection.
  enum class Greeting { One, Two, CloseAtOnce, Silent };

  explicit FakeCentre(std::string key);
  ~FakeCentre();
  int port() const { return m_port; }  // the device server's; items at port() + 1

  // The device server.
  std::atomic<Greeting> deviceGreeting{Greeting::One};
  std::atomic<std::int32_t> afterId{0};    // the status after the device id
  std::atomic<std::int32_t> afterName{0};  // the login's last status
  std::atomic<bool> silentAfterName{false};  // no answer to the name
  // The items-data server.
  std::atomic<Greeting> itemsGreeting{Greeting::One};
  std::atomic<std::int32_t> itemsAfterName{1};
  std::atomic<std::int32_t> itemsAfterOpen{1};  // the answer to the word 3
  std::atomic<bool> itemsSilentAfterName{false};

  void onDevice(std::int32_t command, Handler h);
  void onItems(std::int32_t command, Handler h);

  // What the connections noted so far, once at least `n` notes are there
  // (or after 5 s): the client may return before the server has noted its
  // last step.
  std::vector<std::string> log(std::size_t n = 0) const;
  std::vector<std::string> faults() const;
  int deviceConnections() const { return m_deviceConnections; }
  int itemsConnections() const { return m_itemsConnections; }

 private:
  void serveDevice(int fd);
  void serveItems(int fd);
  bool greet(int fd, Greeting g);
  void note(const std::string& what);
  Handler handler(const std::map<std::int32_t, Handler>& table, std::int32_t command) const;

  std::string m_key;
  int m_port = 0;
  int m_deviceListen = -1, m_itemsListen = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_deviceConnections{0}, m_itemsConnections{0};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_noted;
  std::map<std::int32_t, Handler> m_device, m_items;
  std::vector<std::string> m_log, m_faults;
  std::thread m_deviceThread, m_itemsThread;
};

}  // namespace talvesk::test
