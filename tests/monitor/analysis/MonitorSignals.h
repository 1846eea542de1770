#pragma once
// Signals for the live analysis tests: synthetic ECGs at 200 samples per
// second with known beats (the test support's generator with its templates
// taken to 200 per second), the rows of a 1-, 3- or 12-lead monitor, and
// feeding a work area selection by selection.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "RealEcg.h"
#include "SyntheticEcg.h"
#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::test {

constexpr int kMonitorRate = 200;

// The generator's templates with every offset taken from 250 to 200 samples
// per second.
BeatTemplate monitorTemplate(const BeatTemplate& at250);

// A spec at 200 per second: `seconds` long, a steady heart rate, the first QRS
// onset at `firstOnset`.
SyntheticEcgSpec monitorSpec(int heartRate, int seconds, int firstOnset = 60);

// The leads a monitor with `leadCount` analysed leads shows, in ring row
// order: 1 lead II; 3 leads I, II, III; 12 leads all.
std::vector<int> monitorLeads(int leadCount);

// A fresh, zeroed work area on the heap (it is several megabytes).
std::unique_ptr<monitor::MonitorWorkArea> newWorkArea(int leadCount);

// Sets AnalysisWindow rows 1..leadCount to samples first..first+799 of the
// record's monitor leads, as the smoothing would find them.
void setWindow(monitor::MonitorWorkArea& a, const SyntheticEcg& ecg, int leadCount, int first = 1);

// Feeds samples from..to of the record's monitor leads as selections; returns
// the number of windows analysed.
int feedRecord(monitor::MonitorWorkArea& a, const std::array<std::vector<std::int16_t>, 12>& leads, int leadCount,
               int from, int to);

// The beat of `ecg` whose R peak in `lead` lies nearest to window sample
// `r` of a window starting at record sample `first`; the distance in samples.
int distanceToNearestR(const SyntheticEcg& ecg, int lead, int first, int r);

// The record's leads at 200 per second, by linear interpolation between the
// 250-per-second samples, rounded half to even.
std::array<std::vector<std::int16_t>, 12> at200(const RealEcg& ecg);

}  // namespace talvesk::test
