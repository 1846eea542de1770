#pragma once
// What the thermal printer's status reply means: the battery level and its
// calibration by printer model, the charge in percent, the charging flag, the
// captions and colour of the battery button, and the printer log's line and
// record. Pure functions, no device.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvesk::reports {

inline constexpr std::size_t kThermalStatusBytes = 19;
using ThermalStatus = std::array<std::uint8_t, kThermalStatusBytes>;

// Printer status bits (status byte 0, also the first reply to ESC 4 / ESC 5).
inline constexpr std::uint8_t kPrinterOverheat = 0x01, kPrinterNoPaper = 0x02, kPrinterLeverRaised = 0x04;
// Charger bits (status byte 1 of a percent-reporting printer).
inline constexpr std::uint8_t kChargerBatteryEmpty = 0x10;

// How the printer in use answers: the second model, or the first model that
// reports its charge in percent (its charging reply's third byte is above 0),
// or the first model's older form, whose reply is one byte longer once a
// charging command was answered.
struct ThermalReplyForm {
  bool secondModel = false;     // "TERMOPRINTER_2" listed
  bool printerAnswered = false;  // a charging command got a reply
  int replyByte3 = 0;            // third byte of the last charging reply
  bool percentReporting() const { return replyByte3 > 0; }
};

// Bytes the status command reads (N + 1).
int statusReplyLength(const ThermalReplyForm& form);
// Index of the byte whose bits 0 and 1 say the battery is charging.
int chargingFlagIndex(const ThermalReplyForm& form);

struct BatteryLevels {
  int V = 0, Hi = 0, Lo = 0;
};
BatteryLevels batteryLevels(const ThermalReplyForm& form, const ThermalStatus& b);
// Charge in percent (rounded half to even between the calibration levels).
int chargePercent(const ThermalReplyForm& form, const ThermalStatus& b);
bool chargingOn(const ThermalReplyForm& form, const ThermalStatus& b);

// Colour of the battery button (blue in the high byte): pink below 30 %,
// yellow below 50 %, green from 50 %.
std::uint32_t batteryButtonColour(int percent);
// "Заряд аккумулятора термопринтера <p> %" [" (Идет зарядка)"]
std::string batteryButtonCaption(int percent, bool charging);
// The balance button: "<V> Примерно <pages> <empty> <pages per unit>" for a
// percent-reporting printer, else "<Hi> <Lo> <V>".
std::string balanceCaption(const ThermalReplyForm& form, const ThermalStatus& b, int emptyLevel, int pagesPerUnit);

// One line of Termoprinter.log: "HH:MM:SS,b0,b1,b2,b3,b4*256+b5,b6*256+b7".
std::string thermalLogLine(int hour, int minute, int second, const ThermalStatus& b);
// One 39-byte record of Termoprinter.dta.
std::vector<std::uint8_t> thermalDtaRecord(const ThermalStatus& b, std::int32_t lines, std::int32_t blackDots,
                                           std::int32_t recordNumber, double printedAt);

}  // namespace talvesk::reports
