#pragma once
// The tables that cycle detection leaves for the wave measurement, filled from
// what is known of a test ECG instead of by cycle detection itself: from the
// generator's true positions for a synthetic ECG, or from a plain R-peak
// detector for a real one.

#include <array>
#include <memory>
#include <vector>

#include "RealEcg.h"
#include "SyntheticEcg.h"
#include "analysis/WorkArea.h"

namespace talvesk::test {

struct CycleTableOptions {
  int patientAge = 40;
  bool male = true;  // the header's sex letter: "М" or "Ж" (Windows code page)
};

// Loads the ECG into a fresh work area (samples as they are, 12 leads in one
// column) and fills the cycle tables from the generator's positions:
// per cycle and lead Qn (the beat's QRS onset), Q0 and S0 (the lowest samples
// before and after R), R (the highest sample of the complex) and ST (the lead's
// QRS end); the column marks X6 and X13 (earliest onset, latest end); RR, RR_,
// R_R, Css, micss, macss, NormalRR; Eks 4 for ventricular beats and 3 for a last
// cycle ending less than 86 samples before the record's end; Arit 1 after a
// short and 6 or 8 after a long interval; isk 0, no isoline (diz 0, uiz none);
// Porad and VertexLeadOrder by decreasing QRS swing.
std::unique_ptr<analysis::WorkArea> loadWithCycleTables(const SyntheticEcg& ecg, const CycleTableOptions& options = {});

// The same for a real ECG, whose cycles come from a plain detector of the
// steepest slopes summed over the leads; Qn and ST lie at fixed distances
// from the R peak of the lead.
std::unique_ptr<analysis::WorkArea> loadWithCycleTables(const RealEcg& ecg, const CycleTableOptions& options = {});

// Fills the cycle tables of an already loaded work area from a list of QRS
// onsets, ends and beat kinds (one column of 12 leads).
struct CycleMarks {
  int onset = 0, end = 0;
  bool ventricular = false;
  std::array<int, 12> leadEnd{};  // the lead's QRS end; 0 = the beat's end
};
void fillCycleTables(analysis::WorkArea& wa, const std::vector<CycleMarks>& cycles);

}  // namespace talvesk::test
