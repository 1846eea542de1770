#pragma once
// Finds out which cardiomodule is attached, so that recording loads the right
// monitor library: an FTDI USB device (code 2) or a device on the USB virtual
// serial port of the STMicroelectronics driver (code 4); 0 when none answers.
// The search leaves its findings in ecg.ini: `UseSTMKVX` (0 FTDI, 1 serial) and,
// for a serial device, `Port` (the number of its port name, 0 for ttyACM0).
// Nothing is written when no device is found. No failure leaves the search: a
// port that cannot be opened, set up or read is skipped.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/FtdiBus.h"
#include "platform/SerialLink.h"
#include "platform/SerialPortLister.h"

namespace talvesk::platform {

inline constexpr int kNoCardiomodule = 0;
inline constexpr int kFtdiCardiomodule = 2;
inline constexpr int kSerialCardiomodule = 4;

// Commands of the cardiomodule's serial frame used by the search.
inline constexpr std::uint8_t kCommandHello = 0x08;
inline constexpr std::uint8_t kCommandIdentify = 0x0F;
inline constexpr int kIdentifyReplySize = 21;

// CRC-32 of the zip format.
std::uint32_t zipCrc32(std::span<const std::uint8_t> bytes);
// 03 02 00 00 00 <command> 55 <CRC-32 of command and 55, LSB first> 04.
std::array<std::uint8_t, 12> cardiomoduleCommandFrame(std::uint8_t command);
// A reply to the identify command is well formed when it is framed as
// 03 0B 00 00 00, eleven payload bytes, their CRC-32, 04.
bool identifyReplyWellFormed(std::span<const std::uint8_t> reply);
// The number a port name ends with ("ttyACM5" and "COM5" give 5), -1 without one.
int portNumberOf(const std::string& portName);
// The port name a driver display name ends with in parentheses, or "".
std::string portNameOfDisplayName(const std::string& displayName);

struct DetectionTimings {
  int readTimeoutMs = 2000;  // total time-out of every read
  int settleMs = 50;         // pause around reading the port state
  int commandGapMs = 15;     // pause after each command
  // Bounds of draining the input after a malformed reply: a device that keeps
  // sending (still streaming after an interrupted recording) must not hold
  // the start-up.
  int drainMs = 1000;
  int drainBytes = 64 * 1024;
};

// What happened on one probed port (for the operations log and tests).
struct PortProbe {
  std::string portName;
  int attempts = 0;
  int modelCode = -1;  // byte 8 of a well-formed reply, -1 without one
  std::string error;
};

class ICardiomoduleDetector {
 public:
  virtual ~ICardiomoduleDetector() = default;
  // Searches and writes the findings into `iniPath`; returns 0, 2 or 4.
  virtual int detect(const std::filesystem::path& iniPath) = 0;
};

class CardiomoduleDetector final : public ICardiomoduleDetector {
 public:
  CardiomoduleDetector(IFtdiDevices& ftdi, ISerialPortLister& ports, ISerialLinkFactory& links,
                       DetectionTimings timings = {});
  int detect(const std::filesystem::path& iniPath) override;
  const std::vector<PortProbe>& probes() const { return m_probes; }

 private:
  bool ftdiCardiomodulePresent();
  // The serial ports to probe: ports whose name is exactly the one a driver
  // display name ends with, in name order.
  std::vector<SerialPortEntry> candidatePorts();
  bool probePort(const SerialPortEntry& port, PortProbe& probe);

  IFtdiDevices& m_ftdi;
  ISerialPortLister& m_ports;
  ISerialLinkFactory& m_links;
  DetectionTimings m_timings;
  std::vector<PortProbe> m_probes;
};

// The search over the computer's own devices.
class SystemCardiomoduleDetector final : public ICardiomoduleDetector {
 public:
  int detect(const std::filesystem::path& iniPath) override { return m_detector.detect(iniPath); }

 private:
  LibFtdiDevices m_ftdi;
  SystemSerialPortLister m_ports;
  PosixSerialLinkFactory m_links;
  CardiomoduleDetector m_detector{m_ftdi, m_ports, m_links};
};

int DetectCardiomodule(const std::filesystem::path& iniPath);

}  // namespace talvesk::platform
