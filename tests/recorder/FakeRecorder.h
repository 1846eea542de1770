#pragma once
// A recorder on the far end of a socket pair, speaking its Bluetooth
// commands: a request is 0x2A, the command code, 0x00; the reply to battery
// (14) has 4 bytes, to mode (4) and stop (10) 5 bytes, the value in byte 3.
// It keeps every request byte it received.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace talvesk::test {

class FakeRecorder {
 public:
  struct Script {
    int battery = 42;
    std::vector<int> modes{0x01};  // the mode replies in turn; the last repeats
    int modeAfterStop = 0x01;
    bool splitReplies = false;     // each reply in two pieces, apart in time
    int silentOnCode = -1;         // this command gets no reply
  };
  explicit FakeRecorder(Script script);
  ~FakeRecorder();
  FakeRecorder(const FakeRecorder&) = delete;
  FakeRecorder& operator=(const FakeRecorder&) = delete;

  // The workstation's end of the link; the caller owns it from here on.
  int takeHostEnd();
  std::vector<std::uint8_t> received();

 private:
  void run();
  Script m_script;
  int m_fds[2] = {-1, -1};
  std::mutex m_lock;
  std::vector<std::uint8_t> m_received;
  std::thread m_thread;
};

}  // namespace talvesk::test
