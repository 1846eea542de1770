#include "tele/ManagersServerClient.h"

#include "tele/CentreConnection.h"

namespace talvesk::tele {
namespace {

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
  CentreConnection c(m_host, m_port, m_waitMs, managersStatusText);
  c.sendInt(13);
  const std::int32_t size = c.receiveInt();
  c.checkStatus(size);
  std::vector<std::uint8_t> blob = c.receiveReply(size);
  keyUnscramble(blob, m_key);
  return blob;
}

void ManagersServerClient::PutBlob(std::vector<std::uint8_t>& stream) {
  CentreConnection c(m_host, m_port, m_waitMs, managersStatusText);
  c.sendInt(5);
  keyScramble(stream, m_key);
  c.sendInt(static_cast<std::int32_t>(stream.size()));
  c.send(stream);
  c.checkStatus(c.receiveInt());
}

}  // namespace talvesk::tele
