/*
 * Talks to the device server in single exchanges: a connection is opened, the device logs in, one
 * command word and its scrambled body go out, and the reply is read by its announced length and
 * unscrambled with the device's key. Commands of the items-data server go another way, through one
 * client that the constructor builds and that stays connected. Both paths share the host, proxy,
 * waits and device descriptor stored here.
 */
#include "tele/DeviceServerClient.h"

#include "tele/CentreConnection.h"

#include <fstream>
#include <iterator>

namespace talvesk::tele {

namespace {

constexpr const char* kUnknownProtocol = "протокол сервера неизвестен";

// Has to finish before a command word is sent. The first status is read and dropped, because the
// server sends it between the id and the name.
void login(CentreConnection& c, const TDeviceDescriptor& d) {
  c.sendText(d.deviceId);
  c.receiveStatus();
  c.sendScrambledName(d.name, d.password);
  c.waitForLoginAnswer("сервер не зарегистрировал устройство: " + d.deviceId);
  const std::int32_t status = c.receiveStatus();
  // Zero alone means accepted here, so a positive status ends the login too.
  if (status != 0) throw CentreError("неизвесный ответ от сервера, errorcode: " + std::to_string(status));
}

}  // namespace

DeviceServerClient::DeviceServerClient(QString host, int port, const TProxyServerParams* proxy,
                                       TDeviceDescriptor device, const CentreWaits& waits,
                                       std::function<void()> beforeFailure)
    : m_host(std::move(host)),
      m_port(port),
      m_proxy(proxy),
      m_device(std::move(device)),
      m_waits(waits),
      m_beforeFailure(std::move(beforeFailure)) {
  // Uses the members, since `host`, `device` and `beforeFailure` have already been moved from.
  // With a device server at port 5000, this connects to 5001.
  m_items = std::make_unique<ItemsDataServerClient>(m_host, m_port + 1, m_proxy, m_device, m_waits, m_beforeFailure);
}

DeviceServerClient::~DeviceServerClient() = default;

QByteArray DeviceServerClient::ExecuteXMLRequest(const QByteArray& request) {
  // The connection closes when `c` goes, however the exchange ends.
  CentreConnection c(m_host, m_port, m_proxy, m_waits, {kSilent, kUnknownProtocol, deviceStatusText},
                     m_beforeFailure);
  login(c, m_device);
  c.sendInt(8);
  // The view carries its length, so zero bytes inside the request do not cut it short.
  c.sendScrambled(std::string_view(request.constData(), static_cast<std::size_t>(request.size())),
                  m_device.password);
  const std::int32_t n = c.receiveStatus();
  std::vector<std::uint8_t> reply = c.receiveReply(n);
  keyUnscramble(reply, m_device.password);
  // Sent after the reply has been read whole; the data is already in `reply`, and the connection
  // closes on return.
  c.sendInt(0);
  return QByteArray(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(reply.size()));
}

// The reference stays valid as long as this client lives.
ItemsDataServerClient& DeviceServerClient::ItemsClient() {
  if (!m_items) throw CentreError("нет подключения к серверу");
  return *m_items;
}

TItemInfos DeviceServerClient::GetItemInfos(const std::vector<std::string>& names) {
  return ItemsClient().GetItemInfos(names);
}
TExpertsStatusList DeviceServerClient::GetExpertsStatus() { return ItemsClient().GetExpertsStatus(); }
std::string DeviceServerClient::GetAccountXML(const std::string& deviceId) {
  return ItemsClient().GetAccountXML(deviceId);
}
std::string DeviceServerClient::GetDeviceXML(const std::string& deviceId) {
  return ItemsClient().GetDeviceXML(deviceId);
}
std::vector<std::string> DeviceServerClient::GetItemsTexts(const std::vector<std::int32_t>& ids) {
  return ItemsClient().GetItemsTexts(ids);
}
void DeviceServerClient::DownloadFile(std::int32_t fileId, const std::filesystem::path& target) {
  ItemsClient().DownloadFile(fileId, target);
}

}  // namespace talvesk::tele

// ---- The city archive's upload ----

namespace talvesk::tele {

QByteArray DeviceServerClient::UploadArchive(const std::filesystem::path& zipFile) {
  // The archive is read into memory before connecting, so an unreadable file costs no login and
  // the server does not wait on the disk.
  std::ifstream in(zipFile, std::ios::binary);
  if (!in) throw CentreError("could not read " + zipFile.string());
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CentreConnection c(m_host, m_port, m_proxy, m_waits, {kSilent, kUnknownProtocol, deviceStatusText},
                     m_beforeFailure);
  login(c, m_device);
  c.sendInt(28);
  c.sendScrambled(archive, m_device.password);
  const std::int32_t n = c.receiveStatus();
  std::vector<std::uint8_t> reply = c.receiveReply(n);
  keyUnscramble(reply, m_device.password);
  return QByteArray(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(reply.size()));
}

}  // namespace talvesk::tele
