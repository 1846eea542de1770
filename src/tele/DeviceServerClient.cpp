#include "tele/DeviceServerClient.h"

#include <vector>

#include "tele/CentreConnection.h"

namespace talvesk::tele {

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

void login(CentreConnection& c, const TDeviceDescriptor& d) {
  const std::vector<std::uint8_t> id = bytesOf(d.deviceId);
  c.sendInt(static_cast<std::int32_t>(id.size()));
  c.send(id);
  c.checkStatus(c.receiveInt());
  if (d.name.empty() || d.password.empty()) {
    c.sendInt(0);
  } else {
    std::vector<std::uint8_t> name = bytesOf(d.name);
    keyScramble(name, d.password);
    c.sendInt(static_cast<std::int32_t>(name.size()));
    c.send(name);
  }
  if (!c.waitForData()) throw CentreError("сервер не зарегистрировал устройство: " + d.deviceId);
  const std::int32_t status = c.receiveInt();
  c.checkStatus(status);
  if (status != 0) throw CentreError("неизвесный ответ от сервера, errorcode: " + std::to_string(status));
}

}  // namespace

std::string deviceStatusText(std::int32_t code) { return "ошибка выполнения, ErrorCode: " + std::to_string(code); }

DeviceServerClient::DeviceServerClient(QString host, int port, TDeviceDescriptor device, int waitMs)
    : m_host(std::move(host)), m_port(port), m_device(std::move(device)), m_waitMs(waitMs) {}

QByteArray DeviceServerClient::ExecuteXMLRequest(const QByteArray& request) {
  CentreConnection c(m_host, m_port, m_waitMs, deviceStatusText);
  login(c, m_device);
  c.sendInt(8);
  std::vector<std::uint8_t> body(request.begin(), request.end());
  keyScramble(body, m_device.password);
  c.sendInt(static_cast<std::int32_t>(body.size()));
  c.send(body);
  const std::int32_t n = c.receiveInt();
  c.checkStatus(n);
  std::vector<std::uint8_t> reply = c.receiveReply(n);
  keyUnscramble(reply, m_device.password);
  c.sendInt(0);
  return QByteArray(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(reply.size()));
}

}  // namespace talvesk::tele
