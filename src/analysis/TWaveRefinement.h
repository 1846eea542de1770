#pragma once
// Refinement of the T wave of one lead-cycle, run near the end of the ST and T
// search once the T apex (point 16) is placed and the isoline reaches the end
// of the complex.
//
// It looks for a P wave riding on the T or following it closely (a notch on
// the apex, a notch or hump before the bend, a hidden P at a fast rate, a
// narrow spike, a second wave after the apex) and records the last one found
// in TWavePPos, TWavePOnset, TWavePAmp and TWavePSpike of wa.Approx; it places
// the end of the ST segment (point 14) and the T onset (point 15) by walking
// back from the apex toward J; it may move the T apexes (16, 17) and, when the
// first part of a two-part T proves to be no T, drop it and flip the polarity
// in StepSign.

#include <cstdint>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The first of the positions from..to of a lead's row of block means (entry
// x - 1 is position x; all of from..to lie in the row) whose mean lies
// farthest in the direction s, the first largest s * mean; 0 when none
// carries a mean. The hump search of the ST asks it.
int FirstFarthestMean(const std::int16_t* means, int from, int to, int s);

// column 1..2, lead 1..12, cycle as passed to the ST and T search. No result;
// nothing is reported when a step finds nothing.
void RefineTWave(WorkArea& wa, int column, int lead, int cycle);

}  // namespace talvesk::analysis
