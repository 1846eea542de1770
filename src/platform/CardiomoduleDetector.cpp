/*
 * Looks for an attached cardiomodule and records the result in the ini file. The FTDI descriptions
 * are checked first, and a match there ends the search before a serial port is opened. Otherwise
 * the serial ports that belong to the STMicroelectronics driver are probed in name order, with a
 * hello and an identify command on each, until one gives a valid reply with an accepted model
 * code. The free functions build and check the frames and take port names apart without touching a
 * device.
 */
#include "platform/CardiomoduleDetector.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "core/CodePage.h"
#include "core/IniFile.h"

namespace talvesk::platform {
namespace {

// Zero or negative times return at once, so timings set to 0 run without waiting.
void pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The first name matches as a prefix, so any suffix is accepted; the other two must match exactly.
bool isCardiomoduleDescription(const std::string& description) {
  return description.rfind("TALVESK-12", 0) == 0 || description == "TALVESK-PC" || description == "ECG";
}

}  // namespace

std::uint32_t zipCrc32(std::span<const std::uint8_t> bytes) {
  // The inner call returns zlib's starting value, which the outer call continues over the data.
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::array<std::uint8_t, 12> cardiomoduleCommandFrame(std::uint8_t command) {
  const std::array<std::uint8_t, 2> payload{command, 0x55};
  const std::uint32_t crc = zipCrc32(payload);
  return {0x03,
          0x02,
          0x00,
          0x00,
          0x00,
          payload[0],
          payload[1],
          static_cast<std::uint8_t>(crc & 0xFF),
          static_cast<std::uint8_t>((crc >> 8) & 0xFF),
          static_cast<std::uint8_t>((crc >> 16) & 0xFF),
          static_cast<std::uint8_t>((crc >> 24) & 0xFF),
          0x04};
}

bool identifyReplyWellFormed(std::span<const std::uint8_t> r) {
  // The size check has to come first: the lines below index up to r[20].
  if (r.size() != kIdentifyReplySize) return false;
  if (r[0] != 3 || r[1] != 11 || r[2] != 0 || r[3] != 0 || r[4] != 0 || r[20] != 4) return false;
  const std::uint32_t crc = static_cast<std::uint32_t>(r[16]) | (static_cast<std::uint32_t>(r[17]) << 8) |
                            (static_cast<std::uint32_t>(r[18]) << 16) | (static_cast<std::uint32_t>(r[19]) << 24);
  // The checksum covers r[5] to r[15] only, not the header or the closing byte.
  return crc == zipCrc32(r.subspan(5, 11));
}

int portNumberOf(const std::string& portName) {
  std::size_t i = portName.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(portName[i - 1]))) --i;
  // More than six digits counts as no number, which keeps std::stoi within the range of int.
  // "COM12" stops at i = 3 and gives 12.
  if (i == portName.size() || portName.size() - i > 6) return -1;
  return std::stoi(portName.substr(i));
}

std::string portNameOfDisplayName(const std::string& displayName) {
  std::string s = displayName;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (s.empty() || s.back() != ')') return {};
  const std::size_t open = s.rfind('(');
  if (open == std::string::npos) return {};
  // The 2 removes both parentheses: in "X (COM5)" the size is 8 and open is 2, so four characters
  // from index 3 give "COM5".
  return s.substr(open + 1, s.size() - open - 2);
}

CardiomoduleDetector::CardiomoduleDetector(IFtdiDevices& ftdi, ISerialPortLister& ports, ISerialLinkFactory& links,
                                           DetectionTimings timings)
    : m_ftdi(ftdi), m_ports(ports), m_links(links), m_timings(timings) {}

bool CardiomoduleDetector::ftdiCardiomodulePresent() {
  // The first matching description ends the search.
  const int count = m_ftdi.deviceCount();
  for (int i = 0; i < count; ++i)
    if (isCardiomoduleDescription(m_ftdi.description(i).value_or(""))) return true;
  return false;
}

std::vector<SerialPortEntry> CardiomoduleDetector::candidatePorts() {
  std::vector<std::string> driverPorts;
  for (const std::string& display : m_ports.driverPortDisplayNames()) {
    if (cp::upperUtf8(display).find("STMICROELECTRONICS") == std::string::npos) continue;
    if (std::string name = portNameOfDisplayName(display); !name.empty()) driverPorts.push_back(name);
  }
  std::vector<SerialPortEntry> ports = m_ports.serialPorts();
  // Names compare as text, so "COM10" is probed before "COM3".
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<SerialPortEntry> out;
  for (const SerialPortEntry& p : ports)
    if (std::find(driverPorts.begin(), driverPorts.end(), p.name) != driverPorts.end()) out.push_back(p);
  return out;
}

