#include "analysis/ApproxRecord.h"

namespace talvesk::analysis {

void ClearLeadCycleResults(WorkArea& wa, int lead, int cycle) {
  ApproxRecord& ar = wa.Approx;
  wa.LeadCycleClass(lead, cycle) = 0;
  ar.OnsetAdjusted[lead] = 0;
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
  if (wa.PacedMode == 1) {
    ar.SpikeKind = 0;
    ar.SpikeAmp.fill(0);
    ar.SpikeDistance.fill(0);
  }
}

}  // namespace talvesk::analysis
