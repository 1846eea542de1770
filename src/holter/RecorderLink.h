#pragma once
// The portable recorder's Bluetooth link: a stream over its serial-port
// service (a BlueZ RFCOMM socket), carrying three-byte requests
// (0x2A, code, 0x00) and fixed-length replies whose value is byte 3.
//
// The link is an interface so tests drive the commands against a fake
// recorder on a socket pair. Every wait for a reply is bounded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvesk::holter {

class RecorderLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kSendFailedText = "Could not send via BlueTooth.";
inline constexpr const char* kReceiveFailedText = "Could not receive via BlueTooth.";

class RecorderLink {
 public:
  virtual ~RecorderLink() = default;
  // Sends all of `bytes` or throws kSendFailedText.
  virtual void sendBytes(std::span<const std::uint8_t> bytes) = 0;
  // Fills all of `bytes`, joining the pieces the peer sends; throws
  // kReceiveFailedText when the link closes, fails or stays silent too long.
  virtual void receiveBytes(std::span<std::uint8_t> bytes) = 0;
};

// A link over a connected stream socket, which it owns and closes.
class SocketRecorderLink final : public RecorderLink {
 public:
  SocketRecorderLink(int fd, std::chrono::milliseconds replyTimeout);
  ~SocketRecorderLink() override;
  SocketRecorderLink(const SocketRecorderLink&) = delete;
  SocketRecorderLink& operator=(const SocketRecorderLink&) = delete;
  void sendBytes(std::span<const std::uint8_t> bytes) override;
  void receiveBytes(std::span<std::uint8_t> bytes) override;

 private:
  int m_fd;
  std::chrono::milliseconds m_timeout;
};
using TBTCOMPort = SocketRecorderLink;

// The recorder's 48-bit address from its text: hexadecimal digits, colons
// allowed. Nothing when the text is not such a number.
std::optional<std::uint64_t> parseRecorderAddress(const std::string& text);

// Where the recorder is reached: the address text and the RFCOMM channel.
struct RecorderAddress {
  std::string address;
  int channel = 1;
};
// PortName.ini of the settings folder: the address on its first line, the
// RFCOMM channel on the second (1 when there is none). Throws
// RecorderLinkError when the file cannot be read.
RecorderAddress readRecorderAddress(const std::filesystem::path& settingsFolder);

// Connects an RFCOMM socket to the recorder; the system's message on failure.
std::unique_ptr<RecorderLink> connectRecorder(const RecorderAddress& where, std::chrono::milliseconds timeout);

enum class RecorderCommand : std::uint8_t { Mode = 4, Stop = 10, Battery = 14 };

// Sends the command and reads its reply of `replyLength` bytes; the value is
// byte 3. `wait` (when given) runs between the request and the reply.
int runRecorderCommand(RecorderLink& link, RecorderCommand command, std::size_t replyLength,
                       const std::function<void()>& wait = {});

// The stop command of the patients window: battery, mode and, while the
// recorder records (mode bit 6), the stop, each result shown through `show`.
// `pause` is the short wait before the battery and mode replies.
void StopRecording(RecorderLink& link, const std::function<void(const std::string&)>& show,
                   const std::function<void()>& pause);

// The battery value as the message shows it: value ÷ 100 in decimal, with
// `separator` as the decimal separator ("0.42" for 42, "1" for 100).
std::string batteryText(int value, char separator = '.');

}  // namespace talvesk::holter
