#pragma once
// Stage 4: the rhythm and conduction analysis of the whole record.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Runs after stage 3 while nothing refused the record; may refuse it.
void AnalyseRhythm(WorkArea& wa);

// Steps of AnalyseRhythm that stand on their own, in the order it runs them.
// Each works on the whole work area as the driver does; tests run them singly.
namespace rhythm {

// Fixed chest and limb values TC[n, 40] and TC[n, 41]; the agreed P waves,
// the rhythm marks, the findings Ar and the episode flags Epiz cleared.
void InitialiseTables(WorkArea& wa);
// TC[n, 1..30] re-measured from each lead's averaged complex, or, in a
// verification recording, taken as stage 3 averaged them (C3 cycle 0).
void TakeAveragedComplexes(WorkArea& wa);
// False (and AnalysisFailed set) when more than two leads have an averaged
// complex too hard to sort out (form code 8 = 7); each lead beyond the second
// is named in t_zakl.txt. Lead layout 4 names them all and refuses nothing.
bool AcceptLeadQuality(WorkArea& wa);
// NoiseMean of a single-channel record from the cycles' noise levels; 0 otherwise.
void SingleChannelNoise(WorkArea& wa);
// The P wave the leads of a column agree on in one cycle: ColumnPBLPos and
// ColumnPBLAmp from the baseline search, ColumnPTPOnset and ColumnPTPAmp from
// the P after the previous T.
void MergeColumnPWaves(WorkArea& wa, int column, int cycle);
// The 2:1 flutter pattern of each lead at a rate above 110 (trepet,
// FlutterRate, Ar[3]) and the P amplitude sums P_energ and PAmpSumNoFlutter.
void FindFlutterPattern(WorkArea& wa);
// Runs of fewer than three ectopic cycles lose their episode code 6 (to 4).
void ShortRunsToExtrasystoles(WorkArea& wa);
// Ekstr, AberrantGrade and SummaryCodes[31] from the cycle classes; codes 21
// to 25 reset; without an episode cycle Epiz[5] and Epiz[6] are cleared.
void CountEctopicKinds(WorkArea& wa);
// Rhythm kind 7 with a premature P hidden in the T before a pause becomes 15.
void PauseWithHiddenP(WorkArea& wa);
// Escape codes of a record without extrasystoles; rhythm kind 1 with
// extrasystoles becomes 0.
void EscapeCodes(WorkArea& wa);
// Single-channel records: noise level, PQ and P within the limits that enough
// cycles support, no systolic index when noisy.
void SingleChannelSummary(WorkArea& wa);
// Atrial-wave correction, rate class, verification bands (verification
// recordings only), cycle marks and the summary trace.
void CloseAnalysis(WorkArea& wa);

}  // namespace rhythm

}  // namespace talvesk::analysis
