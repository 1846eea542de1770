#pragma once
// A device server of the centre on the loopback, written from its wire
// format: little-endian int32 words; it greets with 1; the login is the
// device id (length word and bytes), answered with 0, then the device name
// scrambled with the password (length word and bytes, or the word 0 alone),
// answered with `loginStatus`. Command 8 brings a scrambled request (length
// word and bytes); the answer is the reply's length and its scrambled bytes
// (or `replyStatus` when that is negative), and the client closes with 0.
// One port above it, an items-data server accepts every login (the device
// client logs in there when it is made).

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

class FakeDeviceServer {
 public:
  explicit FakeDeviceServer(std::string password);
  ~FakeDeviceServer();
  int port() const { return m_port; }

  std::int32_t loginStatus = 0;
  std::int32_t replyStatus = 0;
  QByteArray reply;  // plain Windows-1251 text; scrambled on the wire

  struct Seen {
    std::string deviceId, deviceName;
    QByteArray request;  // unscrambled
    bool closed = false; // the closing word 0 came
  };
  // The connections answered so far, once at least `n` are (or after 5 s):
  // the client returns before the server has written down its last one.
  std::vector<Seen> seen(std::size_t n = 0) const;
  int connections() const { return m_connections; }

 private:
  void answer(int fd);

  std::string m_password;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_recorded;
  std::vector<Seen> m_seen;
  std::thread m_thread;
  int m_itemsListen = -1;
  std::atomic<int> m_itemsConnections{0};
  std::thread m_itemsThread;
};

}  // namespace talvesk::test
