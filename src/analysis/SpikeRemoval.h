#pragma once
// The last two cleaners of column preparation: the mains interference of a
// paced record subtracted from its raw leads (smoothing would blunt the pacing
// spikes), and the removal of isolated one-sample spikes from every other record.

#include <bit>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Paced records: every lead of column `istl` becomes its raw signal minus a
// running estimate of the 50 Hz interference (period 5 samples), measured on
// the residual raw - smoothed outside the QRS complexes that the R-vertex
// search found (Q0..ST), five rows of five phases, the two rows farthest from
// the mean of each phase left out. Samples 1, 2 and the last few keep the
// smoothed signal. When the R-vertex search refused the column the whole lead
// is treated as free of complexes.
void SubtractPacedInterference(WorkArea& wa, int istl);

// Leads 1..n: clamps samples 5..N-6 to -32000..32000 and replaces a sample that
// sticks out by 20 or more on both sides, much more steeply than its
// neighbours change, by the mean of its two neighbours. The first 4 and the
// last 5 samples are left as they are.
void RemoveSpikes(WorkArea& wa, int n);

// ---- Marked blocks of the preparation's sample walks ------------------------

// Calls visit(i) for i = first .. end - 1 in order, but in each whole block of
// 16 samples i .. i + 15 only at the bits k of marks(i) (for sample i + k),
// which must be set wherever visit could do something; marks(i) is taken when
// the walk reaches the block. Sample walks whose work is rare pass over the
// rest without testing each sample again.
template <class Marks, class Visit>
void VisitMarked(int first, int end, Marks marks, Visit visit) {
  int i = first;
  for (; end - i >= 16; i += 16)
    for (std::uint32_t m = marks(i); m != 0; m &= m - 1) visit(i + std::countr_zero(m));
  for (; i < end; ++i) visit(i);
}

// Bit k (k = 0 .. 15) set when the step at[k + 1] - at[k] is larger than
// `limit` (0 .. 32766) in size. In 16-bit lanes a step saturates beyond
// -32768..32767, which lies beyond the limit either way, so no bit changes.
inline std::uint32_t LargeSteps16(const std::int16_t* at, int limit) {
#if defined(__SSE2__)
  const __m128i above = _mm_set1_epi16(static_cast<short>(limit)), below = _mm_set1_epi16(static_cast<short>(-limit));
  auto large = [&](const std::int16_t* from) {
    const __m128i step = _mm_subs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    return _mm_or_si128(_mm_cmpgt_epi16(step, above), _mm_cmplt_epi16(step, below));
  };
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(large(at), large(at + 8))));
#else
  std::uint32_t marks = 0;
  for (int k = 0; k < 16; ++k)
    if (std::abs(at[k + 1] - at[k]) > limit) marks |= 1u << k;
  return marks;
#endif
}

}  // namespace talvesk::analysis
