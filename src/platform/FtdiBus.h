#pragma once
// The FTDI USB serial converters attached to the computer, the one interface
// of the program for them: the device list by index (description and serial
// number, asked afresh on every call, as a device that is still waking up may
// change its texts between two calls), opening a device by its serial number,
// the link settings, and writes and reads bounded by the link's time-outs.
// The cardiomodule detection and identity reads and the thermal printer all
// go through it; tests give simulators.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvesk::platform {

// One opened device; closing happens when the object goes away. The settings
// calls report success. A write gives the number of bytes the device took
// (fewer than given when it stopped taking them), a read the number of bytes
// read (fewer than asked when the read time-out ran out); both give a
// negative number on a failure of the link.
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
  virtual bool setTimeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) = 0;
  virtual bool setRts(bool on) = 0;
  virtual bool setDtr(bool on) = 0;
  // How long the converter holds back a partly filled packet before it sends
  // it (1..255 ms); a short timer keeps a steady stream's reads even.
  virtual bool setLatencyTimer(std::chrono::milliseconds latency) = 0;
  virtual int write(std::span<const std::uint8_t> bytes) = 0;
  virtual int read(std::span<std::uint8_t> into) = 0;
};

// The devices by index, as the driver lists them at the moment of each call.
class IFtdiDevices {
 public:
  virtual ~IFtdiDevices() = default;
  // -1 when the driver cannot be asked.
  virtual int deviceCount() = 0;
  // Nothing for an index outside the list; "" for a device whose texts
  // cannot be read.
  virtual std::optional<std::string> description(int index) = 0;
  virtual std::optional<std::string> serialNumber(int index) = 0;
  // nullptr when no device has that serial number or it cannot be opened.
  virtual std::unique_ptr<IFtdiPort> openBySerialNumber(const std::string& serial) = 0;
};

struct FtdiListEntry {
  std::string description;
  std::string serial;
};

// The whole list at once: the count, then each device's description and
// serial number by index. Empty when the driver cannot be asked.
std::vector<FtdiListEntry> listFtdiDevices(IFtdiDevices& devices);

// libftdi1 over libusb.
class LibFtdiDevices final : public IFtdiDevices {
 public:
  int deviceCount() override;
  std::optional<std::string> description(int index) override;
  std::optional<std::string> serialNumber(int index) override;
  std::unique_ptr<IFtdiPort> openBySerialNumber(const std::string& serial) override;
};

}  // namespace talvesk::platform
