#pragma once
// The cardiograph settings of ecg.ini that the download windows read: which
// models are attached, their serial ports, and the devices behind the
// module's COM1..COM4.

#include <array>
#include <cstdint>
#include <string>

#include "core/IniFile.h"

namespace talvesk::devices {

// FerunModel: 0 Ферун-03 (first family), 1 Ферун-06, 2 Борму-02, 3 Ферун-06 ЛР7С.
enum FerunModelCode : std::int16_t { kFerun03 = 0, kFerun06 = 1, kBormu02 = 2, kFerun06TM = 3 };

// A stored port number 1..70; anything else is no port (0). The number is not
// taken modulo 256: a stored 300 would otherwise reach port 44.
std::uint8_t portNumberFrom(int stored);

// The first family's port, [Options] FerunPortNum.
std::uint8_t ReadPortNum(const IniFile& ini);
// The second family's port; with exactly one model configured sets `model` to it.
std::uint8_t ReadSecondFamilyPortNum(const IniFile& ini, std::int16_t& model);

// The devices the module opens as COM1..COM4: [FerunPorts] COM1..COM4,
// /dev/ttyS0../dev/ttyS3 by default.
std::array<std::string, 4> ferunDevicePaths(const IniFile& ini);

}  // namespace talvesk::devices
