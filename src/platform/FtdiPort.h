#pragma once
// Talking to one FTDI USB serial converter: the device list with descriptions
// and serial numbers, opening a device by its serial number, the link
// settings, and byte writes and reads bounded by the link's time-outs.
// The thermal printer is driven through this; tests give a simulator.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace talvesk::platform {

struct FtdiListEntry {
  std::string description;
  std::string serial;
};

// One opened device. Every call reports success; writes and reads give the
// number of bytes moved (a read gives fewer than asked when the time-out ran
// out, a write fewer than given when the device stopped taking them), or a
// negative number on a link error.
class IFtdiPort {
 public:
  virtual ~IFtdiPort() = default;
  virtual bool reset() = 0;
  virtual bool purge() = 0;  // receive and transmit
  virtual bool setBaudRate(int baud) = 0;
  virtual bool setDataCharacteristics8N1() = 0;
  virtual bool setNoFlowControl() = 0;
  virtual bool setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) = 0;
  virtual bool clearRtsDtr() = 0;
  virtual int write(std::span<const std::uint8_t> bytes) = 0;
  virtual int read(std::span<std::uint8_t> into) = 0;
};

class IFtdiDevices {
 public:
  virtual ~IFtdiDevices() = default;
  // The attached devices in index order; empty when none (or no USB access).
  virtual std::vector<FtdiListEntry> list() = 0;
  // The device with this serial number, or nullptr when it cannot be opened.
  // Closing is the destruction of the port.
  virtual std::unique_ptr<IFtdiPort> open(const std::string& serial) = 0;
};

// libftdi1 over libusb.
class LibFtdiDevices final : public IFtdiDevices {
 public:
  std::vector<FtdiListEntry> list() override;
  std::unique_ptr<IFtdiPort> open(const std::string& serial) override;
};

}  // namespace talvesk::platform
