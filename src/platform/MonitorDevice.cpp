/*
 * Runs one recording from a monitor device and stores it in an ECG container. The request is first
 * turned into a list of lead codes, whose length fixes the channel count for the device, the
 * sample block and the container. Samples are gathered in a local buffer, and the container is
 * filled only after the last block has been read.
 */
#include "platform/MonitorDevice.h"

#include <algorithm>

#include "core/W12ECGObj.h"

namespace talvesk::platform {

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Stops the device however the recording ends.
struct StopGuard {
  IMonitorDevice& device;
  ~StopGuard() { device.stop(); }
};

}  // namespace

std::vector<int> leadsOfMask(std::uint16_t mask) {
  std::vector<int> leads;
  // Bit 0 is ignored. Mask 0x0006 has bits 1 and 2 set and gives leads 1 and 2.
  for (int lead = 1; lead <= 15 && leads.size() < 12; ++lead)
    if (mask & (1u << lead)) leads.push_back(lead);
  return leads;
}

std::vector<int> channelLeads(const MonitorRequest& request) {
  if (request.nehbType != 0) return {13, 14, 15};
  return leadsOfMask(request.leadMask);
}

bool RecordFromMonitor(IMonitorDevice& device, const MonitorRequest& request, TW12ECGObj& ecg, std::string* error) {
  const std::vector<int> leads = channelLeads(request);
  const int channels = static_cast<int>(leads.size());
  if (channels == 0) return fail(error, "Не выбрано ни одного отведения");
  if (request.seconds < 1 || request.rate < 1) return fail(error, "Неверная длительность записи");
  const std::size_t total = static_cast<std::size_t>(request.seconds) * static_cast<std::size_t>(request.rate);

  if (!device.start(request, channels)) return fail(error, device.error());
  // Placed after a successful start, so a refused start is not followed by stop().
  StopGuard guard{device};
  TUnPackedECG recorded(static_cast<std::size_t>(channels), PUnPackedECGLead(total, 0));
  // Room for 250 frames per call, whatever the rate.
  std::vector<std::int16_t> block(static_cast<std::size_t>(channels) * 250);
  std::size_t at = 0;
  while (at < total) {
    const int frames = device.samples(block);
    // The reason is copied before the guard stops the device on the way out.
    if (frames < 0) return fail(error, device.error());
    if (frames == 0) break;
    // Drops frames beyond the requested length: with 1250 wanted and 1200 stored, a block of 200
    // gives only 50.
    const std::size_t taken = std::min(static_cast<std::size_t>(frames), total - at);
    for (std::size_t f = 0; f < taken; ++f)
      for (int ch = 0; ch < channels; ++ch)
        recorded[static_cast<std::size_t>(ch)][at + f] = block[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)];
    at += taken;
  }

  if (!ecg.SetECGFormat(static_cast<std::uint8_t>(channels), static_cast<std::uint16_t>(request.seconds),
                        static_cast<std::uint16_t>(request.rate)))
    return fail(error, ecg.LastError());
  ecg.SetECGType(ECGTypeOfRecordingMode(request.kind).value_or(0));
  ecg.SetNeb(static_cast<std::uint8_t>(request.nehbType));
  // Clears codes left from an earlier recording, which may have had more channels.
  ecg.Header.ChannelLeads.fill(0);
  for (int ch = 0; ch < channels; ++ch) ecg.Header.ChannelLeads[static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(leads[static_cast<std::size_t>(ch)]);
  ecg.Header.Strok = static_cast<std::uint8_t>(channels);
  ecg.VisLead = static_cast<std::int16_t>(request.visLead);
  ecg.SetUnPackedECG(recorded);
  return true;
}

}  // namespace talvesk::platform
