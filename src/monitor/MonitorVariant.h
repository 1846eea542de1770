#pragma once
// What differs between the two builds of the monitor library (over the USB
// converter and over the virtual serial port). Both are built from one source
// tree; each build hands its variant to the code that needs a value from it.

#include <chrono>

namespace talvesk::monitor {

struct KvxVariant {
  // The library's own name, used in its log lines.
  const char* libraryName;
  // Without a stored selection for this long, the providing thread hands on
  // one selection of zeros and reports the provider's state.
  std::chrono::milliseconds silenceTimeout;
};

inline constexpr KvxVariant kUsbVariant{"KVX_USB", std::chrono::milliseconds(1000)};
inline constexpr KvxVariant kSerialVariant{"KVX_STM", std::chrono::milliseconds(100)};

// One monitor window at a time, whichever library shows it: both builds take
// the same lock.
inline constexpr const char* kMonitorLockName = "KVX_Monitor";

}  // namespace talvesk::monitor
