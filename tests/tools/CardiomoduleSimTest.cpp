// The cardiomodule simulator driven through its pseudo-terminal by a client
// written here from the serial frame format: identification, the start
// exchange, data frames found from the middle of the stream, their counters,
// checksums and samples, the stop command, and each fault option.

#include <fcntl.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "RealEcg.h"
#include "SerialCardiomodule.h"
#include "TestSupport.h"
#include "TimedRead.h"

namespace talvesk::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 of IEEE 802.3, bit by bit.
std::uint32_t crcOf(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

// The sample scale of a software reply: bytes 12 to 15, low byte first.
float scaleOf(const Bytes& reply) {
  const std::uint32_t bits = le32(reply.data() + 12);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

const Bytes kHeader = {0x03, 0x25, 0x00, 0x00, 0x00, 0x06, 0x09, 0x55};

// The program's side of the port.
class Client {
 public:
  explicit Client(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (m_fd < 0) return;
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B230400);
    ::cfsetospeed(&tio, B230400);
    ::tcsetattr(m_fd, TCSANOW, &tio);
  }
  ~Client() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool open() const { return m_fd >= 0; }

  void writeBytes(const Bytes& bytes) {
    for (std::uint8_t b : bytes) ASSERT_EQ(::write(m_fd, &b, 1), 1);
  }
  void command(int code) {
    Bytes f = {0x03, 0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(code), 0x55};
    const std::uint32_t c = crcOf(f.data() + 5, 2);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
    f.push_back(0x04);
    ASSERT_EQ(f.size(), 12u);
    writeBytes(f);
  }
  void shortCommand(int code) { writeBytes({0x03, 0x02, 0x00, static_cast<std::uint8_t>(code), 0x55, 0x11, 0x22, 0x04}); }
  // Clearing what is still to be sent. On a pseudo-terminal the bytes
  // written wait until the device side reads them, and a flush of the output
  // would take back the command just written; letting the output out first
  // leaves nothing to clear on a real port, so draining is all there is to do.
  void purgeTransmit() { ::tcdrain(m_fd); }
  void purgeReceive() { ::tcflush(m_fd, TCIFLUSH); }

  // Up to n bytes, waiting at most the time-out in all.
  Bytes read(std::size_t n, int timeoutMs = 2000) { return readWithin(m_fd, n, timeoutMs); }

  // The identification: stop, its reply, the software request and its reply;
  // an invalid reply drains the input and the exchange runs again.
  struct Software {
    bool valid = false;
    int attempts = 0;
    Bytes reply;
  };
  Software identify(int maxAttempts) {
    Software s;
    while (s.attempts < maxAttempts) {
      ++s.attempts;
      purgeTransmit();
      command(8);
      purgeTransmit();
      read(13);
      command(15);
      purgeTransmit();
      s.reply = read(21);
      s.valid = s.reply.size() == 21 && s.reply[0] == 0x03 && s.reply[1] == 0x0B && s.reply[2] == 0x00 && s.reply[20] == 0x04;
      if (s.valid) return s;
      while (read(100, 300).size() == 100) {
      }
    }
    return s;
  }

  // The start exchange after identification.
  void start() {
    command(8);
    purgeTransmit();
    read(8);
    command(7);
    read(8);
    command(10);
    command(9);
  }

  // Finds the frames from wherever the stream stands: a read of 94 bytes,
  // the header's offset in it, a read of that many bytes; then every read of
  // 47 is a frame. Gives the offset found (nullopt when no header was seen).
  std::optional<std::size_t> align() {
    const Bytes block = read(94);
    for (std::size_t i = 0; i + kHeader.size() <= block.size(); ++i)
      if (std::equal(kHeader.begin(), kHeader.end(), block.begin() + static_cast<std::ptrdiff_t>(i))) {
        if (i > 0) read(i);
        return i;
      }
    return std::nullopt;
  }

 private:
  int m_fd = -1;
};

struct Frame {
  Bytes bytes;
  int counter = 0;
  bool crcRight = false;
  std::array<std::int32_t, 8> values{};
  std::uint8_t electrodes = 0;
};

Frame decode(const Bytes& f) {
  Frame out;
  out.bytes = f;
  out.counter = f[8] | (f[9] << 8);
  out.crcRight = crcOf(f.data() + 5, 37) == le32(f.data() + 42);
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t* b = f.data() + 10 + 4 * i;
    std::int32_t v = ((b[0] >> 1) & 0x7F) | (b[1] << 7) | (b[2] << 15) | (((b[3] >> 1) & 1) << 23);
    if (v & 0x800000) v -= 0x1000000;
    out.values[static_cast<std::size_t>(i)] = v;
    if (b[3] & 0x80) out.electrodes |= static_cast<std::uint8_t>(1u << i);
  }
  return out;
}

