// The search for QRS candidates in one lead: a steep fall triggers a candidate;
// the scan walks back to the apex and the onset and forward to the trough and
// the end, with up to two apexes and two troughs for notched and biphasic
// complexes, then chooses the extreme points. Acceptance: VertexAccept.cpp.

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/VertexScanImpl.h"

namespace talvesk::analysis {

#if defined(__SSE2__)
namespace {

__m128i samplesAt(const std::int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Every lane of the result holds the highest (lowest) lane of v.
template <class Pick>
__m128i everyLane(__m128i v, Pick pick) {
  v = pick(v, _mm_shuffle_epi32(v, 0x4E));
  v = pick(v, _mm_shuffle_epi32(v, 0xB1));
  v = pick(v, _mm_shufflelo_epi16(v, 0xB1));
  return _mm_shuffle_epi32(v, 0);
}

// Two mask bits for each lane of the block at `at` holding `value`.
unsigned lanesHolding(const std::int16_t* at, __m128i value) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(samplesAt(at), value)));
}

}  // namespace
#endif

namespace {

// Stretches of 8 samples or more go in blocks of 8: the blocks from the start
// and one that ends at the stretch's end (it may cover samples of the block
// before it again, which changes neither the extreme value nor where it lies
// first or last). The extreme value's last (first) place is the highest
// (lowest) lane holding it in the last (first) block that holds it.
[[gnu::always_inline]] inline int lastHighest(const std::int16_t* row, int from, int to) {
  const std::int16_t* s = row + from - 1;  // sample from
  const int length = to - from + 1;
#if defined(__SSE2__)
  if (length >= 8) {
    const int lastBlock = length - 8;
    __m128i high = samplesAt(s + lastBlock);
    for (int k = 0; k < lastBlock; k += 8) high = _mm_max_epi16(high, samplesAt(s + k));
    high = everyLane(high, [](__m128i a, __m128i b) { return _mm_max_epi16(a, b); });
    unsigned lanes = lanesHolding(s + lastBlock, high);
    int k = lastBlock;
    for (int block = (lastBlock - 1) / 8 * 8; lanes == 0; block -= 8) lanes = lanesHolding(s + block, high), k = block;
    return from + k + (std::bit_width(lanes) - 1) / 2;
  }
#endif
  int best = 0;
  for (int k = 1; k < length; ++k)
    if (s[k] >= s[best]) best = k;
  return from + best;
}

[[gnu::always_inline]] inline int firstLowest(const std::int16_t* row, int from, int to) {
  const std::int16_t* s = row + from - 1;  // sample from
  const int length = to - from + 1;
#if defined(__SSE2__)
  if (length >= 8) {
    const int lastBlock = length - 8;
    __m128i low = samplesAt(s + lastBlock);
    for (int k = 0; k < lastBlock; k += 8) low = _mm_min_epi16(low, samplesAt(s + k));
    low = everyLane(low, [](__m128i a, __m128i b) { return _mm_min_epi16(a, b); });
    for (int k = 0; k < lastBlock; k += 8)
      if (const unsigned lanes = lanesHolding(s + k, low); lanes != 0) return from + k + std::countr_zero(lanes) / 2;
    return from + lastBlock + std::countr_zero(lanesHolding(s + lastBlock, low)) / 2;
  }
#endif
  int low = 0;
  for (int k = 1; k < length; ++k)
    if (s[k] < s[low]) low = k;
  return from + low;
}

}  // namespace

int LastHighestSample(const std::int16_t* row, int from, int to) { return lastHighest(row, from, to); }
int FirstLowestSample(const std::int16_t* row, int from, int to) { return firstLowest(row, from, to); }

