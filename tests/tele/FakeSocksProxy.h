#pragma once
// A SOCKS proxy on the loopback, written from RFC 1928, RFC 1929 and the
// SOCKS4 request, that grants or refuses each kind of request as a test says
// and then relays the bytes between the client and the target (always on
// 127.0.0.1, at the port the request names). Every connection is served on a
// thread of its own, so a client may hold several at once.
//
// `log()` holds one line per request: "socks4 <ip>:<port> granted|refused",
// "socks5 method <m> refused", "socks5 login <user>/<password> granted|refused",
// "connect <host>:<port> (type <t>)".

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

class FakeSocksProxy {
 public:
  FakeSocksProxy();
  ~FakeSocksProxy();
  int port() const { return m_port; }

  std::atomic<bool> grantSocks4{false};
  std::atomic<bool> grantNoAuth{false};
  std::atomic<bool> grantLogin{true};
  std::string user = "user";
  std::string password = "secret";
  // The address type of the CONNECT reply: 1 (IPv4), 3 (a name), 4 (IPv6).
  std::atomic<int> replyType{3};
  std::string replyName = "relay.centre.example";

  std::vector<std::string> log() const;
  int connections() const { return m_connections; }

 private:
  void serve(int fd);
  void note(const std::string& line);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_log;
  std::vector<std::thread> m_threads;
  std::thread m_accept;
};

}  // namespace talvesk::test
