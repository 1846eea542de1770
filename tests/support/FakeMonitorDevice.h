#pragma once
// A cardiomodule that plays a stored 12-lead ECG: each channel of a recording
// gives the samples of its lead (a Nehb recording plays leads I, II, III),
// from the start of the record, in blocks. It keeps every request it was
// given; a refusal at the start, a link error after some frames and single
// planted sample values can be set for the tests of the failure paths.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RealEcg.h"
#include "platform/MonitorDevice.h"

namespace talvesk::test {

class FakeMonitorDevice : public platform::IMonitorDevice {
 public:
  explicit FakeMonitorDevice(RealEcg ecg) : m_ecg(std::move(ecg)) {}

  std::vector<platform::MonitorRequest> requests;
  int stops = 0;
  bool refuseStart = false;
  int failAfterFrames = -1;  // a link error once this many frames have been given
  // Sample i (1-based) of channel c (1-based) of every recording.
  std::map<std::pair<int, int>, std::int16_t> planted;

  bool start(const platform::MonitorRequest& request, int channels) override {
    if (refuseStart) {
      m_error = "Кардиомодуль не отвечает";
      return false;
    }
    requests.push_back(request);
    m_leads.clear();
    for (int lead = 1; lead <= 12 && static_cast<int>(m_leads.size()) < channels; ++lead)
      if (request.nehbType != 0 ? lead <= 3 : (request.leadMask & (1u << lead)) != 0) m_leads.push_back(lead);
    m_at = 0;
    return true;
  }
  int samples(std::span<std::int16_t> frames) override {
    const std::size_t channels = m_leads.size();
    if (channels == 0) return 0;
    if (failAfterFrames >= 0 && m_at >= failAfterFrames) {
      m_error = "Связь с кардиомодулем потеряна";
      return -1;
    }
    const int room = static_cast<int>(frames.size() / channels);
    const int n = std::min(room, m_ecg.samples - m_at);
    for (int f = 0; f < n; ++f)
      for (std::size_t ch = 0; ch < channels; ++ch) {
        const int index = m_at + f + 1;
        const auto p = planted.find({static_cast<int>(ch) + 1, index});
        frames[static_cast<std::size_t>(f) * channels + ch] = p != planted.end() ? p->second : m_ecg.sample(m_leads[ch], index);
      }
    m_at += n;
    return n;
  }
  void stop() override { ++stops; }
  std::string error() const override { return m_error; }

  const RealEcg& ecg() const { return m_ecg; }

 private:
  RealEcg m_ecg;
  std::vector<int> m_leads;
  int m_at = 0;
  std::string m_error;
};

}  // namespace talvesk::test
