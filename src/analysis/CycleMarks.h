#pragma once
// Column-wide QRS marks of a cycle and the isoline in front of each complex.
// The marks take an anchor from the leading leads and then a robust extreme
// over all voting leads (the second-earliest onset, the second-latest end), so
// that one lead with a stray point does not move the column mark. A lead votes
// for cycle i while R[lead, i] > 0 and isk[lead, i] < 4.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Stage 1: X6 (QRS onset) and X13 (QRS end) of cycle i of column istl from the
// leads' Q0 and ST; a mark without an anchor lead is left as it was.
void SetColumnQrsMarks(WorkArea& wa, int istl, int i);

// Stage 2: X6 of cycle i again, from the leads' Qn, counting only leads whose
// onset lies within 15 units of their extrapolated isoline.
void SetColumnCycleMark(WorkArea& wa, int istl, int i);

// izl and diz of every lead of column istl for cycle i: the flat run of
// 5-sample steps just before the column's QRS onset that follows the lead's
// drift best. flag 0 searches EcgSamples (stage 1), flag 1 LeadsMean5 (stage 2).
void FindLeadIsolineSegments(WorkArea& wa, int flag, int istl, int i);

// uiz of every lead of every column: the baseline drift per sample between
// cycle r and r + 1, chosen among the drifts at R, at S and at the QRS onset
// by how well each agrees with its neighbours and with the others.
void MeasureIsolineDrift(WorkArea& wa);

}  // namespace talvesk::analysis
