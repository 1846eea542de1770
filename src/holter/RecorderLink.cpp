#include "holter/RecorderLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "holter/RfcommAddress.h"

namespace talvesk::holter {

SocketRecorderLink::SocketRecorderLink(int fd, std::chrono::milliseconds replyTimeout)
    : m_fd(fd), m_timeout(replyTimeout) {}

SocketRecorderLink::~SocketRecorderLink() {
  if (m_fd >= 0) ::close(m_fd);
}

void SocketRecorderLink::sendBytes(std::span<const std::uint8_t> bytes) {
  ssize_t n = 0;
  do {
    n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) throw RecorderLinkError(kSendFailedText);
}

void SocketRecorderLink::receiveBytes(std::span<std::uint8_t> bytes) {
  const auto deadline = std::chrono::steady_clock::now() + m_timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw RecorderLinkError(kReceiveFailedText);
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) throw RecorderLinkError(kReceiveFailedText);
    const ssize_t n = ::recv(m_fd, bytes.data() + done, bytes.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RecorderLinkError(kReceiveFailedText);
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::uint64_t> parseRecorderAddress(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ':') digits += c;
  while (!digits.empty() && (digits.back() == '\r' || digits.back() == ' ')) digits.pop_back();
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = 0;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return v;
}

RecorderAddress readRecorderAddress(const std::filesystem::path& settingsFolder) {
  const auto file = settingsFolder / "PortName.ini";
  std::ifstream in(file);
  RecorderAddress a;
  if (!in || !std::getline(in, a.address)) throw RecorderLinkError("не могу прочитать файл " + file.string());
  std::string channel;
  if (std::getline(in, channel)) {
    try {
      a.channel = std::stoi(channel);
    } catch (const std::exception&) {
      a.channel = 1;
    }
  }
  return a;
}

std::unique_ptr<RecorderLink> connectRecorder(const RecorderAddress& where, std::chrono::milliseconds timeout) {
  const auto address = parseRecorderAddress(where.address);
  if (!address) throw RecorderLinkError("'" + where.address + "' is not a valid Bluetooth address");
  if (where.channel < 1 || where.channel > 30) throw RecorderLinkError("RFCOMM channel out of range");
  const int fd = ::socket(kAfBluetooth, SOCK_STREAM | SOCK_CLOEXEC, kBtProtoRfcomm);
  if (fd < 0) throw RecorderLinkError(std::strerror(errno));
  const RfcommSocketAddress sa = rfcommAddress(*address, static_cast<std::uint8_t>(where.channel));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    const int e = errno;
    ::close(fd);
    throw RecorderLinkError(std::strerror(e));
  }
  return std::make_unique<SocketRecorderLink>(fd, timeout);
}

int runRecorderCommand(RecorderLink& link, RecorderCommand command, std::size_t replyLength,
                       const std::function<void()>& wait) {
  const std::uint8_t request[3] = {0x2A, static_cast<std::uint8_t>(command), 0x00};
  link.sendBytes(request);
  if (wait) wait();
  std::vector<std::uint8_t> reply(replyLength);
  link.receiveBytes(reply);
  return reply[3];
}

std::string batteryText(int value, char separator) {
  std::string s = std::to_string(value / 100);
  int rest = value % 100;
  if (rest != 0) {
    s += separator;
    s += static_cast<char>('0' + rest / 10);
    if (rest % 10) s += static_cast<char>('0' + rest % 10);
  }
  return s;
}

void StopRecording(RecorderLink& link, const std::function<void(const std::string&)>& show,
                   const std::function<void()>& pause) {
  constexpr int kRecording = 0x40;
  const int battery = runRecorderCommand(link, RecorderCommand::Battery, 4, pause);
  // The recorder reports hundredths; the unit stays as the recorder's own
  // program has always shown it.
  show("заряд батареи " + batteryText(battery) + " mV");
  const int mode = runRecorderCommand(link, RecorderCommand::Mode, 5, pause);
  show("текущий режим " + std::to_string(mode));
  if (mode & kRecording) {
    const int after = runRecorderCommand(link, RecorderCommand::Stop, 5);
    show("режим после остановки записи " + std::to_string(after));
    if (!(after & kRecording)) show("запись остановлена");
  } else {
    show("запись остановлена");
  }
}

}  // namespace talvesk::holter
