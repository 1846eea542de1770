#pragma once
// The identity of the USB cardiomodule: its number (from the serial word the
// device reports), its firmware number and its working mode, each read over
// the FTDI link, and the header check that lists every FTDI device with the
// identity of each cardiomodule.
//
// The reads act only while `[Options] cardiomodule` is 2 (the USB
// cardiomodule) and exactly one attached device describes itself as a
// cardiomodule; they never throw: every failure gives -1 (the mode read an
// empty text) and keeps its reason in lastFailure(). The device is open only
// inside one read and is reset and closed on every path, because the monitor
// library opens the same device afterwards.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/FtdiBus.h"

namespace talvesk::platform {

class ICardiomoduleDetector;

inline constexpr int kIdentityBaudRate = 230400;
inline constexpr int kIdentityTimeoutMs = 500;

// The number a device reports as its 8-byte serial word: the upper 32 bits of
// the little-endian word (reply bytes 5..8), masked and with its bits
// rearranged by one fixed permutation, as a signed number. Every place that
// derives a cardiomodule number uses this function, so one device always has
// one number.
std::int32_t cardiomoduleNumberOfReply(const std::array<std::uint8_t, 8>& reply);

// "Режим работы:" and one line per set bit 0..9 when the device answered, then
// the flag word in decimal; lines end with a carriage return.
std::string cardiomoduleModeText(bool answered, std::uint16_t flags);

// A cardiomodule's description: exactly "TALVESK-12D", "TALVESK-12" or
// "TALVESK-PC"; the firmware read also takes any text that begins with
// "TALVESK-12".
bool isCardiomoduleDescription(const std::string& description, bool firmwareRead = false);

class CardiomoduleIdentity {
 public:
  using Sleep = std::function<void(int ms)>;
  // How the number read asks: the settings window purges and waits around each
  // of its ten queries; the older window sends ten queries at once and reads
  // once.
  enum class NumberQueries { Cycles, Burst };

  // `iniFile` is the ecg.ini that holds `cardiomodule`.
  CardiomoduleIdentity(IFtdiDevices& devices, std::filesystem::path iniFile, Sleep sleep = {});

  std::int32_t readNumber(NumberQueries queries = NumberQueries::Cycles);
  std::int32_t readFirmware();
  std::string readMode();

  const std::string& lastFailure() const { return m_failure; }

 private:
  class Session;
  enum class Kind { Number, Firmware, Mode };
  bool cardiomoduleSelected();
  // Finds the one cardiomodule and opens it with the link settings; nullptr
  // (and the reason) otherwise.
  std::unique_ptr<Session> open(Kind kind);

  IFtdiDevices& m_devices;
  std::filesystem::path m_iniFile;
  Sleep m_sleep;
  std::string m_failure;
};

// The header check: runs the detection (a code found is written to
// `cardiomodule` of `iniFile`), deletes header.txt in `programDir`, and with
// `cardiomodule` 2 lists every FTDI device (a device whose description equals
// the one listed just before it is skipped) with the number, firmware and mode
// of each cardiomodule. The report is written to header.txt as one
// Windows-1251 line and returned (lines separated by carriage returns);
// nothing when `cardiomodule` is not 2. A failure to write header.txt gives
// the report with `writeError` set.
struct HeaderCheckResult {
  std::string report;
  std::string writeError;
};
std::optional<HeaderCheckResult> runHeaderCheck(IFtdiDevices& devices, ICardiomoduleDetector& detector,
                                                const std::filesystem::path& iniFile,
                                                const std::filesystem::path& programDir,
                                                CardiomoduleIdentity::Sleep sleep = {});

}  // namespace talvesk::platform
