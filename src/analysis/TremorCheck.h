#pragma once
// The broken line of one side of a lead's complex, which the boundary searches
// read instead of the samples, and the tremor check that comes with it: a side
// that needs more than 50 straight segments is too jagged to approximate.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Angle in degrees of the chord of the lead's five-sample means from sample a
// to sample b, seen from the R apex outward: arctan((LM(b) - LM(a)) / (2 (b - a)
// dir)), one sample counting as two amplitude units, so that an outward rise
// is positive on both sides (dir -1 left, +1 right). 0 when a = b.
double ChordAngle(const WorkArea& wa, int lead, int a, int b, int dir);

// The chord angle of a rise over a run of samples (run = (b - a) dir, not 0):
// ChordAngle is this of the two means' difference.
double ChordAngleOf(int rise, int run);

// Approximates one side of the lead's cycle by a broken line: walks the
// defined LeadsMean5 values from the R apex outward (dir -1 to the left, +1 to
// the right) within D1..D2 and cuts the walk into straight segments where the
// slope bends. Fills the node tables of wa.Approx (B, Biz, Bwer, A, EndAngle,
// D, H, NodeCount; angles minus B0), SearchThresholds 1..3, StepSign and
// WorkDelta. Reads D1, D2, the isoline (BaseX0, BaseY0, BaseSlope, B0) and
// RemeasureMode (the R apex and start point then come from CycleExtrema).
//
// LeadCycleClass[lead, cycle] := 1 when the start point has no mean, when a
// segment closes with no length, or when the walk does not end within its step
// budget (a walk that keeps stepping back over the same stretch); a side that
// bends more than 49 times ends with 50 nodes and no failure mark.
void CheckTremor(WorkArea& wa, int lead, int cycle, int dir);

