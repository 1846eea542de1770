/*
 * Plays the driver's side of FTDI devices: a lookup by serial number yields a port whose writes
 * are parsed as commands and whose reads drain the replies queued by them. Ports and simulator
 * share one log, which keeps the order of calls across both, and one counter of open ports. A
 * reply is queued during the write that completes its command, so a read made before that write
 * finds nothing of it.
 */
#include "FtdiDeviceSimulator.h"

#include <algorithm>
#include <cstdio>

namespace talvesk::test {

// Refers to the simulator and to an element of its devices vector, so the simulator must outlive
// the port and the vector must not be resized while a port is open.
class FtdiDeviceSimulator::Port final : public platform::IFtdiPort {
 public:
  Port(FtdiDeviceSimulator& owner, const SimulatedFtdiDevice& device) : m_owner(owner), m_device(device) {
    ++m_owner.m_open;
  }
  ~Port() override {
    --m_owner.m_open;
    m_owner.log.push_back("close");
  }
  bool reset() override {
    m_owner.log.push_back("reset");
    return !m_device.failReset;
  }
  bool purge() override {
    m_owner.log.push_back("purge");
    // Only reply bytes go; a half-written command in m_command stays.
    m_input.clear();
    return true;
  }
  bool setBaudRate(int baud) override {
    m_owner.log.push_back("baud " + std::to_string(baud));
    return !m_device.failBaud;
  }
  bool setDataCharacteristics8N1() override { return note("8N1"); }
  bool setNoFlowControl() override { return note("no flow control"); }
  bool setTimeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
    return note("timeouts " + std::to_string(r.count()) + " " + std::to_string(w.count()));
  }
  bool setRts(bool on) override { return note(on ? "rts on" : "rts off"); }
  bool setDtr(bool on) override { return note(on ? "dtr on" : "dtr off"); }
  int write(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t b : bytes) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", b);
      m_owner.log.push_back(std::string("write ") + hex);
      m_command.push_back(b);
      answer();
    }
    return static_cast<int>(bytes.size());
  }
  // Gives what is queued and does not wait: asking for 8 bytes with 2 queued returns 2 and logs
  // "read 8 -> 2".
  int read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), m_input.size());
    std::copy_n(m_input.begin(), n, buffer.begin());
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(n));
    m_owner.log.push_back("read " + std::to_string(buffer.size()) + " -> " + std::to_string(n));
    return static_cast<int>(n);
  }

 private:
  bool note(const std::string& s) {
    m_owner.log.push_back(s);
    return true;
  }
  // Runs after each written byte. 55 07 is answered at its second byte, while 55 08 waits for a
  // third; an unknown second byte drops the command without a reply, and a wrong first byte drops
  // both.
  void answer() {
    if (m_command.size() < 2) return;
    if (m_command[0] != 0x55) {
      m_command.clear();
      return;
    }
    const std::uint8_t c = m_command[1];
    if (c == 0x08) {  // prepare: 55 08 00
      if (m_command.size() == 3) m_command.clear();
      return;
    }
    const std::vector<std::uint8_t>* reply = c == 0x07 ? &m_device.serialWord
                                             : c == 0x0F ? &m_device.firmware
                                             : c == 0x02 ? &m_device.mode
                                                         : nullptr;
    if (reply) m_input.insert(m_input.end(), reply->begin(), reply->end());
    m_command.clear();
  }

  FtdiDeviceSimulator& m_owner;
  const SimulatedFtdiDevice& m_device;
  std::vector<std::uint8_t> m_command;
  std::deque<std::uint8_t> m_input;
};

int FtdiDeviceSimulator::deviceCount() { return static_cast<int>(devices.size()); }

std::optional<std::string> FtdiDeviceSimulator::description(int index) {
  if (index < 0 || index >= deviceCount()) return std::nullopt;
  auto& d = devices[static_cast<std::size_t>(index)];
  // Each call uses up one early description, so with two of them the third call is the first to
  // give the real one.
  if (!d.earlyDescriptions.empty()) {
    std::string early = d.earlyDescriptions.front();
    d.earlyDescriptions.erase(d.earlyDescriptions.begin());
    return early;
  }
  return d.description;
}

std::optional<std::string> FtdiDeviceSimulator::serialNumber(int index) {
  if (index < 0 || index >= deviceCount()) return std::nullopt;
  return devices[static_cast<std::size_t>(index)].serial;
}

std::unique_ptr<platform::IFtdiPort> FtdiDeviceSimulator::openBySerialNumber(const std::string& serial) {
  // Logged before the search, so a failed open leaves an entry too.
  log.push_back("open " + serial);
  for (const auto& d : devices)
    if (d.serial == serial) return std::make_unique<Port>(*this, d);
  return nullptr;
}

int FtdiDeviceSimulator::count(const std::string& entry) const {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

}  // namespace talvesk::test
