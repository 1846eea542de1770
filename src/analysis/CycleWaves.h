#pragma once
// Stage 2 of the measurement: the T end and QT of every cardiocycle, the
// record's typical QT, the tremor grade of each lead, the five-sample block
// means (LeadsMean5) that stage 3 works on, refined around each QRS complex,
// trimming of small edge waves of the QRS points, and the flutter-wave search.

#include <cstdint>
#include <functional>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Routines of cycle detection that stage 2 runs again on its own results. A
// routine that is not given is skipped (its tables keep what cycle detection
// left there; without CountSegmentExtrema every T-P segment counts as calm).
struct CycleMarkRoutines {
  // Sets X6[column, cycle] again from the leads' onsets on their isoline.
  std::function<void(WorkArea&, int column, int cycle)> SetColumnCycleMark;
  // izl and diz of every lead of the column before the cycle; stage 2 passes flag 1.
  std::function<void(WorkArea&, int flag, int column, int cycle)> FindLeadIsolineSegments;
  // The mean swing of the stretch first..last of a lead into SegmentSwingMean.
  std::function<void(WorkArea&, int first, int last, int lead, int mode)> CountSegmentExtrema;
};

// The routines of cycle detection the program uses.
const CycleMarkRoutines& cycleDetectionRoutines();

// Stage 2. Refuses the record (AnalysisFailed, reason line) when cycle
// detection left no heart rate (Css or R_R not above 0); otherwise it never
// refuses: a cycle it cannot measure is marked unusable (Eks 3).
void MeasureCycleWaves(WorkArea& wa, const CycleMarkRoutines& routines);
// The stage as the measurement driver runs it.
void MeasureCycleWaves(WorkArea& wa);

// Steps of the stage that tests and the dumps may run alone:
// LeadsMean5 of every analysed lead: the rounded mean of each 5-sample block at
// its middle sample, kNoSample elsewhere; a last part block of 3 or 4 samples
// repeats the mean before it 5 samples on, one of 1 or 2 samples is dropped.
void ComputeBlockMeans(WorkArea& wa);
// The five-sample block means of ComputeBlockMeans for `blocks` whole blocks:
// block k covers samples[5k .. 5k + 4] and writes the rounded mean of its five
// samples to means[5k + 2] and kNoSample to the block's other four entries.
// `samples` and `means` lie in distinct rows. The stage-4 re-measurement takes
// the means of the averaged complex with it.
void WriteBlockMeans(const std::int16_t* samples, std::int16_t* means, int blocks);
// Whether sample x of a row (entry x - 1 is sample x) is the first of a short
// pause inside a steep run of a QRS: the steps into x and out of x + 1 go the
// same way by 2 or more, and the step between them is smaller than both.
bool SteepPause(const std::int16_t* row, int x);
// SteepPause of samples x .. x + 7 at once, two mask bits each (bits 2j and
// 2j + 1 set for a pause at x + j); reads samples x - 1 .. x + 9.
unsigned SteepPauseBits(const std::int16_t* row, int x);
// TypicalQT: the CycleQT closest to all others (cycles with Eks below 3). While
// at most a third of those cycles lie more than 10 samples from it, a T end
// more than 10 samples later or 15 earlier than it moves to X6 + TypicalQT
// (within the record and before the next cycle's onset).
void CorrectByTypicalQT(WorkArea& wa);
// TPSegmentLength and TPSegmentExtrema of the lead's cycles 2..Cikl and its
// tremor grade Trem: the mean swing over the long T-P segments, 0 when there
// are not more than two of them per 10 seconds.
void GradeTremor(WorkArea& wa, const CycleMarkRoutines& routines, int column, int lead);

// The amplitude |E(a) - E(b)| of a wave edge of `lead` and the distance the
// signal stays on the far side of the reference point (a for dir +1, b for
// dir -1), walking from the other point in direction dir. `valid` is false
// when a or b lies outside the record.
struct WaveStepResult {
  int amplitude = 0;
  int distance = 0;
  bool valid = false;
};
WaveStepResult WaveStep(const WorkArea& wa, int lead, int a, int b, int dir);
// Whether WaveStep(wa, lead, a, b, dir) (dir +1 or -1) is valid with an
// amplitude below `tolerance` and a distance of 1: a wave edge of one sample.
// The walk goes no further than that answer needs.
bool IsOneSampleEdge(const WorkArea& wa, int lead, int a, int b, int dir, int tolerance);

// Removes small waves at the onset (side 0) or end (side 1) of the QRS points
// of one lead's cycle, within a tolerance set by the lead's tremor grade.
void TrimComplexEdges(WorkArea& wa, int lead, int cycle, int side);

}  // namespace talvesk::analysis