// Aligned frames as they come; a read that is not a whole frame ends the list.
std::vector<Frame> frames(Client& c, int n, int timeoutMs = 2000) {
  std::vector<Frame> out;
  for (int i = 0; i < n; ++i) {
    const Bytes f = c.read(47, timeoutMs);
    if (f.size() != 47) break;
    out.push_back(decode(f));
  }
  return out;
}

// Channels with values that tell every channel and sample apart, with both
// ends of the 24 bits.
DeviceChannels ramps() {
  DeviceChannels ch;
  for (int i = 0; i < 8; ++i)
    for (int s = 0; s < 50; ++s) ch[static_cast<std::size_t>(i)].push_back((s * 104729 + i * 7919) % 8000000 - 4000000);
  ch[7][10] = (1 << 23) - 1;
  ch[7][11] = -(1 << 23);
  ch[7][12] = -1;
  return ch;
}

// A simulator already streaming to an aligned client.
struct Streaming {
  explicit Streaming(CardiomoduleOptions options = {}, DeviceChannels channels = ramps())
      : sim(std::move(channels), options), client(sim.devicePath()) {
    EXPECT_TRUE(client.open());
    EXPECT_TRUE(client.identify(5).valid);
    client.start();
    offset = client.align();
  }
  SerialCardiomodule sim;
  Client client;
  std::optional<std::size_t> offset;
};

TEST(CardiomoduleSim, AnswersIdentificationWithModelAndScale) {
  CardiomoduleOptions o;
  o.model = 5;
  o.scale = 2.5e-6f;
  SerialCardiomodule sim(ramps(), o);
  Client c(sim.devicePath());
  ASSERT_TRUE(c.open());
  const auto s = c.identify(1);
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.reply[8], 5);
  EXPECT_EQ(scaleOf(s.reply), 2.5e-6f);
  EXPECT_EQ(crcOf(s.reply.data() + 5, 11), le32(s.reply.data() + 16));
  EXPECT_EQ(sim.commands(), (std::vector<int>{8, 15}));
  EXPECT_FALSE(sim.streaming());
}

TEST(CardiomoduleSim, InvalidIdentificationThenValid) {
  CardiomoduleOptions o;
  o.invalidIdentifications = 2;
  SerialCardiomodule sim(ramps(), o);
  Client c(sim.devicePath());
  ASSERT_TRUE(c.open());
  const auto s = c.identify(5);
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.attempts, 3);
  EXPECT_EQ(sim.commandCount(15), 3);
  const auto events = sim.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "command 15: invalid software reply sent"), 2);
}

TEST(CardiomoduleSim, StartExchangeGivesWholeFramesFromTheMiddleOfTheStream) {
  Streaming s;
  EXPECT_EQ(s.sim.commands(), (std::vector<int>{8, 15, 8, 7, 10, 9}));
  ASSERT_TRUE(s.offset.has_value());
  auto got = frames(s.client, 30);
  ASSERT_EQ(got.size(), 30u);
  // Knocked off the frames by 20 bytes, the client finds them again.
  s.client.read(20);
  const auto again = s.client.align();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 47u - 20u);
  const auto more = frames(s.client, 30);
  ASSERT_EQ(more.size(), 30u);
  got.insert(got.end(), more.begin(), more.end());
  const auto source = ramps();
  for (std::size_t k = 0; k < got.size(); ++k) {
    const auto& f = got[k];
    EXPECT_TRUE(std::equal(kHeader.begin(), kHeader.end(), f.bytes.begin())) << k;
    EXPECT_EQ(f.bytes[46], 0x04) << k;
    EXPECT_TRUE(f.crcRight) << k;
    EXPECT_EQ(f.electrodes, 0) << k;
    if (k > 0 && k != 30) {
      EXPECT_EQ(f.counter, (got[k - 1].counter + 1) % 65536) << k;
    }
    // The counter says which sample of the channels the frame carries.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(f.values[i], source[i][static_cast<std::size_t>(f.counter % 50)]) << k << " " << i;
  }
}

