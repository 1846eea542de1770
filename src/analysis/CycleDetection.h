#pragma once
// Stage 1 of the measurement: the cardiocycles of every column, their RR
// intervals and classes, the QRS points of every lead's cycle, the column QRS
// marks and the isoline, and at the end the lead order, complexes missed in
// pauses and the heart rate.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Reason line of a column with too few normal cycles after classification.
extern const char* const kFewNormalCyclesReason;  // "Мало нормальных кардиоциклов "

// Stage 1, run once per measurement after the column signals were prepared.
// Leaves for the later stages, per column: Cikl, RR, RR_, Eks (0 normal,
// 3 artefact, 4 ventricular extrasystole candidate), Arit, X6, X13; per lead
// and cycle the nine QRS points, CycleDW/HR/HS/QS/VVo, isk, izl, diz, uiz; per
// lead DW0, QS0, HR0, HS0, VVo0; and R_R, NormalRR, Css, micss, macss, Porad,
// Ekstr, Ar_w. A record without measurable complexes, with too few cycles or
// too little amplitude, or without a measurable RR interval is refused: one
// reason line in t_zakl.txt and AnalysisFailed = 1.
void DetectCycles(WorkArea& wa);

// Removes cycle i of column istl from the cycle and QRS point tables; the
// interval before it is measured again to the cycle that follows.
void DeleteCycle(WorkArea& wa, int istl, int i);

// The finishing steps of stage 1 (part of DetectCycles): normal-cycle check,
// lead references and order, repair of misplaced lead marks, RR classes,
// missed complexes in pauses, heart rate, isoline exclusion.
void FinishCycleDetection(WorkArea& wa);

}  // namespace talvesk::analysis
