#include "SerialCardiomodule.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace talvesk::tools {

namespace {

constexpr std::int32_t kMax24 = (1 << 23) - 1;
constexpr std::int32_t kMin24 = -(1 << 23);

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void putLe32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void openDeviceTerminal(speed_t speed, int& master, int& slaveKeep, std::string& slavePath) {
  char name[256] = {};
  int slave = -1;
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  ::tcsetattr(slave, TCSANOW, &tio);
  // One slave descriptor stays open, so that the master side sees no hang-up
  // while a program closes and opens the port again.
  slaveKeep = slave;
  slavePath = name;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

std::uint32_t SerialCardiomodule::crc32(const std::uint8_t* data, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(0L, data, static_cast<uInt>(n)));
}

std::vector<std::uint8_t> SerialCardiomodule::frame(const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> f(5 + payload.size() + 5, 0x00);
  f[0] = 0x03;
  f[1] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), f.begin() + 5);
  putLe32(f.data() + 5 + payload.size(), crc32(payload.data(), payload.size()));
  f.back() = 0x04;
  return f;
}

std::vector<std::uint8_t> SerialCardiomodule::softwareReply(std::uint8_t model, float scale) {
  // Payload: the request's code, version bytes, the model (byte 8 of the
  // reply), three bytes of the build, the scale (bytes 12..15).
  std::vector<std::uint8_t> payload = {0x0F, 0x01, 0x00, model, 0x20, 0x26, 0x01, 0, 0, 0, 0};
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof scale);
  std::memcpy(&bits, &scale, sizeof bits);
  putLe32(payload.data() + 7, bits);
  return frame(payload);
}

std::array<std::uint8_t, 47> SerialCardiomodule::dataFrame(std::uint16_t counter, const std::array<std::int32_t, 8>& values,
                                                           std::uint8_t electrodeBits) {
  std::array<std::uint8_t, 47> f{0x03, 0x25, 0x00, 0x00, 0x00, 0x06, 0x09, 0x55};
  f[8] = static_cast<std::uint8_t>(counter & 0xFF);
  f[9] = static_cast<std::uint8_t>(counter >> 8);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto v = static_cast<std::uint32_t>(std::clamp(values[i], kMin24, kMax24)) & 0xFFFFFFu;
    std::uint8_t* field = f.data() + 10 + 4 * i;
    field[0] = static_cast<std::uint8_t>((v & 0x7F) << 1);
    field[1] = static_cast<std::uint8_t>((v >> 7) & 0xFF);
    field[2] = static_cast<std::uint8_t>((v >> 15) & 0xFF);
    field[3] = static_cast<std::uint8_t>(((v >> 23) & 1) << 1);
    if (electrodeBits & (1u << i)) field[3] |= 0x80;
  }
  putLe32(f.data() + 42, crc32(f.data() + 5, 37));
  f[46] = 0x04;
  return f;
}

SerialCardiomodule::SerialCardiomodule(DeviceChannels channels, CardiomoduleOptions options,
                                       std::function<void(const std::string&)> log)
    : m_channels(std::move(channels)), m_options(std::move(options)), m_log(std::move(log)) {
  openDeviceTerminal(B230400, m_master, m_slaveKeep, m_slavePath);
  m_thread = std::thread([this] { run(); });
}

SerialCardiomodule::~SerialCardiomodule() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  ::close(m_master);
  ::close(m_slaveKeep);
}

int SerialCardiomodule::commandCount(int code) const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::count(m_commands.begin(), m_commands.end(), code));
}

std::vector<int> SerialCardiomodule::commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}

std::vector<std::string> SerialCardiomodule::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

void SerialCardiomodule::note(const std::string& line) {
  {
    std::lock_guard lock(m_mutex);
    m_events.push_back(line);
  }
  if (m_log) m_log(line);
}

