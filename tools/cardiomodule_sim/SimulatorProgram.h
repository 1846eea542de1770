#pragma once
// What the simulator programs share around their device: the log line on
// standard error and serving the pseudo-terminal until the program is told to
// stop, so each program's main is only its options and its device.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace talvesk::tools {

inline void logLine(const std::string& line) {
  const std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&t));
  std::cerr << stamp << " " << line << std::endl;
}

namespace detail {
inline std::atomic<bool> stopRequested{false};
inline void onStopSignal(int) { stopRequested = true; }
}  // namespace detail

// Gives the port `devicePath` a fixed name `link` when one is asked for, prints
// the port on the first line of standard output, which is what a caller waits
// for, and serves until SIGINT or SIGTERM; the link is removed again. The
// summary is logged on the way out. Gives the program's exit code.
inline int servePort(const char* program, const std::string& devicePath, const std::string& link,
                     const std::function<std::string()>& summary) {
  std::signal(SIGINT, detail::onStopSignal);
  std::signal(SIGTERM, detail::onStopSignal);
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(devicePath.c_str(), link.c_str()) != 0) {
      std::cerr << program << ": cannot link " << link << " to " << devicePath << "\n";
      return 1;
    }
  }
  std::cout << devicePath << std::endl;
  while (!detail::stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  logLine(summary());
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}

}  // namespace talvesk::tools
