#pragma once
// Synthetic input of the monitor's pipeline: the eight measured channels
// (I, II and the six chest electrodes against the common reference, in that
// order) at the device's 500 selections per second, in device units (about
// 500 units per millivolt). Every beat is a sum of Gaussian P, Q, R, S and T
// waves per lead; premature beats come early, wide and without P; seeded
// noise, pacing spikes and an electrode that is off (its input exactly 0 over
// a span) can be added.

#include <array>
#include <cstdint>
#include <vector>

namespace talvesk::test {

using MonitorInput = std::array<std::int16_t, 8>;

struct MonitorSignalSpec {
  int selections = 5000;
  int rr = 400;                 // selections between normal beats (75 per minute)
  int firstR = 250;             // selection of the first R top
  std::vector<int> premature;   // beat numbers (from 0), ventricular, each 60 % of the RR after the beat before
  double noise = 0;             // standard deviation in device units
  unsigned seed = 1;
  std::vector<int> pacing;      // selections of pacing spikes (one selection wide)
  int pacingAmplitude = 700;
  int offInput = -1;            // input held at exactly 0 over [offFrom, offTo)
  int offFrom = 0;
  int offTo = 0;
};

std::vector<MonitorInput> GenerateMonitorSignal(const MonitorSignalSpec& spec);
// R tops (selection numbers from 0) the generator placed.
std::vector<int> MonitorBeatPositions(const MonitorSignalSpec& spec);

}  // namespace talvesk::test
