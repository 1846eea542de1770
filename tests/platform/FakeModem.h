#pragma once
// A GSM modem's command port on a pseudo-terminal: the test opens the slave
// side as the modem's serial port. The modem takes command lines ended by CR
// (an LF after it is dropped), echoes each line back with CR LF and then
// answers as the chosen behaviour says; a USSD request is followed by the
// network's "+CUSD:" line.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace talvesk::test {

class FakeModem {
 public:
  enum class Behaviour {
    Accept,  // echo, "OK", then for AT+CUSD the +CUSD line
    Error,   // echo, "ERROR"
    LoneO,   // echo, "O"
    Silent,  // nothing at all
  };

  // `cusdLine` is sent as it stands (single-byte text), followed by CR LF.
  explicit FakeModem(Behaviour behaviour, std::string cusdLine = {});
  ~FakeModem();
  FakeModem(const FakeModem&) = delete;
  FakeModem& operator=(const FakeModem&) = delete;

  const std::string& devicePath() const { return m_slavePath; }
  // Every byte the modem received, in order.
  std::string received() const;

 private:
  void run();
  void send(const std::string& bytes);
  void answer(const std::string& line);

  Behaviour m_behaviour;
  std::string m_cusdLine;
  int m_master = -1;
  int m_slaveKeep = -1;
  std::string m_slavePath;
  mutable std::mutex m_mutex;
  std::string m_received;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace talvesk::test
