#pragma once
// Stage 4 approximates each lead's averaged complex (cycle 0) again with the
// boundary searches of stage 3, now that the reference intervals are known.

#include "analysis/LeadComplexes.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Mode 0: the whole complex; TC[lead, 1..30] and the lead form codes from it.
// Mode 1: the left side again, to refine the lead's P amplitudes, P duration
// and PQ where they agree with the P-energy measurement and the preliminary PQ.
// The averaged complex is placed behind the record (SampleBufLen + 1 .. + 200)
// and AnalysisSampleCount is raised for the call. A lead whose complex cannot be
// measured gets LeadCycleClass[lead, 0] = 1 and keeps its TC values.
void RemeasureCycles(WorkArea& wa, int mode);
void RemeasureCycles(WorkArea& wa, int mode, const LeadCycleSearches& searches);

}  // namespace talvesk::analysis
