#pragma once
// Lines of text with a device on a serial port in the manner of a modem's AT
// commands: a command goes out with CR LF, the device echoes it and answers
// with a line beginning "OK" when it accepts it. The main menu asks the GSM
// modem of the dial-up link for its SIM account's balance this way.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/SerialLink.h"

namespace talvesk {
class IniFile;
}

namespace talvesk::platform {

class DialUpLinks;

class TextLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TextLineTiming {
  int openAttempts = 5;
  std::chrono::milliseconds openPause{500};  // after every attempt
  int readTimeoutMs = 3000;                  // for each byte
};

class TextLineTransmitter {
 public:
  static constexpr std::size_t kMaxLine = 255;
  using Timing = TextLineTiming;
  // Opens and configures the port; throws TextLineError ("cannot open comm
  // port <path>: <reason>", "could not set comm state").
  TextLineTransmitter(const std::string& devicePath, int baud, std::unique_ptr<ISerialLink> link = nullptr,
                      Timing timing = Timing());
  ~TextLineTransmitter();
  TextLineTransmitter(const TextLineTransmitter&) = delete;
  TextLineTransmitter& operator=(const TextLineTransmitter&) = delete;

  // Bytes up to the first LF, CR and LF left out, the first 255 kept;
  // "could not read port" when a byte does not come in time.
  std::string ReadLine();
  // The text (single-byte) and CR LF, cut to 255 bytes, in one write.
  void WriteLine(const std::string& text);
  // The echo line, then an answer that must begin with "OK".
  void ExpectOK();
  // WriteLine and ExpectOK; a failure becomes "error of command: <text>, <reason>".
  void Command(const std::string& text);

 private:
  std::unique_ptr<ISerialLink> m_link;
};

// The modem's port: ecg.ini [options] `ModemPortDevice` when set (an explicit
// device path), otherwise `ModemPortNum` (default 0) as /dev/ttyUSB<number>,
// where a USB GSM modem's command port appears.
std::string ModemPortPath(const IniFile& ecgIni);

// The USSD balance request of a GSM modem, 17 characters.
inline constexpr const char* kBalanceRequest = "AT+CUSD=1,\"#102#\"";

struct BalanceQueryTiming {
  std::chrono::milliseconds afterHangUp{3000};
  std::chrono::milliseconds afterKeeperStop{5000};
  std::chrono::milliseconds beforeAnswer{2000};
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

// Frees the links that hold the modem (the feature's connector, then the
// keeper), asks the modem for the balance at 2400 baud and gives the line it
// answers (in UTF-8); the keeper runs again afterwards, also after a failure,
// which is thrown on as TextLineError. `open` makes the transmitter.
std::string QueryModemBalance(DialUpLinks& links, const std::function<std::unique_ptr<TextLineTransmitter>()>& open,
                              const BalanceQueryTiming& timing = BalanceQueryTiming());

}  // namespace talvesk::platform
