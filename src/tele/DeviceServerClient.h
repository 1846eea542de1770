#pragma once
// The XML request of the centre's device server (command 8): the patient
// search of the archive asks the centre for patients of a name through it.
// Each request is a connection of its own: greeting, the device's login
// (its id in plain text, its name scrambled with its password), the command,
// the request scrambled with the password, the reply's length and bytes, and
// the closing word 0. Failures throw CentreError.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

#include "tele/ManagersServerClient.h"  // CentreError

namespace talvesk::tele {

// The registered device as the profile gives it.
struct TDeviceDescriptor {
  std::string deviceId;  // the profile folder's name
  std::string name;
  std::string password;  // the key of the scrambling
};

// What the archive asks of the centre: a Windows-1251 XML request and its
// reply (empty when the centre sends nothing).
class IXmlRequestService {
 public:
  virtual ~IXmlRequestService() = default;
  virtual QByteArray ExecuteXMLRequest(const QByteArray& request) = 0;
};

inline constexpr int kDeviceServerPort = 5001;

// The text of a negative status of the device server.
std::string deviceStatusText(std::int32_t code);

class DeviceServerClient final : public IXmlRequestService {
 public:
  DeviceServerClient(QString host, int port, TDeviceDescriptor device, int waitMs = 180000);
  QByteArray ExecuteXMLRequest(const QByteArray& request) override;

 private:
  QString m_host;
  int m_port;
  TDeviceDescriptor m_device;
  int m_waitMs;
};

}  // namespace talvesk::tele
