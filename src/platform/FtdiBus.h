#pragma once
// The FTDI USB devices attached to the computer, seen through their
// descriptions (the product text stored in the device).

#include <string>
#include <vector>

namespace talvesk::platform {

class IFtdiBus {
 public:
  virtual ~IFtdiBus() = default;
  // Descriptions by device index; an empty list when the library or the USB
  // subsystem is unavailable. A device whose texts cannot be read gives "".
  virtual std::vector<std::string> deviceDescriptions() = 0;
};

// libftdi1 over libusb.
class LibFtdiBus final : public IFtdiBus {
 public:
  std::vector<std::string> deviceDescriptions() override;
};

}  // namespace talvesk::platform
