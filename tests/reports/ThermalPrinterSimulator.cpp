/*
 * Plays the printer's end of the wire for a client that talks through the FTDI interface. Bytes
 * written to a port go one by one through a small parser, which records complete commands in the
 * bus's printer state and queues any reply for the next read. That state lives in the bus, not the
 * port, so counters and packets add up over several openings. Each port refers to its bus, which
 * must outlive it.
 */
#include "ThermalPrinterSimulator.h"

#include <algorithm>

namespace talvesk::test {

namespace {

constexpr const char* kPrinterSerial = "TP000001";

class SimPort final : public platform::IFtdiPort {
 public:
  explicit SimPort(SimFtdiBus& bus) : m_bus(bus) { ++bus.printer.opens; }
  ~SimPort() override { ++m_bus.printer.closes; }

  bool reset() override {
    ++m_bus.printer.resets;
    return true;
  }
  // Drops replies not yet read. A command received only in part stays in the parser.
  bool purge() override {
    ++m_bus.printer.purges;
    m_out.clear();
    return true;
  }
  bool setBaudRate(int baud) override {
    m_baud = baud;
    return settled();
  }
  bool setDataCharacteristics8N1() override {
    m_8n1 = true;
    return settled();
  }
  bool setNoFlowControl() override {
    m_noFlow = true;
    return settled();
  }
  bool setTimeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
    m_timeouts = r.count() == 500 && w.count() == 500;
    return settled();
  }
  bool setRts(bool on) override {
    m_rts = on;
    return settled();
  }
  bool setDtr(bool on) override {
    m_dtr = on;
    return settled();
  }
  bool setLatencyTimer(std::chrono::milliseconds) override { return settled(); }

  // A write of exactly 106 bytes counts as an attempt at a dot line: 27, 0 and 104 bytes of dots.
  // Other sizes go straight to the parser.
  int write(std::span<const std::uint8_t> bytes) override {
    if (!m_bus.printerListed) return -4;  // the device left the bus
    SimPrinterState& p = m_bus.printer;
    if (bytes.size() == 106) {
      const int attempt = p.rasterWriteAttempts++;
      // Attempts are numbered from 0 and repeats count too. With 2 in the set the third write
      // comes up short, and its repeat is attempt 3 and goes through. Nothing reaches the parser
      // here, so the repeat starts on a clean packet.
      if (p.shortRasterWrites.count(attempt) != 0) return 40;  // the printer kept nothing
    }
    for (std::uint8_t b : bytes) take(b);
    return static_cast<int>(bytes.size());
  }

  // Never waits: it hands over what is queued, possibly nothing, and leaves the rest for the next
  // call.
  int read(std::span<std::uint8_t> into) override {
    std::size_t n = 0;
    while (n < into.size() && !m_out.empty()) {
      into[n++] = m_out.front();
      m_out.pop_front();
    }
    m_bus.printer.bytesRead += static_cast<int>(n);
    return static_cast<int>(n);  // fewer than asked: the read time-out ran out
  }

 private:
  // Notes whether the link now has every setting the printer needs.
  bool settled() {
    // Recomputed after every setter, so the order of the calls doesn't matter. RTS and DTR start
    // out on, so the client has to switch both off.
    m_bus.printer.configured = m_baud == 230400 && m_8n1 && m_noFlow && m_timeouts && !m_rts && !m_dtr;
    return true;
  }
  // The printer's parser of the byte stream.
  void take(std::uint8_t b) {
    SimPrinterState& p = m_bus.printer;
    m_in.push_back(b);
    // Only the first byte is checked, so a 27 among the dots or as a density value is taken as
    // data.
    if (m_in[0] != 27) {  // noise outside a command is dropped
      m_in.clear();
      return;
    }
    if (m_in.size() < 2) return;
    const std::uint8_t command = m_in[1];
    if (command == 0) {
      if (m_in.size() == 106) {
        p.rasterPackets.push_back(m_in);
        m_in.clear();
      }
      return;
    }
    if (command == 2) {
      if (m_in.size() == 3) {
        p.densities.push_back(m_in[2]);
        m_in.clear();
      }
      return;
    }
    // The remaining commands are two bytes long and complete at this point. Unknown ones are
    // dropped without a reply.
    m_in.clear();
    if (command == 3) {
      ++p.statusCommands;
      if (!p.silent) answer(m_bus.statusReply());
    } else if (command == 4 || command == 5) {
      p.chargeCommands.push_back(command);
      if (!p.silent) {
        answer(m_bus.chargeReply());
        // Set only when a reply was queued, since it changes the layout of the First model's later
        // status replies.
        p.chargeAnswered = true;
      }
    }
  }
  void answer(const std::vector<std::uint8_t>& bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }

