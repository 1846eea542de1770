/*
 * Finds the converters by their vendor file and switches each off and on through its `authorized`
 * attribute, counting those found and those restarted. One device's failure does not stop the
 * others.
 */
#include "platform/UsbConverterRestart.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace talvesk::platform {

namespace {

constexpr const char* kConverterVendor = "0403";

bool writeAttribute(const std::filesystem::path& attribute, const char* value, std::string& error) {
  std::ofstream out(attribute);
  // The flush forces the write now, so that a refusal by the kernel shows in the stream state
  // tested next.
  if (out) out << value << std::flush;
  if (out) return true;
  error = attribute.string() + ": " + std::strerror(errno);
  return false;
}

// A file that is missing or cannot be read gives an empty line, which matches no vendor.
std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

UsbRestartResult RestartUsbSerialConverters(const std::filesystem::path& usbDevices, const SysfsWriter& write) {
  UsbRestartResult result;
  // The const reference keeps the function object chosen here alive until the end of the call.
  const SysfsWriter& writer = write ? write : SysfsWriter(writeAttribute);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(usbDevices, ec)) {
    // Interfaces ("1-1:1.0") carry no vendor of their own; only devices do.
    if (firstLine(entry.path() / "idVendor") != kConverterVendor) continue;
    ++result.found;
    const std::filesystem::path attribute = entry.path() / "authorized";
    std::string error;
    // The order makes the restart: "0" detaches the device, "1" brings it back. When the first
    // write fails the second is not tried.
    if (writer(attribute, "0", error) && writer(attribute, "1", error)) {
      ++result.restarted;
    } else if (result.failure.empty()) {
      result.failure = error.empty() ? attribute.string() : error;
    }
  }
  // A folder that cannot be opened gives an empty loop, and its reason is reported here.
  if (ec && result.failure.empty()) result.failure = usbDevices.string() + ": " + ec.message();
  return result;
}

}  // namespace talvesk::platform
