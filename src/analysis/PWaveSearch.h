#pragma once
// The P-wave routines of the left boundary search: whether a node of the left
// broken line is the P onset, the further atrial waves between the previous
// T wave and the QRS (a P on the previous T, a second P far before the QRS, a
// train of atrial waves), and the two-humped P.

#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/StretchMemo.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Whether a node's slope a has eased to at most b / 1.6 of the slope b before
// it, for magnitudes of node angles (0 .. 32768, the angles are SmallInts).
// There the whole part of the double quotient b / 1.6 is 5b / 8 rounded down,
// so the test is 8a <= 5b in integers: no division ahead of the branch that
// most calls of TakePOnsetNode take.
inline bool EasedByOnePointSix(int a, int b) { return 8 * a <= 5 * b; }

// roundHalfEven((a + b + 0.1) / 2) of two whole amplitudes (differences of
// SmallInt means, so the sum s = a + b stays well inside 2^30), in integers:
// the sum is exact in doubles, and (s + 0.1) / 2 lies 0.05 above s / 2, a
// whole number for an even s and a midpoint for an odd one, far beyond what
// rounding the sum and the quotient moves it. So it rounds to ceil(s / 2).
inline int HalfSumRoundedUp(int a, int b) { return (a + b + 1) >> 1; }

// Where the scan `n = from; while (n <= NodeCount && B[n] >= x) ++n;` over
// the left broken line stops: the first node from `from` on whose B lies
// before x, NodeCount + 1 when none does up to the last node, `from` when it
// lies beyond the last node already.
int FirstNodeBefore(const ApproxRecord& ar, int from, int x);

// Decides whether node k of the left broken line is the P onset: Points[1] :=
// B[k] when the node is flat and long enough (or far enough from the QRS);
// else it may become the fallback onset (OnsetCandidate, OnsetCandidateScore).
// A taken onset refits the isoline through the QRS onset (B0, and BaseX0,
// BaseY0, BaseSlope when the onset lies near the line), sets PointHeights 1..6,
// and may withdraw the onset again or move the QRS onset (points 5..11) to the
// column's onset; it clears POnsetAnchored when the refit left a long segment
// before the node. Returns true when point 1 was taken and not withdrawn.
bool TakePOnsetNode(WorkArea& wa, int k, int lead);

// False only where TakePOnsetNode(wa, k, lead) would change nothing and give
// false, from the slopes of nodes k - 1 and k, the length of node k and
// whether a node follows it (k >= 2). Every rule that takes a node, or keeps
// it as the fallback, asks for a slope of at most 7 or for one below the slope
// before it (a slope eased to 5/8 of the one before is below it once it
// exceeds 7). With a node after it, every such rule asks as well for a node
// longer than 10 or for a change of slope by more than 10. A walk asks this
// first and calls only for the nodes it lets through; of the nodes the walks
// ask about, about a third slope too steeply and one in eight more is too
// short and too even to pass.
inline bool NodeMayBePOnset(const ApproxRecord& ar, int k) {
  const int a = std::abs(ar.A[k]);
  if (a > 7 && a >= std::abs(ar.A[k - 1])) return false;
  return !(ar.D[k] <= 10 && std::abs(ar.A[k] - ar.A[k - 1]) <= 10 && k < ar.NodeCount && ar.B[k + 1] > 0);
}

// Looks at the stretch between the previous cycle's T wave and the QRS of a
// real cycle (1..Cikl) for further atrial waves, once point 4 is placed and
// StepSign holds the P polarity (1 for an upright single-phase P). It may
// replace the P wave (points 1..5, CycleParams 1..3, 24, 25), store a P wave
// on the previous T in PonTAmplitude[lead, cycle - 1], store a second P far
// before the QRS (ExtraPPos, ExtraPAmp) and grades the atrial waves in
// CycleFlags[9] (1..5, with their mean amplitude in ExtraPMeanAmp).
void FindPWaves(WorkArea& wa, int column, int lead, int cycle);

// CycleFlags[7] := 5 when the P wave between points 1 and 5 has two humps
// more than 8 samples apart (on EcgSamples, heights over the chord from the
// onset to the end). The cycle only chooses where the thread keeps the answer.
void CheckBifidP(WorkArea& wa, int lead, int cycle);

}  // namespace talvesk::analysis

namespace talvesk::analysis::pwave {

// The answers of the P's scans on the raw samples (the onset and the end on
// the strongest curvature, the two-humped P, the apex turn angle), kept for a
// thread by lead-cycle, and brought toward the cache when the lead-cycle's
// search starts.
constexpr int kLongestPScan = 48;  // samples: more than a P wave and its margins
using PBoundScan = KeptScan<8, int, kLongestPScan>;
struct PScans {
  PBoundScan onset, end;
  KeptScan<4, bool, kLongestPScan> bifid;  // CheckBifidP
  KeptApexTurns apexTurn;
};
using KeptPScans = LeadCycleScans<PScans>;

// CheckBifidP with the lead-cycle's kept answers at hand.
void CheckBifidP(WorkArea& wa, int lead, KeptScan<4, bool, kLongestPScan>& kept);

}  // namespace talvesk::analysis::pwave
