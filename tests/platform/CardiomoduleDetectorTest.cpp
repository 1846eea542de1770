#include "platform/CardiomoduleDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "CardiomoduleSimulator.h"
#include "FtdiDeviceSimulator.h"
#include "TestSupport.h"
#include "core/IniFile.h"

namespace talvesk::platform {
namespace {

using test::CardiomoduleSimulator;

// FTDI devices that only describe themselves.
test::FtdiDeviceSimulator ftdiDescribedAs(const std::vector<std::string>& descriptions) {
  std::vector<test::SimulatedFtdiDevice> devices;
  for (const auto& d : descriptions) {
    devices.emplace_back();
    devices.back().description = d;
    devices.back().serial = "S" + std::to_string(devices.size());
  }
  return test::FtdiDeviceSimulator(std::move(devices));
}

class FakePorts : public ISerialPortLister {
 public:
  FakePorts() = default;
  // Ports of the cardiomodule's driver, each named and placed as given.
  explicit FakePorts(std::vector<SerialPortEntry> driverPorts) : ports(std::move(driverPorts)) {
    for (const auto& p : ports) display.push_back("STMicroelectronics Virtual COM Port (" + p.name + ")");
  }
  std::vector<SerialPortEntry> serialPorts() override { return ports; }
  std::vector<std::string> driverPortDisplayNames() override { return display; }
  std::vector<SerialPortEntry> ports;
  std::vector<std::string> display;
};

// Real links that remember which devices were opened.
class RecordingLinks : public ISerialLinkFactory {
 public:
  class Link : public ISerialLink {
   public:
    explicit Link(RecordingLinks& owner) : m_owner(owner) {}
    bool open(const std::string& path, std::string& error) override {
      m_owner.opened.push_back(path);
      return m_real.open(path, error);
    }
    bool configure(int baud, int t, std::string& e) override { return m_real.configure(baud, t, e); }
    bool write(std::span<const std::uint8_t> b) override { return m_real.write(b); }
    int read(std::uint8_t* b, int n) override { return m_real.read(b, n); }
    void flushOutput() override { m_real.flushOutput(); }
    void close() override { m_real.close(); }

