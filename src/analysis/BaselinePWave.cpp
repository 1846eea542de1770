#include "analysis/BaselinePWave.h"

namespace talvesk::analysis {

void FindBaselinePWave(WorkArea&, int, int, int) {}

}  // namespace talvesk::analysis
