#pragma once
// The device end of a pseudo-terminal for the fake serial devices of these
// tests: raw mode, a non-blocking master, and one slave descriptor kept open,
// which spares the master hang-ups between the opens and closes of the code
// under test.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace talvesk::test {

struct RawPseudoTerminal {
  int master = -1;
  int slaveKeep = -1;
  std::string slavePath;
};

inline RawPseudoTerminal OpenRawPseudoTerminal() {
  RawPseudoTerminal t;
  char name[256] = {};
  if (::openpty(&t.master, &t.slaveKeep, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios tio{};
  ::tcgetattr(t.slaveKeep, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(t.slaveKeep, TCSANOW, &tio);
  t.slavePath = name;
  ::fcntl(t.master, F_SETFL, ::fcntl(t.master, F_GETFL) | O_NONBLOCK);
  return t;
}

}  // namespace talvesk::test
