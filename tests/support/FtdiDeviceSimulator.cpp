#include "FtdiDeviceSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <thread>

#include "SerialCardiomodule.h"

namespace talvesk::test {

namespace {

// Selection index of each channel code: the order in which the device sends
// a selection's codes is not the order of the selection.
constexpr std::array<int, 8> kIndexOfChannelCode = {1, 7, 0, 5, 2, 6, 3, 4};

std::string hex(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

std::uint16_t electrodeStatusWord(std::initializer_list<int> electrodesOff) {
  // Bit of the status word for each electrode number.
  static constexpr std::array<int, 10> kBitOfElectrode = {0, 5, 7, 4, 1, 2, 3, 6, 8, 9};
  std::uint16_t word = 0;
  for (int e : electrodesOff)
    if (e >= 0 && e < 10) word |= static_cast<std::uint16_t>(1u << kBitOfElectrode[static_cast<std::size_t>(e)]);
  return word;
}

std::array<std::uint8_t, 2> cardiomoduleCode(int channelCode, int value) {
  const unsigned v = static_cast<unsigned>(std::clamp(value, -1024, 1023)) & 0x7FFu;
  const auto first = static_cast<std::uint8_t>(((channelCode & 7) << 5) | (((v >> 7) & 0x0F) << 1));
  const auto second = static_cast<std::uint8_t>(((v & 0x7F) << 1) | 1);
  return {first, second};
}

std::vector<std::uint8_t> cardiomoduleSelectionBytes(const std::array<int, 8>& selection,
                                                     std::optional<std::uint16_t> status) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(18);
  for (int c = 0; c < 8; ++c) {
    const auto code = cardiomoduleCode(c, selection[static_cast<std::size_t>(kIndexOfChannelCode[static_cast<std::size_t>(c)])]);
    bytes.insert(bytes.end(), code.begin(), code.end());
  }
  if (status) {
    // The status word's bits 0..9 ride in the value of a repeated channel 7 code.
    const auto code = cardiomoduleCode(7, *status & 0x3FF);
    bytes.insert(bytes.end(), code.begin(), code.end());
  }
  return bytes;
}

CardiomoduleStream cardiomoduleStreamOf(const RealEcg& ecg, double sampleScale) {
  tools::EcgFile file;
  for (std::size_t l = 0; l < 12; ++l) file.leads[l].assign(ecg.leads[l].begin(), ecg.leads[l].end());
  file.samples = ecg.samples;
  const auto inputs = tools::measuredInputs(file);
  CardiomoduleStream stream;
  for (std::size_t ch = 0; ch < 8; ++ch)
    for (double x : inputs[ch]) {
      const int v = static_cast<int>(std::clamp(std::nearbyint(x / sampleScale), -1024.0, 1023.0));
      stream.channels[ch].push_back(v);
      stream.channels[ch].push_back(v);
    }
  return stream;
}

// What one device is doing; it lives as long as the simulator, so a test can
// look at the device after the program has closed it.
struct FtdiDeviceSimulator::DeviceState {
  const SimulatedFtdiDevice* device = nullptr;
  std::deque<std::uint8_t> input;  // bytes the device has sent and the driver holds
  std::vector<std::uint8_t> command;
  bool expectTrailer = false;  // the 00 after calming and after a final stop
  bool streaming = false;
  bool leadInSent = false;
  int rate = 500;
  bool normalizing = false;
  bool calming = false;
  long selections = 0;  // selections sent since the stream started
  long baseSelections = 0;
  std::int64_t baseNs = 0;  // the clock when the rate last changed or the stream started
  int streamReads = 0;
  int writes = 0;
  bool vanished = false;
  std::chrono::milliseconds readTimeout{500};
};

class FtdiDeviceSimulator::Port final : public platform::IFtdiPort {
 public:
  Port(FtdiDeviceSimulator& owner, DeviceState& state) : m_owner(owner), m_state(state) {}
  ~Port() override {
    std::lock_guard lock(m_owner.m_mutex);
    --m_owner.m_open;
    m_owner.log.push_back("close");
  }
  bool reset() override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.log.push_back("reset");
    return !m_state.vanished && !m_state.device->failReset;
  }
  bool purge() override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.log.push_back("purge");
    produce();
    m_state.input.clear();
    return !m_state.vanished;
  }
  bool setBaudRate(int baud) override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.log.push_back("baud " + std::to_string(baud));
    return !m_state.vanished && !m_state.device->failBaud;
  }
  bool setDataCharacteristics8N1() override { return note("8N1"); }
  bool setNoFlowControl() override { return note("no flow control"); }
  bool setTimeouts(std::chrono::milliseconds r, std::chrono::milliseconds w) override {
    std::lock_guard lock(m_owner.m_mutex);
    m_state.readTimeout = r;
    return note("timeouts " + std::to_string(r.count()) + " " + std::to_string(w.count()));
  }
  bool setRts(bool on) override { return note(on ? "rts on" : "rts off"); }
  bool setDtr(bool on) override { return note(on ? "dtr on" : "dtr off"); }
  bool setLatencyTimer(std::chrono::milliseconds ms) override { return note("latency " + std::to_string(ms.count())); }

  int write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(m_owner.m_mutex);
    if (m_state.vanished) return -1;
    produce();
    int taken = 0;
    for (std::uint8_t b : bytes) {
      ++m_state.writes;
      const auto& refused = m_state.device->refusedWrites;
      if (std::find(refused.begin(), refused.end(), m_state.writes) != refused.end()) {
        m_owner.log.push_back("refused " + hex(b));
        break;
      }
      m_owner.log.push_back("write " + hex(b));
      take(b);
      ++taken;
    }
    return taken;
  }

  int read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(m_owner.m_mutex);
    if (m_state.vanished) return fail(buffer.size());
    if (m_state.streaming) {
      ++m_state.streamReads;
      const int vanishAfter = m_state.device->faults.vanishAfterReads;
      if (vanishAfter >= 0 && m_state.streamReads > vanishAfter) {
        m_state.vanished = true;
        m_owner.m_vanished.push_back(m_state.device->serial);
        return fail(buffer.size());
      }
    }
    std::size_t want = buffer.size();
    if (m_state.streaming) {
      const auto& shortReads = m_state.device->faults.shortReads;
      const auto s = shortReads.find(m_state.streamReads);
      if (s != shortReads.end()) want = std::min(want, static_cast<std::size_t>(std::max(0, s->second)));
    }
    const std::int64_t deadline = m_owner.nowNs() + std::chrono::nanoseconds(m_state.readTimeout).count();
    produce();
    while (m_state.input.size() < want && !m_state.vanished) {
      const std::int64_t now = m_owner.nowNs();
      if (now >= deadline) break;
      if (m_owner.m_timing == Timing::Virtual) {
        // Straight to the moment the next selection is due, or to the time-out
        // when nothing more will come.
        const std::int64_t next = willSend() ? nextSelectionNs() : deadline;
        m_owner.advanceTo(std::min(next, deadline));
      } else {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
      }
      produce();
    }
    const std::size_t n = std::min(want, m_state.input.size());
    std::copy_n(m_state.input.begin(), n, buffer.begin());
    m_state.input.erase(m_state.input.begin(), m_state.input.begin() + static_cast<long>(n));
    m_owner.log.push_back("read " + std::to_string(buffer.size()) + " -> " + std::to_string(n));
    return static_cast<int>(n);
  }

 private:
  bool note(const std::string& s) {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.log.push_back(s);
    return !m_state.vanished;
  }
  int fail(std::size_t asked) {
    m_owner.log.push_back("read " + std::to_string(asked) + " -> -1");
    return -1;
  }

  bool willSend() const {
    const long silence = m_state.device->faults.silenceAfterSelections;
    return m_state.streaming && (silence < 0 || m_state.selections < silence);
  }
  // The clock reading at which the next selection is due.
  std::int64_t nextSelectionNs() const {
    const long k = m_state.selections - m_state.baseSelections + 1;
    return m_state.baseNs + (k * 1'000'000'000LL + m_state.rate - 1) / m_state.rate;
  }
  // Sends the selections that are due by now.
  void produce() {
    if (!m_state.streaming) return;
    const auto& d = *m_state.device;
    if (!m_state.leadInSent) {
      m_state.input.insert(m_state.input.end(), d.faults.leadIn.begin(), d.faults.leadIn.end());
      m_state.leadInSent = true;
    }
    const std::int64_t now = m_owner.nowNs();
    const long due = m_state.baseSelections + static_cast<long>((now - m_state.baseNs) * m_state.rate / 1'000'000'000LL);
    while (m_state.selections < due && willSend()) {
      const long s = m_state.selections;
      std::array<int, 8> selection{};
      for (std::size_t i = 0; i < 8; ++i) {
        const auto& ch = d.stream.channels[i];
        selection[i] = ch.empty() ? 0 : ch[static_cast<std::size_t>(s % static_cast<long>(ch.size()))];
      }
      std::optional<std::uint16_t> status;
      if (d.stream.statusEvery > 0 && s % d.stream.statusEvery == 0) {
        std::uint16_t word = 0;
        auto it = d.stream.statusFrom.upper_bound(s);
        if (it != d.stream.statusFrom.begin()) word = std::prev(it)->second;
        status = word;
      }
      const auto bytes = cardiomoduleSelectionBytes(selection, status);
      m_state.input.insert(m_state.input.end(), bytes.begin(), bytes.end());
      ++m_state.selections;
    }
  }

  void setRate(int rate) {
    m_state.baseSelections = m_state.selections;
    m_state.baseNs = m_owner.nowNs();
    m_state.rate = rate;
  }

  void take(std::uint8_t b) {
    if (m_state.command.empty()) {
      if (b == 0x55) {
        m_state.command.push_back(b);
      } else if (b == 0x00 && m_state.expectTrailer) {
        m_state.expectTrailer = false;
      } else {
        m_owner.log.push_back("stray " + hex(b));
      }
      return;
    }
    m_state.command.clear();
    m_state.expectTrailer = false;
    m_owner.m_commands.push_back(b);
    const auto& d = *m_state.device;
    const std::vector<std::uint8_t>* reply = nullptr;
    switch (b) {
      case 0x02: reply = &d.mode; break;
      case 0x03: m_state.normalizing = true; break;
      case 0x04: m_state.normalizing = false; break;
      case 0x05:
        m_state.calming = true;
        m_state.expectTrailer = true;
        break;
      case 0x06:
        m_state.calming = false;
        m_state.expectTrailer = true;
        break;
      case 0x07: reply = &d.serialWord; break;
      case 0x08:
        m_state.streaming = false;
        m_state.expectTrailer = true;
        break;
      case 0x09:
        if (!m_state.streaming) {
          m_state.streaming = true;
          m_state.leadInSent = false;
          m_state.selections = 0;
          m_state.streamReads = 0;
          setRate(m_state.rate);
        }
        break;
      case 0x0A: setRate(500); break;
      case 0x0B: setRate(1000); break;
      case 0x0C: setRate(2000); break;
      case 0x0F: reply = &d.firmware; break;
      default: break;  // 13, 14 and codes the device does not know: only kept
    }
    if (reply) m_state.input.insert(m_state.input.end(), reply->begin(), reply->end());
  }

  FtdiDeviceSimulator& m_owner;
  DeviceState& m_state;
};

FtdiDeviceSimulator::FtdiDeviceSimulator(std::vector<SimulatedFtdiDevice> devices, Timing timing)
    : devices(std::move(devices)), m_timing(timing), m_epoch(std::chrono::steady_clock::now()) {}

FtdiDeviceSimulator::~FtdiDeviceSimulator() = default;

std::int64_t FtdiDeviceSimulator::nowNs() const {
  if (m_timing == Timing::Virtual) return m_virtualNs;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_epoch).count();
}

