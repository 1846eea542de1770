#pragma once
// The second boundary search of a lead's complex: from where the QRS-onset
// side stopped it walks the left broken line further out and places the P
// wave (its end, apex, a second hump or phase with the trough between, and its
// onset) with its polarity, chooses among the P configurations, refits the
// isoline from the P onset to the QRS onset, then revises the start of the QRS
// in the light of the P wave and measures the P wave (amplitudes, form, onset
// and end on the raw samples, duration, PQ), with the search for further
// atrial waves once.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Runs after ApproximateLeftPart1 with its node cursor k. Writes
// SearchThresholds 1..3 (8, 20, 5) and SearchThresholdNext (14), Points 1..11,
// PointHeights, StepSign (the P polarity, +1 upright, -1 inverted), PDiff1..4,
// POnsetAnchored, POnsetMadeUp, OnsetCandidate and its score, CycleFlags 1, 2,
// 3, 7 and 9, CycleParams 1, 2, 3, 17, 24, 25, POnsetCurvature, the isoline
// words and D1, and for a real cycle possibly PonTAmplitude[lead, cycle - 1].
// LeadCycleClass[lead, cycle] := 1 when a walk runs past the last node where
// the P needs one, an inverted P has no onset far from the window start, the
// isoline would have no length or slopes wrongly for an upright P, the line to
// the previous cycle is too steep, the refined P end is not after its onset,
// or the choice among the configurations does not settle within its bound.
void ApproximateLeftPart2(WorkArea& wa, int column, int lead, int cycle, int& k);

}  // namespace talvesk::analysis
