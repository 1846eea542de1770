/*
 * Talks to a modem in lines over a serial link: the constructor opens and configures the port,
 * Command() sends a text and checks its echo and answer, and ReadLine() fetches what follows.
 * Failures travel as TextLineError. QueryModemBalance() wraps one such exchange in stopping and
 * restarting the dial-up that shares the modem.
 */
#include "platform/TextLineTransmitter.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "platform/DialUp.h"

namespace talvesk::platform {

TextLineTransmitter::TextLineTransmitter(const std::string& devicePath, int baud, std::unique_ptr<ISerialLink> link,
                                         Timing timing)
    : m_link(link ? std::move(link) : std::make_unique<PosixSerialLink>()) {
  std::string error;
  bool opened = false;
  // The pause follows a successful attempt too, before the port is configured. With the defaults,
  // five failures take at least 2.5 seconds.
  for (int attempt = 0; attempt < timing.openAttempts && !opened; ++attempt) {
    error.clear();
    opened = m_link->open(devicePath, error);
    std::this_thread::sleep_for(timing.openPause);
  }
  if (!opened) throw TextLineError("cannot open comm port " + devicePath + ": " + error);
  if (!m_link->configure(baud, timing.readTimeoutMs, error)) {
    // The destructor does not run for an object whose constructor throws, so the port is closed
    // here.
    m_link->close();
    throw TextLineError("could not set comm state");
  }
}

TextLineTransmitter::~TextLineTransmitter() { m_link->close(); }

std::string TextLineTransmitter::ReadLine() {
  std::string line;
  for (;;) {
    std::uint8_t byte = 0;
    // Reading single bytes makes the time-out count for each byte, not for the line.
    if (m_link->read(&byte, 1) != 1) throw TextLineError("could not read port");
    if (byte == '\n') return line;
    if (byte == '\r') continue;
    // Bytes past the limit are still read and dropped, so the next ReadLine() starts at the next
    // line.
    if (line.size() < kMaxLine) line.push_back(static_cast<char>(byte));
  }
}

void TextLineTransmitter::WriteLine(const std::string& text) {
  std::string out = text + "\r\n";
  if (out.size() > kMaxLine) out.resize(kMaxLine);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
  if (!m_link->write({bytes, out.size()})) {
    // Taken before the message is built, as building it may change errno.
    const int code = errno;
    throw TextLineError(std::string("could not write port: ") + std::strerror(code));
  }
}

void TextLineTransmitter::ExpectOK() {
  ReadLine();  // the device's echo of the command
  const std::string answer = ReadLine();
  if (answer.size() < 2 || answer.compare(0, 2, "OK") != 0) throw TextLineError("response error");
}

void TextLineTransmitter::Command(const std::string& text) {
  try {
    WriteLine(text);
    ExpectOK();
  } catch (const std::exception& e) {
    // Wraps the reason from either step, so the message names the command that failed.
    throw TextLineError("error of command: " + text + ", " + e.what());
  }
}

std::string ModemPortPath(const IniFile& ecgIni) {
  std::string explicitPath = ecgIni.readString("options", "ModemPortDevice");
  if (!explicitPath.empty()) return explicitPath;
  return "/dev/ttyUSB" + std::to_string(ecgIni.readInteger("options", "ModemPortNum", 0));
}

std::string QueryModemBalance(DialUpLinks& links, const std::function<std::unique_ptr<TextLineTransmitter>()>& open,
                              const BalanceQueryTiming& timing) {
  const auto pause = [&](std::chrono::milliseconds d) {
    if (timing.sleep)
      timing.sleep(d);
    else
      std::this_thread::sleep_for(d);
  };
  // The port opens exclusively: no dial-up may hold the modem meanwhile.
  if (links.releaseConnector()) pause(timing.afterHangUp);
  if (links.keepsConnected()) {
    links.stopNetworkConnector();
    pause(timing.afterKeeperStop);
  }
  std::string answer;
  try {
    // The transmitter lives only inside the try block: on success and on failure alike it is
    // destroyed, and its port closed, before the keeper starts again.
    const std::unique_ptr<TextLineTransmitter> modem = open();
    modem->Command(kBalanceRequest);
    pause(timing.beforeAnswer);
    // Command() has used up the echo and the "OK" line, so this is the line after them.
    answer = modem->ReadLine();
  } catch (...) {
    if (links.keepsConnected()) links.startNetworkConnector();
    throw;
  }
  if (links.keepsConnected()) links.startNetworkConnector();
  return cp::cp1251ToUtf8(answer);
}

}  // namespace talvesk::platform
