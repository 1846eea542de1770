#pragma once
// The cardiomodule's recording modes 0..25 and how each prepares the ECG
// container before the monitor library records into it: the ECG type, the
// channels and seconds, the layout and the channel map. The monitor library
// reads the prepared shape and the fields after the sample buffers (the long
// lead, the pacemaker, the patient number, the firmware number and the
// verification flag); every recording path prepares it here.

#include <cstdint>
#include <optional>
#include <string>

namespace talvesk {
class IniFile;
class TW12ECGObj;
}  // namespace talvesk

namespace talvesk::devices {

inline constexpr int kRecordingModes = 26;
inline constexpr int kRecordingRate = 250;

// Lead masks (bit n = lead n, 1 I .. 12 V6) the modes fix.
namespace leadmask {
inline constexpr std::uint16_t kAll = 8190;          // all twelve
inline constexpr std::uint16_t kFirstGroup = 910;    // I, II, III, V1, V2, V3
inline constexpr std::uint16_t kSecondGroup = 7280;  // aVR, aVL, aVF, V4, V5, V6
inline constexpr std::uint16_t kV1V3 = 896;          // V1, V2, V3
inline constexpr std::uint16_t kLimb = 126;          // I .. aVF
}  // namespace leadmask

// The channel mask of a recording in `mode`: fixed for modes 0, 1, 2, 8, 9
// and 19, the caller's for the others.
std::uint16_t RegLeadsOf(int mode, std::uint16_t callerMask);

// The program-wide values a recording reads and sets.
struct RecordingGlobals {
  int ECGDlitelnost = 10;       // seconds of a rest ECG
  int TestLeadsCount = 3;       // leads of a functional test
  int ProbeLeadCount = 0;       // the current record's probe channel count
  bool VerificationMode = false;
  int CardiomoduleFirmware = -1;  // the last firmware number read, -1 unread
};

struct RecordingRequest {
  int mode = 0;                 // 0..25
  std::uint16_t leadMask = 0;   // used by the modes whose mask is not fixed
  std::uint8_t nehb = 0;        // the container's Nehb field
  int longLeadItem = 1;         // modes 3 and 4: the long-lead dialog's item (0 I .. 11 V6)
  bool pacemaker = false;       // referral code 21 or the pacemaker box ticked
};

// Prepares `ecg` for `request` (mode, type, format, layout, channel map, long
// lead, Nehb, pacemaker, inspiration mark cleared) and gives the channel mask.
// Modes 22 and 23 change only the mask and the channel map. A mode outside
// 0..25 gives nothing and leaves the container as it was.
std::optional<std::uint16_t> PrepareRecording(TW12ECGObj& ecg, const RecordingRequest& request,
                                              RecordingGlobals& globals);

// The monitor's scale coefficient of the USB cardiomodule for a firmware
// number: 1.0 for firmware 3 and above 12, else (also for -1, unread) 0.51.
double KVXScaleCoefFor(int firmware);

// The monitor library of a device code, as a file of the CommDll folder:
// 2 libKVX_USB.so, 4 libKVX_STM.so; the other codes name libraries this
// system does not deliver but loads when present.
std::string MonitorLibraryFile(int cardiomodule);

// The device code a recording uses: a detected code (not 0) is written to
// [options] cardiomodule and used, otherwise the stored one (default 2); for
// code 2 [Options] KVXScaleCoef is written from `firmware`. Failures of the
// file are ignored.
int ChooseDeviceCode(IniFile& settings, int detected, int firmware);

// Whether a recording marks the pacemaker: a referral diagnosis code 21 or
// the pacemaker box.
bool PacemakerOf(int diagnosis1, int diagnosis2, bool pacemakerBox);

}  // namespace talvesk::devices
