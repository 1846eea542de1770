#include "platform/CardiomoduleIdentity.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/CodePage.h"
#include "core/ErrorLogSupport.h"
#include "core/IniFile.h"
#include "platform/CardiomoduleDetector.h"

namespace talvesk::platform {
namespace {

constexpr std::uint8_t kLead = 0x55;
constexpr std::uint8_t kPrepare = 0x08;
constexpr std::uint8_t kSerialWord = 0x07;
constexpr std::uint8_t kFirmware = 0x0F;
constexpr std::uint8_t kMode = 0x02;

// The fixed mask and bit permutation of the number derivation: result bit i
// takes masked bit (7 i + 3) mod 32, a permutation because 7 and 32 are
// coprime.
constexpr std::uint32_t kNumberMask = 0x5A3C96E1u;
constexpr int permutedBit(int i) { return (7 * i + 3) % 32; }

constexpr const char* kModeLines[10] = {
    "Контроль обрывов электродов включен",
    "Выравнивание изолинии включено",
    "Непрерывный вывод данных АЦП",
    "АЦП1",
    "АЦП2",
    "Частота работы 500Гц",
    "Частота работы 1000Гц",
    "Частота работы 2000Гц",
    "Нормальная скорость выравнивания изолинии",
    "Высокая скорость выравнивания изолинии",
};

constexpr const char* kNotAttached = "устройство не подключено к порту USB";
constexpr const char* kNotOpened = "не смог открыть устройство";
constexpr const char* kNotReset = "не смог сбросить устройство";

void realSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int cardiomoduleSetting(const std::filesystem::path& iniFile) {
  IniFile ini(iniFile);
  return ini.loaded() ? ini.readInteger("Options", "cardiomodule", kFtdiCardiomodule) : kFtdiCardiomodule;
}

}  // namespace

std::int32_t cardiomoduleNumberOfReply(const std::array<std::uint8_t, 8>& reply) {
  const std::uint32_t upper = static_cast<std::uint32_t>(reply[4]) | (static_cast<std::uint32_t>(reply[5]) << 8) |
                              (static_cast<std::uint32_t>(reply[6]) << 16) |
                              (static_cast<std::uint32_t>(reply[7]) << 24);
  const std::uint32_t masked = upper ^ kNumberMask;
  std::uint32_t out = 0;
  for (int i = 0; i < 32; ++i)
    if (masked & (1u << permutedBit(i))) out |= 1u << i;
  return static_cast<std::int32_t>(out);
}

std::string cardiomoduleModeText(bool answered, std::uint16_t flags) {
  std::string text;
  if (answered) {
    text = "Режим работы:\r";
    for (int bit = 0; bit < 10; ++bit)
      if (flags & (1u << bit)) text += std::string(kModeLines[bit]) + "\r";
  }
  return text + "\r" + std::to_string(static_cast<std::int16_t>(flags));
}

bool isCardiomoduleDescription(const std::string& d, bool firmwareRead) {
  if (d == "TALVESK-12D" || d == "TALVESK-12" || d == "TALVESK-PC") return true;
  return firmwareRead && d.rfind("TALVESK-12", 0) == 0;
}

// One opened cardiomodule; resets and closes it when it ends, on every path.
class CardiomoduleIdentity::Session {
 public:
  Session(std::unique_ptr<IFtdiPort> port, Sleep& sleep) : m_port(std::move(port)), m_sleep(sleep) {}
  ~Session() { m_port->reset(); }
  IFtdiPort& port() { return *m_port; }
  void send(std::initializer_list<std::uint8_t> bytes) {
    // The device takes its commands one byte per write.
    for (std::uint8_t b : bytes) m_port->write(std::span<const std::uint8_t>(&b, 1));
  }
  void wait(int ms) { m_sleep(ms); }
  // One query cycle: purge both buffers, wait, send the command, wait. False
  // when the purge fails.
  bool query(std::uint8_t command) {
    if (!m_port->purge()) return false;
    wait(10);
    send({kLead, command});
    wait(10);
    return true;
  }

