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
  // The window's range threshold whatever the device number; 0: chosen by the
  // device number.
  int fixedRangeThreshold;
  // The device scales its samples itself: the window's sample scale stays 1.0
  // whatever the device number and the scale correction.
  bool deviceScalesSamples;
  // How long a restart of the acquisition waits before the device is opened again.
  std::chrono::milliseconds restartWait;
  // Every fifth Ctrl press restarts the acquisition (otherwise Ctrl only
  // normalizes).
  bool ctrlRestarts;
  // Recording modes 24 and 25 show their lead set (otherwise nothing is shown).
  bool modes24And25ShowLeads;
  // The status line is refreshed only while a provider is attached.
  bool statusNeedsProvider;
  // A bad contact at a saved selection writes an "errorElectrodes " line.
  bool logsBadContact;
  // Clicks on the window's buttons give the focus back to the monitor panel.
  bool focusBackToMonitor;
  // The service buttons: how many, and whether they are shown (the serial
  // ones choose the device rate 500 / 1000 / 2000 Hz).
  int serviceButtons;
  bool serviceButtonsShown;
  // The window stays on top of the others.
  bool stayOnTop;
  // The model flag of the creation chooses among the devices.
  bool usesModelFlag;
  // A long-lead folder or file that cannot be made fails the creation
  // (otherwise it is left to the recording that needs it).
  bool longLeadErrorsFailCreation;
  // A container handed over without samples is first given its format from
  // its lead count, length and rate.
  bool formatsEmptyContainer;
};

inline constexpr KvxVariant kUsbVariant{
    .libraryName = "KVX_USB",
    .silenceTimeout = std::chrono::milliseconds(1000),
    .fixedRangeThreshold = 0,
    .deviceScalesSamples = false,
    .restartWait = std::chrono::milliseconds(2000),
    .ctrlRestarts = true,
    .modes24And25ShowLeads = true,
    .statusNeedsProvider = false,
    .logsBadContact = true,
    .focusBackToMonitor = true,
    .serviceButtons = 5,
    .serviceButtonsShown = false,
    .stayOnTop = true,
    .usesModelFlag = true,
    .longLeadErrorsFailCreation = false,
    .formatsEmptyContainer = false,
};

inline constexpr KvxVariant kSerialVariant{
    .libraryName = "KVX_STM",
    .silenceTimeout = std::chrono::milliseconds(100),
    .fixedRangeThreshold = 20000,
    .deviceScalesSamples = true,
    .restartWait = std::chrono::milliseconds(5000),
    .ctrlRestarts = false,
    .modes24And25ShowLeads = false,
    .statusNeedsProvider = true,
    .logsBadContact = false,
    .focusBackToMonitor = false,
    .serviceButtons = 3,
    .serviceButtonsShown = true,
    .stayOnTop = false,
    .usesModelFlag = false,
    .longLeadErrorsFailCreation = true,
    .formatsEmptyContainer = true,
};

// One monitor window at a time, whichever library shows it: both builds take
// the same lock.
inline constexpr const char* kMonitorLockName = "KVX_Monitor";

}  // namespace talvesk::monitor
