#pragma once
// The cardiomodule on the FTDI USB converter as the head of the monitor's
// channel pipeline: it finds the device among the attached FTDI devices by
// description, opens it by serial number (recording the choice in CM.ini
// beside the host program, and leaving alone the device a sibling program of
// the family recorded there), runs the device's start sequence and owns the
// reading thread that turns the 500 Hz byte stream into eight-channel
// selections. It also sends the device commands (normalizing, calming, rates)
// and turns the device's electrode status word into the electrodes off.
//
// Every device command is 55 and a code byte, each byte in its own write.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "monitor/KVXSelectionsProviderAbstract.h"
#include "monitor/KvxUsbDecoder.h"
#include "monitor/MonitorVariant.h"
#include "platform/FtdiBus.h"

namespace talvesk::monitor {

inline constexpr const char* kInitErrorText = "Ошибка инициализации ГФЦ";
inline constexpr const char* kOpenErrorText = "не смог открыть устройство";
inline constexpr const char* kResetErrorText = "не смог сбросить устройство";
inline constexpr const char* kBaudErrorText = "FT_SetBaudRate error";
inline constexpr const char* kLineErrorText = "FT_SetDataCharacteristics error";
inline constexpr const char* kLatencyErrorText = "не смог установить latency timer";
inline constexpr const char* kNormalizingErrorText = "could not set \"Normalizing\"";
inline constexpr const char* kCalmingErrorText = "невозможно включить \"Успокоение\"";

// A device failure. what() is the user's text; cause() the inner reason
// (for the log), the same text when there is none.
class KvxDeviceError : public std::runtime_error {
 public:
  explicit KvxDeviceError(const std::string& text, std::string cause = {})
      : std::runtime_error(text), m_cause(cause.empty() ? text : std::move(cause)) {}
  const std::string& cause() const { return m_cause; }

 private:
  std::string m_cause;
};

// Which FTDI devices are what. An empty entry matches nothing.
struct KvxUsbDescriptions {
  std::string printer = "TERMOPRINTER";
  std::string secondPrinter = "TERMOPRINTER_2";
  // The family's sibling model: recognised and accepted as a cardiomodule.
  std::string siblingModel;
  // Other devices of the family and of other makers: recognised, never opened.
  std::vector<std::string> others;
  // The CM.ini key under which the sibling program records its device.
  std::string siblingKey;
};

// Recognised descriptions are taken as read; any other is read again after a
// wait, as a device still waking up may not have its real one yet.
bool IsRecognisedDescription(const std::string& description, std::uint8_t modelFlag, const KvxUsbDescriptions& d);
// The devices that may be opened as the cardiomodule.
bool IsAcceptedDescription(const std::string& description, std::uint8_t modelFlag, const KvxUsbDescriptions& d);

struct KvxUsbOptions {
  std::uint8_t modelFlag = 0;
  std::filesystem::path cmIni;
  KvxUsbDescriptions descriptions = {};
  double sampleScale = 1.0;
  std::chrono::milliseconds silenceTimeout = kUsbVariant.silenceTimeout;
  // The longest one read waits, so that a stop never waits for more.
  std::chrono::milliseconds readSlice{200};
  // Pauses of the device search and the start sequence (tests log them).
  std::function<void(int ms)> sleep = {};
  // Why the reading thread ended (set-up failure, link failure, a failure
  // behind Put); called on the reading thread.
  std::function<void(const std::string&)> onReaderFailure = {};
};

// Set false when the monitor window is created, true after each device search.
extern std::atomic<bool> DeviceSearchDone;

class TKVXSelectionsProvider;

// The thread that reads the opened device in 100-byte blocks and decodes
// them into the provider. Reads are bounded by the provider's read slice, and
// the thread is asked to stop and joined in the destructor, so once it is
// gone nothing of it touches the provider or the device.
class TKVXPortReading {
 public:
  explicit TKVXPortReading(TKVXSelectionsProvider& provider);
  ~TKVXPortReading();
  TKVXPortReading(const TKVXPortReading&) = delete;
  TKVXPortReading& operator=(const TKVXPortReading&) = delete;

  bool Running() const { return m_running.load(); }

 private:
  void Execute(std::stop_token stop);

  TKVXSelectionsProvider& m_provider;
  std::atomic<bool> m_running{true};
  std::jthread m_thread;
};

class TKVXSelectionsProvider final : public TKVXSelectionsProviderAbstract, private KvxUsbDecoder::Sink {
 public:
  static constexpr int kBlockSize = 100;
  static constexpr int kBaudRate = 230400;

  // Searches, opens and starts the device, then starts the reading thread.
  // Throws KvxDeviceError with kInitErrorText when no device is accepted, a
  // device of this library is still open, or opening or starting fails.
  TKVXSelectionsProvider(platform::IFtdiDevices& bus, KvxUsbOptions options,
                         std::unique_ptr<IProviderWake> wake = nullptr);
  ~TKVXSelectionsProvider() override;

  void SetNormalizing(bool on) override;
  void SetUspokoenie(bool on) override;
  std::uint16_t CurrentElectrodeStatus() const override;
  void GetInvalidChanels(TInvalidChanels& list) override;

  void SetRate500() { SendRepeated(10); }
  void SetRate1000() { SendRepeated(11); }
  void SetRate2000() { SendRepeated(12); }
  void SendCommand13() { SendRepeated(13); }
  void SendCommand14() { SendRepeated(14); }
  void StartDevice();

  const std::string& OpenedSerial() const { return m_serial; }
  bool ReaderRunning() const { return m_reader && m_reader->Running(); }
  std::string ReaderFailure() const;

  // The last status word from the device (reading thread, under the lock).
  std::atomic<std::uint16_t> ElectrodeStatus{0};

 private:
  friend class TKVXPortReading;

  void SearchAndOpen();
  std::string ReadDescription(int index);
  void Open(const std::string& serial);
  void Sleep(int ms);
  // One byte in its own write; true when the device took it.
  bool WriteByte(std::uint8_t b);
  void SendCommand(std::uint8_t code);
  void SendRepeated(std::uint8_t code);
  // 230400 8N1 (the baud rate set `baudSettings` times, failures raised),
  // then the whole setting again unchecked, time-outs 500 ms, RTS and DTR off.
  void ConfigureLink(int baudSettings);
  // The reading thread's port set-up and its decoding of one block.
  void SetUpPort();
  void DecodeBlock(std::span<const std::uint8_t> block);
  void ReaderFailed(const std::string& why);
  void OnStatus(std::uint16_t word) override;
  void OnSelection(TSelections& selection) override;

  platform::IFtdiDevices& m_bus;
  KvxUsbOptions m_options;
  std::unique_ptr<platform::IFtdiPort> m_port;
  std::string m_serial;
  KvxUsbDecoder m_decoder;
  mutable std::mutex m_failureLock;
  std::string m_readerFailure;
  std::unique_ptr<TKVXPortReading> m_reader;
};

}  // namespace talvesk::monitor
