#pragma once
// The serial ports of the computer, in the two views the cardiomodule search
// needs: every serial port, and the display names of the ports that belong to
// the cardiomodule's USB virtual-port driver.

#include <string>
#include <vector>

namespace talvesk::platform {

struct SerialPortEntry {
  std::string name;        // port name, e.g. "ttyACM0"
  std::string devicePath;  // e.g. "/dev/ttyACM0"
};

class ISerialPortLister {
 public:
  virtual ~ISerialPortLister() = default;
  // Every serial port present.
  virtual std::vector<SerialPortEntry> serialPorts() = 0;
  // Display names of the ports of the cardiomodule's driver; each ends with its
  // port name in parentheses, e.g. "STMicroelectronics Virtual COM Port (ttyACM0)".
  virtual std::vector<std::string> driverPortDisplayNames() = 0;
};

// Ports as the system's serial-port enumeration reports them. A port belongs
// to the cardiomodule's driver when its maker or description names
// STMicroelectronics or its USB vendor number is that maker's (0x0483).
class SystemSerialPortLister final : public ISerialPortLister {
 public:
  std::vector<SerialPortEntry> serialPorts() override;
  std::vector<std::string> driverPortDisplayNames() override;
};

}  // namespace talvesk::platform
