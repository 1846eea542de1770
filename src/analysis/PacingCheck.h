#pragma once
// Pacing stimuli on one lead's complex of a paced record (PacedMode 1).
//
// A stimulus artefact just before the QRS looks to the boundary searches like a
// deep narrow Q or an early narrow apex. Right after the first right search has
// placed the J point, this check recognises such an artefact, takes the points
// it occupied away from the QRS (points 7, 9, 10 and 11 of wa.Approx.Points)
// and records the stimulus in SpikeKind (0 none, 1 atrial, 2 ventricular,
// 3 both), SpikeAmp (1..3 atrial, 4..6 ventricular) and SpikeDistance
// (1 atrial, 2 ventricular) of the working record.
//
// The device stimulus list and the two window widths (PacingWindow 1 and 2)
// are read as they stand; nothing in the program fills the list yet and both
// widths are 0, so the atrial window is empty and the ventricular one runs from
// the onset (point 6) to the lead's stage-1 QRS onset Qn.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Runs only when wa.PacedMode is 1; otherwise nothing changes.
void CheckPacingStimulus(WorkArea& wa, int lead, int cycle);

// The sharpest narrow peak of EcgSamples of the lead in [from, to): found when
// it is sharper than 20 units, narrower than 10 samples foot to foot, and its
// amplitude exceeds 2.5 times that of the runner-up.
struct StimulusFind {
  bool found = false;
  int position = 0;
  int amplitude = 0;
};
StimulusFind FindStimulusInWindow(const WorkArea& wa, int lead, int from, int to);

}  // namespace talvesk::analysis
