#pragma once
// Stage 1 of the measurement: the cardiocycles of every column, their RR
// intervals and classes, the QRS points of every lead's cycle, the column QRS
// marks and the isoline, and at the end the lead order, complexes missed in
// pauses and the heart rate.

#include <array>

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

namespace detail {

// Sums of the distances from one onset to each of a column's onsets. The
// onsets are held in ascending order with their running sums, so one sum is
// own x (below - not below) + (sum not below) - (sum below), all integers: the
// same number as adding the distances one by one, without a pass over the
// onsets for every lead asked.
struct OnsetDistanceSums {
  int count = 0;
  std::array<int, 256> sorted;
  std::array<long, 257> below;  // below[c]: sum of the c smallest onsets
  void assign(const int* onsets, int n);
  // The onsets equal to `own` add nothing on either side, so where the count
  // stops among them does not matter. Inline: it is asked once per lead.
  long spread(int own) const {
    int c = 0;
    while (c < count && sorted[static_cast<std::size_t>(c)] < own) ++c;
    const long lower = below[static_cast<std::size_t>(c)], all = below[static_cast<std::size_t>(count)];
    return static_cast<long>(own) * (2 * c - count) + (all - lower) - lower;
  }
};

}  // namespace detail

}  // namespace talvesk::analysis
