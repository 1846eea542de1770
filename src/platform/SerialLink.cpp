/*
 * Drives a serial port through a non-blocking descriptor, with poll doing the waiting. open() must
 * come first, then configure(), which sets raw mode and the speed and stores the read time-out.
 * read() watches the port together with an event descriptor, so interruptReads() can end a wait
 * before its deadline. Both descriptors are -1 while closed, and the other calls test for that.
 */
#include "platform/SerialLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace talvesk::platform {
namespace {

speed_t speedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 marks a speed outside the table; configure() refuses it, since termios takes B0 as a
    // request to hang up.
    default: return B0;
  }
}

}  // namespace

PosixSerialLink::~PosixSerialLink() { close(); }

bool PosixSerialLink::open(const std::string& devicePath, std::string& error) {
  // Reopening first lets go of the earlier descriptors.
  close();
  m_fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    error = "cannot open comm port " + devicePath + ": " + std::strerror(errno);
    return false;
  }
  // Not shared: a second opener gets EBUSY.
  if (::ioctl(m_fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    // The text is built before close(), which could change errno.
    error = "cannot open comm port " + devicePath + ": " + std::strerror(errno);
    close();
    return false;
  }
  // If this fails the link still works: read() then polls the port alone and cannot be
  // interrupted.
  m_interruptFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return true;
}

bool PosixSerialLink::configure(int baud, int readTimeoutMs, std::string& error) {
  termios tio{};
  if (m_fd < 0 || ::tcgetattr(m_fd, &tio) != 0) {
    error = "could not get comm state";
    return false;
  }
  const speed_t speed = speedOf(baud);
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at zero the driver itself never waits for bytes; the time-out is kept by read().
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (speed == B0 || ::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
      ::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
    error = "could not set comm state";
    return false;
  }
  m_readTimeoutMs = readTimeoutMs;
  return true;
}

bool PosixSerialLink::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (m_fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The output queue is full or a signal came in: waits up to 100 ms for room, then tries the
      // rest again.
      pollfd p{m_fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

int PosixSerialLink::read(std::uint8_t* buffer, int count) {
  if (m_fd < 0) return -1;
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
  int got = 0;
  while (got < count) {
    // Recomputed on each round so the limit covers the whole call: with 200 ms set and 80 ms gone,
    // poll gets about 120 ms. A time-out of 0 returns 0 without touching the port.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_interruptFd, POLLIN, 0}};
    const int r = ::poll(fds, m_interruptFd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    // Tested before the port's data: bytes gathered so far are returned, and those still waiting
    // stay in the driver.
    if (m_interruptFd >= 0 && (fds[1].revents & POLLIN)) break;
    const pollfd& p = fds[0];
    if (p.revents == 0) continue;
    // An error after some bytes returns the bytes; -1 is given only when there are none.
    if (p.revents & (POLLERR | POLLNVAL)) return got > 0 ? got : -1;
    const ssize_t n = ::read(m_fd, buffer + got, static_cast<std::size_t>(count - got));
    if (n > 0) {
      got += static_cast<int>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      // End of file or a hang-up: nothing more will come.
      if (p.revents & POLLHUP) break;
      if (n == 0) break;
      return got > 0 ? got : -1;
    }
  }
  return got;
}

void PosixSerialLink::flushOutput() {
  if (m_fd >= 0) ::tcdrain(m_fd);
}

void PosixSerialLink::interruptReads() {
  if (m_interruptFd >= 0) {
    const std::uint64_t one = 1;
    // The counter is not read back here, so it stays signalled and later reads end early too,
    // until open() makes a new one.
    [[maybe_unused]] const ssize_t n = ::write(m_interruptFd, &one, sizeof one);
  }
}

void PosixSerialLink::purge() {
  // Throws away unread input and unsent output, whereas flushOutput() waits for the output to go
  // out.
  if (m_fd >= 0) ::tcflush(m_fd, TCIOFLUSH);
}

void PosixSerialLink::close() {
  if (m_fd >= 0) ::close(m_fd);
  if (m_interruptFd >= 0) ::close(m_interruptFd);
  // Resetting to -1 makes a second close(), such as the destructor's, do nothing.
  m_fd = -1;
  m_interruptFd = -1;
}

}  // namespace talvesk::platform
