#pragma once
// One connection to a server of the centre: connect, read the greeting (the
// word 1 and a status word), then the command's words and bytes, closed when
// the object goes. Words are little-endian int32; a status word below 0 is an
// error code, turned into CentreError with the server's fixed text.
//
// A length word from the peer is taken on trust only up to what a reply can
// hold (kMaxReplyBytes), and the bytes it announces are read in pieces as they
// arrive: memory grows with what the peer actually sent, not with what it
// claimed.

#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tele/ManagersServerClient.h"

namespace talvesk::tele {

// The longest reply text or blob the workstation takes from the centre. The
// length words could say up to 2 GiB, but what the workstation asks for is
// XML of a few hundred bytes an entry: the patients a name search finds, the
// release data with its zone tree. 16 MiB holds tens of thousands of entries,
// and a broken or hostile peer cannot make the program reserve more.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{16} << 20;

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
  // The `length` bytes of a reply whose length word the peer sent. A length
  // above `maxBytes` fails before anything is read; a connection that ends
  // before the last byte fails with what arrived and what was announced.
  std::vector<std::uint8_t> receiveReply(std::int32_t length, std::size_t maxBytes = kMaxReplyBytes);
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
