// The display filter's complex detector on synthetic ECGs whose complexes sit
// at known places.
#include <gtest/gtest.h>

#include <cstdio>

#include "SyntheticEcg.h"
#include "workplace/trace/ComplexSearch.h"

using namespace talvesk::trace;
using talvesk::test::SyntheticEcg;

namespace {

constexpr int kLen = Filterer::kInputSamples;

std::vector<std::int16_t> bufferOf(const SyntheticEcg& ecg) {
  std::vector<std::int16_t> buf(static_cast<std::size_t>(12) * kLen, 0);
  for (int L = 1; L <= 12; ++L)
    for (int i = 1; i <= ecg.samples && i <= kLen; ++i) buf[static_cast<std::size_t>((L - 1) * kLen + i - 1)] = ecg.sample(L, i);
  return buf;
}

// Runs the filter in mode 1 over `leads` leads of the ECG with the search.
void detect(ComplexSearch& search, Filterer& f, const SyntheticEcg& ecg, int leads) {
  f.LeadCount = leads, f.Seconds = ecg.samples / 250, f.Rate = 250, f.GroupLeads = leads;
  f.LoadLeads(bufferOf(ecg));
  f.SetMode(1);
  f.Execute();
}

}  // namespace

TEST(ComplexSearch, Probe) {
  talvesk::test::SyntheticEcgSpec spec;
  const auto ecg = talvesk::test::generateSyntheticEcg(spec);
  ComplexSearch search;
  Filterer f(&search);
  detect(search, f, ecg, 12);
  for (auto& b : ecg.beats) std::printf("beat %d %d %d\n", b.qrsOnset, b.rPeak, b.qrsEnd);
  for (int L = 1; L <= 12; ++L) {
    std::printf("L%d n=%d ref=%d rr=%d fr=%d:", L, search.ComplexCount[L], search.RefAmplitude[L], search.RiseRef[L], search.FallRef[L]);
    for (int k = 1; k <= search.ComplexCount[L]; ++k)
      std::printf(" [%d %d %d %d b%d]", search.Complexes[L].Onset[k], search.Complexes[L].Peak[k], search.Complexes[L].Trough[k],
                  search.Complexes[L].End[k], search.Complexes[L].BeatNo[k]);
    std::printf("\n");
  }
  std::printf("beats %d NoComplexes %d\n", search.GroupBeatCount[1], f.NoComplexes);
}