// Returns true only for an accepted model. An open, setup, read or write failure ends the probe at
// once; only a full-length but malformed reply leads to another of the three attempts.
bool CardiomoduleDetector::probePort(const SerialPortEntry& port, PortProbe& probe) {
  std::unique_ptr<ISerialLink> link = m_links.create();
  if (!link->open(port.devicePath, probe.error)) return false;
  pause(m_timings.settleMs);
  if (!link->configure(230400, m_timings.readTimeoutMs, probe.error)) return false;
  pause(m_timings.settleMs);
  link->flushOutput();

  const auto hello = cardiomoduleCommandFrame(kCommandHello);
  const auto identify = cardiomoduleCommandFrame(kCommandIdentify);
  auto sendByteByByte = [&](const auto& frame) {
    for (std::uint8_t b : frame)
      if (!link->write(std::span<const std::uint8_t>(&b, 1))) return false;
    return true;
  };

  for (int attempt = 1; attempt <= 3; ++attempt) {
    probe.attempts = attempt;
    link->flushOutput();
    if (!sendByteByByte(hello)) {
      probe.error = "could not write port";
      return false;
    }
    pause(m_timings.commandGapMs);
    link->flushOutput();
    std::array<std::uint8_t, 13> ack{};
    // Only a negative result fails here; a short or empty answer to hello is accepted and its
    // bytes are not examined.
    if (link->read(ack.data(), static_cast<int>(ack.size())) < 0) {
      probe.error = "could not read port";
      return false;
    }
    if (!sendByteByByte(identify)) {
      probe.error = "could not write port";
      return false;
    }
    link->flushOutput();
    pause(m_timings.commandGapMs);
    std::array<std::uint8_t, kIdentifyReplySize> reply{};
    const int n = link->read(reply.data(), kIdentifyReplySize);
    if (n < kIdentifyReplySize) {
      probe.error = n < 0 ? "could not read port" : "short reply";
      return false;
    }
    if (identifyReplyWellFormed(reply)) {
      // Byte 8 is the fourth payload byte. It is stored before the range check, so the probe
      // record also shows the code of a rejected model.
      probe.modelCode = reply[8];
      // A well-formed reply from another model ends the attempts on this port.
      return reply[8] >= 1 && reply[8] <= 10;
    }
    // Noise: drain what is still arriving, within the bounds, and try again.
    std::array<std::uint8_t, 100> sink{};
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timings.drainMs);
    // The time limit is tested between reads, so a read already under way can run past it by up to
    // its own time-out. A read that does not fill the buffer means the input has gone quiet and
    // ends the draining early.
    for (int drained = 0; drained < m_timings.drainBytes && std::chrono::steady_clock::now() < drainEnd;
         drained += static_cast<int>(sink.size())) {
      if (link->read(sink.data(), static_cast<int>(sink.size())) != static_cast<int>(sink.size())) break;
    }
  }
  return false;
}

int CardiomoduleDetector::detect(const std::filesystem::path& iniPath) {
  // The records describe the latest search only, and stay empty when an FTDI device is found.
  m_probes.clear();
  if (ftdiCardiomodulePresent()) {
    IniFile ini(iniPath);
    ini.writeInteger("options", "UseSTMKVX", 0);
    return kFtdiCardiomodule;
  }
  for (const SerialPortEntry& port : candidatePorts()) {
    PortProbe probe;
    probe.portName = port.name;
    const bool found = probePort(port, probe);
    // Stored whether or not the probe succeeded, so rejected ports can be looked up too.
    m_probes.push_back(probe);
    if (found) {
      IniFile ini(iniPath);
      // A port name without a usable number gives -1, which is written as 0.
      ini.writeInteger("options", "Port", std::max(0, portNumberOf(port.name)));
      ini.writeInteger("options", "UseSTMKVX", 1);
      return kSerialCardiomodule;
    }
  }
  return kNoCardiomodule;
}

int DetectCardiomodule(const std::filesystem::path& iniPath) {
  SystemCardiomoduleDetector detector;
  return detector.detect(iniPath);
}

}  // namespace talvesk::platform