TEST(CardiomoduleSim, StreamsAtTheRateAsked) {
  Streaming s;
  frames(s.client, 5);
  for (const auto& [code, rate] : {std::pair{11, 1000}, std::pair{10, 500}}) {
    s.client.shortCommand(8);
    s.client.shortCommand(code);
    s.client.shortCommand(9);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.client.purgeReceive();
    ASSERT_TRUE(s.client.align().has_value());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(frames(s.client, rate / 2).size(), static_cast<std::size_t>(rate / 2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(seconds, 0.5, 0.1) << rate;
    EXPECT_EQ(s.sim.rate(), rate);
  }
}

TEST(CardiomoduleSim, CommandEightStopsTheStreamAndIsLogged) {
  std::vector<std::string> logged;
  std::mutex m;
  SerialCardiomodule sim(ramps(), {}, [&](const std::string& l) {
    std::lock_guard lock(m);
    logged.push_back(l);
  });
  Client c(sim.devicePath());
  ASSERT_TRUE(c.identify(1).valid);
  c.start();
  ASSERT_TRUE(c.align().has_value());
  ASSERT_EQ(frames(c, 10).size(), 10u);
  c.command(8);
  // What was on its way still comes, then the 13-byte reply, then nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sim.streaming());
  while (c.read(100, 200).size() == 100) {
  }
  EXPECT_TRUE(c.read(1, 300).empty());
  std::lock_guard lock(m);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "command 8 seen: stream stopped"), 1);
  EXPECT_EQ(sim.events(), logged);
}

TEST(CardiomoduleSim, FaultOptions) {
  {  // Electrodes off: the bits of channels 2 and 5 in every frame.
    CardiomoduleOptions o;
    o.electrodesOff = {2, 5};
    Streaming s(o);
    for (const auto& f : frames(s.client, 20)) EXPECT_EQ(f.electrodes, 0x24);
  }
  {  // Electrode 0 off in frames 11 to 20 only.
    CardiomoduleOptions o;
    o.electrodesOff = {0};
    o.electrodesOffFrom = 11;
    o.electrodesOffUntil = 21;
    Streaming s(o);
    for (const auto& f : frames(s.client, 40)) EXPECT_EQ(f.electrodes, f.counter >= 10 && f.counter < 20 ? 1 : 0) << f.counter;
  }
  {  // Silence after 20 frames.
    CardiomoduleOptions o;
    o.silenceAfterFrames = 20;
    SerialCardiomodule sim(ramps(), o);
    Client c(sim.devicePath());
    ASSERT_TRUE(c.identify(1).valid);
    c.start();
    Bytes all;
    for (Bytes b = c.read(47, 500); !b.empty(); b = c.read(47, 500)) all.insert(all.end(), b.begin(), b.end());
    const auto at = std::search(all.begin(), all.end(), kHeader.begin(), kHeader.end());
    ASSERT_NE(at, all.end());
    EXPECT_EQ(all.end() - at, 20 * 47);
    EXPECT_EQ(sim.framesSent(), 20);
    EXPECT_TRUE(sim.streaming());
  }
  {  // A wrong checksum in every third frame, the samples unchanged.
    CardiomoduleOptions o;
    o.badCrcEvery = 3;
    Streaming s(o);
    const auto source = ramps();
    for (const auto& f : frames(s.client, 30)) {
      EXPECT_EQ(f.crcRight, (f.counter + 1) % 3 != 0) << f.counter;
      EXPECT_EQ(f.values[0], source[0][static_cast<std::size_t>(f.counter % 50)]);
    }
  }
  // A counter gap after the fifth frame; a counter that wraps at 65536.
  struct CounterCase {
    long gapAfter;
    std::uint16_t first;
    std::vector<int> expected;
  };
  for (const auto& k : {CounterCase{5, 0, {0, 1, 2, 3, 4, 6, 7, 8}}, CounterCase{-1, 65534, {65534, 65535, 0, 1}}}) {
    CardiomoduleOptions o;
    o.counterGapAfter = k.gapAfter;
    o.firstCounter = k.first;
    SerialCardiomodule sim(ramps(), o);
    Client c(sim.devicePath());
    ASSERT_TRUE(c.identify(1).valid);
    c.start();
    Bytes all = c.read(47 * 12 + 200, 500);
    std::vector<int> counters;
    for (auto at = std::search(all.begin(), all.end(), kHeader.begin(), kHeader.end()); all.end() - at >= 47;
         at += 47)
      counters.push_back(decode(Bytes(at, at + 47)).counter);
    ASSERT_GE(counters.size(), k.expected.size());
    counters.resize(k.expected.size());
    EXPECT_EQ(counters, k.expected) << k.gapAfter << " " << k.first;
  }
  {  // Noise of a standard deviation of 50 device values around the signal.
    CardiomoduleOptions o;
    o.noise = 50;
    Streaming s(o);
    const auto source = ramps();
    double sum = 0, squares = 0;
    int n = 0;
    for (const auto& f : frames(s.client, 200))
      for (std::size_t i = 0; i < 7; ++i) {
        const double d = f.values[i] - source[i][static_cast<std::size_t>(f.counter % 50)];
        sum += d;
        squares += d * d;
        ++n;
      }
    ASSERT_GT(n, 1000);
    EXPECT_NEAR(sum / n, 0.0, 5.0);
    EXPECT_NEAR(std::sqrt(squares / n), 50.0, 10.0);
  }
}