void FtdiDeviceSimulator::advanceTo(std::int64_t ns) { m_virtualNs = std::max(m_virtualNs, ns); }

std::int64_t FtdiDeviceSimulator::clockNs() const {
  std::lock_guard lock(m_mutex);
  return nowNs();
}

namespace {
// The devices the driver can see: those that have not vanished.
std::vector<const SimulatedFtdiDevice*> present(const std::vector<SimulatedFtdiDevice>& devices,
                                                const std::vector<std::string>& vanished) {
  std::vector<const SimulatedFtdiDevice*> out;
  for (const auto& d : devices)
    if (std::find(vanished.begin(), vanished.end(), d.serial) == vanished.end()) out.push_back(&d);
  return out;
}
}  // namespace

int FtdiDeviceSimulator::deviceCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(present(devices, m_vanished).size());
}

std::optional<std::string> FtdiDeviceSimulator::description(int index) {
  std::lock_guard lock(m_mutex);
  const auto list = present(devices, m_vanished);
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  auto& d = const_cast<SimulatedFtdiDevice&>(*list[static_cast<std::size_t>(index)]);
  if (!d.earlyDescriptions.empty()) {
    std::string early = d.earlyDescriptions.front();
    d.earlyDescriptions.erase(d.earlyDescriptions.begin());
    return early;
  }
  return d.description;
}