  SimFtdiBus& m_bus;
  std::vector<std::uint8_t> m_in;
  std::deque<std::uint8_t> m_out;
  int m_baud = 0;
  bool m_8n1 = false, m_noFlow = false, m_timeouts = false;
  bool m_rts = true, m_dtr = true;  // as a freshly opened converter drives them
};

}  // namespace

namespace {
// Built anew on each call, so a test can unplug the printer between two calls. The printer comes
// first when listed; without it the other devices move down by one index.
std::vector<platform::FtdiListEntry> listed(const SimFtdiBus& bus) {
  std::vector<platform::FtdiListEntry> out;
  if (bus.printerListed) out.push_back({bus.printerDescription, kPrinterSerial});
  out.insert(out.end(), bus.extraDevices.begin(), bus.extraDevices.end());
  return out;
}
}  // namespace

int SimFtdiBus::deviceCount() {
  ++listCalls;
  return static_cast<int>(listed(*this).size());
}

std::optional<std::string> SimFtdiBus::description(int index) {
  const auto list = listed(*this);
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(index)].description;
}

std::optional<std::string> SimFtdiBus::serialNumber(int index) {
  const auto list = listed(*this);
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(index)].serial;
}

// Only the printer can be opened; the extra devices are just listed. A refused opening creates no
// port and so isn't counted in opens.
std::unique_ptr<platform::IFtdiPort> SimFtdiBus::openBySerialNumber(const std::string& serial) {
  if (!printerListed || serial != kPrinterSerial || printer.openFails) return nullptr;
  return std::make_unique<SimPort>(*this);
}

std::vector<std::uint8_t> SimFtdiBus::statusReply() const {
  const SimPrinterState& p = printer;
  const std::uint8_t charging = p.chargerStatus;
  switch (p.model) {
    case SimModel::Second:
      // level, charger flags, calibration high and low, one spare byte
      return {p.voltage, charging, p.hi, p.lo, 0};
    case SimModel::Percent:
      // printer status, charger status, voltage, percent, four more bytes
      return {p.printerStatus, charging, p.voltage, p.percent, 0x01, 0x02, 0x00, 0x05};
    case SimModel::First: {
      // two level readings (the larger counts), the charger flags and the
      // calibration; once a charging command was answered the printer puts its
      // printer status first.
      std::vector<std::uint8_t> body{0, p.voltage, 0, static_cast<std::uint8_t>(p.voltage / 2), 0, 0, charging, p.hi,
                                     p.lo};
      // Moves every later byte by one: with a voltage of 200 the readings 200 and 100 sit at
      // offsets 1 and 3, then at 2 and 4, and the reply grows from 9 bytes to 10.
      if (p.chargeAnswered) body.insert(body.begin(), p.printerStatus);
      return body;
    }
  }
  return {};
}

// The Percent model answers a charging command with three bytes, the other models with the printer
// status alone.
std::vector<std::uint8_t> SimFtdiBus::chargeReply() const {
  if (printer.model == SimModel::Percent) return {printer.printerStatus, 0x11, 0x01};
  return {printer.printerStatus};
}

}  // namespace talvesk::test
