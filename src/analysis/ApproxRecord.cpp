/*
 * Resets what one lead-cycle leaves in the shared WorkArea, so that the next starts without its
 * results.
 */
#include "analysis/ApproxRecord.h"

namespace talvesk::analysis {

void ClearLeadCycleResults(WorkArea& wa, int lead, int cycle) {
  wa.LeadCycleClass(lead, cycle) = 0;
  wa.Approx.OnsetAdjusted[lead] = 0;
  // Only PacedMode equal to 1 counts as paced here; with other values the stimulus fields keep
  // their contents.
  ClearLeadCycleRecord(wa.Approx, wa.PacedMode == 1);
}

void ClearLeadCycleRecord(ApproxRecord& ar, bool paced) {
  // Plain stores: this runs for every lead-cycle (see zeroBytes).
  ar.CycleParams.clear();
  ar.CycleFlags.clear();
  ar.Points.clear();
  ar.Point19Height = 0;
  ar.ExtraPMeanAmp = 0;
  ar.TWavePPos = ar.TWavePOnset = ar.TWavePAmp = 0;
  ar.TWavePSpike = 0;
  ar.ExtraPPos = ar.ExtraPAmp = 0;
  ar.POnsetCurvature = 0;
  ar.TPolarityMark = 0;
  if (paced) {
    ar.SpikeKind = 0;
    ar.SpikeAmp.fill(0);
    ar.SpikeDistance.fill(0);
  }
}

}  // namespace talvesk::analysis
