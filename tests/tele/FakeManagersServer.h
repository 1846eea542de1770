#pragma once
// A managers server on the loopback, written from the centre's wire format:
// little-endian int32 words; on each connection it greets with `greeting` and
// `loginStatus`, then answers one command. Command 5 (store) reads a length
// word and that many bytes and answers `replyStatus`; command 13 (fetch)
// answers with the length of `blobToSend` (or `replyStatus` when that is
// negative) and the bytes. Received blobs are kept as they came over the wire.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace talvesk::test {

class FakeManagersServer {
 public:
  FakeManagersServer();
  ~FakeManagersServer();
  int port() const { return m_port; }

  std::int32_t greeting = 1;
  std::int32_t loginStatus = 0;
  std::int32_t replyStatus = 0;
  std::vector<std::uint8_t> blobToSend;  // already scrambled as the server keeps it
  bool silent = false;                   // accept, then never send anything

  std::vector<std::int32_t> commands() const;
  std::vector<std::vector<std::uint8_t>> storedBlobs() const;
  int connections() const { return m_connections; }

 private:
  void answer(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  std::vector<std::int32_t> m_commands;
  std::vector<std::vector<std::uint8_t>> m_blobs;
  std::thread m_thread;
};

}  // namespace talvesk::test
