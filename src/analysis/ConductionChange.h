#pragma once
// Intermittent conduction change: a record holding narrow, normally conducted
// cycles and wide cycles whose bundle branch block or pre-excitation comes and
// goes.
//
// After stage 3 has measured every cycle, CheckConductionChange compares the
// widest and the narrowest eligible cycle (ColumnQrsWidth), decides whether
// the wide cycles show a right bundle branch block (2), a left one (3) or WPW
// (4), stores the class for the record (ConductionClass) and for each wide
// cycle (Pre), turns unmeasured cycles into artefacts, takes back a ventricular
// extrasystole that is only a narrow cycle, and re-admits cycles of a lead
// left without any usable narrow cycle. Each stop leaves Pre cleared and
// ConductionClass 0.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// True when the cycle's QRS deviates from the leads' reference cycles (DW0,
// HR0, HS0) in enough leads. Writes QrsSwingGrade, QrsAmplitudeGrade and
// ShortPqMark of each lead of the column and CycleDevCount[column, cycle].
bool CycleDeviates(WorkArea& wa, int column, int cycle);

void CheckConductionChange(WorkArea& wa);

}  // namespace talvesk::analysis
