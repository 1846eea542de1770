#include "devices/RecordingModes.h"

#include <algorithm>
#include <array>

#include "core/IniFile.h"
#include "core/W12ECGObj.h"

namespace talvesk::devices {

namespace {

// The rest ECG's length; an unset one records the usual 10 s.
std::uint16_t restSeconds(const RecordingGlobals& g) {
  return static_cast<std::uint16_t>(g.ECGDlitelnost > 0 ? g.ECGDlitelnost : 10);
}

void format(TW12ECGObj& ecg, int leads, int seconds) {
  ecg.SetECGFormat(static_cast<std::uint8_t>(leads), static_cast<std::uint16_t>(seconds), kRecordingRate);
}

}  // namespace

std::uint16_t RegLeadsOf(int mode, std::uint16_t callerMask) {
  switch (mode) {
    case 0: return leadmask::kAll;
    case 1: return leadmask::kFirstGroup;
    case 2: return leadmask::kSecondGroup;
    case 8:
    case 9: return leadmask::kV1V3;
    case 19: return leadmask::kLimb;
    default: return callerMask;
  }
}

std::optional<std::uint16_t> PrepareRecording(TW12ECGObj& ecg, const RecordingRequest& r, RecordingGlobals& g) {
  if (r.mode < 0 || r.mode >= kRecordingModes) return std::nullopt;
  const std::uint16_t regLeads = RegLeadsOf(r.mode, r.leadMask);
  ecg.VisLead = -1;
  ecg.SetNeb(r.nehb);

  const std::optional<std::uint8_t> type = ECGTypeOfRecordingMode(r.mode);
  if (type) {
    ecg.SetECGType(*type);
    if (r.mode == 3 || r.mode == 4) ecg.VisLead = static_cast<std::int16_t>(std::clamp(r.longLeadItem, 0, 11));
    switch (*type) {
      case 0:
        if (r.mode == 0) format(ecg, 12, g.VerificationMode ? 10 : restSeconds(g));
        else format(ecg, 6, restSeconds(g));  // one electrode group
        break;
      case 15:
        ecg.SetStrok(6);
        format(ecg, 6, restSeconds(g));
        break;
      case kLongLeadECGType: {
        const int channels = ecg.VisLead == 0 || ecg.VisLead == 1 ? 1 : 3;
        if (r.mode == 3) format(ecg, channels, 30);
        else if (r.mode == 4) format(ecg, channels, 60);
        else if (r.mode == 5) format(ecg, 1, 180);
        else if (r.mode == 12) format(ecg, 3, 90);
        else if (r.mode == 18) {
          ecg.SetStrok(12);
          format(ecg, 12, 90);
        }
        break;
      }
      case 2: case 3: case 7: case 8: case 9: case 10: case 11: case 12: case 24: case 25:
        g.TestLeadsCount = std::max(g.TestLeadsCount, 3);
        format(ecg, std::min(g.TestLeadsCount, 12), 5);
        break;
      case 4: case 5: case 6: case 16:
        g.TestLeadsCount = 3;
        g.ProbeLeadCount = 3;
        format(ecg, 3, 5);
        if (*type == 4) ecg.SetNeb(r.nehb);
        break;
      case 17:
        g.TestLeadsCount = 6;
        g.ProbeLeadCount = 6;
        format(ecg, 6, 5);
        break;
      default: break;
    }
  }

  // Channel k records the k-th lead of the mask, in lead order.
  for (std::uint8_t ch = 1; ch <= 12; ++ch) ecg.SetChannelLead(ch, 0);
  std::uint8_t channel = 1;
  for (std::uint8_t lead = 1; lead <= 15; ++lead)
    if (regLeads & (1u << lead)) ecg.SetChannelLead(channel++, lead);

  ecg.Pacemaker = r.pacemaker;
  ecg.BreathMark = 0;
  return regLeads;
}

double KVXScaleCoefFor(int firmware) { return firmware == 3 || firmware > 12 ? 1.0 : 0.51; }

std::string MonitorLibraryFile(int cardiomodule) {
  switch (cardiomodule) {
    case 0: return "libKVX_XP.so";
    case 2: return "libKVX_USB.so";
    case 3: return "libVORNAL_XP.so";
    case 4: return "libKVX_STM.so";
    default: return "libKVX_500_XP.so";
  }
}

int ChooseDeviceCode(IniFile& settings, int detected, int firmware) {
  int code = detected;
  if (code != 0) settings.writeInteger("options", "cardiomodule", code);
  else code = settings.readInteger("Options", "cardiomodule", 2);
  if (code == 2) settings.writeFloat("Options", "KVXScaleCoef", KVXScaleCoefFor(firmware));
  return code;
}

bool PacemakerOf(int diagnosis1, int diagnosis2, bool pacemakerBox) {
  return diagnosis1 == 21 || diagnosis2 == 21 || pacemakerBox;
}

}  // namespace talvesk::devices