TEST(CardiomoduleSim, WireFormsOfTheFrames) {
  // The sample fields of the format's own examples.
  std::array<std::int32_t, 8> v{};
  v[0] = 1;
  v[1] = -8388608;
  const auto f = SerialCardiomodule::dataFrame(0x1234, v, 0x01);
  EXPECT_EQ(Bytes(f.begin() + 10, f.begin() + 14), (Bytes{0x02, 0x00, 0x00, 0x80}));
  EXPECT_EQ(Bytes(f.begin() + 14, f.begin() + 18), (Bytes{0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(f[8], 0x34);
  EXPECT_EQ(f[9], 0x12);
  const auto d = decode(Bytes(f.begin(), f.end()));
  EXPECT_EQ(d.values, v);
  EXPECT_TRUE(d.crcRight);
  EXPECT_EQ(crcOf(nullptr, 0), 0u);
  EXPECT_EQ(SerialCardiomodule::crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

std::filesystem::path realEcg() {
  const auto files = test::realEcgFiles();
  return files.empty() ? std::filesystem::path() : files.front();
}

TEST(CardiomoduleSim, RealEcgBecomesTheMeasuredInputs) {
  EcgFile ecg;
  std::string error;
  ASSERT_TRUE(readEcgCsv(realEcg().string(), ecg, error)) << error;
  EXPECT_EQ(ecg.samples, 2500);
  const float replyScale = 1e-6f;
  const double scale = static_cast<double>(replyScale) * 100000.0;
  const auto device = deviceChannels(measuredInputs(ecg), 2, replyScale);
  for (const auto& ch : device) ASSERT_EQ(ch.size(), 5000u);
  for (int i = 0; i < ecg.samples; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // Held for two device samples.
    for (const auto& ch : device) ASSERT_EQ(ch[2 * at], ch[2 * at + 1]);
    // Back in the file's units, as the program scales them.
    std::array<long, 8> in{};
    for (std::size_t c = 0; c < 8; ++c) in[c] = std::lround(device[c][2 * at] * scale);
    EXPECT_EQ(in[0], ecg.leads[0][at]);
    EXPECT_EQ(in[1], ecg.leads[1][at]);
    // Taking the Wilson terminal off, as the program's conversion does,
    // gives the chest leads of the file.
    const long w = (in[0] + in[1]) / 3;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(in[2 + k] - w, ecg.leads[6 + k][at], 1) << i << " V" << k + 1;
  }
}

TEST(CardiomoduleSim, EcgFilesThatCannotBePlayed) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  for (const Case c : {Case{"missing-lead", "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5\n1,2,3,4,5,6,7,8,9,10,11\n", "no lead V6"},
                       Case{"words", "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n1,2,3,4,5,x,7,8,9,10,11,12\n", "row 2 is not integers"},
                       Case{"short-row", "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n1,2,3\n", "row 2 has 3 cells"},
                       Case{"empty", "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n", "no samples"}}) {
    const auto path = dir / (std::string(c.name) + ".csv");
    std::ofstream(path) << c.text;
    EcgFile ecg;
    std::string error;
    EXPECT_FALSE(readEcgCsv(path.string(), ecg, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  EcgFile ecg;
  std::string error;
  EXPECT_FALSE(readEcgCsv((dir / "none.csv").string(), ecg, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(CardiomoduleSim, PlaysTheRealEcgOnTheWire) {
  EcgFile ecg;
  std::string error;
  ASSERT_TRUE(readEcgCsv(realEcg().string(), ecg, error)) << error;
  const auto device = deviceChannels(measuredInputs(ecg), 2, 1e-6f);
  Streaming s({}, device);
  const auto got = frames(s.client, 100);
  ASSERT_EQ(got.size(), 100u);
  for (const auto& f : got)
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(f.values[i], device[i][static_cast<std::size_t>(f.counter)]);
}

}  // namespace
}  // namespace talvesk::tools

namespace talvesk::tools {
namespace {

// The program itself: started with options, it prints its port, plays the
// file with them, and ends cleanly on SIGTERM, taking its link away.
TEST(CardiomoduleSimProgram, PlaysTheFileWithItsOptionsAndStopsOnTerm) {
  test::TempDir dir;
  const auto link = dir / "port";
  const std::string csv = realEcg().string();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(CARDIOMODULE_SIM, CARDIOMODULE_SIM, "--model", "7", "--scale", "2e-6", "--electrode-off", "3,6", "--link",
            link.c_str(), csv.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // A failed check must not leave the program running.
  struct Child {
    pid_t pid;
    bool reaped = false;
    ~Child() {
      if (reaped) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } child{pid};
  std::string port;
  for (char ch = 0; ::read(out[0], &ch, 1) == 1 && ch != '\n';) port += ch;
  ::close(out[0]);
  ASSERT_FALSE(port.empty());
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), port);

  Client c(link.string());
  ASSERT_TRUE(c.open());
  const auto s = c.identify(1);
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.reply[8], 7);
  EXPECT_EQ(scaleOf(s.reply), 2e-6f);
  c.start();
  ASSERT_TRUE(c.align().has_value());
  EcgFile ecg;
  std::string error;
  ASSERT_TRUE(readEcgCsv(csv, ecg, error)) << error;
  const auto device = deviceChannels(measuredInputs(ecg), 2, 2e-6f);
  const auto got = frames(c, 20);
  ASSERT_EQ(got.size(), 20u);
  for (const auto& f : got) {
    EXPECT_EQ(f.electrodes, 0x48);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(f.values[i], device[i][static_cast<std::size_t>(f.counter)]);
  }

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  child.reaped = true;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(CardiomoduleSimProgram, RefusesWhatItCannotPlay) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const std::string csv = realEcg().string();
  for (const auto& k : {Case{{"--help"}, 0}, Case{{}, 2}, Case{{"--rate-in", "300", csv}, 2}, Case{{"--noise"}, 2},
                        Case{{"--electrode-off", "9", csv}, 2}, Case{{"--model", "x", csv}, 2},
                        Case{{"/nonexistent/file.csv"}, 1}}) {
    std::string command = std::string(CARDIOMODULE_SIM);
    for (const auto& a : k.args) command += " '" + a + "'";
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), k.exitCode) << command;
  }
}

}  // namespace
}  // namespace talvesk::tools
