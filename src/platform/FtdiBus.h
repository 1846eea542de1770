#pragma once
// The FTDI USB devices attached to the computer: their descriptions (the
// product text stored in the device) for the detection, and the link to one
// device for the identity reads of the cardiomodule.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// One opened FTDI device. Every call reports success; closing happens when
// the object goes away.
class IFtdiPort {
 public:
  virtual ~IFtdiPort() = default;
  virtual bool reset() = 0;
  // Empties the receive and the transmit buffer.
  virtual bool purge() = 0;
  virtual bool setBaudRate(int baud) = 0;
  // 8 data bits, 1 stop bit, no parity.
  virtual bool setDataCharacteristics8N1() = 0;
  // No flow control (XON and XOFF characters 0).
  virtual bool setNoFlowControl() = 0;
  virtual bool setTimeouts(int readMs, int writeMs) = 0;
  virtual bool setRts(bool on) = 0;
  virtual bool setDtr(bool on) = 0;
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // Reads until `buffer` is full or the read time-out has passed; the number
  // of bytes read, or -1 on a failure of the link.
  virtual int read(std::span<std::uint8_t> buffer) = 0;
};

// The devices by index, as the driver lists them at the moment of each call.
class IFtdiDevices {
 public:
  virtual ~IFtdiDevices() = default;
  // -1 when the driver cannot be asked.
  virtual int deviceCount() = 0;
  virtual std::optional<std::string> description(int index) = 0;
  virtual std::optional<std::string> serialNumber(int index) = 0;
  // nullptr when no device has that serial number or it cannot be opened.
  virtual std::unique_ptr<IFtdiPort> openBySerialNumber(const std::string& serial) = 0;
};

// libftdi1 over libusb.
class LibFtdiBus final : public IFtdiBus, public IFtdiDevices {
 public:
  std::vector<std::string> deviceDescriptions() override;
  int deviceCount() override;
  std::optional<std::string> description(int index) override;
  std::optional<std::string> serialNumber(int index) override;
  std::unique_ptr<IFtdiPort> openBySerialNumber(const std::string& serial) override;
};

}  // namespace talvesk::platform