 private:
  std::unique_ptr<IFtdiPort> m_port;
  Sleep& m_sleep;
};

CardiomoduleIdentity::CardiomoduleIdentity(IFtdiDevices& devices, std::filesystem::path iniFile, Sleep sleep)
    : m_devices(devices), m_iniFile(std::move(iniFile)), m_sleep(sleep ? std::move(sleep) : Sleep(realSleep)) {}

bool CardiomoduleIdentity::cardiomoduleSelected() {
  if (cardiomoduleSetting(m_iniFile) == kFtdiCardiomodule) return true;
  m_failure = "the cardiomodule is not the USB one";
  return false;
}

std::unique_ptr<CardiomoduleIdentity::Session> CardiomoduleIdentity::open(Kind kind) {
  m_failure.clear();
  if (!cardiomoduleSelected()) return nullptr;
  const bool firmwareRead = kind == Kind::Firmware;
  const int count = m_devices.deviceCount();
  if (count <= 0) {
    m_failure = kNotAttached;
    return nullptr;
  }
  int found = 0;
  for (int i = 0; i < count; ++i)
    if (isCardiomoduleDescription(m_devices.description(i).value_or(""), firmwareRead)) ++found;
  if (found != 1) {
    m_failure = found == 0 ? "no cardiomodule attached" : "more than one cardiomodule attached";
    return nullptr;
  }
  std::unique_ptr<Session> session;
  for (int i = 0; i < count && !session; ++i) {
    if (!isCardiomoduleDescription(m_devices.description(i).value_or(""), firmwareRead)) continue;
    auto port = m_devices.openBySerialNumber(m_devices.serialNumber(i).value_or(""));
    if (!port) {
      m_failure = kNotOpened;
      return nullptr;
    }
    session = std::make_unique<Session>(std::move(port), m_sleep);
    if (!session->port().reset() || !session->port().purge()) {
      m_failure = kNotReset;
      return nullptr;
    }
  }
  if (!session) {  // the device went away between the two passes
    m_failure = kNotAttached;
    return nullptr;
  }
  IFtdiPort& p = session->port();
  const int rateSettings = kind == Kind::Number ? 10 : 3;
  for (int i = 0; i < rateSettings; ++i) {
    if (!p.setBaudRate(kIdentityBaudRate)) {
      m_failure = "FT_SetBaudRate error";
      return nullptr;
    }
  }
  if (!p.setDataCharacteristics8N1()) {
    m_failure = "FT_SetDataCharacteristics error";
    return nullptr;
  }
  // The link settings once more; the device works without them when one fails.
  p.setBaudRate(kIdentityBaudRate);
  p.setDataCharacteristics8N1();
  p.setNoFlowControl();
  p.setTimeouts(std::chrono::milliseconds(kIdentityTimeoutMs), std::chrono::milliseconds(kIdentityTimeoutMs));
  p.setRts(false);
  p.setDtr(false);
  session->send({kLead, kPrepare, 0x00});
  if (kind != Kind::Number) session->wait(10);
  if (!p.purge()) {
    m_failure = kNotReset;
    return nullptr;
  }
  return session;
}

std::int32_t CardiomoduleIdentity::readNumber(NumberQueries queries) {
  auto session = open(Kind::Number);
  if (!session) return -1;
  IFtdiPort& p = session->port();
  // A number is derived only from a whole reply: a silent device would
  // otherwise get the number of a zero serial word, the same for every one.
  std::optional<std::array<std::uint8_t, 8>> whole;
  std::array<std::uint8_t, 8> buffer{};
  if (queries == NumberQueries::Cycles) {
    for (int cycle = 0; cycle < 10; ++cycle) {
      if (!session->query(kSerialWord)) {
        m_failure = kNotReset;
        return -1;
      }
      if (p.read(buffer) == static_cast<int>(buffer.size())) whole = buffer;
    }
  } else {
    for (int i = 0; i < 10; ++i) session->send({kLead, kSerialWord});
    if (p.read(buffer) == static_cast<int>(buffer.size())) whole = buffer;
  }
  if (!whole) {
    m_failure = "the cardiomodule did not answer";
    return -1;
  }
  return cardiomoduleNumberOfReply(*whole);
}

std::int32_t CardiomoduleIdentity::readFirmware() {
  auto session = open(Kind::Firmware);
  if (!session) return -1;
  IFtdiPort& p = session->port();
  std::optional<std::int16_t> whole;
  for (int cycle = 0; cycle < 3; ++cycle) {
    if (!session->query(kFirmware)) {
      m_failure = kNotReset;
      return -1;
    }
    std::array<std::uint8_t, 2> word{};
    if (p.read(word) == 2) whole = static_cast<std::int16_t>(word[0] | (word[1] << 8));
    session->wait(10);
  }
  if (!whole) {
    m_failure = "the cardiomodule did not answer";
    return -1;
  }
  return *whole;
}

std::string CardiomoduleIdentity::readMode() {
  auto session = open(Kind::Mode);
  if (!session) return {};
  IFtdiPort& p = session->port();
  bool answered = false;
  std::array<std::uint8_t, 2> flags{};
  for (int cycle = 0; cycle < 3; ++cycle) {
    if (!session->query(kMode)) {
      m_failure = kNotReset;
      return {};
    }
    std::array<std::uint8_t, 1> first{};
    if (p.read(first) == 1) {
      answered = true;
      p.read(flags);
    }
    session->wait(10);
  }
  return cardiomoduleModeText(answered, static_cast<std::uint16_t>(flags[0] | (flags[1] << 8)));
}

std::optional<HeaderCheckResult> runHeaderCheck(IFtdiDevices& devices, ICardiomoduleDetector& detector,
                                                const std::filesystem::path& iniFile,
                                                const std::filesystem::path& programDir,
                                                CardiomoduleIdentity::Sleep sleep) {
  if (!sleep) sleep = realSleep;
  const int code = detector.detect(iniFile);
  if (code != kNoCardiomodule) IniFile(iniFile).writeInteger("Options", "cardiomodule", code);
  const auto headerFile = programDir / "header.txt";
  std::error_code ec;
  std::filesystem::remove(headerFile, ec);
  if (cardiomoduleSetting(iniFile) != kFtdiCardiomodule) return std::nullopt;

  CardiomoduleIdentity identity(devices, iniFile, sleep);
  const int count = std::max(devices.deviceCount(), 0);
  HeaderCheckResult result;
  std::string& r = result.report;
  r = "Количество " + std::to_string(count) + "\r";
  std::string listedLast;
  for (int i = 0; i < count; ++i) {
    std::string d;
    for (int attempt = 0; attempt < 10; ++attempt) {
      d = devices.description(i).value_or("");
      if (isCardiomoduleDescription(d) || d == "TERMOPRINTER") break;
      sleep(500);
    }
    if (d == listedLast) continue;
    listedLast = d;
    r += d + "\r";
    if (!isCardiomoduleDescription(d)) continue;
    r += "№ КМ  " + std::to_string(identity.readNumber()) + "\r";
    r += "№ прошивки  " + std::to_string(identity.readFirmware()) + "\r";
    const std::string mode = identity.readMode();
    if (!mode.empty()) r += mode + "\r";
  }
  if (!logs::replaceFile(headerFile, cp::utf8ToCp1251(r) + "\r\n"))
    result.writeError = "Unable to write to " + headerFile.string();
  return result;
}

}  // namespace talvesk::platform
