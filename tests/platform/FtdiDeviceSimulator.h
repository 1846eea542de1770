#pragma once
// FTDI devices as the driver lists them, each answering the cardiomodule's
// identity commands as the device does: 55 07 gives the 8-byte serial word,
// 55 0F the firmware word (low byte first), 55 02 one byte and the mode flag
// word. Every call on the devices and their links, and every wait, is logged.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FtdiBus.h"

namespace talvesk::test {

struct SimulatedFtdiDevice {
  std::string description;
  std::string serial;
  std::vector<std::uint8_t> serialWord;  // answer to 55 07 (empty: silent)
  std::vector<std::uint8_t> firmware;    // answer to 55 0F
  std::vector<std::uint8_t> mode;        // answer to 55 02
  bool failReset = false;
  bool failBaud = false;
  // Descriptions the device gives before its real one (a device still waking up).
  std::vector<std::string> earlyDescriptions;
};

class FtdiDeviceSimulator final : public platform::IFtdiDevices {
 public:
  explicit FtdiDeviceSimulator(std::vector<SimulatedFtdiDevice> devices = {}) : devices(std::move(devices)) {}

  int deviceCount() override;
  std::optional<std::string> description(int index) override;
  std::optional<std::string> serialNumber(int index) override;
  std::unique_ptr<platform::IFtdiPort> openBySerialNumber(const std::string& serial) override;

  void sleep(int ms) { log.push_back("wait " + std::to_string(ms)); }
  int count(const std::string& entry) const;
  int openPorts() const { return m_open; }

  std::vector<SimulatedFtdiDevice> devices;
  std::vector<std::string> log;

 private:
  class Port;
  int m_open = 0;
};

}  // namespace talvesk::test