namespace detail {

LeadVertexScan::LeadVertexScan(WorkArea& wa, VertexScanContext& ctx, int kind) : m_wa(wa), m_ctx(ctx), m_kind(kind) {}

// Inline: the scan asks at every second sample of the lead, and a call costs
// more than the test.
inline bool LeadVertexScan::triggers(int d) const {
  if (m_kind == kSearchBack) {
    const int cycle = std::clamp(m_ctx.cycle, 1, kMaxCycles);
    const bool nearColumnVertex = std::abs(p - m_wa.ColumnVertexPos[cycle]) <= 20;
    return d >= (nearColumnVertex ? 4 : 7);
  }
  return d >= scanFall();
}

namespace {

// The steps of 2 from p (the fall tests x(q) - x(q + 5) >= fall of q = p + 2,
// p + 4, ... p + 32) that trigger, for at = the row's entry of p + 2: bit k of
// the answer for q = p + 2 + k, even k only. The test is x(q) > x(q + 5) +
// (fall - 1) in 16 bits: that sum is capped at 32767 (the smaller of x(q + 5)
// and 32767 - (fall - 1), plus fall - 1), which changes no answer, as no
// sample lies above 32767. Reads at[0] .. at[36].
unsigned loudSteps(const std::int16_t* at, int fall) {
#if defined(__SSE2__)
  const __m128i margin = _mm_set1_epi16(static_cast<std::int16_t>(fall - 1));
  const __m128i cap = _mm_set1_epi16(static_cast<std::int16_t>(32767 - (fall - 1)));
  auto loud = [&](int k) {  // lanes k .. k + 7
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
    const __m128i later = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 5));
    return _mm_cmpgt_epi16(now, _mm_add_epi16(_mm_min_epi16(later, cap), margin));
  };
  const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(loud(0), loud(8))));
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(loud(16), loud(24))));
  return (low | high << 16) & 0x55555555u;
#else
  // The same test a step at a time, for machines without 16-bit lanes.
  unsigned bits = 0;
  for (int k = 0; k < 32; k += 2)
    if (at[k] - at[k + 5] >= fall) bits |= 1u << k;
  return bits;
#endif
}

}  // namespace

// From p to the next sample that triggers a candidate (p is left there), or
// false when the pass reaches its end first.
// Runs from run() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::scanToTrigger(int step, int reserve) {
  // Kinds 0 and 1 trigger on a fixed fall, and most samples do not: they are
  // stepped over on the row itself while both samples read lie inside it (the
  // same reads and test as below, with x() not clamping there). The loop below
  // then tests its end again and takes the triggering step, or the first one
  // the fast walk left.
  const std::int16_t* row = m_wa.LeadWorkB.data();  // entry i - 1 is sample i
  const int fall = scanFall();
  const int fastEnd = std::min(searchEnd() - reserve, kWorkRowLength - 5 - step);
  // The fall test of the step from p (x(p + step) - x(p + step + 5)).
  auto quiet = [&](int from) { return row[from + step - 1] - row[from + step + 4] < fall; };
  for (;;) {
    if (m_kind != kSearchBack && p + step >= 1) {
      // Sixteen steps (of 2) at once while the last of them lies before
      // fastEnd: their tests read x(p + 2) .. x(p + 38), inside the row. The
      // quiet steps before the first loud one are taken at once; the loops
      // below then stop at once, and the step below is the loud one.
      while (p + 30 < fastEnd) {
        const unsigned loud = loudSteps(row + p + 1, fall);
        if (loud != 0) {
          p += std::countr_zero(loud);  // bit k: k / 2 quiet steps of 2 before it
          break;
        }
        p += 32;
      }
      // Two steps a round while both lie before fastEnd, then one.
      while (p + step < fastEnd && quiet(p) && quiet(p + step)) p += 2 * step;
      while (p < fastEnd && quiet(p)) p += step;
    }
    if (!(p < searchEnd() - reserve)) return false;
    p += step;
    const int d = x(p) - x(p + 5);
    if (!triggers(d)) continue;
    if (d > 650) {  // a jump no heart makes: an artefact
      p += 10;
      continue;
    }
    return true;
  }
}

// For the full pass: the trigger the learning pass found by the scan from
// the same start, if it recorded one (see CandidateTraces); p is moved there.
// Runs from run() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::recordedTrigger() {
  CandidateTraces* traces = m_ctx.traces;
  if (traces == nullptr || m_kind != kFullScan) return false;
  while (traces->nextScan < traces->count && traces->entry[traces->nextScan].from < p) ++traces->nextScan;
  if (traces->nextScan == traces->count || traces->entry[traces->nextScan].from != p) return false;
  p = traces->entry[traces->nextScan].trigger;
  return true;
}

