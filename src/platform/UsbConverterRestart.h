#pragma once
// The USB serial converters of the cardiomodule and the thermal printer can
// be gone after the computer wakes from sleep until they are restarted. The
// kernel restarts a USB device when its authorisation is taken away and given
// back (the device's `authorized` attribute in sysfs); that needs the right to
// write the attribute, which a site gives the workstation's users or not.

#include <filesystem>
#include <functional>
#include <string>

namespace talvesk::platform {

struct UsbRestartResult {
  int found = 0;      // converters of the family's vendor listed
  int restarted = 0;  // of them, taken away and given back
  std::string failure;  // the first attribute that could not be written, with the reason
};

// Writes `value` to the attribute file; false with `error` set when it cannot.
using SysfsWriter = std::function<bool(const std::filesystem::path& attribute, const char* value, std::string& error)>;

// Restarts every USB device of the converters' vendor (0403) listed below
// `usbDevices`. The writer defaults to writing the file.
UsbRestartResult RestartUsbSerialConverters(const std::filesystem::path& usbDevices = "/sys/bus/usb/devices",
                                            const SysfsWriter& write = {});

}  // namespace talvesk::platform
