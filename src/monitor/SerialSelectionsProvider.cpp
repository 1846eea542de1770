/*
 * Drives a device on a serial link and turns its byte stream into selections of eight values. The
 * constructor runs the opening exchange on the calling thread: it opens the link, takes model and
 * scale from the software reply, sets the rate, starts the device and only then launches the
 * reading thread. ReadLoop finds the frame boundary and passes whole frames to DecodeFrame, which
 * checks and scales them and calls Put. Decoding and the commands sent meanwhile take
 * ProviderLock, which guards the last selection and keeps the bytes of two commands apart.
 */
#include "monitor/SerialSelectionsProvider.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "core/IniFile.h"
#include "core/OperationsLog.h"
#include "platform/CardiomoduleDetector.h"

namespace talvesk::monitor {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader{0x03, 0x25, 0x00, 0x00, 0x00, 0x06, 0x09, 0x55};
// Two whole frames (2 x 47), so a complete header lies in the window wherever the stream was
// entered; a 47-byte window could cut it.
constexpr int kFirstReadLength = 94;
constexpr int kBlockSize = 100;
constexpr int kSoftwareReplySize = 21;

constexpr std::uint8_t kStop = 8, kIdentity = 7, kStart = 9, kRate500 = 10, kRate1000 = 11, kRate2000 = 12,
                       kSoftware = 15;

std::string decimal(double v) {
  std::ostringstream s;
  s.precision(15);
  s << v;
  return s.str();
}

bool headerAt(const std::uint8_t* block, int n, int i) {
  return i + static_cast<int>(kHeader.size()) <= n && std::memcmp(block + i, kHeader.data(), kHeader.size()) == 0;
}

void pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Bit 0 of the first byte is not part of the value. FE FF FF 02 gives 0x7F, 0x7F80, 0x7F8000 and
// 0x800000, together 0xFFFFFF; bit 23 is the sign, so the upper byte is filled with ones and the
// result is -1.
std::int32_t DecodeSerialSample(const std::uint8_t* f) {
  std::uint32_t v = static_cast<std::uint32_t>(f[0] >> 1) | (static_cast<std::uint32_t>(f[1]) << 7) |
                    (static_cast<std::uint32_t>(f[2]) << 15) | (static_cast<std::uint32_t>((f[3] >> 1) & 1) << 23);
  if (v & 0x800000u) v |= 0xFF000000u;
  return static_cast<std::int32_t>(v);
}

bool SerialElectrodeOff(const std::uint8_t* field) { return (field[3] & 0x80) != 0; }

std::int16_t ScaleSerialSample(std::int32_t value, double scale, std::int16_t previous) {
  const double r = std::nearbyint(static_cast<double>(value) * scale);
  // An infinite product returns the previous value just as a NaN does. These tests must precede
  // the cast, since converting a double outside the int16 range is undefined.
  if (!std::isfinite(r)) return previous;
  if (r > 32767.0) return 32767;
  if (r < -32767.0) return -32767;
  return static_cast<std::int16_t>(r);
}

std::array<std::uint8_t, 8> SerialShortFrame(std::uint8_t code) {
  return {0x03, 0x02, 0x00, code, 0x55, 0x11, 0x22, 0x04};
}

std::string SerialPortPath(const std::filesystem::path& ecgIni) {
  const IniFile ini(ecgIni);
  std::string explicitPath = ini.readString("options", "PortDevice");
  if (!explicitPath.empty()) return explicitPath;
  return "/dev/ttyACM" + std::to_string(ini.readInteger("options", "Port", 1));
}

TKVXSerialSelectionsProvider::TKVXSerialSelectionsProvider(const std::string& devicePath,
                                                           std::chrono::milliseconds silenceTimeout,
                                                           SerialLogSink log, SerialLinkTimings timings,
                                                           std::unique_ptr<platform::ISerialLink> link,
                                                           std::unique_ptr<IProviderWake> wake)
    : TKVXSelectionsProviderAbstract(kChannels, silenceTimeout, 1.0, std::move(wake)),
      m_log(std::move(log)),
      m_timings(timings),
      m_devicePath(devicePath),
      m_link(link ? std::move(link) : std::make_unique<platform::PosixSerialLink>()) {
  static constexpr const char* kNames[kChannels] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
  for (int c = 0; c < kChannels; ++c) Chanel(c).Name = kNames[c];
  std::string error;
  if (!m_link->open(devicePath, error)) throw std::runtime_error(error);
  m_model = GetSoftware();
  StartDevice();
  // DecodeFrame indexes this vector and uses its old entries as fallback values, so the eight
  // zeros must be there before the reader starts.
  m_selection.assign(kChannels, 0);
  m_reader = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
}

TKVXSerialSelectionsProvider::~TKVXSerialSelectionsProvider() {
  StopThread();
  // The stop request precedes interruptReads, so a read that returns early finds the flag set and
  // ReadLoop leaves without logging an error. The join precedes the stop command and the close,
  // because the reader must not use the link any more by then.
  if (m_reader.joinable()) {
    m_reader.request_stop();
    m_link->interruptReads();
    m_reader.join();
  }
  try {
    SendCommand(kStop);
    pause(m_timings.stopWaitMs);
    m_link->close();
  } catch (...) {
  }
}

void TKVXSerialSelectionsProvider::Log(std::string_view where, std::string_view text) {
  if (m_log) {
    m_log(where, text);
  } else {
    WriteOperationsLog(where, text);
  }
}

void TKVXSerialSelectionsProvider::SetPortSettings() {
  std::string error;
  pause(m_timings.settleMs);
  pause(m_timings.settleMs);
  if (!m_link->configure(230400, m_timings.readTimeoutMs, error)) throw std::runtime_error(error);
}

bool TKVXSerialSelectionsProvider::SendCommand(std::uint8_t code) {
  const auto frame = platform::cardiomoduleCommandFrame(code);
  for (std::uint8_t b : frame)
    if (!m_link->write(std::span<const std::uint8_t>(&b, 1))) return false;
  return true;
}

void TKVXSerialSelectionsProvider::SendShort(std::uint8_t code) {
  const auto frame = SerialShortFrame(code);
  for (std::uint8_t b : frame)
    if (!m_link->write(std::span<const std::uint8_t>(&b, 1))) return;
}

// Makes a single read and may return fewer than count bytes, so a caller that needs them all has
// to compare the result.
int TKVXSerialSelectionsProvider::ReadExactly(std::uint8_t* buffer, int count, bool throwOnError) {
  const int n = m_link->read(buffer, count);
  if (n < 0 && throwOnError) throw std::runtime_error("cannot read comm port " + m_devicePath);
  return n;
}

std::uint8_t TKVXSerialSelectionsProvider::GetSoftware() {
  SetPortSettings();
  std::array<std::uint8_t, kBlockSize> block{};
  for (int attempt = 1;; ++attempt) {
    // Clearing the transmit buffer would throw away a command the device has
    // not read yet; waiting for it to leave keeps the order the device expects.
    m_link->flushOutput();
    SendCommand(kStop);
    m_link->flushOutput();
    // Takes what follows the stop command out of the input, so that it does not stand in front of
    // the software reply; the content is not looked at.
    ReadExactly(block.data(), 13, true);
    SendCommand(kSoftware);
    m_link->flushOutput();
    std::array<std::uint8_t, kSoftwareReplySize> reply{};
    const int n = ReadExactly(reply.data(), kSoftwareReplySize, true);
    float scale = 0;
    // Bytes 12 to 15 are read as a float in the host's byte order. The scale is stored before the
    // reply is checked, so the log shows it for an invalid reply too, and the next attempt
    // overwrites it.
    std::memcpy(&scale, reply.data() + 12, sizeof scale);
    m_serialScale = static_cast<double>(scale) * 100000.0;
    const bool valid = n == kSoftwareReplySize && reply[0] == 0x03 && reply[1] == 0x0B && reply[2] == 0x00 &&
                       reply[20] == 0x04;
    if (valid) {
      Log("getSoftware correct", " " + decimal(m_serialScale));
      std::string bytes;
      for (std::uint8_t b : reply) bytes += " " + std::to_string(b);
      Log("getSoftware byteStr", bytes);
      return reply[8];
    }
    Log("getSoftware incorrect", " " + decimal(m_serialScale));
    // Empties the input so that the next attempt does not start among old bytes. A block shorter
    // than 100 bytes ends the draining, and drainBlocks bounds it when the device keeps sending.
    for (int i = 0; i < m_timings.drainBlocks; ++i)
      if (ReadExactly(block.data(), kBlockSize, true) < kBlockSize) break;
    if (attempt >= m_timings.identifyAttempts)
      throw std::runtime_error("the cardiomodule on " + m_devicePath + " gave no valid software reply in " +
                               std::to_string(attempt) + " attempts");
  }
}

void TKVXSerialSelectionsProvider::StartDevice() {
  std::lock_guard lock(ProviderLock());
  SetPortSettings();
  std::array<std::uint8_t, 8> reply{};
  SendCommand(kStop);
  m_link->flushOutput();
  ReadExactly(reply.data(), 8, true);
  SendCommand(kIdentity);
  ReadExactly(reply.data(), 8, true);
  SendCommand(kRate500);
  SendCommand(kStart);
}

void TKVXSerialSelectionsProvider::SetNormalizing(bool on) {
  std::lock_guard lock(ProviderLock());
  if (!SendCommand(on ? 3 : 4)) throw std::runtime_error("could not set \"Normalizing\"");
  // Reached only after the whole command was written. Switching on clears SignalGood, switching
  // off sets it.
  NormalizingOn.store(on);
  SignalGood.store(!on);
}

void TKVXSerialSelectionsProvider::SetUspokoenie(bool on) {
  std::lock_guard lock(ProviderLock());
  if (!SendCommand(on ? 5 : 6)) throw std::runtime_error("невозможно включить \"Успокоение\"");
}

std::uint16_t TKVXSerialSelectionsProvider::CurrentElectrodeStatus() const { return m_electrodeStatus.load(); }

void TKVXSerialSelectionsProvider::GetInvalidChanels(TInvalidChanels& list) {
  UpdateElectrodes();
  std::lock_guard lock(ProviderLock());
  list.clear();
  // One load serves the whole method, so the list and the marks describe the same frame. Status
  // 0x05 gives the list 0, 2; a zero status leaves LastElectrodeStatus at the last non-zero value.
  const std::uint16_t status = m_electrodeStatus.load();
  if (status != 0) LastElectrodeStatus.store(status);
  for (int bit = 0; bit < 8; ++bit)
    if (status & (1u << bit)) list.push_back(bit);
  if (status == 255) list.push_back(8);
  CommonElectrodeOff.store(0);
  for (auto& mark : ElectrodeMarks) mark.store(0);
  for (int n : list) ElectrodeMarks[static_cast<std::size_t>(n)].store(kElectrodeOffMark);
}

void TKVXSerialSelectionsProvider::SetRate(std::uint8_t rateCode) {
  std::lock_guard lock(ProviderLock());
  SendShort(kStop);
  SendShort(rateCode);
  SendShort(kStart);
}

void TKVXSerialSelectionsProvider::SetRate500() { SetRate(kRate500); }
void TKVXSerialSelectionsProvider::SetRate1000() { SetRate(kRate1000); }
void TKVXSerialSelectionsProvider::SetRate2000() { SetRate(kRate2000); }

void TKVXSerialSelectionsProvider::SendCommand13() {
  std::lock_guard lock(ProviderLock());
  SendCommand(13);
}

void TKVXSerialSelectionsProvider::SendCommand14() {
  std::lock_guard lock(ProviderLock());
  SendCommand(14);
}

void TKVXSerialSelectionsProvider::ReadLoop(std::stop_token stop) {
  std::array<std::uint8_t, kBlockSize> block{};
  // The length is the state of the alignment: 94 searches, less than 47 skips, 47 expects a frame.
  // With a header at offset 30 of the first 94 bytes, others follow at 77 and 124, so reading 30
  // bytes more puts the next read on a frame start.
  int readLength = kFirstReadLength;
  while (!stop.stop_requested()) {
    const int n = m_link->read(block.data(), readLength);
    if (stop.stop_requested()) break;
    if (n < 0) {
      Log("doOnBuffer", "read error on " + m_devicePath + ", no more data");
      break;
    }
    // A whole frame where one is expected: the header, and the end byte that
    // tells a frame from the bytes of its neighbour.
    if (readLength == kFrameSize && n == kFrameSize && headerAt(block.data(), n, 0) && block[kFrameSize - 1] == 0x04) {
      std::lock_guard lock(ProviderLock());
      DecodeFrame(block.data());
      continue;
    }
    if (readLength < kFrameSize) {
      readLength = kFrameSize;
      continue;
    }
    // Not aligned: the next read skips up to the header found; without one a
    // fresh window of two frames is searched.
    int found = -1;
    // In a 47-byte block that failed the test above, offset 0 is left out: a header there with a
    // wrong end byte would only give a skip of 0 bytes.
    for (int i = readLength == kFrameSize ? 1 : 0; i < n && found < 0; ++i)
      if (headerAt(block.data(), n, i)) found = i;
    readLength = found >= 0 ? found : kFirstReadLength;
  }
}

void TKVXSerialSelectionsProvider::DecodeFrame(const std::uint8_t* frame) {
  const std::uint32_t counter = frame[8] + 256u * frame[9];
  // The gap is taken modulo 65536: expecting 65534 and receiving 1 counts 3 missed frames, 65534,
  // 65535 and 0. Missed frames are only counted; no selection is put in their place.
  if (counter != m_packetCounter) {
    Log("doOnBuffer",
        "Error packet num c[" + std::to_string(m_packetCounter) + "] r[" + std::to_string(counter) + "]");
    // Before the first frame the reader has seen, the frames its alignment
    // skipped are no loss of the recording.
    if (m_framesSeen) CountLosses((counter - m_packetCounter) & 0xFFFFu);
    m_packetCounter = counter;
  }
  m_packetCounter = (m_packetCounter + 1) & 0xFFFFu;
  m_framesSeen = true;

  const std::uint32_t crc = platform::zipCrc32(std::span<const std::uint8_t>(frame + 5, 37));
  bool crcGood = true;
  for (int j = 0; j < 4; ++j) {
    const std::uint8_t computed = static_cast<std::uint8_t>(crc >> (8 * j));
    const std::uint8_t received = frame[42 + j];
    if (computed != received) {
      crcGood = false;
      Log("doOnBuffer", "Error crc j=" + std::to_string(j) + " c[" + std::to_string(computed) + "] r[" +
                            std::to_string(received) + "]");
    }
  }
  if (!crcGood) {
    // The last good selection stands in for the damaged one.
    CountLosses(1);
    // Before any good frame this is the eight zeros set in the constructor. The electrode status
    // also stays as it was.
    Put(m_selection);
    return;
  }
  // Collected in a local and stored once, so a reader of m_electrodeStatus never sees the bits of
  // half a frame.
  std::uint16_t bits = 0;
  for (int i = 0; i < kChannels; ++i) {
    const std::uint8_t* field = frame + 10 + 4 * i;
    if (SerialElectrodeOff(field)) bits |= static_cast<std::uint16_t>(1u << i);
    auto& s = m_selection[static_cast<std::size_t>(i)];
    s = ScaleSerialSample(DecodeSerialSample(field), m_serialScale, s);
  }
  Put(m_selection);
  m_electrodeStatus.store(bits);
}

}  // namespace talvesk::monitor