std::optional<std::string> FtdiDeviceSimulator::serialNumber(int index) {
  std::lock_guard lock(m_mutex);
  const auto list = present(devices, m_vanished);
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(index)]->serial;
}

std::unique_ptr<platform::IFtdiPort> FtdiDeviceSimulator::openBySerialNumber(const std::string& serial) {
  std::lock_guard lock(m_mutex);
  log.push_back("open " + serial);
  for (const auto* d : present(devices, m_vanished)) {
    if (d->serial != serial) continue;
    m_states.push_back(std::make_unique<DeviceState>());
    DeviceState& state = *m_states.back();
    state.device = d;
    m_last = &state;
    ++m_open;
    return std::make_unique<Port>(*this, state);
  }
  return nullptr;
}

void FtdiDeviceSimulator::sleep(int ms) {
  std::lock_guard lock(m_mutex);
  log.push_back("wait " + std::to_string(ms));
}

int FtdiDeviceSimulator::count(const std::string& entry) const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

int FtdiDeviceSimulator::openPorts() const {
  std::lock_guard lock(m_mutex);
  return m_open;
}

std::vector<std::string> FtdiDeviceSimulator::logCopy() const {
  std::lock_guard lock(m_mutex);
  return log;
}

std::vector<int> FtdiDeviceSimulator::commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

bool FtdiDeviceSimulator::streaming() const {
  std::lock_guard lock(m_mutex);
  return m_last && m_last->streaming;
}

int FtdiDeviceSimulator::rate() const {
  std::lock_guard lock(m_mutex);
  return m_last ? m_last->rate : 0;
}

bool FtdiDeviceSimulator::normalizing() const {
  std::lock_guard lock(m_mutex);
  return m_last && m_last->normalizing;
}

bool FtdiDeviceSimulator::calming() const {
  std::lock_guard lock(m_mutex);
  return m_last && m_last->calming;
}

long FtdiDeviceSimulator::selectionsSent() const {
  std::lock_guard lock(m_mutex);
  return m_last ? m_last->selections : 0;
}

}  // namespace talvesk::test
