#include "FakeModem.h"

#include "RawPseudoTerminal.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace talvesk::test {

FakeModem::FakeModem(Behaviour behaviour, std::string cusdLine)
    : m_behaviour(behaviour), m_cusdLine(std::move(cusdLine)) {
  const RawPseudoTerminal terminal = OpenRawPseudoTerminal();
  m_master = terminal.master;
  m_slaveKeep = terminal.slaveKeep;
  m_slavePath = terminal.slavePath;
  m_thread = std::thread([this] { run(); });
}

FakeModem::~FakeModem() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  ::close(m_master);
  ::close(m_slaveKeep);
}

std::string FakeModem::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

void FakeModem::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !m_stop) {
    const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else
      ::usleep(1000);
  }
}

void FakeModem::answer(const std::string& line) {
  switch (m_behaviour) {
    case Behaviour::Silent: return;
    case Behaviour::Error: send(line + "\r\nERROR\r\n"); return;
    case Behaviour::LoneO: send(line + "\r\nO\r\n"); return;
    case Behaviour::Accept:
      send(line + "\r\nOK\r\n");
      if (line.rfind("AT+CUSD", 0) == 0) send(m_cusdLine + "\r\n");
      return;
  }
}

void FakeModem::run() {
  std::string line;
  while (!m_stop) {
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char chunk[256];
    const ssize_t n = ::read(m_master, chunk, sizeof chunk);
    if (n <= 0) {
      ::usleep(1000);
      continue;
    }
    {
      std::lock_guard lock(m_mutex);
      m_received.append(chunk, static_cast<std::size_t>(n));
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\r') {
        answer(line);
        line.clear();
      } else if (c != '\n') {
        line.push_back(c);
      }
    }
  }
}

}  // namespace talvesk::test
