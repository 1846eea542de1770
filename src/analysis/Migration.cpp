#include "analysis/Migration.h"

namespace talvesk::analysis {

void SelectMigrationCycles(WorkArea&) {}
void AnalyseMigration(WorkArea&) {}
void FindMigrationEpisodes(WorkArea&) {}

}  // namespace talvesk::analysis
