#include "analysis/PQMeasure.h"

namespace talvesk::analysis {

void MeasurePQ(WorkArea&) {}
void MeasurePP(WorkArea&) {}

}  // namespace talvesk::analysis
