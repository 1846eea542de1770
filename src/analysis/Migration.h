#pragma once
// Wandering of the atrial pacemaker: similar cycles, the per-cycle P change
// codes and marks, and the migration findings and episodes.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void SelectMigrationCycles(WorkArea& wa);
void AnalyseMigration(WorkArea& wa);
void FindMigrationEpisodes(WorkArea& wa);

// The migration grade (-1..3) of a cycle from its summed P deviation m, the
// agreeing P amplitude w and the number of leads deviating by more than 0.5.
int MigrationLadder(const WorkArea& wa, double m, double w, int count);

}  // namespace talvesk::analysis