bool SerialCardiomodule::send(const std::uint8_t* bytes, std::size_t n, bool mayDrop) {
  std::size_t done = 0;
  int waits = 0;
  while (done < n && !m_stop) {
    const ssize_t w = ::write(m_master, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    // A port nobody reads fills up; a data frame that finds no room at all
    // is lost, as the device's own output would be, and a frame begun is finished.
    if (mayDrop && done == 0) return false;
    if (++waits > 2000) return false;
    ::usleep(500);
  }
  return done == n;
}

void SerialCardiomodule::handleCommand(int code) {
  {
    std::lock_guard lock(m_mutex);
    m_commands.push_back(code);
  }
  switch (code) {
    case 8: {
      const bool was = m_streaming.exchange(false);
      note(was ? "command 8 seen: stream stopped" : "command 8 seen");
      const auto reply = frame({0x08, 0x00, 0x00});
      send(reply.data(), reply.size(), false);
      break;
    }
    case 7: {
      const std::uint8_t identity[8] = {0x07, 0x00, 0x00, 0x00, 0x31, 0x32, 0x33, 0x34};
      send(identity, sizeof identity, false);
      note("command 7: identity sent");
      break;
    }
    case 15: {
      auto reply = softwareReply(m_options.model, m_options.scale);
      const bool valid = m_identifications++ >= m_options.invalidIdentifications;
      if (!valid) reply[20] = 0xFF;  // no frame end where the reply must end
      send(reply.data(), reply.size(), false);
      note(valid ? "command 15: software reply sent" : "command 15: invalid software reply sent");
      break;
    }
    case 9:
      if (!m_streaming.load()) {
        m_streamFrames = 0;
        m_baseFrames = 0;
        m_baseNs = steadyNs();
        m_counter = m_options.firstCounter;
        m_streaming = true;
        note("command 9: stream started at " + std::to_string(m_rate.load()) + " frames a second");
      }
      break;
    case 10:
    case 11:
    case 12:
      m_baseFrames = m_streamFrames;
      m_baseNs = steadyNs();
      m_rate = code == 10 ? 500 : code == 11 ? 1000 : 2000;
      note("command " + std::to_string(code) + ": rate " + std::to_string(m_rate.load()));
      break;
    default:
      note("command " + std::to_string(code));
      break;
  }
}

void SerialCardiomodule::sendFrames(std::int64_t nowNs) {
  std::normal_distribution<double> noise(0.0, m_options.noise > 0 ? m_options.noise : 1.0);
  const int rate = m_rate.load();
  const long due = m_baseFrames + static_cast<long>((nowNs - m_baseNs) * rate / 1'000'000'000LL);
  std::uint8_t electrodes = 0;
  for (int ch : m_options.electrodesOff)
    if (ch >= 0 && ch < 8) electrodes |= static_cast<std::uint8_t>(1u << ch);
  while (m_streamFrames < due && !m_stop) {
    if (m_options.silenceAfterFrames >= 0 && m_streamFrames >= m_options.silenceAfterFrames) {
      m_streamFrames = due;
      return;
    }
    std::array<std::int32_t, 8> values{};
    for (std::size_t i = 0; i < 8; ++i) {
      const auto& ch = m_channels[i];
      std::int64_t v = ch.empty() ? 0 : ch[static_cast<std::size_t>(m_sample % static_cast<long>(ch.size()))];
      if (m_options.noise > 0) v += std::llround(noise(m_random));
      values[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kMin24, kMax24));
    }
    ++m_sample;
    ++m_streamFrames;
    const bool off = m_streamFrames >= m_options.electrodesOffFrom &&
                     (m_options.electrodesOffUntil < 0 || m_streamFrames < m_options.electrodesOffUntil);
    auto f = dataFrame(m_counter, values, off ? electrodes : 0);
    if (m_options.badCrcEvery > 0 && m_streamFrames % m_options.badCrcEvery == 0) f[43] ^= 0x5A;
    m_counter = static_cast<std::uint16_t>(m_counter + (m_streamFrames == m_options.counterGapAfter ? 2 : 1));
    if (send(f.data(), f.size(), true)) ++m_frames;
  }
}

void SerialCardiomodule::run() {
  std::vector<std::uint8_t> buf;
  while (!m_stop) {
    pollfd p{m_master, POLLIN, 0};
    const int ready = ::poll(&p, 1, 1);
    if (ready > 0 && (p.revents & POLLIN)) {
      std::uint8_t chunk[256];
      const ssize_t n = ::read(m_master, chunk, sizeof chunk);
      if (n > 0) buf.insert(buf.end(), chunk, chunk + n);
    } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
      ::usleep(1000);
    }
    // Frames: 03 n 00 00 00 payload crc 04, and the rate's short frames
    // 03 02 00 code 55 11 22 04; anything else is skipped a byte at a time.
    for (;;) {
      while (!buf.empty() && buf[0] != 0x03) buf.erase(buf.begin());
      if (buf.size() < 5) break;
      if (buf[1] == 0x02 && buf[2] == 0x00 && buf[3] != 0x00) {
        if (buf.size() < 8) break;
        const bool ok = buf[4] == 0x55 && buf[5] == 0x11 && buf[6] == 0x22 && buf[7] == 0x04;
        const int code = buf[3];
        buf.erase(buf.begin(), buf.begin() + (ok ? 8 : 1));
        if (ok) handleCommand(code);
        continue;
      }
      const std::size_t total = 5 + buf[1] + 4 + 1;
      if (buf.size() < total) break;
      const std::uint8_t* payload = buf.data() + 5;
      std::uint32_t got = 0;
      for (int i = 0; i < 4; ++i) got |= static_cast<std::uint32_t>(buf[5 + buf[1] + i]) << (8 * i);
      const bool ok = buf[2] == 0 && buf[3] == 0 && buf[4] == 0 && buf[total - 1] == 0x04 && buf[1] >= 1 &&
                      got == crc32(payload, buf[1]);
      if (!ok) {
        buf.erase(buf.begin());
        continue;
      }
      const int code = payload[0];
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(total));
      handleCommand(code);
    }
    if (m_streaming.load()) sendFrames(steadyNs());
  }
}

