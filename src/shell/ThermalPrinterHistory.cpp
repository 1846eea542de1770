/*
 * Goes once through a history of fixed-size records and derives the empty-battery voltage and the
 * number of records that pass per unit of voltage lost without power. The file overload loads the
 * bytes and passes them to the span overload. Later findings overwrite earlier ones, so the last
 * one in the history counts.
 */
#include "shell/ThermalPrinterHistory.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace talvesk::app {

ThermalPrinterEstimates ReadThermalPrinterHistory(std::span<const std::uint8_t> bytes) {
  ThermalPrinterEstimates e;
  const std::size_t count = bytes.size() / kThermalRecordSize;
  e.ignoredTailBytes = bytes.size() % kThermalRecordSize;
  auto powered = [](std::uint8_t charger) { return (charger & 0x13) != 0; };
  // 255 passes as powered, so a history that begins without power opens its discharge at record 1.
  std::uint8_t prevStatus = 255, prevCharger = 255;
  std::size_t dischargeStart = 0;
  int dischargeVoltage = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t number = i + 1;
    const std::uint8_t status = bytes[i * kThermalRecordSize];
    const std::uint8_t charger = bytes[i * kThermalRecordSize + 1];
    const int voltage = bytes[i * kThermalRecordSize + 2];
    if (charger & 0x10) e.ThermalBatteryEmptyVoltage = voltage;
    if (status != prevStatus || charger != prevCharger) {
      if (!powered(charger) && powered(prevCharger)) {
        dischargeStart = number;
        dischargeVoltage = voltage;
      } else if (powered(charger) && !powered(prevCharger)) {
        const std::size_t elapsed = number - dischargeStart;
        const int drop = dischargeVoltage - voltage;
        // Shorter runs are left out, and a drop of 0 cannot be divided by. From 200 at record 10
        // to 170 at record 130 the rate is 120 / 30 = 4; a negative rate, from a voltage that
        // rose, is stored as 5.
        if (elapsed >= 50 && drop != 0) {
          const long long rate = static_cast<long long>(elapsed) / drop;
          e.ThermalDischargeRate = rate < 0 ? 5 : static_cast<int>(rate);
        }
      }
    }
    prevStatus = status;
    prevCharger = charger;
  }
  return e;
}

ThermalPrinterEstimates ReadThermalPrinterHistory(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives the default estimates, not an error.
  if (!in) return {};
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadThermalPrinterHistory(bytes);
}

}  // namespace talvesk::app
