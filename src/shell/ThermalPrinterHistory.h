#pragma once
// Estimates of the thermal printer's battery from its status history,
// Termoprinter.dta beside the program: 39-byte records written by the printer
// form, of which byte 0 is the printer status, byte 1 the charger status (bit 0
// charging, bit 1 external power, bit 4 battery empty) and byte 2 the battery
// voltage.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace talvesk::app {

inline constexpr std::size_t kThermalRecordSize = 39;

struct ThermalPrinterEstimates {
  int ThermalBatteryEmptyVoltage = 210;  // voltage at which the battery counted as empty
  int ThermalDischargeRate = 5;          // records per unit of voltage drop while on battery
  // Bytes at the end that make no whole record (a damaged file); ignored.
  std::size_t ignoredTailBytes = 0;
};

ThermalPrinterEstimates ReadThermalPrinterHistory(std::span<const std::uint8_t> records);
// The history file; a missing file gives the start values, and a damaged one
// counts by its whole records.
ThermalPrinterEstimates ReadThermalPrinterHistory(const std::filesystem::path& file);

}  // namespace talvesk::app