void LeadVertexScan::run() {
  m_n = m_kind == kSearchBack ? m_ctx.entry - 1 : m_ctx.count;
  p = m_kind == kSearchBack ? m_ctx.start : WorkArea::StartMargin;
  // The apex walk never goes back before the start of the pass.
  m_limit = p;
  m_prevTrough = 0;
  const int step = m_kind == kSearchBack ? 1 : 2;
  const int reserve = 20 * (m_kind == kLearningScan ? 5 : 1);

  for (;;) {
    m_scanFrom = p;
    if (!recordedTrigger() && !scanToTrigger(step, reserve)) break;
    const int trigger = p;
    m_revisions = 0;
    if (tracedCandidate(trigger)) {
      Verdict verdict = Verdict::Drop;
      for (;;) {
        do chooseExtremePoints();
        while (revisePeaks() && ++m_revisions <= kMaxRevisions);
        verdict = m_revisions > kMaxRevisions ? Verdict::Drop : accept();
        if (verdict != Verdict::Restart) break;
        if (++m_revisions > kMaxRevisions) {
          verdict = Verdict::Drop;
          break;
        }
      }
      if (verdict != Verdict::Drop && !store(verdict)) break;  // the tables are full
    }
    // The scan goes on after the candidate's trough, never back before the
    // sample that triggered it.
    m_prevTrough = t;
    m_limit = t + 1;
    p = std::max(t, trigger);
    if (m_kind == kLearningScan && m_n >= 15) break;
  }
  if (m_kind != kSearchBack) m_ctx.count = m_n;
}

// traceCandidate, or for the full pass the learning pass's trace of the same
// candidate with the same inputs (see CandidateTraces).
// Runs from run() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::tracedCandidate(int trigger) {
  CandidateTraces* traces = m_ctx.traces;
  if (traces == nullptr || m_kind == kSearchBack) return traceCandidate(trigger);
  CandidateTrace key;
  key.trigger = trigger;
  key.limit = m_limit;
  key.mode = m_ctx.mode;
  key.hasPrev = hasPrev();
  if (key.hasPrev) key.prevR = prevR(), key.prevST = prevST();
  auto sameInputs = [&key](const CandidateTrace& c) {
    return c.trigger == key.trigger && c.limit == key.limit && c.mode == key.mode && c.hasPrev == key.hasPrev &&
           c.prevR == key.prevR && c.prevST == key.prevST;
  };
  if (m_kind == kFullScan) {
    while (traces->next < traces->count && traces->entry[traces->next].trigger < trigger) ++traces->next;
    if (traces->next < traces->count && sameInputs(traces->entry[traces->next])) {
      const CandidateTrace& c = traces->entry[traces->next];
      p = c.p, t = c.t, v = c.v, e = c.e, a2 = c.a2, t0 = c.t0, a3 = c.a3, t1 = c.t1;
      m_revisions = c.revisions;
      return c.found;
    }
    return traceCandidate(trigger);
  }
  const bool found = traceCandidate(trigger);
  if (traces->count < CandidateTraces::kCapacity) {
    CandidateTrace& c = traces->entry[traces->count++];
    c = key;
    c.from = m_scanFrom;
    c.found = found;
    c.p = p, c.t = t, c.v = v, c.e = e, c.a2 = a2, c.t0 = t0, c.a3 = a3, c.t1 = t1;
    c.revisions = m_revisions;
  }
  return found;
}

bool LeadVertexScan::traceCandidate(int trigger) {
  p = trigger;
  t = p + 5;
  a2 = t0 = a3 = t1 = 0;
  v = e = 0;
  for (;;) {  // one round per restart from a higher apex found further on
    if (!walkApex() || !firstDescent()) return false;
    refineApexAndTrough();
    onsetLadder(p);
    earlierPeak();
    bool restart = false;
    while (!restart) {
      switch (secondDescent()) {
        case Descent::Restart:
          restart = true;
          break;
        case Descent::Finish:
          if (t - p < 5) return false;
          e = t;
          return true;
        case Descent::EndWalk:
          if (endWalk() == EndWalk::ChoosePoints) return true;
          break;  // a second descent follows: go on with the same onset
      }
      if (++m_revisions > kMaxRevisions) return false;
    }
  }
}

// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::walkApex() {
  while (p > m_limit) {
    if (p < 5) return false;
    if (x(p - 1) > x(p)) {
      --p;
    } else if (p - 3 > m_limit && x(p - 2) > x(p) + 1) {
      p -= 2;
    } else if (p - 3 > m_limit && x(p - 3) > x(p) + 5) {
      p -= 3;
    } else {
      break;
    }
  }
  return p >= 5;
}

// Reads t .. end (t + 7 only while t <= end - 7).
// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::firstDescent() {
  return readingWithin(t, searchEnd(), [this](const auto& read) { return firstDescentBy(read); });
}

