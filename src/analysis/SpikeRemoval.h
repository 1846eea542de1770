#pragma once
// The last two cleaners of column preparation: the mains interference of a
// paced record subtracted from its raw leads (smoothing would blunt the pacing
// spikes), and the removal of isolated one-sample spikes from every other record.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Paced records: every lead of column `istl` becomes its raw signal minus a
// running estimate of the 50 Hz interference (period 5 samples), measured on
// the residual raw - smoothed outside the QRS complexes that the R-vertex
// search found (Q0..ST), five rows of five phases, the two rows farthest from
// the mean of each phase left out. Samples 1, 2 and the last few keep the
// smoothed signal. When the R-vertex search refused the column the whole lead
// is treated as free of complexes.
void SubtractPacedInterference(WorkArea& wa, int istl);

// Leads 1..n: clamps samples 5..N-6 to -32000..32000 and replaces a sample that
// sticks out by 20 or more on both sides, much more steeply than its
// neighbours change, by the mean of its two neighbours. The first 4 and the
// last 5 samples are left as they are.
void RemoveSpikes(WorkArea& wa, int n);

}  // namespace talvesk::analysis
