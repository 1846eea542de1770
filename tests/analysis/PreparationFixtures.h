#pragma once
// Helpers of the column-preparation and R-vertex tests.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AnalysisFixtures.h"
#include "analysis/ColumnPrep.h"
#include "analysis/RecordLoading.h"

namespace talvesk::test {

// The loader with the column preparation as its only stage.
inline analysis::AnalysisStages preparationStages() {
  analysis::AnalysisStages s;
  s.PrepareColumnSignals = analysis::PrepareColumnSignals;
  return s;
}

// A normal rhythm at `rate` beats per minute whose QT follows the rate
// (Bazett: T onset, peak and end scale with the square root of RR).
inline SyntheticEcgSpec rhythmAt(int rate, int seconds = 10) {
  SyntheticEcgSpec spec;
  spec.samples = seconds * kEcgRate;
  spec.rr = {15000 / rate};
  const double f = std::sqrt(60.0 / rate);
  for (auto& lead : spec.normal.leads) {
    lead.t.onset = static_cast<int>(std::lround(lead.t.onset * f));
    lead.t.peak = static_cast<int>(std::lround(lead.t.peak * f));
    lead.t.end = static_cast<int>(std::lround(lead.t.end * f));
  }
  return spec;
}

// Loads the ECG as a record of `channels` leads and prepares its columns.
inline std::unique_ptr<analysis::WorkArea> preparedArea(const SyntheticEcg& ecg, int channels,
                                                        const std::function<void(analysis::AnalysisRecord&)>& adjust = {}) {
  auto record = recordFrom(ecg);
  record.LeadList[0] = static_cast<std::int16_t>(channels);
  if (adjust) adjust(record);
  auto wa = analysis::makeWorkArea();
  analysis::LoadAnalysisRecord(*wa, record, true, false, preparationStages());
  return wa;
}

// A work area holding one lead of the given samples (lead 1, N = their count;
// the rest of the row stays 0), laid out as a one-channel record.
inline std::unique_ptr<analysis::WorkArea> areaWithLead(const std::vector<int>& samples, int lead = 1) {
  auto wa = analysis::makeWorkArea();
  wa->AnalysisSampleCount = static_cast<std::int32_t>(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    wa->EcgSamples(lead, static_cast<int>(i) + 1) = static_cast<std::int16_t>(samples[i]);
  wa->ChannelCount = 1;
  wa->LeadOrder[1] = static_cast<std::int16_t>(lead);
  return wa;
}

// Repeatable pseudo-random whole numbers for generated test signals.
class TestRandom {
 public:
  explicit TestRandom(std::uint32_t seed) : m_seed(seed) {}
  // A number in 0 .. range - 1.
  int next(int range) {
    m_seed = m_seed * 1103515245u + 12345u;
    return static_cast<int>((m_seed >> 8) % static_cast<std::uint32_t>(range));
  }

 private:
  std::uint32_t m_seed;
};

}  // namespace talvesk::test
