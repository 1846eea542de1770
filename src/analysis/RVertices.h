#pragma once
// The R-vertex search of one column of leads: every lead is scanned on its own,
// the leads are ranked by the size of their complexes, the column's cycles are
// the positions where enough leads agree, and every lead's vertex list is then
// aligned to the column's cycles, with a more sensitive search wherever a lead
// misses one.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Finds the R vertices of column `istl` (1 or 2) in EcgSamples. Mode 0 is the
// search of column preparation; mode 1 (stage 1) also accepts an earlier r peak
// before a dominant S wave.
// Fills, for the column's leads, the vertex tables (R, S0, Q0, ST, CycleDW,
// CycleHR, CycleHS, CycleQS, CycleVVo, isk, VertexCycle; Qn, R1, S1, R2, S2
// cleared), QsListCount, DW0, HR0, HS0 and VertexRefSwing, and for the column
// VertexLeadOrder, Cikl, ColumnVertexPos, CycleNoise, R_R and SearchEnd.
// Afterwards entry n of every lead belongs to column cycle n (R = 0 where the
// lead lacks the cycle).
// When none of the three largest leads has a measurable complex the column is
// refused: AnalysisFailed := 1, Cikl := 0, no vertex is kept, and no line is
// written; the calling stage reports it with ReportRVertexRefusal.
void FindRVertices(WorkArea& wa, int mode, int istl);

// The refusal of a column without complexes, as the calling stage reports it:
// the line " Мало нормальных комплексов, ЭКГ не подлежит анализу " to t_zakl.txt
// and AnalysisFailed := 1. A flat or disconnected record thus gets a reason,
// not a bare refusal.
void ReportRVertexRefusal(WorkArea& wa);

// The position that represents vertex n of a lead in comparisons: its R when
// the R wave is the larger part of the complex, else its S trough.
int VertexPosition(const WorkArea& wa, int lead, int n);

}  // namespace talvesk::analysis
