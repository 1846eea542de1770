#pragma once
// Wandering of the atrial pacemaker: similar cycles, the per-cycle P change
// codes and marks, and the migration findings and episodes.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

void SelectMigrationCycles(WorkArea& wa);
void AnalyseMigration(WorkArea& wa);
void FindMigrationEpisodes(WorkArea& wa);

}  // namespace talvesk::analysis
