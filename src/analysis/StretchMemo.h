#pragma once
// Kept answers of scans over stretches of a lead's samples, for a thread, by
// lead-cycle. A scan that reads nothing but the samples of a stretch and a
// few whole inputs (positions, levels, a float's bits) gives, asked again for
// all of them, what it gave before: its answer is kept with those inputs and
// a copy of the stretch. Stage 3 places the waves of a lead-cycle again in
// its later passes and sub-passes, mostly with the same points over the same
// samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// The last two answers of one scan over at most Longest samples, the older
// one taken over first.
template <int Inputs, class Answer, int Longest>
class KeptScan {
 public:
  using Key = std::array<int, Inputs>;

  // compute() for the stretch at[0 .. count - 1] of the lead's row; a
  // stretch longer than Longest is not kept.
  template <class Compute>
  Answer operator()(const Key& key, const std::int16_t* at, int count, Compute compute) {
    if (count < 1 || count > Longest) return compute();
    const std::size_t bytes = sizeof(std::int16_t) * static_cast<std::size_t>(count);
    for (const Kept& k : m_kept)
      if (k.count == count && same(k.key, key) && std::memcmp(k.samples, at, bytes) == 0) return k.answer;
    const Answer answer = compute();
    Kept& k = m_kept[m_older];
    m_older ^= 1;
    k.count = count;
    k.key = key;
    std::memcpy(k.samples, at, bytes);
    k.answer = answer;
    return answer;
  }

 private:
  // The inputs compared in line, eight bytes at a time (the array's == makes
  // a library call of a key of five or eight inputs): they are the same when
  // no bit of them differs.
  static bool same(const Key& a, const Key& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    std::uint64_t differ = 0;
    std::size_t at = 0;
    for (; at + 8 <= sizeof(Key); at += 8) differ |= word<std::uint64_t>(x + at) ^ word<std::uint64_t>(y + at);
    if constexpr (sizeof(Key) % 8 != 0) differ |= word<std::uint32_t>(x + at) ^ word<std::uint32_t>(y + at);
    return differ == 0;
  }
  template <class Word>
  static Word word(const unsigned char* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
  }
  // The rest of an empty one is read only once it is filled.
  struct Kept {
    int count = 0;  // samples kept; none: empty, and no stretch is
    Key key;
    Answer answer;
    std::int16_t samples[Longest];
  };
  Kept m_kept[2];
  int m_older = 0;
};

// The thread's Scans (a struct of KeptScans) for each lead-cycle. Where a
// lead-cycle's answers lie is known before its search starts, so they are
// brought toward the cache while the search walks to them (a store chosen by
// the stretch's address missed the cache at nearly every ask). Where an
// answer lies only chooses where to look: a lead-cycle whose slot another one
// took over scans again.
template <class Scans>
class LeadCycleScans {
 public:
  // The thread's answers, made on its first ask (on the heap: too large for
  // every thread's stack).
  static LeadCycleScans& ofThread() {
    thread_local const std::unique_ptr<LeadCycleScans> kept(new LeadCycleScans);
    return *kept;
  }
  Scans& of(int lead, int cycle) { return m_slots[slotOf(lead, cycle)]; }
  // Asks the memory for every line of the lead-cycle's answers.
  void prefetch(int lead, int cycle) const { prefetch(m_slots[slotOf(lead, cycle)]); }
  // Asks the memory for every line of one lead-cycle's answers, already found.
  static void prefetch(const Scans& scans) {
    const auto* at = reinterpret_cast<const char*>(&scans);
#pragma GCC unroll 16
    for (std::size_t byte = 0; byte < sizeof(Scans); byte += 64) __builtin_prefetch(at + byte);
  }

 private:
  LeadCycleScans() = default;
  // A cycle's leads lie side by side: stage 3 takes the leads of one cycle
  // in turn, so its asks stay on a few pages.
  static constexpr int kCycleSlots = 64;
  static std::size_t slotOf(int lead, int cycle) {
    return static_cast<std::size_t>(static_cast<unsigned>(cycle) % kCycleSlots) * kLeads +
           static_cast<unsigned>(lead - 1) % kLeads;
  }
  Scans m_slots[kLeads * kCycleSlots];
};

}  // namespace talvesk::analysis