// Runs from firstDescent() only, for each read, inlined there.
template <class Read>
[[gnu::always_inline]] inline bool LeadVertexScan::firstDescentBy(const Read& x) {
  const int end = searchEnd();
  while (t <= end - 5) {
    if (x(t + 1) < x(t))
      t += 1;
    else if (x(t + 2) < x(t) - 1)
      t += 2;
    else if (x(t + 3) < x(t) - 5)
      t += 3;
    else if (t <= end - 7 && (x(t + 5) < x(t) - 6 || x(t + 7) < x(t) - 10))
      t += 5;
    else
      return true;
  }
  // The fall ran to the end of the window: only a real drop counts.
  return t - p > 4;
}

// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline void LeadVertexScan::refineApexAndTrough() {
  // Reads p .. max(p + 1, t); the row is only read here, so the best value so
  // far is kept, not read again.
  readingWithin(p, std::max(p + 1, t), [this](const auto& x) {
    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, RowRead>) {
      // The same two walks over the row itself; the apex lies before t, so
      // the trough's walk starts at or before it.
      if (p < t) p = lastHighest(x.row, p, t - 1);
      t = firstLowest(x.row, p + 1, std::max(p + 1, t));
      return;
    }
    int best = p, bestValue = x(p);
    for (int i = p; i < t; ++i)
      if (const int xi = x(i); xi >= bestValue) best = i, bestValue = xi;
    p = best;
    int low = p + 1, lowValue = x(low);
    for (int i = p + 1; i <= t; ++i)
      if (const int xi = x(i); xi < lowValue) low = i, lowValue = xi;
    t = low;
  });
}

// Reads 1 .. max(top, t): v stays at 1 or more, as each step back is taken
// only where v reaches that far (v >= 3, 6, 16, 21, 23 or 26).
void LeadVertexScan::onsetLadder(int top) {
  readingWithin(1, std::max(top, t), [this, top](const auto& read) { onsetLadderBy(top, read); });
}

template <class Read>
void LeadVertexScan::onsetLadderBy(int top, const Read& x) {
  // The walk only reads: the previous vertex's end is read once, and the
  // onset is walked in a local and stored at the end.
  const bool stopAtPrev = hasPrev();
  const int prevEnd = stopAtPrev ? prevST() : 0;
  int v = top;
  const int xt = x(t);
  for (;;) {
    if (v < 3) break;
    if (stopAtPrev && v <= prevEnd && top - v > 10) break;
    const int xv = x(v);
    int back = 0;
    if (x(v - 1) < xv - 2)
      back = 1;
    else if (x(v - 2) < xv - 3)
      back = 2;
    else if (v >= 6 && x(v - 3) < xv - 6)
      back = 3;
    else if (v >= 6 && x(v - 5) < xv - 7)
      back = 5;
    else if (v >= 16 && x(v - 10) < xv - 10 && x(v - 10) < x(v - 5) - 7)
      back = 5;
    else if (v >= 16 && x(v - 15) < xv - 15 && (x(v - 15) < x(v - 10) - 10 || x(v - 15) < x(v - 5) - 20))
      back = 10;
    else if (v >= 16 && x(v - 15) < xv - 5 && (x(v - 15) < x(v - 10) - 10 || x(v - 15) < x(v - 5) - 12))
      back = 10;
    else if (v >= 21 && x(v - 17) < xv - 10 && x(v - 17) < x(v - 12) - 10 && x(v - 17) > xt - 15)
      back = 17;
    else if (v >= 21 && x(v - 20) < xv - 10 && x(v - 20) < x(v - 15) - 10 && x(v - 20) > xt - 15)
      back = 15;
    else if (v >= 23 && x(v - 22) < xv - 10 && x(v - 22) < x(v - 17) - 10 && x(v - 22) > xt - 15)
      back = 17;
    else if (v >= 26 && x(v - 25) < xv - 10 && x(v - 25) < x(v - 20) - 15 && x(v - 25) > xt - 15)
      back = 20;
    if (back == 0) break;
    v -= back;
  }
  // A rise too small or too short is no onset: the complex starts at its apex.
  if (x(top) - x(v) < 7 || top - v < 2) v = top;
  this->v = v;
}

// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline void LeadVertexScan::earlierPeak() {
  if (m_ctx.mode != 1 || a2 != 0 || x(p) - x(v) < 7) return;
  const int w = v;
  for (;;) {
    if (v - 2 <= 4) break;
    if (hasPrev() && !(v > prevST() || v >= p - 10)) break;
    const int xv = x(v);
    if (x(v - 1) >= xv + 2)
      v -= 1;
    else if (x(v - 2) >= xv + 4)
      v -= 2;
    else if (v - 4 >= 5 && x(v - 3) >= xv + 6)
      v -= 3;
    else if (v - 4 >= 5 && x(v - 4) >= xv + 8)
      v -= 4;
    else if (v - 5 >= 5 && x(v - 5) >= xv + 8)
      v -= 5;
    else
      break;
  }
  const int top = v;
  if (x(top) - x(w) < 8 || w - top < 2) {
    v = w;  // no earlier peak
    return;
  }
  if (top < 11 || !(x(top - 2) < x(top) - 10 || x(top - 5) < x(top) - 20 || x(top - 10) < x(top) - 35)) {
    v = top;  // no clear rise before it: the onset is its top
    return;
  }
  int best = top - 9;
  for (int i = top - 9; i <= top; ++i)
    if (x(i) > x(best)) best = i;
  a2 = best;
  t0 = w;
  onsetLadder(a2);
}

bool LeadVertexScan::restartFrom(int from, int span) {
  int best = 0;
  for (int i = from; i < from + span; ++i)
    if (x(i) > x(p) && (best == 0 || x(i) > x(best))) best = i;
  if (best == 0) return false;
  p = best;
  t = from + span;
  a2 = t0 = a3 = t1 = 0;
  return true;
}

// Reads p and t .. end (each reach t + k only while t <= end - k); a restart
// reads through x().
// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline LeadVertexScan::Descent LeadVertexScan::secondDescent() {
  return readingWithin(std::min(p, t), std::max(p, searchEnd()),
                       [this](const auto& read) { return secondDescentBy(read); });
}

// Runs from secondDescent() only, for each read, inlined there.
template <class Read>
[[gnu::always_inline]] inline LeadVertexScan::Descent LeadVertexScan::secondDescentBy(const Read& x) {
  const int end = searchEnd();
  for (;;) {
    if (t > end - 5) return Descent::Finish;
    if (x(t + 1) < x(t)) {
      t += 1;
      continue;
    }
    if (x(t + 2) < x(t) - 1) {
      t += 2;
      continue;
    }
    if (x(t + 3) < x(t) - 5) {
      t += 3;
      continue;
    }
    if (t > end - 7) return Descent::Finish;
    // Longer steps only where the complex may still be going on.
    if (hasPrev() && p - prevR() <= 64 && t - v >= 30) return Descent::EndWalk;
    if (x(t + 5) < x(t) - 6 || x(t + 7) < x(t) - 10) {
      t += 5;
      continue;
    }
    if (t > end - 11) return Descent::Finish;
    if (x(t + 5) > x(p)) return Descent::EndWalk;
    if (x(t + 10) < x(t) - 10 && x(t + 10) < x(t + 5) - 7) {
      if (restartFrom(t, 10)) return Descent::Restart;
      t += 5;
      continue;
    }
    if (t > end - 16) return Descent::Finish;
    if (x(t + 10) > x(p)) return Descent::EndWalk;
    const bool fall = (x(t + 15) < x(t) - 15 && (x(t + 15) < x(t + 10) - 10 || x(t + 15) < x(t + 5) - 20)) ||
                      (x(t + 15) < x(t) - 5 && x(t + 15) < x(t + 10) - 20);
    if (!fall) {
      if (t > end - 25) return Descent::Finish;
      const bool dip = x(t + 15) < x(t) && (x(t + 15) < x(t + 20) - 20 || x(t + 15) < x(t + 25) - 20);
      if (!dip) return Descent::EndWalk;
    }
    if (restartFrom(t, 15)) return Descent::Restart;
    t += 10;
  }
}

// Reads v, p, t and e - 1 .. e + 25, where e starts at t and moves on only
// to end - 1 at most (each reach e + k only while e <= end - k - 1), and after
// the walk e + 10: all in min(v, p, t) .. max(t, end) + 10.
// Runs from traceCandidate() only, inlined there.
[[gnu::always_inline]] inline LeadVertexScan::EndWalk LeadVertexScan::endWalk() {
  return readingWithin(std::min({v, p, t}), std::max(t, searchEnd()) + 10,
                       [this](const auto& read) { return endWalkBy(read); });
}

