#include "tele/ManagersServerClient.h"

#include "tele/CentreConnection.h"

namespace talvesk::tele {

namespace {

// The managers server greets with 1 and then a status word, before any command.
void greeted(CentreConnection& c) { c.checkStatus(c.receiveInt()); }

}  // namespace

ManagersServerClient::ManagersServerClient(QString host, int port, std::string name, std::string key, int waitMs)
    : m_host(std::move(host)), m_port(port), m_name(std::move(name)), m_key(std::move(key)), m_waitMs(waitMs) {}

std::vector<std::uint8_t> ManagersServerClient::GetBlob() {
  CentreConnection c(m_host, m_port, m_waitMs, managersStatusText);
  greeted(c);
  c.sendInt(13);
  const std::int32_t size = c.receiveInt();
  c.checkStatus(size);
  std::vector<std::uint8_t> blob = c.receiveReply(size);
  keyUnscramble(blob, m_key);
  return blob;
}

void ManagersServerClient::PutBlob(std::vector<std::uint8_t>& stream) {
  CentreConnection c(m_host, m_port, m_waitMs, managersStatusText);
  greeted(c);
  c.sendInt(5);
  keyScramble(stream, m_key);
  c.sendInt(static_cast<std::int32_t>(stream.size()));
  c.send(stream);
  c.checkStatus(c.receiveInt());
}

}  // namespace talvesk::tele
