#pragma once
// Stage 3: the complexes of every lead in every cardiocycle.
//
// ApproximateLeadComplexes runs two passes over every column, cycle and lead.
// For each lead-cycle it fixes the window (the R level before the column's QRS
// onset, the left end after the previous T, the right end at this T's end),
// checks both sides for tremor and for a too steep isoline, runs the four
// boundary searches and copies their points, parameters and form codes into
// KeyPoints, C3 and P3. Over the leads of a cycle it agrees the column points
// 1, 5, 6, 13, 15, 18 and 20 (two or three sub-passes in the first pass).
// After each pass: the reference lead of each column, the conduction change,
// the averaged parameters, the column P waves and the reference intervals,
// which the second pass takes as expected positions. After the second pass:
// the final refusals and the averaged complexes.
//
// The steps of one lead-cycle are exported so that the searches can be tested
// on one prepared lead-cycle.

#include <functional>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The routines run on a lead-cycle, in the driver's order; k is the one node
// cursor handed from search to search. A routine that is not given is skipped.
struct LeadCycleSearches {
  std::function<void(WorkArea&, int lead, int cycle, int dir)> CheckTremor;
  std::function<void(WorkArea&, int& k, int lead, int cycle)> LeftPart1;
  std::function<void(WorkArea&, int column, int lead, int cycle, int& k)> LeftPart2;
  std::function<void(WorkArea&, int& k, int lead, int cycle)> RightPart1;
  std::function<void(WorkArea&, int& k, int column, int lead, int cycle)> RightPart2;
};
// The tremor check and the four boundary searches of the program.
const LeadCycleSearches& BuiltLeadCycleSearches();

// The expected positions of the cycle's points 1, 13, 15, 18 and 20
// (RefPoint1 ...) from its QRS onset QrsOnsetRef: point 13 forty samples on, the
// others unknown in the first pass; in the second pass of a normal cycle from
// the reference intervals Op1 ... (point 1 at the previous T end when the P
// merges into it).
void SetCycleExpectations(WorkArea& wa, int column, int cycle);

// CurrentLeadName (the first three letters of the lead's name) and the lead's
// trace line "N=...  Прох=...  istl=... ci= ..." (fourth trace switch).
void BeginLeadCycle(WorkArea& wa, int column, int lead, int cycle, int subPass);

// The start of one lead-cycle: the cleared results, the R level BaseX0, the
// left end D1 (D1Start) after the previous T, the right end D2, the left
// isoline and its angle. `firstLook` is the first sub-pass of the first pass,
// where the lead's own onset Qn may give the R level. False when the
// lead-cycle ends here (LeadCycleClass 2: no complex; 1: no measurable left side).
bool PrepareLeadCycle(WorkArea& wa, int column, int lead, int cycle, bool firstLook);
// The isoline refit between the left and the right searches; false
// (LeadCycleClass 1) for a right side that is too steep.
bool PrepareRightSide(WorkArea& wa, int column, int lead, int cycle);
// The working record's results into the work-area tables (also after a failure).
void StoreLeadCycleResults(WorkArea& wa, int column, int lead, int cycle);
// One lead-cycle as the driver works it, from PrepareLeadCycle to the store.
void ApproximateLeadCycle(WorkArea& wa, int column, int lead, int cycle, const LeadCycleSearches& searches,
                          bool firstLook);

// Stage 3. Refuses the record (AnalysisFailed 1 and one line in t_zakl.txt)
// when a column has no usable reference lead, when no normal complex remains,
// or when lead II or one of V2..V6 keeps too few usable complexes.
void ApproximateLeadComplexes(WorkArea& wa);
void ApproximateLeadComplexes(WorkArea& wa, const LeadCycleSearches& searches);

// A check of the first pass's repeated sub-pass work for the tests. Stage 3
// does not run again what of a third sub-pass repeats the second (it would
// read, and so write, what the second did). With a check set on the calling
// thread it runs that work all the same, and compares the whole work area it
// leaves with what not running it left: `skipped` counts the third sub-passes
// not run at all, `takenUp` those taken up from a later lead-cycle on, and
// `differing` the times any byte differed (the current lead's name compared
// as text).
struct RepeatedSubPassCheck {
  long skipped = 0, takenUp = 0, differing = 0;
};
// Sets the calling thread's check (nullptr: none, as in the program).
void SetRepeatedSubPassCheck(RepeatedSubPassCheck* check);

}  // namespace talvesk::analysis
