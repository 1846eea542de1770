#pragma once
// A device or managers server of the centre on the loopback whose answers are
// a given byte stream, whatever it holds. It follows the client's side of the
// wire format (little-endian int32 words; texts as a length word and bytes)
// and, at each point where the server answers, hands the client as many bytes
// of the stream as the client reads there:
//   device server:   the greeting (4 bytes); after the device id, a
//                    status (4); after the device name, a status (4); after
//                    command 8 and its request, the rest: the reply's length
//                    word and bytes; a whole reply is followed by the client's
//                    closing word;
//   managers server: greeting and status (8 bytes); after the command word,
//                    the rest: the blob's length word and bytes.
// When the stream ends before the client is done, the server either ends the
// connection or stays connected and silent; in both cases it reads and drops
// what the client sends until the client closes. A device server has an
// items-data server one port above it that accepts every login (the device
// client logs in there when it is made).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace talvesk::test {

// Builds a stream of little-endian int32 words and raw bytes.
class WireScript {
 public:
  WireScript& word(std::int32_t v);
  WireScript& bytes(std::size_t n, std::uint8_t value = 'x');
  std::vector<std::uint8_t> take() { return std::move(m_bytes); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

class ScriptedCentre {
 public:
  enum class Server { Device, Managers };
  enum class After { Close, StaySilent };
  ScriptedCentre(Server server, std::vector<std::uint8_t> answers, After after);
  ~ScriptedCentre();
  int port() const { return m_port; }
  // The answers of the next connection.
  void setAnswers(std::vector<std::uint8_t> answers);

 private:
  void answer(int fd);

  Server m_server;
  After m_after;
  std::mutex m_mutex;
  std::vector<std::uint8_t> m_answers;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
  int m_itemsListen = -1;
  std::atomic<int> m_itemsConnections{0};
  std::thread m_itemsThread;
};

}  // namespace talvesk::test
