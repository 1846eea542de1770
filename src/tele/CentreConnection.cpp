#include "tele/CentreConnection.h"

#include <algorithm>

namespace talvesk::tele {

namespace {
constexpr const char* kNoAnswer = "сервер не отвечает. ЭКГ поступила в очередь";
constexpr const char* kUnknownProtocol = "протокол сервера неизвестен";
constexpr const char* kSendFailed = "could not send via connection";
constexpr const char* kReceiveFailed = "could not receive via connection";
constexpr const char* kSilent = "сервер не отвечает";
constexpr const char* kLengthRefused = "сервер сообщил недопустимую длину ответа: ";
// The most bytes one read takes into a reply.
constexpr std::size_t kReceivePieceBytes = std::size_t{64} << 10;

std::string cutShort(std::size_t got, std::size_t announced) {
  return "ответ сервера оборван: получено " + std::to_string(got) + " байт из " + std::to_string(announced);
}
}  // namespace

CentreConnection::CentreConnection(const QString& host, int port, int waitMs, StatusText statusText)
    : m_waitMs(waitMs), m_statusText(std::move(statusText)) {
  m_socket.connectToHost(host, static_cast<quint16>(port));
  // A connection that cannot be opened shows as a server that never greets.
  if (!m_socket.waitForConnected(waitMs)) throw CentreError(kNoAnswer);
  if (!waitForData()) throw CentreError(kNoAnswer);
  if (receiveInt() != 1) throw CentreError(kUnknownProtocol);
  checkStatus(receiveInt());
}

void CentreConnection::sendInt(std::int32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  send(b);
}

void CentreConnection::send(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (m_socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size()))
    throw CentreError(kSendFailed);
  while (m_socket.bytesToWrite() > 0)
    if (!m_socket.waitForBytesWritten(m_waitMs)) throw CentreError(kSendFailed);
}

std::int32_t CentreConnection::receiveInt() {
  std::uint8_t b[4];
  receive(b);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

void CentreConnection::receive(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  if (!waitForData()) throw CentreError(kSilent);
  std::size_t got = 0;
  while (got < out.size()) {
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(m_waitMs)) throw CentreError(kReceiveFailed);
    const qint64 n = m_socket.read(reinterpret_cast<char*>(out.data() + got), static_cast<qint64>(out.size() - got));
    if (n <= 0) throw CentreError(kReceiveFailed);
    got += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> CentreConnection::receiveReply(std::int32_t length, std::size_t maxBytes) {
  if (length < 0 || static_cast<std::uint64_t>(length) > maxBytes)
    throw CentreError(kLengthRefused + std::to_string(length));
  const auto announced = static_cast<std::size_t>(length);
  std::vector<std::uint8_t> out;
  while (out.size() < announced) {
    if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(m_waitMs)) {
      // A peer that is still there has gone silent; one that closed sent
      // less than it announced.
      if (m_socket.state() == QAbstractSocket::ConnectedState) throw CentreError(kSilent);
      throw CentreError(cutShort(out.size(), announced));
    }
    const std::size_t at = out.size();
    const std::size_t piece = std::min({announced - at, kReceivePieceBytes,
                                        static_cast<std::size_t>(std::max<qint64>(m_socket.bytesAvailable(), 1))});
    out.resize(at + piece);
    const qint64 n = m_socket.read(reinterpret_cast<char*>(out.data() + at), static_cast<qint64>(piece));
    if (n <= 0) throw CentreError(cutShort(at, announced));
    out.resize(at + static_cast<std::size_t>(n));
  }
  return out;
}

void CentreConnection::checkStatus(std::int32_t status) const {
  if (status < 0) throw CentreError(m_statusText(status));
}

bool CentreConnection::waitForData() { return m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(m_waitMs); }

}  // namespace talvesk::tele
