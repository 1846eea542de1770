#include "tele/ManagersServerClient.h"

#include <QTcpSocket>

namespace talvesk::tele {
namespace {

constexpr const char* kNoAnswer = "сервер не отвечает. ЭКГ поступила в очередь";
constexpr const char* kUnknownProtocol = "протокол сервера неизвестен";
constexpr const char* kSendFailed = "could not send via connection";
constexpr const char* kReceiveFailed = "could not receive via connection";

void walk(std::span<std::uint8_t> b, std::string_view key, int sign) {
  const std::size_t n = b.size(), m = key.size();
  if (m == 0 || n == 0) return;
  auto add = [sign](std::uint8_t& x, char k) {
    x = static_cast<std::uint8_t>(x + sign * static_cast<int>(static_cast<std::uint8_t>(k)));
  };
  if (n < m) {
    for (std::size_t i = 0; i < m; ++i) add(b[i % n], key[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) add(b[i], key[i % m]);
  }
}

// One connection to the server: connect, greet, command, close.
class Connection {
 public:
  Connection(const QString& host, int port, int waitMs) : m_waitMs(waitMs) {
    m_socket.connectToHost(host, static_cast<quint16>(port));
    // A connection that cannot be opened shows as a server that never greets.
    if (!m_socket.waitForConnected(waitMs)) throw CentreError(kNoAnswer);
    if (!waitForData()) throw CentreError(kNoAnswer);
    if (receiveInt() != 1) throw CentreError(kUnknownProtocol);
    checkStatus(receiveInt());
  }
  ~Connection() { m_socket.abort(); }

  void sendInt(std::int32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    send(b);
  }
  void send(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (m_socket.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
      throw CentreError(kSendFailed);
    while (m_socket.bytesToWrite() > 0)
      if (!m_socket.waitForBytesWritten(m_waitMs)) throw CentreError(kSendFailed);
  }
  std::int32_t receiveInt() {
    std::uint8_t b[4];
    receive(b);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
  }
  void receive(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    if (!waitForData()) throw CentreError("сервер не отвечает");
    std::size_t got = 0;
    while (got < out.size()) {
      if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(m_waitMs)) throw CentreError(kReceiveFailed);
      const qint64 n = m_socket.read(reinterpret_cast<char*>(out.data() + got), static_cast<qint64>(out.size() - got));
      if (n <= 0) throw CentreError(kReceiveFailed);
      got += static_cast<std::size_t>(n);
    }
  }
  static void checkStatus(std::int32_t status) {
    if (status < 0) throw CentreError(managersStatusText(status));
  }

 private:
  bool waitForData() { return m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(m_waitMs); }

  QTcpSocket m_socket;
  int m_waitMs;
};

}  // namespace

void keyScramble(std::span<std::uint8_t> bytes, std::string_view key) { walk(bytes, key, 1); }
void keyUnscramble(std::span<std::uint8_t> bytes, std::string_view key) { walk(bytes, key, -1); }

std::string managersStatusText(std::int32_t code) {
  switch (code) {
    case -1: return "ошибка выполнения команды";
    case -2: return "неизвестная ошибка";
    case -3: return "менеджер не найден";
    case -4: return "менеджер не авторизован";
    case -5: return "объект не найден";
    case -6: return "дневной журнал событий не найден";
    default: return "ошибка выполнения, ErrorCode: " + std::to_string(code);
  }
}

ManagersServerClient::ManagersServerClient(QString host, int port, std::string name, std::string key, int waitMs)
    : m_host(std::move(host)), m_port(port), m_name(std::move(name)), m_key(std::move(key)), m_waitMs(waitMs) {}

std::vector<std::uint8_t> ManagersServerClient::GetBlob() {
  Connection c(m_host, m_port, m_waitMs);
  c.sendInt(13);
  const std::int32_t size = c.receiveInt();
  Connection::checkStatus(size);
  std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
  c.receive(blob);
  keyUnscramble(blob, m_key);
  return blob;
}

void ManagersServerClient::PutBlob(std::vector<std::uint8_t>& stream) {
  Connection c(m_host, m_port, m_waitMs);
  c.sendInt(5);
  keyScramble(stream, m_key);
  c.sendInt(static_cast<std::int32_t>(stream.size()));
  c.send(stream);
  Connection::checkStatus(c.receiveInt());
}

}  // namespace talvesk::tele
