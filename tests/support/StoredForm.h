#pragma once
// A real ECG as the work place measures it: stored in the ECG container's
// packing and read back, so that the leads are what a study's row gives (the
// delta steps clamped, III and aVL derived from I and II on reading), not the
// CSV file's leads.

#include "RealEcg.h"

namespace talvesk::test {

// The ECG written by the container (12 leads, 250 per second) and read back by
// a fresh one; name, lead names and patient stay. Throws std::runtime_error
// when the container refuses the record.
RealEcg storedForm(const RealEcg& ecg);

}  // namespace talvesk::test
