#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace talvesk::analysis {

// A memo of the answers of one scan over a stretch of a lead's samples, for
// a thread: each use keeps its own, made on the thread's first ask (on the
// heap, as a few of them would weigh on every thread's stack). The scan
// reads nothing but the samples of the stretch and a few whole inputs
// (positions, levels, a float's bits): an answer kept with its inputs and a
// copy of the stretch is, when all of them are asked again, what the scan
// would work out anew. Stage 3 measures most waves again in its later
// passes and sub-passes, with the same points over the same samples. Direct-mapped: an ask
// that lands on a slot held by other inputs takes the slot over. A slot
// starts with no samples, empty, and no stretch is, so it never answers.
template <int Inputs, int Longest, class Answer>
class StretchMemo {
 public:
  using Key = std::array<int, Inputs>;

  // A memo with every slot empty.
  static std::unique_ptr<StretchMemo> made() { return std::unique_ptr<StretchMemo>(new StretchMemo); }

  // compute() for the stretch at[0 .. count - 1] of the lead's row.
  template <class Compute>
  Answer operator()(const Key& key, const std::int16_t* at, int count, Compute compute) {
    if (const Answer* kept = find(key, at, count)) return *kept;
    const Answer answer = compute();
    keep(key, at, count, answer);
    return answer;
  }

  // The answer kept for key over the stretch at[0 .. count - 1], or none.
  const Answer* find(const Key& key, const std::int16_t* at, int count) const {
    if (count < 1 || count > Longest) return nullptr;
    const Slot& slot = m_slots[slotOf(at, count)];
    const std::size_t bytes = sizeof(std::int16_t) * static_cast<std::size_t>(count);
    if (slot.count == count && slot.key == key && std::memcmp(slot.samples, at, bytes) == 0) return &slot.answer;
    return nullptr;
  }
  // Keeps answer for key over the stretch; a stretch longer than Longest is
  // not kept.
  void keep(const Key& key, const std::int16_t* at, int count, Answer answer) {
    if (count < 1 || count > Longest) return;
    Slot& slot = m_slots[slotOf(at, count)];
    slot.count = count;
    slot.key = key;
    std::memcpy(slot.samples, at, sizeof(std::int16_t) * static_cast<std::size_t>(count));
    slot.answer = answer;
  }

 private:
  struct Slot {
    int count = 0;  // samples kept; none: the slot is empty
    Key key;
    Answer answer;
    std::int16_t samples[Longest];
  };
  // The slot is chosen by where the stretch lies, in which row and at which
  // position, where the same wave lies again in a later pass.
  static std::size_t slotOf(const std::int16_t* at, int count) {
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(at)) + static_cast<std::uint64_t>(count);
    return static_cast<std::size_t>((where * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }
  static constexpr int kSlotBits = 9;
  Slot m_slots[1 << kSlotBits];
};

}  // namespace talvesk::analysis