// Runs from endWalk() only, for each read, inlined there.
template <class Read>
[[gnu::always_inline]] inline LeadVertexScan::EndWalk LeadVertexScan::endWalkBy(const Read& x) {
  const int end = searchEnd();
  e = t;
  bool ended = false;  // "end": the walk found the end; "stop": it ran out of window
  for (;;) {
    if (e > end - 5) break;
    if (x(e + 1) > x(e) + 2) {
      e += 1;
      continue;
    }
    if (x(e + 2) > x(e) + 3) {
      e += 2;
      continue;
    }
    if (x(e + 3) > x(e) + 5) {
      e += 3;
      continue;
    }
    if (e > end - 6) break;
    if (x(e + 5) > x(v) + 10) {
      ended = true;
      break;
    }
    if (x(e + 5) > x(e) + 6) {
      e += 5;
      continue;
    }
    if (e > end - 16) break;
    if (x(e + 10) > x(v)) {
      ended = true;
      break;
    }
    if (x(e + 10) > x(e) + 10 && x(e + 10) > x(e + 5) + 7) {
      e += 5;
      continue;
    }
    if (x(e + 15) > x(v)) {
      ended = true;
      break;
    }
    if (x(e + 15) > x(e) + 15 && (x(e + 15) > x(e + 10) + 10 || x(e + 15) > x(e + 5) + 20)) {
      e += 10;
      continue;
    }
    if (x(e + 15) > x(e) + 5 && (x(e + 15) > x(e + 10) + 20 || x(e + 15) > x(e + 5) + 12)) {
      e += 10;
      continue;
    }
    if (x(v) - x(e) <= 0.8 * (x(p) - x(t))) {
      ended = true;
      break;
    }
    if (e > end - 26) break;
    if (x(e + 20) > x(e) + 15 && (x(e + 20) > x(e + 15) + 20 || x(e + 25) > x(e + 15) + 25)) {
      e += 15;
      continue;
    }
    ended = true;
    break;
  }
  if (!ended || a3 != 0) return EndWalk::ChoosePoints;
  if (e - v > 50 && x(e) - x(v) < x(p) - x(t)) {
    while (e > t && x(e - 1) > x(v)) --e;
    return EndWalk::ChoosePoints;
  }
  if (x(e + 2) < x(e) - 18 || x(e + 5) < x(e) - 20 || x(e + 10) < x(e) - 30) {
    // A second descent follows: the first rise was a notch (second apex).
    a3 = e;
    t1 = t;
    t = e + 1;
    return EndWalk::SecondDescent;
  }
  return EndWalk::ChoosePoints;
}

// Runs from run() only, inlined there.
[[gnu::always_inline]] inline void LeadVertexScan::chooseExtremePoints() {
  A = a2 > 0 && x(a2) > x(p) ? a2 : p;
  if (p < a3 && x(a3) > x(A)) A = a3;
  B = t1 > 0 && x(t1) < x(t) ? t1 : t;
  if (t0 > 0 && x(t0) < x(B)) B = t0;
  SW = x(A) - x(B);
}

// Runs from run() only, inlined there.
[[gnu::always_inline]] inline bool LeadVertexScan::revisePeaks() {
  if (a2 > 0 && a2 < t0 && a2 < A) {
    const int h = x(a2) - x(t0);
    const double s = v >= t0 ? 0.0 : static_cast<double>(h) / (t0 - v);
    const bool stays = (s >= 2.0 || h >= 0.6 * SW) && (s >= 3.0 || h >= 0.5 * SW);
    if (!stays) {
      v = t0;
      a2 = 0;
      return true;
    }
  }
  if (a3 > 0 && p < t1 && p < A) {
    const int h = x(p) - x(t1);
    const double s = v >= t1 ? 0.0 : static_cast<double>(h) / (t1 - v);
    if ((s < 2.0 && h < 0.6 * SW) || (s < 3.0 && h < 0.5 * SW)) {
      // The first wave is too small: the complex is the second one.
      v = t1;
      p = a3;
      if (t < p) t = e;
      a3 = t1 = 0;
      return true;
    }
  }
  return false;
}

}  // namespace detail

void AcceptRVertices(WorkArea& wa, VertexScanContext& ctx, int kind) {
  if (ctx.lead < 1 || ctx.lead > kLeads) return;
  if (kind == kSearchBack && (ctx.entry < 1 || ctx.entry > kMaxCycles)) return;
  detail::LeadVertexScan(wa, ctx, kind).run();
}

}  // namespace talvesk::analysis
