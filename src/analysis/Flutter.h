#pragma once
// Search for atrial flutter waves in the leads of one column.
//
// Each eligible lead is copied into LeadWorkA with its QRS complexes blanked
// (kNoSample), split into waves, and searched for a dominant, regular wave
// train (a sawtooth, or sharp peaks or troughs between the complexes). The
// lead's flutter amplitude goes to FlutterAmplitude, the sum over the leads to
// trepet, and the lead with the largest amplitude sets FlutterRate (waves per
// minute). Deciding on flutter is left to the rhythm analysis.

#include <cstdint>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

constexpr int kMaxFlutterWaves = 360;

// One wave of a lead: a maximum and the minimum after it (all 0 = none unless
// stated).
struct FlutterWave {
  std::int16_t MaxPos = 0, MaxValue = 0;
  std::int16_t MinPos = 0, MinValue = 0;
  std::int16_t MinPeriod = 0;  // from the previous wave's minimum to this one's
  std::int16_t Period = 0;     // from the previous wave's maximum to this one's
  std::int16_t RiseAmp = 0, FallAmp = 0;
  std::int16_t RiseWidth = 0, FallWidth = 0;
  std::int16_t RiseSlope = 0, FallSlope = 0;  // -100 = none
  std::int16_t GapBefore = 0, GapAfter = 0;   // last blanked sample crossed
  std::int16_t Prominence = 0;                // -100 = window could not grow
  std::int16_t Mark = 0;                      // 1 good, 2 acceptable, 0 neither
};

using FlutterField = std::int16_t FlutterWave::*;

struct FlutterDominants {
  std::int16_t DomPeriod = 0, DomMinPeriod = 0, DomFallWidth = 0, DomRiseWidth = 0;
  std::int16_t DomRise = 0, DomFall = 0, DomRiseSlope = 0, DomFallSlope = 0, DomProminence = 0;
};

// The working tables of one lead's search.
struct FlutterWork {
  Table<FlutterWave, 1, kMaxFlutterWaves> Waves;
  int WaveCount = 0;
  FlutterDominants Dom;
  std::int16_t FlutterQT = 0;  // QTNormSamples, for the searches
  // The fast-rate search: the lead with each blanked sample replaced by the
  // value before it, and what each cycle shows after its QRS.
  Table<std::int16_t, 1, kWorkRowLength> GapFree;
};

// The flutter search of every eligible lead of `column` (1 or 2): with fewer
// than 6 leads every lead, else leads I, II, III, aVL, aVF, V1, V2 and V6.
void FindFlutterWaves(WorkArea& wa, int column);

// The regular-wave search of one lead on LeadWorkA (QRS spans blanked).
// Returns true when a flutter wave train was accepted (and recorded).
bool FindSawtoothWaves(WorkArea& wa, FlutterWork& work, int column, int lead, int sampleRate);

// The search for sharp peaks (wa.StepSign = 1) or troughs (-1) on LeadWorkA.
void FindPeakedWaves(WorkArea& wa, FlutterWork& work, int column, int lead);

// Next minimum (maximum) of LeadWorkA from `from`; `gap` receives the last
// blanked position crossed (0 = none).
int NextWaveMinimum(const WorkArea& wa, int from, int& gap);
int NextWaveMaximum(const WorkArea& wa, int from, int& gap);

// Index (1-based) of the wave whose `field` has the most other qualifying
// waves within a tolerance that grows from startTol to maxTol until some wave
// has a neighbour; 0 when none. A wave qualifies by its MinPeriod (above
// `lower`, below `upper`), a field value above 0 and the test of `kind`
// (1 no blanked stretch crossed; 2, 6 none just after the maximum; 3, 5 none
// just before it; 4 the value within lower..upper; 7, 8 value set; 9 none).
int ModeOfWaves(const WorkArea& wa, const FlutterWork& work, FlutterField field, int kind, int startTol, int count,
                int upper, int lower, int maxTol);

}  // namespace talvesk::analysis
