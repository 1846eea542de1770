#pragma once
// One lead-cycle of stage 3 made ready the way the stage-3 driver makes it, for
// tests of the tremor check and the boundary searches on one lead-cycle of a
// record that went through stages 1 and 2. The steps are the driver's own
// (analysis/LeadComplexes.h); a test of one search may call them itself and
// set what it needs in between. Whole records go through the driver,
// ApproximateLeadComplexes.
//
// runApproximationPass is a simpler pass than the driver's: one sub-pass per
// cycle, no gathering of the column points over the leads (ColumnPoints and
// ColumnPMark stay as the test leaves them), and real cycles only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/LeadComplexes.h"
#include "analysis/RecordLoading.h"
#include "analysis/WorkArea.h"

namespace talvesk::test {

// Stages 1 and 2 on a loaded work area, t_zakl.txt in a temporary folder.
// Returns the lines the stages wrote there: empty when nothing refused.
std::vector<std::string> runStagesOneAndTwo(analysis::WorkArea& wa);
// The record loaded and prepared with the program's own column preparation,
// then stages 1 and 2; `zakl` (when given) receives the lines they wrote.
std::unique_ptr<analysis::WorkArea> measuredToStageTwo(analysis::AnalysisRecord& record,
                                                       std::vector<std::string>* zakl = nullptr);

// The column references of one cycle, set before its leads: QrsOnsetRef
// (X6 in the first pass, the column's point 6 after it), RefPoint1, RefPoint13,
// RefPoint15, RefPoint18, RefPoint20. The pass is wa.Approx.ApproxPass
// (0 counts as the first pass).
void prepareCycleReferences(analysis::WorkArea& wa, int column, int cycle);

// The start of one lead-cycle (cycle 1..Cikl): CurrentLeadName and the trace
// line, the cleared results, RemeasureMode 0, and then BaseX0 (the defined
// mean before QrsOnsetRef, or Qn when that lies nearer the cycle's isoline),
// D1 and D1Start (from the previous T end and the previous cycle's points),
// D2 (this cycle's T end), BaseY0, BaseYD1, BaseYD2, BaseSlope, B0 for the
// left side and PqElevation. Returns false when the driver leaves the
// lead-cycle here: LeadCycleClass 2 for a lead without a complex (no R, or
// isk 4 and more), 1 for a lead whose window or left side cannot be measured.
bool prepareLeadCycle(analysis::WorkArea& wa, int column, int lead, int cycle);

// The isoline refit between the left and the right searches: BaseY0, BaseYD1
// and BaseYD2 from the means at BaseX0, D1 and D2 as the left searches left
// them, BaseSlope toward D2 (uiz when that is clearly flatter), B0 for the right
// side. Returns false (LeadCycleClass 1) for a right side steeper than 14 degrees.
bool prepareRightSide(analysis::WorkArea& wa, int column, int lead, int cycle);

// The copy of the working record into the work-area tables after a
// lead-cycle, also after a failure: KeyPoints, C3 (parameters 1..14 divided by
// 10, 22..30 by 250), P3 (low bytes), PonTAmplitude, PPositionTP, POnsetTP,
// PAmplitudeTP, PSpikeTP, TPolarity, PAmplitudeBL.
void storeLeadCycleResults(analysis::WorkArea& wa, int column, int lead, int cycle);

using analysis::LeadCycleSearches;

// One lead-cycle as the driver works it: prepareLeadCycle, CheckTremor(-1),
// LeftPart1, LeftPart2, prepareRightSide, CheckTremor(+1), RightPart1,
// RightPart2, each only while LeadCycleClass is 0; after a complete right side
// the lead-cycle fails when parameters 4, 7 and 10 are all 0, else a lead with
// Trem 5 or more loses flag 2; then storeLeadCycleResults. The column
// references must be set (prepareCycleReferences).
void runLeadCycle(analysis::WorkArea& wa, int column, int lead, int cycle, const LeadCycleSearches& searches);

// One pass over every column, cycle (1..Cikl, those with an X6) and lead of the
// column in LeadOrder order, with the references of each cycle set first.
void runApproximationPass(analysis::WorkArea& wa, const LeadCycleSearches& searches);

}  // namespace talvesk::test
