#pragma once
// The cardiomodule's monitor library as the recording code sees it: a
// recording is started for a lead set, delivers its samples in blocks of
// frames and is stopped; a refusal or a broken link gives the library's
// reason. The library binding implements IMonitorDevice; tests hand in a
// device that plays a stored ECG. RecordFromMonitor turns one recording into
// the ECG container, the way every registration path fills it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvesk {
class TW12ECGObj;
}

namespace talvesk::platform {

struct MonitorRequest {
  int kind = 0;                // registration kind of the work place (6 on inspiration, 3 long lead ...)
  std::uint16_t leadMask = 0;  // bit n = lead n: 1..12 I..V6
  int nehbType = 0;            // Nehb leads: 0 none, 1 on the limb electrodes, 2 on the chest electrodes C1..C3
  int visLead = -1;            // long lead: 0-based index of the chosen lead, -1 none
  int seconds = 5;
  int rate = 250;
};

class IMonitorDevice {
 public:
  virtual ~IMonitorDevice() = default;
  // Starts a recording of `channels` channels; false with the reason in error().
  virtual bool start(const MonitorRequest& request, int channels) = 0;
  // Fills `frames` with whole frames (one sample per channel, in channel
  // order) and gives the number of frames; 0 when the recording has ended,
  // negative on a link error (reason in error()).
  virtual int samples(std::span<std::int16_t> frames) = 0;
  virtual void stop() = 0;
  virtual std::string error() const = 0;
};

// The leads a mask records, in channel order (ascending, at most 12).
std::vector<int> leadsOfMask(std::uint16_t mask);
// The lead codes of the channels of a request: the mask's leads, or the
// three Nehb leads D, A, J (13..15) of a Nehb recording.
std::vector<int> channelLeads(const MonitorRequest& request);

// Records `request.seconds` at `request.rate` through `device` into `ecg`:
// its format, the ECG type of the kind, the channels' lead codes, the Nehb
// type and the long lead. The device is stopped in every case. A recording
// that ends early keeps what arrived (the rest stays 0). False with the
// reason when the device refuses or the link breaks; `ecg` is then left as
// it was.
bool RecordFromMonitor(IMonitorDevice& device, const MonitorRequest& request, TW12ECGObj& ecg,
                       std::string* error);

}  // namespace talvesk::platform
