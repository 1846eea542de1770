#pragma once
// Reading a port as a program with a total read time-out does: up to n bytes,
// whatever has come when the time is up.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace talvesk::tools {

inline std::vector<std::uint8_t> readWithin(int fd, std::size_t n, int timeoutMs) {
  std::vector<std::uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    std::uint8_t chunk[1024];
    const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, n - out.size()));
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  return out;
}

}  // namespace talvesk::tools
