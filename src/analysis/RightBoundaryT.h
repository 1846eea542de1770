#pragma once
// The ST and T side of a lead's complex: the last boundary search of the lead
// complexes.
//
// Starting at the node of the J point that the QRS end search left, it decides
// the T polarity (StepSign) and whether the T has one or two parts, places
// points 14 (ST end), 15 (T onset), 16 (T apex), 17 (second T apex), 18 (T end),
// 19 (a wave after the T) and 20 (end of the complex), refits the isoline to
// the end of the complex, refines the T (RefineTWave) and measures it:
// CycleParams 13 and 14 (positive and negative T amplitude), 18 (T turning
// angle), 21 (T side-angle difference) and 29 (QRS onset to T end). It ends
// with the QRS and ST measures (QrsStMeasures.h).

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// k is the node of the J point. LeadCycleClass[lead, cycle] is 1 afterwards
// when the line to the next cycle's onset or the final isoline slopes by more
// than 1.5 per sample; the caller fails the lead-cycle itself when no Q, R or
// S was measured.
void ApproximateRightPart2(WorkArea& wa, int& k, int column, int lead, int cycle);

// The isoline of wa.Approx from BaseX0 to D2: BaseY0, BaseYD2, BaseSlope and
// B0 = arctan(BaseSlope / 2) in degrees. A position without a block mean is
// read on the samples. False when the slope exceeds 1.5 per sample in size.
bool FitRightIsoline(WorkArea& wa, int lead);

// Heights of points 9..20 over the isoline (0 for a point not set); points 13..20
// that lie below a rising isoline (slope above 0.05) are measured against half
// its slope.
void SetRightPointHeights(WorkArea& wa, int lead, int first = 9, int last = 20);

// The T end by the turn of the signal: walking back from sample `from` to
// `last` while the lead's samples stay within 5 of the isoline of wa.Approx,
// the first sample where the angles of the 5 samples before and after it
// differ the most; 0 when the walk takes no step. Stage 3 asks it again with
// the same points over the same samples in its later passes: the answer is
// kept for the thread and the lead-cycle with the samples and isoline it read.
int TEndByTurn(const WorkArea& wa, int lead, int cycle, int from, int last);

}  // namespace talvesk::analysis
