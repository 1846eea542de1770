#include "MonitorSignal.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace talvesk::test {
namespace {

struct Wave {
  double offset;  // selections from the R top
  double width;   // Gaussian sigma in selections
  double height;  // device units
};

// Per measured lead (I, II, V1..V6) the waves of a normal and of a premature
// ventricular beat.
const std::array<std::array<Wave, 5>, 8>& normalWaves() {
  static const std::array<std::array<Wave, 5>, 8> w = {{
      {{{-90, 12, 40}, {-12, 4, -30}, {0, 5, 400}, {12, 4, -60}, {150, 28, 90}}},
      {{{-90, 12, 60}, {-12, 4, -40}, {0, 5, 600}, {12, 4, -80}, {150, 28, 120}}},
      {{{-90, 12, 20}, {-12, 4, 60}, {0, 5, 150}, {12, 5, -500}, {150, 28, -40}}},
      {{{-90, 12, 30}, {-12, 4, 40}, {0, 5, 300}, {12, 5, -450}, {150, 28, 60}}},
      {{{-90, 12, 40}, {-12, 4, -30}, {0, 5, 500}, {12, 5, -300}, {150, 28, 100}}},
      {{{-90, 12, 40}, {-12, 4, -40}, {0, 5, 700}, {12, 5, -150}, {150, 28, 120}}},
      {{{-90, 12, 40}, {-12, 4, -40}, {0, 5, 650}, {12, 4, -80}, {150, 28, 110}}},
      {{{-90, 12, 40}, {-12, 4, -30}, {0, 5, 500}, {12, 4, -50}, {150, 28, 90}}},
  }};
  return w;
}

double waveSum(const std::array<Wave, 5>& waves, double t, bool ventricular) {
  double v = 0;
  for (std::size_t k = 0; k < waves.size(); ++k) {
    Wave w = waves[k];
    if (ventricular) {
      if (k == 0) continue;  // no P
      w.width *= k == 4 ? 1.2 : 2.5;
      w.offset *= k == 4 ? 1.1 : 2.5;
      if (k == 4) w.height = -w.height * 1.5;  // discordant T
      if (k == 2) w.height *= 1.3;
    }
    const double d = (t - w.offset) / w.width;
    if (std::abs(d) < 8) v += w.height * std::exp(-0.5 * d * d);
  }
  return v;
}

}  // namespace

std::vector<int> MonitorBeatPositions(const MonitorSignalSpec& spec) {
  std::vector<int> r;
  // Normal beats keep their places on the grid of the RR (a compensatory
  // pause after premature ones); a premature beat comes at 60 % of the RR
  // after the beat before it, so two in a row are a couplet.
  int grid = spec.firstR;
  for (int beat = 0;; ++beat, grid += spec.rr) {
    const bool early = std::find(spec.premature.begin(), spec.premature.end(), beat) != spec.premature.end();
    const int pos = !early ? grid : r.empty() ? grid - spec.rr * 2 / 5 : r.back() + spec.rr * 3 / 5;
    if (pos >= spec.selections) break;
    r.push_back(pos);
  }
  return r;
}

std::vector<MonitorInput> GenerateMonitorSignal(const MonitorSignalSpec& spec) {
  const auto beats = MonitorBeatPositions(spec);
  std::vector<int> ventricular;
  for (int b : spec.premature)
    if (b >= 0 && b < static_cast<int>(beats.size())) ventricular.push_back(beats[static_cast<std::size_t>(b)]);
  std::mt19937 rng(spec.seed);
  std::normal_distribution<double> noise(0.0, spec.noise > 0 ? spec.noise : 1.0);
  std::vector<MonitorInput> out(static_cast<std::size_t>(spec.selections));
  for (int s = 0; s < spec.selections; ++s) {
    std::array<double, 8> lead{};
    for (int r : beats) {
      if (std::abs(s - r) > 500) continue;
      const bool v = std::find(ventricular.begin(), ventricular.end(), r) != ventricular.end();
      for (int i = 0; i < 8; ++i) lead[static_cast<std::size_t>(i)] += waveSum(normalWaves()[static_cast<std::size_t>(i)], s - r, v);
    }
    if (std::find(spec.pacing.begin(), spec.pacing.end(), s) != spec.pacing.end())
      for (auto& l : lead) l += spec.pacingAmplitude;
    // The chest electrodes are measured against the common reference, which
    // stands a third of I + II above the central terminal.
    const double reference = (lead[0] + lead[1]) / 3.0;
    for (int i = 0; i < 8; ++i) {
      double v = lead[static_cast<std::size_t>(i)] + (i >= 2 ? reference : 0.0);
      if (spec.noise > 0) v += noise(rng);
      if (i == spec.offInput && s >= spec.offFrom && s < spec.offTo) v = 0;
      out[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
          static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
  }
  return out;
}

}  // namespace talvesk::test
