// The monitor's pipeline on one core, from the device's selections (eight
// channels at 500 per second) to the twelve leads: the hub, the line filter
// beside the averager, the averager to the recording rate, the conversion with
// electrode control and the ring writes, and the accumulator of a recording.
// Counted in device selections per second; the device gives 500, and the goal
// is at least a hundred times that, so a recording never lags.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "monitor/Converter8To12.h"
#include "monitor/SelectionFilters.h"

namespace {

using namespace talvesk::monitor;

// Ten seconds of device selections: a beat every 0.8 s on a slow drift, noise.
std::vector<TSelections> deviceSelections() {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 4.0);
  std::vector<TSelections> out(5000, TSelections(8));
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double t = static_cast<double>(n) / 500.0;
    const double beat = std::exp(-std::pow(std::fmod(t, 0.8) - 0.3, 2) / 0.0002);
    for (std::size_t c = 0; c < 8; ++c)
      out[n][c] = static_cast<std::int16_t>(40 * std::sin(0.5 * t + c) + (300.0 + 20.0 * c) * beat + noise(rng));
  }
  return out;
}

void BM_DeviceSelectionsToTwelveLeads(benchmark::State& state) {
  const auto input = deviceSelections();
  const auto rate = static_cast<std::uint16_t>(state.range(0));
  TChanels hub;
  hub.SetChanelCount(8);
  TAverager averager(&hub, 2);
  averager.SetRecordingRate(rate);
  TLineFilter filter(&hub, 125);
  std::int64_t checked = 0;
  filter.OnSelections = [&](const TSelections& s) { checked += s[0]; };
  MonitorRings rings;
  rings.ShownLeadSet = 0x1FFE;
  TSelectionsConverter8To12 converter(&averager, rings);
  std::atomic<std::uint8_t> control{1};
  converter.SetCheckSwitch(&control);
  TSelectionsAccumulator accumulator(&converter, 7500);
  accumulator.Accumulating = true;
  for (auto _ : state) {
    for (const auto& s : input) hub.Put(s);
  }
  benchmark::DoNotOptimize(checked);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["x_device_rate"] =
      benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::int64_t>(input.size())) / 500.0,
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DeviceSelectionsToTwelveLeads)->Arg(200)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
