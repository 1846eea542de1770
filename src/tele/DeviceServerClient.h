#pragma once
// The client every consultation feature creates to reach the centre: it owns
// one items-data client, logged in when the device client is made (so an
// items-data server that is down fails the creation, even for a task that
// needs only the XML request), forwards six of its commands, and runs the
// device server's XML request (command 8) on a connection of its own each
// time: greeting, the device's login (its id in plain text, its name
// obfuscated with its key), the command, the request obfuscated with the key,
// the reply's length and bytes, and the closing word 0.
//
// A caller makes one for a task and frees it; after any failure (a
// CentreError with the centre's texts) it is freed, which ends the items-data
// connection. The client is used by the thread that made it; the items-data
// commands carry their own lock.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tele/CentreProtocol.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::tele {

// What the archive asks of the centre: a Windows-1251 XML request and its
// reply (empty when the centre sends nothing).
class IXmlRequestService {
 public:
  virtual ~IXmlRequestService() = default;
  virtual QByteArray ExecuteXMLRequest(const QByteArray& request) = 0;
};

class DeviceServerClient final : public IXmlRequestService {
 public:
  // `port` is the device server's; the items-data server is at port + 1.
  // `proxy` (none for a direct connection) is referenced, not copied: it must
  // outlive the client. `beforeFailure` closes the consultation's progress
  // window before a time-out or a status error is raised.
  DeviceServerClient(QString host, int port, const TProxyServerParams* proxy, TDeviceDescriptor device,
                     const CentreWaits& waits = {}, std::function<void()> beforeFailure = {});
  ~DeviceServerClient() override;

  // Command 8.
  QByteArray ExecuteXMLRequest(const QByteArray& request) override;

  // The items-data client, for the commands not forwarded (10, 12, 13).
  ItemsDataServerClient& ItemsClient();

  // Forwarders to the items-data client (commands 7, 37, 27, 30, 31, 45).
  TItemInfos GetItemInfos(const std::vector<std::string>& names);
  TExpertsStatusList GetExpertsStatus();
  std::string GetAccountXML(const std::string& deviceId);
  std::string GetDeviceXML(const std::string& deviceId);
  std::vector<std::string> GetItemsTexts(const std::vector<std::int32_t>& ids);
  void DownloadFile(std::int32_t fileId, const std::filesystem::path& target);

  // The city archive's upload (command 28) on a connection of its own: the
  // zip file scrambled with the key behind its size; the reply, unscrambled
  // (the centre's XML with /ROOT/ID<study> and /ROOT/AREA<study>; empty when
  // it sends none).
  QByteArray UploadArchive(const std::filesystem::path& zipFile);

 private:
  QString m_host;
  int m_port;
  const TProxyServerParams* m_proxy;
  TDeviceDescriptor m_device;
  CentreWaits m_waits;
  std::function<void()> m_beforeFailure;
  std::unique_ptr<ItemsDataServerClient> m_items;
};

}  // namespace talvesk::tele
