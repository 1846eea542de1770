#include "CardiomoduleSimulator.h"

#include "RawPseudoTerminal.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace talvesk::test {

std::uint32_t CardiomoduleSimulator::crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
  }
  return ~c;
}

std::vector<std::uint8_t> CardiomoduleSimulator::identifyReply(std::uint8_t model) {
  std::vector<std::uint8_t> payload = {0x0F, 0x01, 0x00, model, 0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x02};
  std::vector<std::uint8_t> f;
  f.reserve(5 + payload.size() + 5);
  for (std::uint8_t b : {std::uint8_t{0x03}, static_cast<std::uint8_t>(payload.size()), std::uint8_t{0},
                         std::uint8_t{0}, std::uint8_t{0}})
    f.push_back(b);
  for (std::uint8_t b : payload) f.push_back(b);
  const std::uint32_t c = crc32(payload.data(), payload.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
  f.push_back(0x04);
  return f;
}

CardiomoduleSimulator::CardiomoduleSimulator(Behaviour behaviour, std::uint8_t model)
    : m_behaviour(behaviour), m_model(model) {
  const RawPseudoTerminal terminal = OpenRawPseudoTerminal();
  m_master = terminal.master;
  m_slaveKeep = terminal.slaveKeep;
  m_slavePath = terminal.slavePath;
  m_thread = std::thread([this] { run(); });
}

CardiomoduleSimulator::~CardiomoduleSimulator() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  ::close(m_master);
  ::close(m_slaveKeep);
}

void CardiomoduleSimulator::send(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !m_stop) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else ::usleep(1000);
  }
}

void CardiomoduleSimulator::handleFrame(const std::vector<std::uint8_t>& payload) {
  if (payload.empty()) return;
  if (payload[0] == 0x08) {
    ++m_hello;
    send({0x03, 0x03, 0, 0, 0, 0x08, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0x04});
    return;
  }
  if (payload[0] != 0x0F) return;
  ++m_identify;
  switch (m_behaviour) {
    case Behaviour::Model: send(identifyReply(m_model)); break;
    case Behaviour::BadCrc: {
      auto r = identifyReply(m_model);
      r[17] ^= 0x5A;
      send(r);
      break;
    }
    case Behaviour::Noise: {
      std::vector<std::uint8_t> noise;
      for (int i = 0; i < 21 + 40; ++i) noise.push_back(static_cast<std::uint8_t>(0xA5 ^ (i * 37)));
      send(noise);
      break;
    }
    case Behaviour::Silent: break;
  }
}

void CardiomoduleSimulator::run() {
  std::vector<std::uint8_t> buf;
  while (!m_stop) {
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    std::uint8_t chunk[256];
    const ssize_t n = ::read(m_master, chunk, sizeof chunk);
    if (n <= 0) {
      ::usleep(1000);
      continue;
    }
    buf.insert(buf.end(), chunk, chunk + n);
    // Frames: 03 len 00 00 00 payload[len] crc[4] 04; resynchronise on 03.
    for (;;) {
      while (!buf.empty() && buf[0] != 0x03) buf.erase(buf.begin());
      if (buf.size() < 2) break;
      const std::size_t total = 5 + buf[1] + 4 + 1;
      if (buf.size() < total) break;
      std::vector<std::uint8_t> payload(buf.begin() + 5, buf.begin() + 5 + buf[1]);
      const std::uint32_t want = crc32(payload.data(), payload.size());
      std::uint32_t got = 0;
      for (int i = 0; i < 4; ++i) got |= static_cast<std::uint32_t>(buf[5 + buf[1] + i]) << (8 * i);
      const bool ok = buf[2] == 0 && buf[3] == 0 && buf[4] == 0 && buf[total - 1] == 0x04 && got == want;
      if (!ok) {
        buf.erase(buf.begin());
        continue;
      }
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(total));
      handleFrame(payload);
    }
  }
}

}  // namespace talvesk::test
