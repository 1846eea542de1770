// Cardiomodule detection against a device that answers with any bytes: the
// FTDI descriptions and the replies on the serial port of the cardiomodule's
// driver.
//
// Input: a zero-ended FTDI description (none when empty), a zero-ended port
// name, then the bytes the device sends: every read takes the next ones, and
// the device starts again from the first when it reaches the end, so it
// never stops sending (it is silent when there are none).
// Properties: the search ends after a bounded number of reads; a serial
// cardiomodule is reported only for a well-formed reply of a known model,
// with its findings written; nothing is written when none is found.

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "platform/CardiomoduleDetector.h"

using namespace talvesk;
using namespace talvesk::platform;

namespace {

// FTDI devices that only describe themselves.
class Ftdi : public IFtdiDevices {
 public:
  std::vector<std::string> descriptions;
  int deviceCount() override { return static_cast<int>(descriptions.size()); }
  std::optional<std::string> description(int i) override {
    if (i < 0 || i >= deviceCount()) return std::nullopt;
    return descriptions[static_cast<std::size_t>(i)];
  }
  std::optional<std::string> serialNumber(int i) override {
    if (i < 0 || i >= deviceCount()) return std::nullopt;
    return "S" + std::to_string(i);
  }
  std::unique_ptr<IFtdiPort> openBySerialNumber(const std::string&) override { return nullptr; }
};

class Ports : public ISerialPortLister {
 public:
  std::vector<SerialPortEntry> ports;
  std::vector<std::string> display;
  std::vector<SerialPortEntry> serialPorts() override { return ports; }
  std::vector<std::string> driverPortDisplayNames() override { return display; }
};

// Bytes a search may read from one port: three attempts, each an answer, a
// reply and a bounded drain.
constexpr int kReadBound = 3 * (13 + 21 + DetectionTimings{}.drainBytes + 100);

class Device : public ISerialLinkFactory {
 public:
  explicit Device(std::string stream) : m_stream(std::move(stream)) {}
  class Link : public ISerialLink {
   public:
    explicit Link(Device& d) : m_d(d) {}
    bool open(const std::string&, std::string&) override { return true; }
    bool configure(int, int, std::string&) override { return true; }
    bool write(std::span<const std::uint8_t>) override { return true; }
    int read(std::uint8_t* b, int n) override {
      if (m_d.m_stream.empty()) return 0;
      for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(m_d.m_stream[m_d.m_next++ % m_d.m_stream.size()]);
      m_d.read += n;
      FUZZ_CHECK(m_d.read <= kReadBound, "the search keeps reading a device that keeps sending");
      return n;
    }
    void flushOutput() override {}
    void close() override {}

   private:
    Device& m_d;
  };
  std::unique_ptr<ISerialLink> create() override { return std::make_unique<Link>(*this); }
  long long read = 0;

 private:
  std::string m_stream;
  std::size_t m_next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Ftdi ftdi;
  if (std::string d = in.text(32); !d.empty()) ftdi.descriptions.push_back(d);
  Ports ports;
  const std::string name = in.text(16);
  ports.ports.push_back({name, "/dev/null"});
  ports.display.push_back("STMicroelectronics Virtual COM Port (" + name + ")");
  const auto rest = in.rest();
  Device device(std::string(rest.begin(), rest.end()));

  const auto dir = fuzz::freshDir("detect");
  CardiomoduleDetector detector(ftdi, ports, device, DetectionTimings{0, 0, 0});
  const int code = detector.detect(dir / "ecg.ini");
  IniFile ini(dir / "ecg.ini");
  if (code == kNoCardiomodule) {
    FUZZ_CHECK(!std::filesystem::exists(dir / "ecg.ini"), "nothing is written when nothing is found");
  } else if (code == kSerialCardiomodule) {
    FUZZ_CHECK(detector.probes().size() == 1, "one port was probed");
    const int model = detector.probes()[0].modelCode;
    FUZZ_CHECK(model >= 1 && model <= 10, "a known model answered");
    FUZZ_CHECK(ini.readInteger("options", "UseSTMKVX", -1) == 1, "the serial device is written");
    FUZZ_CHECK(ini.readInteger("options", "Port", -1) >= 0, "its port is written");
  } else {
    FUZZ_CHECK(code == kFtdiCardiomodule, "the result is 0, 2 or 4");
    FUZZ_CHECK(device.read == 0, "no serial port is probed beside an FTDI cardiomodule");
    FUZZ_CHECK(ini.readInteger("options", "UseSTMKVX", -1) == 0, "the FTDI device is written");
  }
  return 0;
}
