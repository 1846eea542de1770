#include "analysis/RecordSummary.h"

namespace talvesk::analysis {

void SummarizeRecord(WorkArea&) {}

}  // namespace talvesk::analysis