// The side walks already done over one record whose mean rows do not change
// meanwhile. The walk reads nothing but its key and the lead's mean row, so a
// walk with an equal key writes what the stored one wrote.
//
// A walk outward from R never looks back past R, so the window's bound behind
// R (D1 on the right side, D2 on the left) reaches it only through the step
// budget, and through the start when the start falls back to the samples
// next to R. Walks are therefore keyed without that bound; a stored walk
// serves another bound when neither can have changed a decision of the walk
// (see CheckTremor), and any other walk is kept under its whole key.
class TremorWalkMemo {
 public:
  // The walk's inputs packed losslessly into six words (see CheckTremor; the
  // isoline's slope and angle as bit patterns, so equal means identical):
  // keys compare in six word compares instead of field by field.
  struct Key {
    std::uint64_t words[6] = {};
    // Word for word equal: the words' differences taken together, with no
    // test and branch per word.
    bool operator==(const Key& o) const {
      std::uint64_t differ = 0;
      for (int i = 0; i < 6; ++i) differ |= words[i] ^ o.words[i];
      return differ == 0;
    }
  };
  // The words that tell the walks of a record apart: the side (lead, cycle,
  // direction), the window and the isoline's angle. Equal keys have them
  // equal, so the hash is one.
  static std::uint64_t hashOf(const Key& k) noexcept {
    std::uint64_t h = (k.words[0] ^ 0x9e3779b97f4a7c15ull) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 29) ^ k.words[1]) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 32);
  }
  // What one walk wrote; the fields a path of the walk leaves alone are marked
  // unwritten and keep the caller's values on replay.
  struct Outcome {
    // What a look-up reads to tell whether the stored walk serves, first, so
    // that it lies in the key's cache line (see Stored): the bound behind R
    // the walk ran with, and whether and how far the walk holds for another:
    // R, and the least step budget that gives the same walk (none when the
    // start read the bound or the walk had no such budget; a budget is below
    // 2^20 for any window of 16-bit bounds).
    std::int16_t behind = 0, r = 0;
    std::int32_t leastBudget = -1;
    std::int16_t NodeCount = 0;
    std::uint8_t written = 0;
    bool failed = false;
    float StepAngle = 0, SegAngle = 0, AngleDiff = 0, RefAngle = 0;
    std::int16_t SegStart = 0, ExtremeVal = 0, StepSign = 0, WorkDelta = 0;
    std::int16_t Thresholds[3] = {0, 0, 0};
    // The seven node tables (B, Biz, Bwer, A, EndAngle, D, H) are kept as the
    // first entries of each, as many as the node count asks, one table after
    // another, after the stored walk (see Stored); every entry after them is 0.
    static constexpr int kNodeTables = 7;
  };
  // One stored walk: its key and outcome, and right after them its node rows,
  // laid out from a cache line's start: the key and what a look-up reads of
  // the outcome share the first line, and the rows follow on the next lines
  // at an address the look-up knows without a load of its own.
  struct Stored {
    Key key;
    Outcome outcome;
    static constexpr std::size_t kAlign = 64;
    const std::byte* rows() const { return reinterpret_cast<const std::byte*>(this) + sizeof(Stored); }
    std::byte* rows() { return reinterpret_cast<std::byte*>(this) + sizeof(Stored); }
  };
  static_assert(offsetof(Stored, outcome) + offsetof(Outcome, failed) < Stored::kAlign);
  static_assert(sizeof(Stored) % 16 == 0, "the rows are moved 16 bytes at a time");

 private:
  // The walks are only ever added, and all go when the memo does: they are
  // laid out one after another in large blocks instead of one allocation and
  // one release each. Made before the tables and gone after them.
  std::pmr::monotonic_buffer_resource m_store{kFirstBlock};
  static constexpr std::size_t kFirstBlock = 64 * 1024;

 public:
  // The bytes of the stored walks, taken from the store a block at a time
  // and handed out from the block's front, each at a cache line's start: a
  // walk is stored by moving a pointer on, not by a call through the
  // store's allocation interface (a virtual call and its own alignment
  // work, every walk).
  class Arena {
   public:
    explicit Arena(std::pmr::memory_resource* store) : m_store(store) {}
    // `bytes` bytes at a multiple of Stored::kAlign; they stay until the memo goes.
    void* take(std::size_t bytes) {
      bytes = (bytes + Stored::kAlign - 1) & ~(Stored::kAlign - 1);
      if (static_cast<std::size_t>(m_end - m_next) < bytes) refill(bytes);
      void* at = m_next;
      m_next += bytes;
      return at;
    }

   private:
    void refill(std::size_t bytes);
    static constexpr std::size_t kBlock = 32 * 1024;
    std::pmr::memory_resource* m_store;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
  };
  // Stored walks by key, in open addressing over a power-of-two array of
  // slots that hold a key's whole hash and its walk: a look-up reads a slot
  // or two and the stored key only where the hash is the key's. (A chained
  // table goes from its bucket to the node before the bucket's first node and
  // on to that one, loads that wait on each other and seldom find the nodes
  // in the cache, and divides by its prime bucket count.)
  class Table {
   public:
    Table(Arena* walks, std::pmr::memory_resource* store, std::size_t slots)
        : m_walks(walks), m_slots(slots, store) {}
    // Where a key's walk is looked for: its hash and the slot that holds the
    // walk, or the free slot where it goes.
    struct Place {
      std::uint64_t hash = 0;
      std::size_t slot = 0;
    };
    // The walk stored under `key`, or none; `at` is set either way. Inline:
    // every ask of the memo looks a walk up, and most find it at once.
    const Stored* find(const Key& key, Place& at) {
      if (2 * (m_count + 1) > m_slots.size()) grow();
      const std::uint64_t hash = hashOf(key);
      const std::size_t mask = m_slots.size() - 1;
      for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.walk || (slot.hash == hash && slot.walk->key == key)) {
          at = {hash, i};
          return slot.walk;
        }
      }
    }
    // A new walk stored under `key`, found nowhere at `at` (nothing added
    // since), with room after it for `rowBytes` bytes of node rows: the
    // outcome and the rows are the caller's to fill.
    Stored& add(const Key& key, const Place& at, std::size_t rowBytes);
    std::size_t size() const { return m_count; }

   private:
    struct Slot {
      std::uint64_t hash = 0;
      Stored* walk = nullptr;  // none: the slot is free
    };
    void grow();
    Arena* m_walks;
    std::pmr::vector<Slot> m_slots;  // a power of two of them, at most half taken
    std::size_t m_count = 0;
  };
  // By the key without the bound behind R; a walk that a stored one there
  // cannot serve is kept in `others` by its whole key. A record of a dozen
  // cycles walks some 300 sides: the slots for them are made at once, and
  // the few others get theirs when the first comes.
  Arena m_arena{&m_store};
  Table walks{&m_arena, &m_store, 2 * kExpectedWalks}, others{&m_arena, &m_store, 0};
  TremorWalkMemo() = default;
  TremorWalkMemo(const TremorWalkMemo&) = delete;
  TremorWalkMemo& operator=(const TremorWalkMemo&) = delete;
  static constexpr std::size_t kExpectedWalks = 512;
  std::size_t size() const { return walks.size() + others.size(); }
};

// CheckTremor, replaying an identical walk from the memo. With the stage
// trace on, every walk runs, for its lines.
void CheckTremor(WorkArea& wa, int lead, int cycle, int dir, TremorWalkMemo& memo);

}  // namespace talvesk::analysis
