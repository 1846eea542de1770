#pragma once
// The nine QRS points of one lead's cycle inside a sample window: onset Qn,
// Q trough Q0, first r R1 and its s S1, main R, main S S0, second R R2 (R'),
// its S S2 (S') and end ST. The scan walks the samples with small step rules
// that tolerate a few units of noise, takes the largest down-stroke as the main
// R, and follows the lead's isoline (izl, diz, uiz) as a guide line for where
// the complex begins and ends.

#include "analysis/CycleSupport.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Positions of the nine points in CycleExtrema.
enum CycleExtremum : int { kExQn = 1, kExQ0, kExR1, kExS1, kExR, kExS0, kExR2, kExS2, kExST };

// Scans lead n's samples in LeadWorkB (the caller copies them) over the window
// [from, to] for cycle i. Results go to CycleExtrema (0 = not found; all zero
// when the window holds no down-stroke above the step threshold, or is 6
// samples or shorter) and the isoline level at izl to IsolineLevel. Sets the
// three SearchThresholds words and the word after them.
void ScanCycleExtrema(WorkArea& wa, int from, int to, int n, int i);

// The same over a given signal in place of LeadWorkB (stage 1 passes the
// prepared samples directly and saves the copy).
void ScanCycleExtrema(WorkArea& wa, const LeadSignal& w, int from, int to, int n, int i);

}  // namespace talvesk::analysis
