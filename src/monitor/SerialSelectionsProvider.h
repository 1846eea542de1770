#pragma once
// The device provider of the cardiomodule on a virtual serial port. Commands
// go out as framed commands (03 02 00 00 00, code, 55, CRC-32 low byte first,
// 04) written a byte at a time, the rate commands as 8-byte short frames. The
// device identifies itself with a 21-byte software reply carrying its model
// byte and its sample scale, and then streams 47-byte data frames at 500 Hz:
// the header 03 25 00 00 00 06 09 55, a 16-bit counter, eight 4-byte sample
// fields (24-bit values and an electrode bit each), the CRC-32 of bytes 5 to
// 41, 04. A reading thread aligns on the header and hands every frame on as
// one selection of the eight measured inputs (I, II, V1..V6).
//
// A frame with a counter gap or a bad checksum is logged. A frame whose
// checksum does not match is never handed on as it came: its samples could be
// anything up to full scale, which would be a spike in the recording; the
// last good selection stands in for it, so the time base holds, and it is
// counted in GetLosses, as are the frames a counter gap says were missed.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/KVXSelectionsProviderAbstract.h"
#include "platform/SerialLink.h"

namespace talvesk::monitor {

// The device's 24-bit value of a sample field b0..b3 (bits 0-6 from b0 bits
// 1-7, bits 7-14 from b1, 15-22 from b2, the sign from b3 bit 1), sign-extended.
std::int32_t DecodeSerialSample(const std::uint8_t* field);
// b3 bit 7 of a sample field: the electrode of that channel is off.
bool SerialElectrodeOff(const std::uint8_t* field);
// A device value times the scale, rounded half to even and limited to
// -32767..32767; `previous` when the product is no number.
std::int16_t ScaleSerialSample(std::int32_t value, double scale, std::int16_t previous);

// The 8-byte rate command: 03 02 00 code 55 11 22 04.
std::array<std::uint8_t, 8> SerialShortFrame(std::uint8_t code);

// The port of ecg.ini [options]: `PortDevice` when set (an explicit device
// path, e.g. a simulator's pseudo-terminal), otherwise `Port` (default 1)
// as the number of the USB virtual serial port /dev/ttyACM<Port>.
std::string SerialPortPath(const std::filesystem::path& ecgIni);

// How long the exchanges may take; tests shorten the waits.
struct SerialLinkTimings {
  int readTimeoutMs = 2000;
  int settleMs = 50;
  // A device that never answers the software request validly must not hold
  // the window for ever: after this many invalid replies creation fails.
  int identifyAttempts = 5;
  // Bounds of draining the input after an invalid reply.
  int drainBlocks = 50;
  // After the stop command at destruction, before the port is closed.
  int stopWaitMs = 1000;
};

// The log lines of the provider: (where, text), as Operations.log takes them.
using SerialLogSink = std::function<void(std::string_view, std::string_view)>;

class TKVXSerialSelectionsProvider : public TKVXSelectionsProviderAbstract {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kFrameSize = 47;

  // Opens `devicePath`, identifies and starts the device and starts the
  // reading thread. Throws std::runtime_error with the reason: "cannot open
  // comm port <path>: ...", "could not set comm state", a read failure, or a
  // device that gave no valid software reply.
  TKVXSerialSelectionsProvider(const std::string& devicePath, std::chrono::milliseconds silenceTimeout,
                               SerialLogSink log = {}, SerialLinkTimings timings = {},
                               std::unique_ptr<platform::ISerialLink> link = nullptr,
                               std::unique_ptr<IProviderWake> wake = nullptr);
  // Stops both threads, tells the device to stop, waits, closes the port.
  ~TKVXSerialSelectionsProvider() override;

  // The model byte of the software reply (it replaces the device number).
  std::uint8_t Model() const { return m_model; }
  // The reply's scale times 100000: device value to sample.
  double SerialScale() const { return m_serialScale; }
  // Electrode bits of the last frame; bit k set: electrode k is off.
  std::uint16_t ElectrodeStatus() const { return m_electrodeStatus.load(); }

  // Commands; the first two throw when a byte is not written, and change nothing then.
  void SetNormalizing(bool on) override;
  void SetUspokoenie(bool on) override;
  // The electrodes off as the USB provider reports them: electrode bit k is
  // electrode number k, all eight off also names the right arm (8).
  std::uint16_t CurrentElectrodeStatus() const override;
  void GetInvalidChanels(TInvalidChanels& list) override;
  void SetRate500();
  void SetRate1000();
  void SetRate2000();
  void SendCommand13();
  void SendCommand14();


 private:
  void SetPortSettings();
  std::uint8_t GetSoftware();
  void StartDevice();
  bool SendCommand(std::uint8_t code);
  void SendShort(std::uint8_t code);
  // Stop, the rate, start: short frames, their writes not tested.
  void SetRate(std::uint8_t rateCode);
  int ReadExactly(std::uint8_t* buffer, int count, bool throwOnError);
  void ReadLoop(std::stop_token stop);
  void DecodeFrame(const std::uint8_t* frame);
  void Log(std::string_view where, std::string_view text);

  SerialLogSink m_log;
  SerialLinkTimings m_timings;
  std::string m_devicePath;
  std::unique_ptr<platform::ISerialLink> m_link;
  TSelections m_selection;
  std::uint8_t m_model = 0;
  double m_serialScale = 0.0;
  std::uint32_t m_packetCounter = 0;
  bool m_framesSeen = false;
  std::atomic<std::uint16_t> m_electrodeStatus{0};
  std::jthread m_reader;
};

}  // namespace talvesk::monitor