bool readEcgCsv(const std::string& path, EcgFile& ecg, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string line;
  if (!std::getline(in, line)) {
    error = path + ": no header line";
    return false;
  }
  static const char* kNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
  std::vector<std::string> header;
  {
    std::stringstream s(line);
    std::string name;
    while (std::getline(s, name, ',')) {
      while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
      header.push_back(name);
    }
  }
  std::array<int, 12> column{};
  for (int l = 0; l < 12; ++l) {
    const auto it = std::find(header.begin(), header.end(), kNames[l]);
    if (it == header.end()) {
      error = path + ": no lead " + kNames[l];
      return false;
    }
    column[static_cast<std::size_t>(l)] = static_cast<int>(it - header.begin());
  }
  ecg = {};
  int row = 1;
  while (std::getline(in, line)) {
    ++row;
    if (line.empty() || line == "\r") continue;
    std::vector<int> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) {
      try {
        std::size_t used = 0;
        cells.push_back(std::stoi(cell, &used));
      } catch (const std::exception&) {
        error = path + ": row " + std::to_string(row) + " is not integers";
        return false;
      }
    }
    if (cells.size() != header.size()) {
      error = path + ": row " + std::to_string(row) + " has " + std::to_string(cells.size()) + " cells";
      return false;
    }
    for (std::size_t l = 0; l < 12; ++l) ecg.leads[l].push_back(cells[static_cast<std::size_t>(column[l])]);
    ++ecg.samples;
  }
  if (ecg.samples == 0) {
    error = path + ": no samples";
    return false;
  }
  return true;
}

std::array<std::vector<double>, 8> measuredInputs(const EcgFile& ecg) {
  std::array<std::vector<double>, 8> in;
  const auto& I = ecg.leads[0];
  const auto& II = ecg.leads[1];
  in[0].assign(I.begin(), I.end());
  in[1].assign(II.begin(), II.end());
  for (std::size_t k = 0; k < 6; ++k) {
    const auto& v = ecg.leads[6 + k];
    auto& out = in[2 + k];
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] + (I[i] + II[i]) / 3.0;
  }
  return in;
}

DeviceChannels deviceChannels(const std::array<std::vector<double>, 8>& inputs, int repeat, float replyScale) {
  const double scale = static_cast<double>(replyScale) * 100000.0;
  DeviceChannels out;
  for (std::size_t ch = 0; ch < 8; ++ch) {
    out[ch].reserve(inputs[ch].size() * static_cast<std::size_t>(std::max(1, repeat)));
    for (double x : inputs[ch]) {
      const auto v = static_cast<std::int32_t>(std::clamp<double>(std::nearbyint(x / scale), kMin24, kMax24));
      for (int r = 0; r < std::max(1, repeat); ++r) out[ch].push_back(v);
    }
  }
  return out;
}

}  // namespace talvesk::tools
