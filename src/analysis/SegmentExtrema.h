#pragma once
// How strongly a stretch of one lead oscillates: the mean swing between nearby
// local maxima and minima, the largest swing and the slow swings left out.
// Column preparation grades tremor with it on the T-P segments (mode 0); the
// later stages use it on their own segments (mode 0, and mode 1 for slower
// waves).

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Walks EcgSamples[lead] over first..last from extremum to extremum (at most
// 60 maximum-minimum pairs) and writes the mean swing of the fast swings to
// wa.SegmentSwingMean (0 when the stretch is shorter than 30 samples, has
// fewer than three pairs, or fewer than one pair per 25 samples).
// Mode 0 leaves out half-waves of 20 samples or more and halves those above 15;
// mode 1 does the same with 40 and 30.
void CountSegmentExtrema(WorkArea& wa, int first, int last, int lead, int mode);

}  // namespace talvesk::analysis
