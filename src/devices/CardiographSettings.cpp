/*
 * Reads serial port numbers and device paths from the ini file; both port readers pass the stored
 * value through portNumberFrom, so their callers get 1..70 or 0 for no port.
 */
#include "devices/CardiographSettings.h"

namespace talvesk::devices {

std::uint8_t portNumberFrom(int stored) {
  return (stored >= 1 && stored <= 70) ? static_cast<std::uint8_t>(stored) : std::uint8_t{0};
}

std::uint8_t ReadPortNum(const IniFile& ini) { return portNumberFrom(ini.readInteger("Options", "FerunPortNum", 0)); }

std::uint8_t ReadSecondFamilyPortNum(const IniFile& ini, std::int16_t& model) {
  struct Model {
    const char* flag;
    const char* port;
    std::int16_t code;
  };
  // In the order in which a later configured model overrides an earlier one.
  constexpr Model kModels[] = {{"ferun03", "FerunPortNum", kFerun03},
                               {"ferun06", "Ferun06PortNum", kFerun06},
                               {"bormu02", "Bormu02PortNum", kBormu02},
                               {"ferun06TM", "Ferun06TMPortNum", kFerun06TM}};
  int configured = 0;
  std::int16_t only = model;
  for (const Model& m : kModels)
    if (ini.readBool("Options", m.flag, false) && ini.readInteger("Options", m.port, 0) > 0) {
      ++configured;
      only = m.code;
    }
  // Two or more configured models, or none, leave the caller's choice in force. With only ferun06
  // on and Ferun06PortNum = 3, model becomes 1 and the port read below is 3.
  if (configured == 1) model = only;
  const char* key = model == kFerun06 ? "Ferun06PortNum" : model == kBormu02 ? "Bormu02PortNum" : "Ferun06TMPortNum";
  return portNumberFrom(ini.readInteger("Options", key, 0));
}

// Index 0 stands for COM1: i = 2 reads key COM3 and falls back to /dev/ttyS2.
std::array<std::string, 4> ferunDevicePaths(const IniFile& ini) {
  std::array<std::string, 4> paths;
  for (int i = 0; i < 4; ++i)
    paths[static_cast<std::size_t>(i)] =
        ini.readString("FerunPorts", "COM" + std::to_string(i + 1), "/dev/ttyS" + std::to_string(i));
  return paths;
}

}  // namespace talvesk::devices
