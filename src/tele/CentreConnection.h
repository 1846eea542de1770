#pragma once
// One connection to a server of the centre: connect, read the greeting (the
// word 1 and a status word), then the command's words and bytes, closed when
// the object goes. Words are little-endian int32; a status word below 0 is an
// error code, turned into CentreError with the server's fixed text.

#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tele/ManagersServerClient.h"

namespace talvesk::tele {

class CentreConnection {
 public:
  using StatusText = std::function<std::string(std::int32_t)>;
  CentreConnection(const QString& host, int port, int waitMs, StatusText statusText);
  ~CentreConnection() { m_socket.abort(); }
  CentreConnection(const CentreConnection&) = delete;
  CentreConnection& operator=(const CentreConnection&) = delete;

  void sendInt(std::int32_t v);
  void send(std::span<const std::uint8_t> bytes);
  std::int32_t receiveInt();
  void receive(std::span<std::uint8_t> out);
  // Throws for a negative status.
  void checkStatus(std::int32_t status) const;
  // Waits for the first byte of an answer; false on time-out.
  bool waitForData();

 private:
  QTcpSocket m_socket;
  int m_waitMs;
  StatusText m_statusText;
};

}  // namespace talvesk::tele
