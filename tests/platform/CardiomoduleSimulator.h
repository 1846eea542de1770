#pragma once
// A cardiomodule on a pseudo-terminal: the test opens the slave side as the
// device's serial port; a thread on the master side reads command frames
// (03 n 00 00 00, n payload bytes, CRC-32 LSB first, 04) and answers them the
// way the chosen behaviour says.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace talvesk::test {

class CardiomoduleSimulator {
 public:
  enum class Behaviour {
    Model,   // answers identify with a proper reply carrying `model`
    Noise,   // answers identify with bytes that are no frame, then more noise
    BadCrc,  // a proper reply whose checksum is wrong
    Silent,  // never answers identify
  };

  CardiomoduleSimulator(Behaviour behaviour, std::uint8_t model = 3);
  ~CardiomoduleSimulator();
  CardiomoduleSimulator(const CardiomoduleSimulator&) = delete;
  CardiomoduleSimulator& operator=(const CardiomoduleSimulator&) = delete;

  const std::string& devicePath() const { return m_slavePath; }
  int helloCount() const { return m_hello.load(); }
  int identifyCount() const { return m_identify.load(); }

  // The reply frame to identify for a model, built here from the protocol
  // description (payload: 11 bytes, model code in its fourth byte).
  static std::vector<std::uint8_t> identifyReply(std::uint8_t model);
  static std::uint32_t crc32(const std::uint8_t* data, std::size_t n);

 private:
  void run();
  void handleFrame(const std::vector<std::uint8_t>& payload);
  void send(const std::vector<std::uint8_t>& bytes);

  Behaviour m_behaviour;
  std::uint8_t m_model;
  int m_master = -1;
  int m_slaveKeep = -1;
  std::string m_slavePath;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_hello{0};
  std::atomic<int> m_identify{0};
  std::thread m_thread;
};

}  // namespace talvesk::test
