#pragma once
// The broken line of one side of a lead's complex, which the boundary searches
// read instead of the samples, and the tremor check that comes with it: a side
// that needs more than 50 straight segments is too jagged to approximate.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Angle in degrees of the chord of the lead's five-sample means from sample a
// to sample b, seen from the R apex outward: arctan((LM(b) - LM(a)) / (2 (b - a)
// dir)), one sample counting as two amplitude units, so that an outward rise
// is positive on both sides (dir -1 left, +1 right). 0 when a = b.
double ChordAngle(const WorkArea& wa, int lead, int a, int b, int dir);

// Approximates one side of the lead's cycle by a broken line: walks the
// defined LeadsMean5 values from the R apex outward (dir -1 to the left, +1 to
// the right) within D1..D2 and cuts the walk into straight segments where the
// slope bends. Fills the node tables of wa.Approx (B, Biz, Bwer, A, EndAngle,
// D, H, NodeCount; angles minus B0), SearchThresholds 1..3, StepSign and
// WorkDelta. Reads D1, D2, the isoline (BaseX0, BaseY0, BaseSlope, B0) and
// RemeasureMode (the R apex and start point then come from CycleExtrema).
//
// LeadCycleClass[lead, cycle] := 1 when the start point has no mean, when a
// segment closes with no length, or when the walk does not end within its step
// budget (a walk that keeps stepping back over the same stretch); a side that
// bends more than 49 times ends with 50 nodes and no failure mark.
void CheckTremor(WorkArea& wa, int lead, int cycle, int dir);

}  // namespace talvesk::analysis
