#pragma once
// The atrioventricular conduction in front of one cycle of a column: a PQ that
// lengthens over three cycles, where the cycle's P lies, whether it comes early,
// and whether a long RR without a P is a pause.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Limb and early chest leads: leads below 8 and lead 12, or every lead of a
// record with fewer than 6 channels.
bool limbOrEarlyChestLead(const WorkArea& wa, int lead);

// Mode 1 counts (count += 1) a cycle whose P position agrees with its P-P
// mark; mode 0 sets the findings Ar[7] (pause without P), Ar[8] (P found) and
// Ar[15] (early P). Progressive PQ lengthening sets Ar[10] and ConductionState
// 2 in either mode. CyclePCount adds the result (1 P found, 2 lengthening).
void CheckCycleConduction(WorkArea& wa, int column, int c, int mode, std::int16_t& count);

}  // namespace talvesk::analysis
