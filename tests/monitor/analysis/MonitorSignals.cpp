/*
 * Builds the inputs of the live analysis tests and brings them into a work area. Synthetic beats
 * have their template offsets rescaled from 250 to 200 samples per second before generation, while
 * recorded leads are resampled by interpolation. Samples then reach the work area either by direct
 * writes to AnalysisWindow or one selection at a time through FeedMonitorSelection. Both ways take
 * their row order from monitorLeads, so a row stands for the same lead in each.
 */
#include "MonitorSignals.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "monitor/analysis/MonitorFeeding.h"

namespace talvesk::test {

namespace {
int at200(int offset250) { return static_cast<int>(std::lround(offset250 * 0.8)); }
WaveTemplate wave200(WaveTemplate w) {
  w.onset = at200(w.onset);
  w.peak = at200(w.peak);
  w.end = at200(w.end);
  return w;
}
}  // namespace

// Only offsets change, not amplitudes. Rounding can bring close nodes together: offsets 2 and 3
// both become 2.
BeatTemplate monitorTemplate(const BeatTemplate& at250) {
  BeatTemplate b = at250;
  for (auto& lead : b.leads) {
    lead.p = wave200(lead.p);
    lead.t = wave200(lead.t);
    for (auto& node : lead.qrs) node.offset = at200(node.offset);
  }
  return b;
}

SyntheticEcgSpec monitorSpec(int heartRate, int seconds, int firstOnset) {
  SyntheticEcgSpec spec;
  spec.samples = seconds * kMonitorRate;
  spec.firstQrsOnset = firstOnset;
  // A minute holds 12000 samples, so 75 beats give an interval of 160. Rounding shifts some rates
  // slightly: 90 gives 133 samples. The rate must not be zero.
  spec.rr = {static_cast<int>(std::lround(12000.0 / heartRate))};
  spec.normal = monitorTemplate(normalBeat());
  spec.ventricular = monitorTemplate(ventricularBeat());
  return spec;
}

std::vector<int> monitorLeads(int leadCount) {
  if (leadCount == 1) return {2};
  if (leadCount == 3) return {1, 2, 3};
  std::vector<int> all;
  for (int l = 1; l <= 12; ++l) all.push_back(l);
  return all;
}

std::unique_ptr<monitor::MonitorWorkArea> newWorkArea(int leadCount) {
  auto a = std::make_unique<monitor::MonitorWorkArea>();
  a->CallerLeadCount = leadCount;
  a->AnalysisLeadCount = static_cast<std::uint8_t>(leadCount);
  return a;
}

// The caller must leave 800 samples from first onward; first = 101 reads samples 101 to 900.
void setWindow(monitor::MonitorWorkArea& a, const SyntheticEcg& ecg, int leadCount, int first) {
  const auto leads = monitorLeads(leadCount);
  a.AnalysisLeadCount = static_cast<std::uint8_t>(leadCount);
  a.WindowLength = 800;
  for (int r = 1; r <= leadCount; ++r)
    for (int k = 1; k <= 800; ++k) a.AnalysisWindow(r, k) = ecg.sample(leads[static_cast<std::size_t>(r - 1)], first + k - 1);
}

// Both ends are one-based and inclusive.
int feedRecord(monitor::MonitorWorkArea& a, const std::array<std::vector<std::int16_t>, 12>& leads, int leadCount,
               int from, int to) {
  const auto shown = monitorLeads(leadCount);
  std::vector<std::int16_t> selection(shown.size());
  int windows = 0;
  for (int i = from; i <= to; ++i) {
    for (std::size_t r = 0; r < shown.size(); ++r)
      selection[r] = leads[static_cast<std::size_t>(shown[r] - 1)][static_cast<std::size_t>(i - 1)];
    if (monitor::FeedMonitorSelection(a, selection)) ++windows;
  }
  return windows;
}

int distanceToNearestR(const SyntheticEcg& ecg, int lead, int first, int r) {
  int best = std::numeric_limits<int>::max();
  for (const auto& beat : ecg.leadBeats) {
    const int peak = beat[static_cast<std::size_t>(lead - 1)].rPeak;
    // A peak of 0 marks no R in this lead; if no beat has one, the result stays at the largest
    // int.
    if (peak == 0) continue;
    best = std::min(best, std::abs(peak - (first + r - 1)));
  }
  return best;
}

// The record's leads at 200 per second, by linear interpolation between the
// 250-per-second samples, rounded half to even.
std::array<std::vector<std::int16_t>, 12> at200(const RealEcg& ecg) {
  std::array<std::vector<std::int16_t>, 12> out;
  // The last output sample never passes the last input sample: 2500 samples give 2000, ending at
  // position 2498.75.
  const int n = (ecg.samples - 1) * 4 / 5 + 1;
  for (int l = 1; l <= 12; ++l) {
    auto& lead = out[static_cast<std::size_t>(l - 1)];
    lead.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double t = k * 1.25;
      const int i = static_cast<int>(t);
      const double f = t - i;
      // Without a right neighbour the sample stands in for it. This happens when the last position
      // falls exactly on the final sample, as with 2501 samples.
      const double a = ecg.sample(l, i + 1), b = i + 2 <= ecg.samples ? ecg.sample(l, i + 2) : a;
      lead[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::nearbyint(a + (b - a) * f));
    }
  }
  return out;
}

}  // namespace talvesk::test
