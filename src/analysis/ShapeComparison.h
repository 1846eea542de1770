#pragma once
// Whether two cardiocycles of a column have the same shape, lead by lead: the
// R and S amplitudes, the T amplitude and (against the averaged complex) the
// QRS duration are graded -3..3, and the leads counted as similar or
// different. The ectopic-beat and episode routines of stage 4 decide on them.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// CycleTAmp := the T amplitude of lead `lead` in cycle c (sample units) against
// the line from the QRS onset to the end of the T span (or the next cycle's
// onset): the larger peak, or peak to peak for a clearly biphasic T. 0 = not
// measurable; a flat T gives 1.
void MeasureTAmplitude(WorkArea& wa, int column, int lead, int c);

// Grades cycle c of `column` against cycle refCycle (its C3 values and the
// reference T amplitudes RefTAmp the caller measured), or, with refCycle 0,
// against the lead's averaged parameters TC. ShapeGrade7/10/T/23 keep the
// grades per lead; the counters are cleared on entry. A lead whose T cannot be
// measured counts neither as similar nor as different.
void CompareCycleShapes(WorkArea& wa, int column, int c, int refCycle, std::int16_t& sumGrades,
                        std::int16_t& differentLeads, std::int16_t& similarLeads);

// RefTAmp of every lead of the column from reference cycle `first`, or the
// mean with reference cycle `second` (when given) where that has a T.
void SetReferenceTAmplitudes(WorkArea& wa, int column, int first, int second = 0);

// The amplitude grade of a cycle value t against the reference o (parameters 7
// and 10): +1..+3 for a larger, -1..-3 for a smaller wave.
int AmplitudeGrade(double t, double o);
// The grade of a cycle's QRS duration d against the averaged one c (seconds).
int DurationGrade(double d, double c);

}  // namespace talvesk::analysis
