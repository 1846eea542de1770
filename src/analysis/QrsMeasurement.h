#pragma once
// The QRS of every lead ("row") of a cycle, and each lead's reference values.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Places the nine QRS points of cycle i in every lead of column istl that has
// the cycle (R > 0) with the extremum scan, trims small leading or trailing
// deflections that make a complex too wide (up to 4 channels), and computes
// CycleHR, CycleHS, CycleDW, CycleQS and CycleVVo. Marks leads whose QRS end
// lies far off the onset level or whose baseline runs steeply (isk 5), and in
// one-channel records artefact cycles (Eks 3). A lead whose scan finds no
// onset or end keeps its old points.
void MeasureCycleQrs(WorkArea& wa, int istl, int i);

// Per lead of column istl: lists the normal cycles by decreasing QRS duration
// (QsList, QsListCount), picks the reference cycle among the narrower regular
// ones and sets DW0, QS0, HR0, HS0, VVo0 from it (HR0 = HS0 = -32000 without
// one); then the column's representative QRS duration Qs00.
void MeasureQrsByRows(WorkArea& wa, int istl);

}  // namespace talvesk::analysis