   private:
    RecordingLinks& m_owner;
    PosixSerialLink m_real;
  };
  std::unique_ptr<ISerialLink> create() override { return std::make_unique<Link>(*this); }
  std::vector<std::string> opened;
};

constexpr DetectionTimings kFast{300, 0, 15};

std::string hex(std::span<const std::uint8_t> b) {
  std::string s;
  char buf[4];
  for (auto x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(CardiomoduleFrames, CommandFramesAreByteExact) {
  EXPECT_EQ(hex(cardiomoduleCommandFrame(kCommandHello)), "03 02 00 00 00 08 55 8C 3D 01 92 04");
  EXPECT_EQ(hex(cardiomoduleCommandFrame(kCommandIdentify)), "03 02 00 00 00 0F 55 4B AB 40 DD 04");
}

TEST(CardiomoduleFrames, ReplyMustBeFramedAndChecksummed) {
  auto good = CardiomoduleSimulator::identifyReply(3);
  ASSERT_EQ(good.size(), 21u);
  EXPECT_EQ(good[8], 3);
  EXPECT_TRUE(identifyReplyWellFormed(good));
  auto badCrc = good;
  badCrc[16] ^= 1;
  EXPECT_FALSE(identifyReplyWellFormed(badCrc));
  auto badEnd = good;
  badEnd[20] = 5;
  EXPECT_FALSE(identifyReplyWellFormed(badEnd));
  auto badLen = good;
  badLen[1] = 10;
  EXPECT_FALSE(identifyReplyWellFormed(badLen));
}

TEST(CardiomoduleFrames, PortNames) {
  EXPECT_EQ(portNumberOf("ttyACM5"), 5);
  EXPECT_EQ(portNumberOf("COM13"), 13);
  EXPECT_EQ(portNumberOf("ttyACM"), -1);
  EXPECT_EQ(portNameOfDisplayName("STMicroelectronics Virtual COM Port (ttyACM7)"), "ttyACM7");
  EXPECT_EQ(portNameOfDisplayName("STMicroelectronics Virtual COM Port"), "");
}

struct FtdiCase {
  std::string description;
  int expected;
};

void PrintTo(const FtdiCase& c, std::ostream* os) { *os << '"' << c.description << "\" -> " << c.expected; }

class FtdiDescriptions : public ::testing::TestWithParam<FtdiCase> {};

TEST_P(FtdiDescriptions, GiveTheirCode) {
  test::TempDir dir;
  auto ftdi = ftdiDescribedAs({"FT232R USB UART", GetParam().description});
  FakePorts ports;
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), GetParam().expected) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(Table, FtdiDescriptions,
                         ::testing::Values(FtdiCase{"TALVESK-12", 2}, FtdiCase{"TALVESK-12D", 2},
                                           FtdiCase{"TALVESK-PC", 2}, FtdiCase{"ECG", 2},
                                           FtdiCase{"TALVESK-PC2", 0}, FtdiCase{"ecg", 0},
                                           FtdiCase{"TALVESK-1", 0}, FtdiCase{"", 0}),
                         [](const auto& info) {
                           std::string n = "d" + std::to_string(info.index) + "_";
                           for (char c : info.param.description) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(CardiomoduleDetector, FtdiWinsOverASerialDeviceAndLeavesPortAlone) {
  test::TempDir dir;
  test::writeFile(dir / "ecg.ini", "[options]\r\nPort=9\r\nUseSTMKVX=1\r\n");
  CardiomoduleSimulator sim(CardiomoduleSimulator::Behaviour::Model, 3);
  auto ftdi = ftdiDescribedAs({"TALVESK-12D"});
  FakePorts ports({{"ttyACM0", sim.devicePath()}});
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kFtdiCardiomodule);
  IniFile ini(dir / "ecg.ini");
  EXPECT_EQ(ini.readInteger("options", "UseSTMKVX", -1), 0);
  EXPECT_EQ(ini.readInteger("options", "Port", -1), 9);
  EXPECT_TRUE(links.opened.empty());
  EXPECT_EQ(sim.identifyCount(), 0);
}

TEST(CardiomoduleDetector, SerialDeviceAnsweringItsModelIsFound) {
  test::TempDir dir;
  test::writeFile(dir / "ecg.ini", "[Options]\r\nUseSTMKVX=0\r\nLanguage=0\r\n");
  CardiomoduleSimulator sim(CardiomoduleSimulator::Behaviour::Model, 3);
  test::FtdiDeviceSimulator ftdi;
  FakePorts ports({{"ttyACM7", sim.devicePath()}});
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kSerialCardiomodule);
  IniFile ini(dir / "ecg.ini");
  EXPECT_EQ(ini.readInteger("options", "UseSTMKVX", -1), 1);
  EXPECT_EQ(ini.readInteger("options", "Port", -1), 7);
  EXPECT_EQ(ini.readInteger("options", "Language", -1), 0);
  ASSERT_EQ(d.probes().size(), 1u);
  EXPECT_EQ(d.probes()[0].attempts, 1);
  EXPECT_EQ(d.probes()[0].modelCode, 3);
  EXPECT_EQ(sim.helloCount(), 1);
  EXPECT_EQ(sim.identifyCount(), 1);
}

struct SerialCase {
  const char* name;
  CardiomoduleSimulator::Behaviour behaviour;
  std::uint8_t model;
  int expectedIdentifies;
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class UnansweringSerialDevices : public ::testing::TestWithParam<SerialCase> {};

TEST_P(UnansweringSerialDevices, AreRetriedAsMuchAsTheirReplyDeserves) {
  test::TempDir dir;
  const std::string before = "[options]\r\nUseSTMKVX=0\r\nPort=2\r\n";
  test::writeFile(dir / "ecg.ini", before);
  CardiomoduleSimulator sim(GetParam().behaviour, GetParam().model);
  test::FtdiDeviceSimulator ftdi;
  FakePorts ports({{"ttyACM1", sim.devicePath()}});
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kNoCardiomodule);
  EXPECT_EQ(sim.identifyCount(), GetParam().expectedIdentifies);
  EXPECT_EQ(test::readFile(dir / "ecg.ini"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnansweringSerialDevices,
    ::testing::Values(SerialCase{"noise", CardiomoduleSimulator::Behaviour::Noise, 0, 3},
                      SerialCase{"badcrc", CardiomoduleSimulator::Behaviour::BadCrc, 3, 3},
                      SerialCase{"model0", CardiomoduleSimulator::Behaviour::Model, 0, 1},
                      SerialCase{"model11", CardiomoduleSimulator::Behaviour::Model, 11, 1},
                      SerialCase{"silent", CardiomoduleSimulator::Behaviour::Silent, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that never stops sending bytes that are no frame: every read is
// answered in full, each after `readDelay`. It falls silent only after
// `limit` bytes, so a search that never stops draining ends the test instead
// of hanging it.
class StreamingLinks : public ISerialLinkFactory {
 public:
  class Link : public ISerialLink {
   public:
    explicit Link(StreamingLinks& owner) : m_owner(owner) {}
    bool open(const std::string&, std::string&) override { return true; }
    bool configure(int, int, std::string&) override { return true; }
    bool write(std::span<const std::uint8_t>) override { return true; }
    int read(std::uint8_t* b, int n) override {
      if (m_owner.sent >= m_owner.limit) return 0;
      std::this_thread::sleep_for(m_owner.readDelay);
      std::fill(b, b + n, std::uint8_t{0xA5});
      m_owner.sent += n;
      ++m_owner.reads;
      return n;
    }
    void flushOutput() override {}
    void close() override {}

   private:
    StreamingLinks& m_owner;
  };
  std::unique_ptr<ISerialLink> create() override { return std::make_unique<Link>(*this); }
  std::int64_t limit = 0;
  std::chrono::milliseconds readDelay{0};
  std::int64_t sent = 0;
  int reads = 0;
};

TEST(CardiomoduleDetector, DeviceThatKeepsSendingIsGivenUpWithinTheBounds) {
  struct Case {
    const char* name;
    DetectionTimings timings;
    std::chrono::milliseconds readDelay;
    std::int64_t limit;
    int maxReads;  // over the three attempts
  };
  const Case cases[] = {
      // The byte bound ends each drain after 4,000 bytes (40 reads).
      {"byte bound", {300, 0, 0, 60000, 4000}, std::chrono::milliseconds(0), 64 << 20, 3 * (2 + 40)},
      // The time bound ends each drain after 60 ms (about 30 reads of 2 ms).
      {"time bound", {300, 0, 0, 60, 1 << 30}, std::chrono::milliseconds(2), 400 << 10, 3 * (2 + 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    auto ftdi = ftdiDescribedAs({});
    FakePorts ports({{"ttyACM2", "/dev/null"}, {"ttyACM3", "/dev/null"}});
    StreamingLinks links;
    links.limit = c.limit;
    links.readDelay = c.readDelay;
    CardiomoduleDetector d(ftdi, ports, links, c.timings);
    EXPECT_EQ(d.detect(dir / "ecg.ini"), kNoCardiomodule);
    // Both ports were tried, each for its three attempts.
    ASSERT_EQ(d.probes().size(), 2u);
    EXPECT_EQ(d.probes()[0].attempts, 3);
    EXPECT_EQ(d.probes()[1].attempts, 3);
    EXPECT_LE(links.reads, 2 * c.maxReads);
    EXPECT_FALSE(std::filesystem::exists(dir / "ecg.ini"));
  }
}

TEST(CardiomoduleDetector, OnlyThePortNamedExactlyByTheDriverIsProbed) {
  test::TempDir dir;
  CardiomoduleSimulator wrong(CardiomoduleSimulator::Behaviour::Model, 3);
  CardiomoduleSimulator right(CardiomoduleSimulator::Behaviour::Model, 5);
  test::FtdiDeviceSimulator ftdi;
  FakePorts ports;
  ports.ports = {{"ttyACM13", right.devicePath()}, {"ttyACM1", wrong.devicePath()}};
  ports.display = {"STMicroelectronics Virtual COM Port (ttyACM13)", "Other maker (ttyACM1)"};
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kSerialCardiomodule);
  EXPECT_EQ(links.opened, std::vector<std::string>{right.devicePath()});
  EXPECT_EQ(wrong.helloCount(), 0);
  EXPECT_EQ(IniFile(dir / "ecg.ini").readInteger("options", "Port", -1), 13);
}

TEST(CardiomoduleDetector, PortThatCannotBeOpenedIsSkipped) {
  test::TempDir dir;
  CardiomoduleSimulator sim(CardiomoduleSimulator::Behaviour::Model, 2);
  test::FtdiDeviceSimulator ftdi;
  FakePorts ports;
  ports.ports = {{"ttyACM0", (dir / "no-such-device").string()}, {"ttyACM4", sim.devicePath()}};
  ports.display = {"STMicroelectronics Virtual COM Port (ttyACM0)", "STMicroelectronics Virtual COM Port (ttyACM4)"};
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kSerialCardiomodule);
  ASSERT_EQ(d.probes().size(), 2u);
  EXPECT_NE(d.probes()[0].error.find("cannot open comm port"), std::string::npos);
  EXPECT_EQ(IniFile(dir / "ecg.ini").readInteger("options", "Port", -1), 4);
}

TEST(CardiomoduleDetector, NothingAttachedLeavesEverySettingsFileAlone) {
  test::TempDir dir;
  test::FtdiDeviceSimulator ftdi;
  FakePorts ports;
  ports.ports = {{"ttyS0", "/dev/ttyS0"}};
  RecordingLinks links;
  CardiomoduleDetector d(ftdi, ports, links, kFast);
  EXPECT_EQ(d.detect(dir / "ecg.ini"), kNoCardiomodule);
  EXPECT_FALSE(std::filesystem::exists(dir / "ecg.ini"));
  EXPECT_TRUE(links.opened.empty());
}

}  // namespace
}  // namespace talvesk::platform
