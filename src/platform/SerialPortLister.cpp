/*
 * Reads the system's port enumeration afresh on every call and keeps no state, so a port plugged
 * in between two calls appears in the second.
 */
#include "platform/SerialPortLister.h"

#include <QSerialPortInfo>

namespace talvesk::platform {

std::vector<SerialPortEntry> SystemSerialPortLister::serialPorts() {
  std::vector<SerialPortEntry> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    out.push_back({info.portName().toStdString(), info.systemLocation().toStdString()});
  return out;
}

std::vector<std::string> SystemSerialPortLister::driverPortDisplayNames() {
  constexpr quint16 kStMicroVendor = 0x0483;
  std::vector<std::string> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString maker = info.manufacturer().trimmed();
    const QString description = info.description().trimmed();
    // Makers are compared in upper case, so spelling does not matter; the vendor number catches a
    // port whose texts do not name the maker.
    const bool ours = maker.toUpper().contains("STMICROELECTRONICS") ||
                      description.toUpper().contains("STMICROELECTRONICS") ||
                      (info.hasVendorIdentifier() && info.vendorIdentifier() == kStMicroVendor);
    if (!ours) continue;
    QString display = description.isEmpty() ? maker : description;
    // Maker "STMicroelectronics" with description "Virtual COM Port" gives "STMicroelectronics
    // Virtual COM Port (ttyACM0)"; a description that already names the maker is not prefixed.
    if (!maker.isEmpty() && !display.toUpper().contains("STMICROELECTRONICS")) display = maker + " " + display;
    out.push_back((display + " (" + info.portName() + ")").toStdString());
  }
  return out;
}

}  // namespace talvesk::platform
