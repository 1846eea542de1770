#include "analysis/TremorCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/WholeAngles.h"

namespace talvesk::analysis {

double ChordAngleOf(int rise, int run) { return std::atan(rise / (2.0 * run)) * kDegreesPerRadian; }

double ChordAngle(const WorkArea& wa, int lead, int a, int b, int dir) {
  if (a == b) return 0;
  return ChordAngleOf(MeanAt(wa, lead, b) - MeanAt(wa, lead, a), (b - a) * dir);
}

namespace {

constexpr int kMaxCandidates = 10;

// roundToSmallInt in one conversion (see roundHalfEvenByMode): every node
// rounds its angles and height, and the library call cost more than them.
std::int16_t rounded16(double x) { return wrap16(roundHalfEvenByMode(x)); }

// The window's samples a walk within D1..D2 may step on, and the steps it may
// take (a walk that keeps stepping back over the same stretch is stopped).
int windowLo(int d1) { return std::max(d1, 1); }
int windowHi(int d2, int n) { return std::min(d2, n); }
long stepBudget(int d1, int d2) { return 8L * std::abs(d2 - d1) + 4000; }

// Whether a walk from R outward never finds its first step past the window's
// bound behind R. Every position the walk takes is R, a step outward from a
// position it took, or one it took before (the saved, previous, look-back
// and candidate positions are all such), so it never lies behind R: a first
// step lies at least one sample beyond R.
bool behindOutOfReach(int dir, int lo, int hi, int r) { return dir > 0 ? lo <= r + 1 : hi >= r - 1; }

// One step of a bend: where it starts (and the mean there, which the walk
// holds as it stands there), its angle and its change of angle. Plain data:
// a Candidate{} is all 0, and the walk's candidates are not cleared (see
// m_cand).
struct Candidate {
  int pos;
  int mean;
  float angle;
  float change;
};

// The seven node tables of the broken line are declared together in the
// approximation record, SmallInt tables of one size, so they lie one after
// another: a walk clears them as one block; the memo keeps each table's row
// (see keptRowLength).
static_assert(std::is_standard_layout_v<ApproxRecord>);
constexpr std::size_t kNodeTableBytes = sizeof(ApproxRecord::B);
static_assert(kNodeTableBytes == decltype(ApproxRecord::B)::count * sizeof(std::int16_t));
static_assert(offsetof(ApproxRecord, Biz) == offsetof(ApproxRecord, B) + kNodeTableBytes &&
              offsetof(ApproxRecord, Bwer) == offsetof(ApproxRecord, B) + 2 * kNodeTableBytes &&
              offsetof(ApproxRecord, A) == offsetof(ApproxRecord, B) + 3 * kNodeTableBytes &&
              offsetof(ApproxRecord, EndAngle) == offsetof(ApproxRecord, B) + 4 * kNodeTableBytes &&
              offsetof(ApproxRecord, D) == offsetof(ApproxRecord, B) + 5 * kNodeTableBytes &&
              offsetof(ApproxRecord, H) == offsetof(ApproxRecord, B) + 6 * kNodeTableBytes);
constexpr std::size_t kNodeBlockBytes = TremorWalkMemo::Outcome::kNodeTables * kNodeTableBytes;
std::byte* nodeBlock(ApproxRecord& ar) { return reinterpret_cast<std::byte*>(&ar) + offsetof(ApproxRecord, B); }
const std::byte* nodeBlock(const ApproxRecord& ar) {
  return reinterpret_cast<const std::byte*>(&ar) + offsetof(ApproxRecord, B);
}

// 16 bytes moved in one move (the rows are written move by move, not through
// a library call or a string instruction, whose start-up costs more than the
// few moves of a row).
void move16(std::byte* to, const std::byte* from) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  std::memcpy(to, from, 16);
#endif
}

// Calls f(0), f(16), .., f(16 (Count - 1)), each offset a constant of the code:
// the moves of a row are laid out one after another, with no loop around them.
template <std::size_t Count, class F>
void eachMove(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::integral_constant<std::size_t, 16 * I>{}), ...); }(
      std::make_index_sequence<Count>{});
}

// The node tables cleared: zero bytes are the SmallInt 0. The block is
// cleared in 16-byte stores laid out one after another, the last one ending
// at the block's end (a string store clears 8 bytes a step, and a loop of
// stores adds its count and test to every four). Out of line: made part of
// the walk, whose code is large, the stores were left in a function of their
// own and cost some 70 K instructions a study more than the clear saves.
static_assert(kNodeBlockBytes >= 16);
[[gnu::noinline]] void clearNodeBlock(ApproxRecord& ar) {
  std::byte* block = nodeBlock(ar);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  eachMove<kNodeBlockBytes / 16>([&](auto at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(block + at), zero); });
  if constexpr (kNodeBlockBytes % 16 != 0)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + kNodeBlockBytes - 16), zero);
#else
  std::memset(block, 0, kNodeBlockBytes);
#endif
}

// Calls f(0), .., f(6), one table after another, with no loop around them.
template <class F>
void eachTable(F&& f) {
  [&]<std::size_t... T>(std::index_sequence<T...>) { (f(T), ...); }(
      std::make_index_sequence<TremorWalkMemo::Outcome::kNodeTables>{});
}

// Which of a walk's scalar outputs it wrote (a path may leave some alone).
enum Written : std::uint32_t { kStart = 1, kAngleDiff = 2, kRefAngle = 4, kExtreme = 8, kStepSign = 16, kWorkDelta = 32 };

// The walk along one side. The phases follow each other as a small state
// machine: straight stretches are absorbed into the segment, a bend is
// confirmed by the next step, the steps of the bend are collected as
// candidates, the node is chosen among them, and the segment is closed.
//
// Dir is the direction, -1 or +1, made a constant of the code: the walk
// steps, measures its angles and tests its bounds by it throughout. Dir 0
// takes the direction given at run time (any other value). Indexed is
// whether the lead and cycle index the tables (see m_qn).
template <int Dir, bool Indexed>
class SideWalk {
 public:
  // `angles` serves the chord angles: bit for bit ChordAngle, without an
  // arctangent for an angle already worked out.
  SideWalk(WorkArea& wa, int lead, int cycle, int dir, WholeAngles& angles)
      : m_wa(wa), m_ar(wa.Approx), m_lead(lead), m_cycle(cycle), m_dir(dir),
        m_qn(Indexed ? wa.Qn(lead, cycle) : 0),
        m_st(Indexed ? wa.ST(lead, cycle) : 0),
        m_angles(angles),
        m_means(wa, wa.LeadsMean5, lead),
        m_row(isLead(lead) ? &wa.LeadsMean5(lead, 1) : nullptr),
        m_lo(windowLo(wa.Approx.D1)),
        m_hi(windowHi(wa.Approx.D2, MeasuredSampleCount(wa))),
        m_isoSlope(wa.Approx.BaseSlope),
        m_isoX0(wa.Approx.BaseX0),
        m_isoY0(wa.Approx.BaseY0),
        m_tracing(wa.StageTraceLevels[4] > 0),
        m_b0(wa.Approx.B0) {}

  void run();

  std::uint32_t written() const {
    static_assert(kWrittenKinds == 6);
    return static_cast<std::uint32_t>(m_wrote[0]) | m_wrote[1] << 1 | m_wrote[2] << 2 | m_wrote[3] << 3 |
           m_wrote[4] << 4 | m_wrote[5] << 5;
  }
  bool failed() const { return m_failed; }
  int r() const { return m_r; }

  // The least step budget under which a walk that differs from this one only
  // in the window's bound behind R takes the same steps, or -1 when the bound
  // may have changed one of the walk's decisions. The walk reads that bound
  // in the start's fall-back search, in the first step's window test (see
  // behindOutOfReach) and through the budget. Before any step the walk has
  // taken at most steps() steps, and the room ahead to the window's far bound
  // is at most `farthest`; a budget above their sum never shortens a step's
  // reach nor runs out, whatever its size.
  long leastBudget() const {
    if ((dir() != 1 && dir() != -1) || m_startReadBehind || !behindOutOfReach(dir(), m_lo, m_hi, m_r)) return -1;
    const long farthest = std::max(0, dir() > 0 ? m_hi - m_r : m_r - m_lo);
    const long least = steps() + farthest + 1;
    return least <= m_budget ? least : -1;
  }

 private:
  enum class Phase { Segment, Step, Absorb, Bend, Confirm, Candidates, Choose, Close, Done };

  int mean(int x) const { return m_means(x); }
  bool defined(int x) const { return mean(x) != kNoSample; }
  // ChordAngle: mean() reads what MeanAt reads.
  double angle(int a, int b) const { return chord(a, mean(a), b, mean(b)); }
  // angle(a, b) of the means aMean = mean(a) and bMean = mean(b), where the
  // walk already holds them.
  double chord(int a, int aMean, int b, int bMean) const {
    if (a == b) return 0;
    return m_angles.ofSamples(bMean - aMean, (b - a) * dir());  // ChordAngleOf: two units a sample
  }
  // The walk's position and the one before it come with their means (see
  // m_curMean): a step finds the mean it stops at, so the angle of a step
  // reads no mean again.
  void moveTo(int x) {
    m_cur = x;
    m_curMean = mean(x);
  }
  void leave() {
    m_prev = m_cur;
    m_prevMean = m_curMean;
  }
  // angle(m_prev, m_cur) of a step just taken from m_prev (leave, then a step
  // that found a mean). On either side m_cur lies at least one sample beyond
  // m_prev, so the two differ and the angle is the table's.
  double stepChord() const {
    if constexpr (Dir == 0) return chord(m_prev, m_prevMean, m_cur, m_curMean);
    return m_angles.ofSamples(m_curMean - m_prevMean, (m_cur - m_prev) * dir());
  }
  // The height of sample x over the isoline, of the mean xMean = mean(x),
  // which the walk holds wherever it asks.
  long height(int x, int xMean) const { return xMean - roundHalfEvenByMode(m_isoSlope * (x - m_isoX0) + m_isoY0); }
  bool tracing() const { return m_tracing; }
  // The line is built only when the trace is on: the walk runs per node of
  // every side of every lead-cycle, and formatting would cost more than it.
  template <class MakeLine>
  void trace(MakeLine&& makeLine) const {
    if (tracing()) DebugLog(m_wa, makeLine());
  }

  void walk();
  bool findStart(int& start);
  // A step (see scan) is laid out in place where a segment's walk and the
  // candidates take their steps, nearly all the walk's steps, and called
  // everywhere else: laid out in every phase, or called from all of them, the
  // walk cost some 90 K instructions a study more, in the loads and stores
  // around it.
  [[gnu::always_inline]] inline bool scan();
  [[gnu::noinline]] bool step() { return scan(); }
  template <bool InPlace = false>
  bool stepOrLeave();
  // The walk has passed the lead's QRS onset (left) or end (right) since the
  // node before the last. Inline: every bend and every candidate asks.
  bool crossedQrsLimit(int x) const {
    if (m_ar.NodeCount <= 1) return false;
    const int before = m_ar.B[m_ar.NodeCount - 1];
    if (dir() < 0) {
      const int qn = this->qn();
      return x <= qn && qn < before;
    }
    const int st = this->st();
    return before < st && st <= x;
  }
  // AngleDiff of the step just taken. The walk marks it written once, not
  // here (see walkStep).
  void setAngleDiff(double reference) { m_ar.AngleDiff = static_cast<float>(m_ar.StepAngle - reference); }

  Phase walkStep();
  void absorb();
  Phase bend();
  Phase confirm();
  Phase candidates();
  void choose();  // then Close
  template <int Count>
  void chooseAmong(std::integral_constant<int, Count>);
  bool close();
  [[gnu::cold, gnu::noinline]] void traceLastNode() const;
  bool shortMergeAllowed(int k);
  void merge();
  Phase nextNode();
  void fail();

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  const int m_lead, m_cycle, m_dir;
  static_assert(Dir == -1 || Dir == 0 || Dir == 1);
  int dir() const { return Dir != 0 ? Dir : m_dir; }
  // The lead-cycle's QRS onset and end (the walk does not write them), read
  // once where the lead and cycle index the tables; a walk of any other lead
  // or cycle reads them where it asks, as before. Which of the two a walk
  // is, is a constant of the code (see walkSide): the tests of every bend
  // and candidate do not ask it again.
  const int m_qn, m_st;
  int qn() const { return Indexed ? m_qn : m_wa.Qn(m_lead, m_cycle); }
  int st() const { return Indexed ? m_st : m_wa.ST(m_lead, m_cycle); }
  WholeAngles& m_angles;  // the thread's angle table
  const LeadRow m_means;  // MeanAt of the lead
  // For the steps: the lead's mean row (entry x - 1 is sample x; none without
  // a lead) and the samples 1..N of D1..D2 (the walk does not move the window).
  // A walk steps only with a row: without a lead no start has a mean (every
  // mean is kNoSample, whose size is 32000), so the walk fails before it steps.
  const std::int16_t* const m_row;
  const int m_lo, m_hi;
  // The isoline (the walk does not move it), as its height is worked out:
  // the Single slope and the SmallInt level taken as doubles.
  const double m_isoSlope;
  const int m_isoX0;
  const double m_isoY0;
  // Whether the stage trace is on, read once: the walk does not change the
  // trace levels, and every node asks.
  const bool m_tracing;
  // The isoline's angle B0 (the walk does not change it) as the double the
  // node angles and the choice of a node take it as.
  const double m_b0;
  int m_r = 0;
  int m_cur = 0, m_prev = 0, m_lookBack = 0;
  // mean(m_cur), mean(m_prev) and mean(m_savedPos), set wherever these move.
  int m_curMean = 0, m_prevMean = 0, m_savedMean = 0;
  // mean(SegStart), set wherever the segment's start moves: absorbing a step
  // reads it. Every position the walk stands on or keeps lies within the
  // window, or is R or the start (SmallInt values), so SegStart holds it
  // unchanged and its mean is the one the walk held there.
  int m_segStartMean = 0;
  void startSegmentAt(int x, int xMean) {
    m_ar.SegStart = static_cast<std::int16_t>(x);
    m_segStartMean = xMean;
  }
  // The last node, B[NodeCount], and its mean, set wherever the last node
  // changes: every step of a segment looks at it, and closing the segment
  // works out its height.
  int m_node = 0, m_nodeMean = 0;
  void nodeAt(int x, int xMean) {
    m_node = x;
    m_nodeMean = xMean;
  }
  // A step the walk may take again: where it started and stopped, the mean
  // there and the samples it took. The walk goes back over some steps and
  // takes them again: the step that confirms a bend is retaken by the
  // candidates, which start where it started; the step that ends the
  // candidates, by the next segment when it starts from the node's saved
  // position; on the left, a step the walk goes back over to bend before it,
  // by the confirmation. Any step, wherever it starts; none at first (no
  // position is INT_MIN).
  struct Retake {
    int from = std::numeric_limits<int>::min(), pos = 0, mean = 0;
    long taken = 0;
  } m_retake;
  // The step kept in m_retake, taken again where it starts here: the mean
  // row and the window stay as they are through the walk, so the same
  // samples lie ahead, and within the budget left the step stops at the same
  // mean after as many samples (and counts them again). False, having done
  // nothing, from anywhere else or with less budget left: step() then scans.
  bool stepAgain() {
    if (m_cur != m_retake.from || m_retake.taken > m_left) return false;
    m_cur = m_retake.pos;
    m_curMean = m_retake.mean;
    m_left -= m_retake.taken;
    return true;
  }
  // The last absorbed step. Only a walk to the left reads it (to go back
  // over a step to bend before it), so a walk to the right does not keep it.
  Candidate m_saved{};
  static constexpr bool kKeepsSaved = Dir != 1;
  int m_savedPos = 0;
  void save() {
    m_savedPos = m_cur;
    m_savedMean = m_curMean;
  }
  // Candidates 1..m_n; none is read before it is written. A bend writes the
  // first and sets m_n to 1, the candidates write each as m_n reaches it, and
  // every phase that reads them comes after a bend: the choice of a node
  // (from a bend or from the candidates, which a bend leads to) and the next
  // node, which follows the choice unless the walk left the window (a close
  // that no choice led to ends a step that found no mean). So they are not
  // cleared as a walk is made.
  std::array<Candidate, kMaxCandidates + 1> m_cand;
  int m_n = 0;
  // The way of the last bend, AngleSign of its first candidate's change:
  // StepSign as the walk leaves it. Only a bend writes the first candidate,
  // so until the next bend it still gives this sign, and the phases the bend
  // leads to (confirmation, candidates, choice) take it from here. Nothing
  // else reads StepSign while the walk runs, so it is written once, as the
  // walk ends; a bend sets m_n to 1 and nothing sets it back to 0, so the
  // walk wrote StepSign exactly when m_n is not 0.
  int m_sign = 0;
  // The segment's end and its mean, set together wherever the end is
  // chosen (a closed segment's end may move to the nearest defined mean).
  int m_end = 0, m_endMean = 0;
  void endAt(int x, int xMean) {
    m_end = x;
    m_endMean = xMean;
  }
  // End at the window's bound ahead: a step found no mean before it.
  void endAtBound() {
    const int bound = dir() < 0 ? m_ar.D1 : m_ar.D2;
    endAt(bound, mean(bound));
  }
  int m_iso = 0, m_ext = 0;
  // mean(m_ext) where the bend has an extremum point; and that of the last
  // node's extremum point, Bwer[NodeCount], where it has one.
  int m_extMean = 0, m_apexMean = 0;
  // The size of the chosen candidate's change where it turns the bend's way,
  // else 0: the walk only asks for that size. It is the best turn the choice
  // found (sign times the change, sign -1 or +1 where a turn is above 0, so
  // the change's size), and the running best starts at +0 and only grows,
  // so it is the fabs of the change as chosen, or of the 0 chosen without a
  // turn.
  float m_bestSize = 0;
  int m_best = 1;
  bool m_outOfWindow = false;
  // SearchThresholds 1 and 2 of the segment (3 is always 30); 0 before the
  // first segment. They are whole numbers held as floats: the walk compares
  // them with its Single angles and the doubles made of them, which convert a
  // whole number at each compare, and the conversion of these is exact, so
  // every compare and difference is the one of the whole numbers.
  float m_t1 = 0, m_t2 = 0;
  // Steps over samples are bounded: a walk that keeps stepping back over the
  // same stretch is stopped and the side counts as failed. The budget, and
  // what is left of it (below 0 once overspent): a step asks for what is
  // left, not for the steps taken and the budget.
  long m_budget = 0, m_left = 0;
  long steps() const { return m_budget - m_left; }
  bool m_exhausted = false;
  bool m_startReadBehind = false;  // the start's fall-back search read the bound behind R
  // Per output, whether the walk wrote it (indexed by the bit of Written): a
  // flag each, set by one store where the walk writes it at every step.
  static constexpr int kWrittenKinds = 6;
  static_assert(kWorkDelta == 1u << (kWrittenKinds - 1));
  bool m_wrote[kWrittenKinds] = {};
  void wrote(Written kind) { m_wrote[std::countr_zero(static_cast<std::uint32_t>(kind))] = true; }
  bool m_failed = false;
};

template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::fail() {
  trace([&] { return "Ошибка Отв." + m_wa.CurrentLeadName; });
  m_wa.LeadCycleClass(m_lead, m_cycle) = 1;
  m_failed = true;
}

// The start point on the far side of R, and R itself. False when it has no mean.
template <int Dir, bool Indexed>
bool SideWalk<Dir, Indexed>::findStart(int& start) {
  const int n = MeasuredSampleCount(m_wa);
  if (m_ar.RemeasureMode == 1) {
    m_r = m_wa.CycleExtrema[5];
    start = dir() > 0 ? m_wa.CycleExtrema[2] : m_wa.CycleExtrema[6];
  } else {
    m_r = m_wa.R(m_lead, m_cycle);
    if (dir() > 0) {
      start = m_wa.Q0(m_lead, m_cycle);
      if (start >= m_r)
        for (start = m_r - 2; start > 0 && !defined(start);) --start;
    } else {
      start = m_wa.S0(m_lead, m_cycle);
      if (start <= m_r)
        for (start = m_r + 2; start < n && !defined(start);) ++start;
    }
  }
  if (start == 0 || start == m_r) {
    m_startReadBehind = true;
    if (dir() > 0)
      for (start = m_r - 1; !defined(start) && start >= m_ar.D1;) --start;
    else
      for (start = m_r + 1; !defined(start) && start <= m_ar.D2;) ++start;
  }
  return std::abs(mean(start)) < 32000;
}

// To the next defined mean in the walk direction; false (End at the bound)
// when the walk leaves D1..D2 or the record.
template <int Dir, bool Indexed>
bool SideWalk<Dir, Indexed>::scan() {
  // The walk's hottest loop. Sample by sample it moves one on, counts the
  // step against the budget, stops when the budget is spent or the window
  // left, and stops at a defined mean (a lead without means has none). The
  // samples it can reach before the budget or the window stops it are counted
  // first, so the loop over them only looks at the means; where it stops, the
  // position, the step count and the spent budget come out as the
  // sample-by-sample walk leaves them.
  if (dir() != 1 && dir() != -1) {
    for (;;) {
      m_cur += dir();
      if (--m_left < 0) m_exhausted = true;
      if (m_exhausted || m_cur < m_lo || m_cur > m_hi) break;
      if (m_row[m_cur - 1] != kNoSample) {
        m_curMean = m_row[m_cur - 1];  // m_cur lies in 1..N
        return true;
      }
    }
    m_curMean = mean(m_cur);
    endAtBound();
    return false;
  }
  // The steps that stay in the window and within the budget (none when the
  // budget is spent: a walk that overspent it is exhausted).
  // The first step stays in the window on the far side and within the
  // budget exactly when the room ahead and the budget left are both at least
  // one, that is when the smaller of them is.
  const int first = m_cur + dir();
  const long room = dir() > 0 ? m_hi - m_cur : m_cur - m_lo;
  const bool behindKept = dir() > 0 ? first >= m_lo : first <= m_hi;
  const long reach = behindKept ? std::max(0L, std::min(room, m_left)) : 0;
  // The steps taken: to the first defined mean within reach, else one past
  // the reach, the step that stops the walk (out of the window, or over the
  // budget). Each direction scans with its own stride.
  // Entry base + i or base - i is sample cur + i dir; only entries within
  // reach are formed and read (the position itself may lie off the row).
  const long base = m_cur - 1;
  long taken = 1;
  // Outside the complex only every fifth mean is defined: the first four
  // entries are passed over at once where all four lie within reach and are
  // blank (one compare of their eight bytes; the four are alike, so their
  // order in the word does not matter). The scan below takes the rest.
  constexpr std::uint64_t kFourBlank = std::uint64_t{static_cast<std::uint16_t>(kNoSample)} * 0x0001000100010001u;
  if (reach >= 4) {
    std::uint64_t four;
    std::memcpy(&four, dir() > 0 ? m_row + base + 1 : m_row + base - 4, sizeof four);
    if (four == kFourBlank) taken = 5;
  }
  if (dir() > 0)
    while (taken <= reach && m_row[base + taken] == kNoSample) ++taken;
  else
    while (taken <= reach && m_row[base - taken] == kNoSample) ++taken;
  m_cur += static_cast<int>(taken) * dir();
  m_left -= taken;
  if (taken <= reach) {
    m_curMean = m_row[m_cur - 1];  // the defined mean the scan stopped at, in the window within 1..N
    return true;
  }
  m_curMean = mean(m_cur);
  if (m_left < 0) m_exhausted = true;
  endAtBound();
  return false;
}

// A step of the walk proper: leaving the window ends the walk at its bound.
template <int Dir, bool Indexed>
template <bool InPlace>
bool SideWalk<Dir, Indexed>::stepOrLeave() {
  if (InPlace ? scan() : step()) return true;
  m_outOfWindow = true;
  return false;
}

template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::run() {
  walk();
  // The thresholds of the last segment. Nothing reads them while the walk
  // runs, so they are written once, as it ends; a walk that began a segment
  // has written its start (kStart).
  if (m_t1 != 0) {
    m_wa.SearchThresholds[1] = static_cast<std::int16_t>(m_t1);
    m_wa.SearchThresholds[2] = static_cast<std::int16_t>(m_t2);
    m_wa.SearchThresholds[3] = 30;
  }
  if (m_n != 0) {
    wrote(kStepSign);
    m_wa.StepSign = static_cast<std::int16_t>(m_sign);  // see m_sign
  }
}

template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::walk() {
  clearNodeBlock(m_ar);
  m_ar.NodeCount = 1;
  int start = 0;
  if (!findStart(start)) {
    fail();
    return;
  }
  m_budget = m_left = stepBudget(m_ar.D1, m_ar.D2);
  wrote(kStart);
  wrote(kAngleDiff);  // unless the first step fails (see walkStep)
  m_ar.SegAngle = static_cast<float>(angle(start, m_r));
  m_ar.B[1] = static_cast<std::int16_t>(start);
  nodeAt(start, mean(start));
  startSegmentAt(start, m_nodeMean);
  moveTo(m_r);
  m_lookBack = m_r;
  m_ar.StepAngle = m_ar.SegAngle;
  trace([&] { return "  D1=" + std::to_string(m_ar.D1) + "  D2=" + std::to_string(m_ar.D2) + "  B0=" + fixedDecimals(m_ar.B0, 2); });
  trace([] { return std::string("jk\tB\tBiz\tBwer\tA\tD\tH"); });

  // A walk that spends its step budget fails at once. Only a step that
  // finds no mean spends it (one that finds a mean stays within it), and a
  // phase whose step found none goes on to choose the node, close the
  // segment, or end the walk: the budget is checked there, before anything
  // else happens, and no other phase can find it spent.
  Phase phase = Phase::Segment;
  while (phase != Phase::Done) {
    switch (phase) {
      case Phase::Segment: {
        const bool steep = std::fabs(m_ar.SegAngle) > 45;
        m_t1 = steep ? 9.0f : 6.0f;
        m_t2 = steep ? 15.0f : 13.0f;
        if constexpr (kKeepsSaved) m_saved.change = 0;
        phase = Phase::Step;
        break;
      }
      case Phase::Absorb:
        absorb();
        [[fallthrough]];
      case Phase::Step: phase = walkStep(); break;
      case Phase::Bend:
        phase = bend();
        if (phase != Phase::Choose) break;
        [[fallthrough]];
      case Phase::Choose:
      case Phase::Close:
        if (m_exhausted) {
          fail();
          return;
        }
        if (phase == Phase::Choose) choose();
        if (!close()) {
          fail();
          return;
        }
        phase = nextNode();
        break;
      case Phase::Confirm: phase = confirm(); break;
      case Phase::Candidates: phase = candidates(); break;
      case Phase::Done: break;
    }
  }
  if (m_exhausted) fail();
}

template <int Dir, bool Indexed>
auto SideWalk<Dir, Indexed>::walkStep() -> Phase {
  const float t1 = m_t1;
  leave();
  const long leftBefore = m_left;
  if (!(stepAgain() || stepOrLeave<true>())) {
    // AngleDiff is written at every step that finds a mean: here when it
    // finds one, and in the confirmation and the candidates, which follow a
    // bend, which follows such a step here. A step that finds none ends the
    // walk (it leaves the window). So the walk wrote AngleDiff unless its
    // first step found no mean, and that step is the first exactly when no
    // step spent any of the budget before it: a step that finds a mean
    // spends at least one.
    m_wrote[std::countr_zero(static_cast<std::uint32_t>(kAngleDiff))] = leftBefore != m_budget;
    return Phase::Close;
  }
  m_ar.StepAngle = static_cast<float>(stepChord());
  setAngleDiff(m_ar.SegAngle);
  // The step starts one sample from the last node, either way: std::abs(d)
  // == 1 is d == 1 || d == -1, which compiles to one test of d + 1, not a size.
  const int last = m_node, fromNode = m_prev - last;
  if ((fromNode == 1 || fromNode == -1) && std::abs(m_prevMean - m_nodeMean) <= 2) return Phase::Absorb;
  if (std::fabs(m_ar.AngleDiff) > t1) {
    // Whether the saved change turns the same way, by the sign of the
    // product taken in Singles: the change here is over t1 (6 or 9) in size,
    // so a product of a nonzero saved change is at least six times the least
    // Single and rounds to no zero, and its sign is the sign of the exact
    // product, which the double holds.
    if (dir() == -1 && t1 < 8 && m_saved.change * m_ar.AngleDiff > 0) {
      // Back to the step before: the step just taken (its samples, one a
      // sample, as far as it moved) is the next one the walk takes.
      m_retake = {m_prev, m_cur, m_curMean, (m_cur - m_prev) * dir()};
      m_prev = m_saved.pos;  // a step absorbed in this segment (the segment began with no change)
      m_prevMean = m_saved.mean;
      m_ar.StepAngle = m_saved.angle;
      m_ar.AngleDiff = m_saved.change;
      m_cur = m_savedPos;
      m_curMean = m_savedMean;
    }
    return Phase::Bend;
  }
  if (dir() == +1) return Phase::Absorb;
  // At the foot of a steep fall on the left a weak bend still counts.
  if (m_ar.SegAngle < -80 && m_ar.AngleDiff > 0 && m_nodeMean - m_prevMean > 50 && height(m_prev, m_prevMean) >= 40) {
    if (m_ar.AngleDiff > 5) return Phase::Bend;
    const int n = MeasuredSampleCount(m_wa);
    int x = m_prev - 3 * dir();
    while (!defined(x) && x >= 1 && x <= n) x -= dir();
    wrote(kRefAngle);
    m_ar.RefAngle = static_cast<float>(angle(x, m_prev));
    if (static_cast<double>(m_ar.StepAngle) - m_ar.RefAngle > 3.5) return Phase::Bend;
  }
  return Phase::Absorb;
}

template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::absorb() {
  m_ar.SegAngle = static_cast<float>((chord(m_ar.SegStart, m_segStartMean, m_cur, m_curMean) + m_ar.SegAngle) / 2);
  if constexpr (kKeepsSaved) m_saved = {m_prev, m_prevMean, m_ar.StepAngle, m_ar.AngleDiff};
  save();
}

template <int Dir, bool Indexed>
auto SideWalk<Dir, Indexed>::bend() -> Phase {
  // The angles are Singles and every bound below is a whole or half number,
  // which a Single holds exactly: each compare is the one of their doubles,
  // made without widening them.
  const float diff = m_ar.AngleDiff, seg = m_ar.SegAngle;
  const float turnSize = std::fabs(diff), segSize = std::fabs(seg);
  m_sign = AngleSign(m_ar.AngleDiff);
  // The candidates above m_n are left as they are: every path reads 1..m_n
  // only, and a candidate is written as m_n reaches it.
  m_n = 1;
  m_cand[1] = {m_prev, m_prevMean, m_ar.StepAngle, m_ar.AngleDiff};
  save();
  const int stepLength = std::abs(m_cur - m_prev), back = std::abs(m_lookBack - m_prev);
  const bool outsideQrs = m_cur < qn() || m_cur > st();
  // Every test only reads, so the order of the alternatives does not change
  // the answer: the two that need a long step away from the look-back share
  // that test, and the QRS limit is asked last.
  const bool apart = stepLength > 2 && back > 2;
  const bool atOnce = seg < -80 || (turnSize > 30 && stepLength >= 2) ||
                      (apart && ((turnSize > m_t2 && segSize <= 70) ||
                                 (outsideQrs && turnSize > 10.5f && segSize <= 45))) ||
                      crossedQrsLimit(m_cur);
  return atOnce ? Phase::Choose : Phase::Confirm;
}

template <int Dir, bool Indexed>
auto SideWalk<Dir, Indexed>::confirm() -> Phase {
  const float t1 = m_t1;
  const int sign = m_sign;
  m_lookBack = m_prev;
  const int lookBackMean = m_prevMean;
  leave();
  const long leftBefore = m_left;
  // Only a walk to the left goes back over a step to bend before it.
  if (!((dir() == -1 && stepAgain()) || stepOrLeave())) return Phase::Close;
  m_retake = {m_prev, m_cur, m_curMean, leftBefore - m_left};
  m_ar.StepAngle = static_cast<float>(chord(m_lookBack, lookBackMean, m_cur, m_curMean));
  setAngleDiff(m_ar.SegAngle);
  if (sign * m_ar.AngleDiff > t1 - 2) return Phase::Candidates;
  if (sign * m_ar.AngleDiff >= 0) return Phase::Absorb;
  // The deviation reversed: a new bend, or a wobble that is absorbed.
  m_ar.StepAngle = static_cast<float>(stepChord());
  setAngleDiff(m_ar.SegAngle);
  if (std::fabs(m_ar.AngleDiff) > t1) return Phase::Bend;
  m_lookBack = m_cur;
  const int wobbleMean = m_curMean;
  wrote(kRefAngle);
  m_ar.RefAngle = m_ar.StepAngle;
  if (!stepOrLeave()) return Phase::Close;
  m_ar.StepAngle = static_cast<float>(chord(m_lookBack, wobbleMean, m_cur, m_curMean));
  setAngleDiff(m_ar.RefAngle);
  if (sign * m_ar.AngleDiff < 0) {
    m_cur = m_prev;
    m_curMean = m_prevMean;
  } else {
    m_cur = m_lookBack;
    m_curMean = wobbleMean;
  }
  return Phase::Absorb;
}

template <int Dir, bool Indexed>
auto SideWalk<Dir, Indexed>::candidates() -> Phase {
  const float way = static_cast<float>(m_sign);
  m_n = 1;
  m_cur = m_savedPos;
  m_curMean = m_savedMean;
  m_ar.StepAngle = m_cand[1].angle;
  for (bool first = true;; first = false) {
    leave();
    wrote(kRefAngle);
    m_ar.RefAngle = m_ar.StepAngle;
    const long leftBefore = m_left;
    if (!((first && stepAgain()) || scan())) return Phase::Choose;
    m_ar.StepAngle = static_cast<float>(stepChord());
    setAngleDiff(m_ar.RefAngle);
    // The turn in a Single: sign is -1, 0 or +1, so sign times the Single
    // change is exact in a Single as in its double (signed zeros alike), and
    // it compares with 0 and 5 as its double does.
    const float turn = way * m_ar.AngleDiff;
    if (turn < 0 || (turn < 5 && std::abs(m_cur - m_cand[1].pos) > 2) ||
        (std::abs(m_cur - m_prev) >= 6 && static_cast<double>(turn) < way * static_cast<double>(m_cand[1].change) / 2) ||
        m_n > 9) {
      m_retake = {m_prev, m_cur, m_curMean, leftBefore - m_left};
      return Phase::Choose;
    }
    ++m_n;
    m_cand[m_n] = {m_prev, m_prevMean, m_ar.StepAngle,
                   static_cast<float>(static_cast<double>(m_ar.StepAngle) - m_cand[m_n - 1].angle)};
    save();
    if (crossedQrsLimit(m_cur)) return Phase::Choose;
    if (std::abs(m_cand[m_n].pos - m_cand[1].pos) > 10) return Phase::Choose;
  }
}

template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::choose() {
  // Most bends have the one candidate they began with: with the count a
  // constant of the code, each loop over the candidates is one pass laid
  // out with no loop around it. Either way the same code runs.
  if (m_n == 1) chooseAmong(std::integral_constant<int, 1>{});
  else chooseAmong(std::integral_constant<int, 0>{});
}

// choose() among the candidates 1..n, n = Count, or m_n where Count is 0.
template <int Dir, bool Indexed>
template <int Count>
void SideWalk<Dir, Indexed>::chooseAmong(std::integral_constant<int, Count>) {
  const int n = Count != 0 ? Count : m_n;
  // The bend's way, the sign of candidate 1's change: bend() took it from
  // the same Single as it wrote the candidate (see m_sign), so it is not
  // worked out again.
  const int sign = m_sign;
  assert(sign == AngleSign(m_cand[1].change));
  // The candidate that turns furthest the bend's way, the first of equals;
  // none turns it at all when every turn is 0 or the other way. A turn that
  // beats the size of the best so far is that way, so its size is the turn:
  // the running size is a maximum and the index a select, not branches.
  // The turns are worked out in float: sign is -1, 0 or +1, so sign times a
  // change is exact in float as in double (signed zeros alike), and floats
  // compare as their doubles do. The first candidate is taken as the loop
  // would take it (the index stays 1 whatever its turn), and the loop runs
  // from the second.
  const float way = static_cast<float>(sign);
  const float firstTurn = way * m_cand[1].change;
  int best = 1;
  float bestSize = 0 < firstTurn ? firstTurn : 0;
  for (int k = 2; k <= n; ++k) {
    const float turn = way * m_cand[k].change;
    best = bestSize < turn ? k : best;
    bestSize = bestSize < turn ? turn : bestSize;
  }
  m_best = best;
  m_bestSize = bestSize;
  endAt(m_cand[best].pos, m_cand[best].mean);
  m_iso = m_ext = 0;
  const double seg = m_ar.SegAngle, b0 = m_b0;
  const bool sharp = m_bestSize > 50;
  if (std::fabs(m_ar.SegAngle) > 60 && !sharp) {  // a Single's size: see bend
    endAt(m_cand[1].pos, m_cand[1].mean);
    return;
  }
  // The bend's isoline point: the candidates that run along the isoline.
  auto alongIsoline = [&](int k) { return std::fabs(m_cand[k].angle - b0) < 6.5; };
  if (std::fabs(m_cand[n].angle - b0) <= 13) {
    for (int k = n; k >= 1 && alongIsoline(k); --k) m_iso = m_cand[k].pos;
  } else if (std::fabs(seg - b0) <= 13) {
    m_iso = m_cand[1].pos;
    for (int k = 1; k <= n && alongIsoline(k); ++k) m_iso = m_cand[k].pos;
  }
  // The bend's extremum point: the walk turned back over an apex.
  if (static_cast<double>(m_cand[n].angle) * seg < 0) {
    const bool high = seg > 0;
    wrote(kExtreme);
    // The highest mean over a high apex, the lowest under a low one. The
    // means are SmallInts, and flipping every bit of both sides of a
    // comparison reverses it: one test for either apex, and the running
    // extreme and its place are selected, not branched to.
    const int flip = high ? 0 : -1;
    int extreme = high ? -32000 : 1000, at = m_ext;
    for (int k = 1; k <= n; ++k) {
      const int v = m_cand[k].mean, pos = m_cand[k].pos;
      const bool beyond = (v ^ flip) > (extreme ^ flip);
      extreme = beyond ? v : extreme;
      at = beyond ? pos : at;
    }
    m_ar.ExtremeVal = static_cast<std::int16_t>(extreme);
    m_ext = at;
    m_extMean = extreme;  // the mean at `at`, where the loop found one
    if (m_ext != 0 && !sharp) endAt(m_ext, m_extMean);
  }
}

template <int Dir, bool Indexed>
bool SideWalk<Dir, Indexed>::shortMergeAllowed(int k) {
  const auto& A = m_ar.A;
  const int d1 = A[k - 2] - A[k - 1], d2 = A[k - 1] - A[k], d3 = A[k - 2] - A[k];
  if (static_cast<long>(d1) * d2 > 0) return false;
  wrote(kWorkDelta);
  m_wa.WorkDelta = wrap16(mean(m_ar.B[k]) - mean(m_ar.B[k - 1]));
  const int delta = std::abs(m_wa.WorkDelta);
  if (std::abs(A[k - 2]) > 60 || std::abs(d3) > 25) {
    if (m_ar.D[k - 1] >= 2) return false;
    if (static_cast<long>(A[k - 2]) * A[k - 1] < 0 && delta > 2) return false;
    return true;
  }
  if ((std::abs(d1) > 30 || std::abs(d2) > 30) && delta > 3) return false;
  if ((std::abs(d1) > 20 || std::abs(d2) > 20) && delta > 5) return false;
  return true;
}

// The last node goes; the segment before it runs on to End.
template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::merge() {
  const int k = m_ar.NodeCount;
  nodeAt(m_ar.B[k - 1], mean(m_ar.B[k - 1]));
  m_ar.D[k - 1] = wrap16(m_ar.D[k - 1] + m_ar.D[k]);
  m_ar.A[k - 1] = rounded16(chord(m_node, m_nodeMean, m_end, m_endMean) - m_b0);
  for (auto* t : {&m_ar.B, &m_ar.Biz, &m_ar.Bwer, &m_ar.A, &m_ar.EndAngle, &m_ar.D, &m_ar.H}) (*t)[k] = 0;
  --m_ar.NodeCount;
}

template <int Dir, bool Indexed>
bool SideWalk<Dir, Indexed>::close() {
  if (m_endMean == kNoSample) {
    m_end = NearestDefinedSample(m_wa, m_lead, m_end);
    m_endMean = mean(m_end);
  }
  const int k = m_ar.NodeCount;
  // Both read first: the choice is a select, not a branch on the bend's shape.
  const std::int16_t apex = m_ar.Bwer[k], node = m_ar.B[k];
  const std::int16_t segStart = apex > 0 ? apex : node;
  startSegmentAt(segStart, apex > 0 ? m_apexMean : m_nodeMean);
  m_ar.D[k] = wrap16(std::abs(m_end - segStart));
  if (m_ar.D[k] == 0) return false;
  // D[k] is not 0, so the end is not the start: the table's angle, as
  // chord() gives it there.
  m_ar.A[k] = rounded16(m_angles.ofSamples(m_endMean - m_segStartMean, (m_end - segStart) * dir()) - m_b0);
  m_ar.H[k] = wrap16(height(node, m_nodeMean));  // node is the last node, m_node
  auto nearlyStraight = [&] {
    const int c = m_ar.NodeCount;
    // Both tests only read the tables, so either order gives the same
    // answer: the length, one load, is tested first.
    return m_ar.D[c - 1] < 5 && std::abs(m_ar.A[c - 1] - m_ar.A[c]) <= 5;
  };
  if (k > 2 && m_ar.D[k - 1] < 3) {
    if (shortMergeAllowed(k)) {
      merge();
      if (nearlyStraight()) merge();
    }
  } else if (k > 2 && nearlyStraight()) {
    merge();
  }
  if (tracing()) [[unlikely]] traceLastNode();
  return true;
}

// The trace line of the last node as the segment closes, made out of line:
// an untraced walk only tests the trace level at each node (a line built in
// place kept the node count and the closure on the stack at every node).
template <int Dir, bool Indexed>
void SideWalk<Dir, Indexed>::traceLastNode() const {
  const int k = m_ar.NodeCount;
  DebugLog(m_wa, std::to_string(k) + "\t" + std::to_string(m_ar.B[k]) + "\t" + std::to_string(m_ar.Biz[k]) + "\t" +
                     std::to_string(m_ar.Bwer[k]) + "\t" + fixedDecimals(m_ar.A[k], 1) + "\t" +
                     std::to_string(m_ar.D[k]) + "\t" + std::to_string(m_ar.H[k]));
}

template <int Dir, bool Indexed>
auto SideWalk<Dir, Indexed>::nextNode() -> Phase {
  if (m_outOfWindow) return Phase::Done;
  if (m_ar.NodeCount > ApproxRecord::kMaxNodes - 1) {
    trace([&] { return "Слишком ломаная ЭКГ, возможно тремор. Отв." + m_wa.CurrentLeadName; });
    return Phase::Done;
  }
  const int k = ++m_ar.NodeCount;
  m_ar.B[k] = static_cast<std::int16_t>(m_end);
  nodeAt(m_end, m_endMean);
  m_ar.Biz[k] = static_cast<std::int16_t>(m_iso);
  m_ar.Bwer[k] = static_cast<std::int16_t>(m_ext);
  m_apexMean = m_extMean;
  m_ar.EndAngle[k] = rounded16(m_cand[m_n].angle - m_ar.B0);
  const Candidate& best = m_cand[m_best];
  if (m_bestSize > 40 && (best.pos - m_ar.B[k]) * dir() > 0) {
    // A sharp bend beyond the node: the next segment starts there.
    m_ar.StepAngle = m_ar.SegAngle = best.angle;
    m_cur = best.pos;
    m_curMean = best.mean;
    startSegmentAt(best.pos, best.mean);
    if ((m_ar.Biz[k] - m_cur) * dir() > 0) m_ar.Biz[k] = 0;
    if ((m_ar.Bwer[k] - m_cur) * dir() > 0) m_ar.Bwer[k] = 0;
    if (!step()) return Phase::Done;
  } else {
    m_ar.StepAngle = m_ar.SegAngle = m_cand[m_n].angle;
    m_cur = m_savedPos;
    m_curMean = m_savedMean;
    startSegmentAt(m_cand[m_n].pos, m_cand[m_n].mean);
  }
  return Phase::Segment;
}

// Runs the walk of one side, with its direction a constant of the code where
// it is -1 or +1, and whether the lead and cycle index the tables, and then
// hands it to `then`.
template <class Then>
void walkSide(WorkArea& wa, int lead, int cycle, int dir, Then then) {
  WholeAngles& angles = WholeAngles::ofThread();
  // The walk is made where it runs: handed on by value, the object of some
  // 450 bytes was built aside and then copied.
  auto walkWith = [&]<bool Indexed>(std::bool_constant<Indexed>) {
    auto walkTo = [&]<int Dir>(std::integral_constant<int, Dir>) {
      SideWalk<Dir, Indexed> walk(wa, lead, cycle, dir, angles);
      walk.run();
      then(walk);
    };
    if (dir == 1) walkTo(std::integral_constant<int, 1>{});
    else if (dir == -1) walkTo(std::integral_constant<int, -1>{});
    else walkTo(std::integral_constant<int, 0>{});
  };
  if (isLead(lead) && cycle >= 0 && cycle <= kMaxCycles) walkWith(std::true_type{});
  else walkWith(std::false_type{});
}

}  // namespace

void CheckTremor(WorkArea& wa, int lead, int cycle, int dir) {
  walkSide(wa, lead, cycle, dir, [](const auto&) {});
}

auto TremorWalkMemo::Table::add(const Key& key, const Place& at, std::size_t rowBytes) -> Stored& {
  // Made in the store and filled by the caller; nothing to destroy.
  static_assert(std::is_trivially_destructible_v<Stored>);
  auto* walk = ::new (m_walks->take(sizeof(Stored) + rowBytes)) Stored{key, {}};
  m_slots[at.slot] = {at.hash, walk};
  ++m_count;
  return *walk;
}

// A new block, at least `bytes` long; what is left of the last one goes unused.
void TremorWalkMemo::Arena::refill(std::size_t bytes) {
  const std::size_t size = std::max(kBlock, bytes);
  m_next = static_cast<std::byte*>(m_store->allocate(size, Stored::kAlign));
  m_end = m_next + size;
}

// Twice the slots (at least 16), every walk in its slot there by its hash.
void TremorWalkMemo::Table::grow() {
  std::pmr::vector<Slot> slots(std::max<std::size_t>(16, 2 * m_slots.size()), m_slots.get_allocator());
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : m_slots) {
    if (!slot.walk) continue;
    std::size_t i = slot.hash & mask;
    while (slots[i].walk) i = (i + 1) & mask;
    slots[i] = slot;
  }
  m_slots.swap(slots);
}

namespace {

// A 16-bit field of a memo key: SmallInt values and the lead, cycle and
// sample count, which the memo only sees in 16-bit ranges.
std::uint64_t bits16(int v) { return static_cast<std::uint16_t>(v); }

// The memo keeps of each node table the entries up to the last node, rounded
// up to 16, 32 or 48 entries (a whole number of 16-byte moves), or the whole
// table: a walk writes no entry beyond its last node (a node is added at
// NodeCount + 1, and a merged one is cleared before NodeCount drops), and
// its tables start cleared, so every entry after them is 0.
constexpr int kNodeTableEntries = static_cast<int>(kNodeTableBytes / sizeof(std::int16_t));
int keptRowLength(int nodeCount) {
  return nodeCount <= 16 ? 16 : nodeCount <= 32 ? 32 : nodeCount <= 48 ? 48 : kNodeTableEntries;
}

// The first `Length` entries of one node table moved from `from` to `to`
// (see keptRowLength). A table is six moves and a short tail, which a
// whole-table row moves over the end of its sixth move.
static_assert(kNodeTableBytes > 96 && kNodeTableBytes < 112);
template <int Length>
void moveRow(std::byte* to, const std::byte* from) {
  if constexpr (Length == kNodeTableEntries) {
    eachMove<6>([&](auto at) { move16(to + at, from + at); });
    move16(to + kNodeTableBytes - 16, from + kNodeTableBytes - 16);
  } else {
    static_assert(Length * sizeof(std::int16_t) % 16 == 0 && Length * sizeof(std::int16_t) <= 96);
    eachMove<Length * sizeof(std::int16_t) / 16>([&](auto at) { move16(to + at, from + at); });
  }
}
// The node tables of the record from rows of `Length` entries each, 0 after
// the row, or back.
template <int Length>
void putRows(std::byte* block, const std::byte* rows) {
  constexpr std::size_t rowBytes = sizeof(std::int16_t) * Length;
  eachTable([&](std::size_t t) {
    std::byte* table = block + t * kNodeTableBytes;
    moveRow<Length>(table, rows + t * rowBytes);
    if constexpr (rowBytes < kNodeTableBytes) detail::zeroBytes(table + rowBytes, kNodeTableBytes - rowBytes);
  });
}
template <int Length>
void takeRows(std::byte* rows, const std::byte* block) {
  constexpr std::size_t rowBytes = sizeof(std::int16_t) * Length;
  eachTable([&](std::size_t t) { moveRow<Length>(rows + t * rowBytes, block + t * kNodeTableBytes); });
}
// Calls f(std::integral_constant<int, L>) for the kept row length L.
template <class F>
void withRowLength(int length, F&& f) {
  switch (length) {
    case 16: return f(std::integral_constant<int, 16>{});
    case 32: return f(std::integral_constant<int, 32>{});
    case 48: return f(std::integral_constant<int, 48>{});
    default: return f(std::integral_constant<int, kNodeTableEntries>{});
  }
}

// The walk just taken, stored under `key` at `at` in `table`.
template <class Walk>
void record(const WorkArea& wa, const Walk& walk, int behind, TremorWalkMemo::Table& table,
            const TremorWalkMemo::Key& key, const TremorWalkMemo::Table::Place& at) {
  const ApproxRecord& ar = wa.Approx;
  const int length = keptRowLength(ar.NodeCount);
  const std::size_t rowBytes = sizeof(std::int16_t) * static_cast<std::size_t>(length);
  TremorWalkMemo::Stored& stored = table.add(key, at, TremorWalkMemo::Outcome::kNodeTables * rowBytes);
  withRowLength(length, [&](auto kept) { takeRows<kept>(stored.rows(), nodeBlock(ar)); });
  TremorWalkMemo::Outcome& o = stored.outcome;
  o.NodeCount = ar.NodeCount;
  o.written = static_cast<std::uint8_t>(walk.written());
  o.failed = walk.failed();
  o.StepAngle = ar.StepAngle;
  o.SegAngle = ar.SegAngle;
  o.AngleDiff = ar.AngleDiff;
  o.RefAngle = ar.RefAngle;
  o.SegStart = ar.SegStart;
  o.ExtremeVal = ar.ExtremeVal;
  o.StepSign = wa.StepSign;
  o.WorkDelta = wa.WorkDelta;
  for (int i = 0; i < 3; ++i) o.Thresholds[i] = wa.SearchThresholds[i + 1];
  o.behind = static_cast<std::int16_t>(behind);
  o.r = static_cast<std::int16_t>(walk.r());
  o.leastBudget = static_cast<std::int32_t>(walk.leastBudget());
}

void replay(WorkArea& wa, int lead, int cycle, const TremorWalkMemo::Stored& stored) {
  const TremorWalkMemo::Outcome& o = stored.outcome;
  ApproxRecord& ar = wa.Approx;
  withRowLength(keptRowLength(o.NodeCount), [&](auto kept) { putRows<kept>(nodeBlock(ar), stored.rows()); });
  ar.NodeCount = o.NodeCount;
  if (o.written & kStart) {
    ar.StepAngle = o.StepAngle;
    ar.SegAngle = o.SegAngle;
    ar.SegStart = o.SegStart;
    for (int i = 0; i < 3; ++i) wa.SearchThresholds[i + 1] = o.Thresholds[i];
  }
  if (o.written & kAngleDiff) ar.AngleDiff = o.AngleDiff;
  if (o.written & kRefAngle) ar.RefAngle = o.RefAngle;
  if (o.written & kExtreme) ar.ExtremeVal = o.ExtremeVal;
  if (o.written & kStepSign) wa.StepSign = o.StepSign;
  if (o.written & kWorkDelta) wa.WorkDelta = o.WorkDelta;
  if (o.failed) wa.LeadCycleClass(lead, cycle) = 1;
}

// A new walk, stored as it ends (the walk itself reads only the angle cache,
// and adds nothing to the memo).
void walkInto(WorkArea& wa, int lead, int cycle, int dir, int behind, TremorWalkMemo::Table& table,
              const TremorWalkMemo::Key& key, const TremorWalkMemo::Table::Place& at) {
  walkSide(wa, lead, cycle, dir, [&](const auto& walk) { record(wa, walk, behind, table, key, at); });
}

// A walk the stored one under its bound behind R cannot serve: under its
// whole key. Out of line: the records hardly ever come here, and the common
// look-up stays inline.
[[gnu::noinline]] void walkByWholeKey(WorkArea& wa, int lead, int cycle, int dir, int behind, TremorWalkMemo::Key key,
                                      TremorWalkMemo& memo) {
  TremorWalkMemo::Table::Place at;
  if (const TremorWalkMemo::Stored* found = memo.others.find(key, at)) replay(wa, lead, cycle, *found);
  else walkInto(wa, lead, cycle, dir, behind, memo.others, key, at);
}

}  // namespace

void CheckTremor(WorkArea& wa, int lead, int cycle, int dir, TremorWalkMemo& memo) {
  if (wa.StageTraceLevels[4] > 0) return CheckTremor(wa, lead, cycle, dir);
  // Lead 1..12, cycle 0..kMaxCycles and N up to kMaxSamples fit 16 bits each.
  if (!isLead(lead) || cycle < 0 || cycle > kMaxCycles) return CheckTremor(wa, lead, cycle, dir);
  static_assert(kMaxCycles <= 0xffff && kMaxSamples <= 0xffff);
  ApproxRecord& ar = wa.Approx;
  const int n = MeasuredSampleCount(wa);
  const bool remeasure = ar.RemeasureMode == 1;  // the start and R then come from the cycle extrema
  // The bound behind R is left out of the key (see TremorWalkMemo).
  const int behind = dir == 1 ? ar.D1 : dir == -1 ? ar.D2 : 0;
  TremorWalkMemo::Key key;
  key.words[0] = bits16(lead) | bits16(cycle) << 16 | static_cast<std::uint64_t>(static_cast<std::uint32_t>(dir)) << 32;
  const std::uint64_t window = bits16(ar.D1) | bits16(ar.D2) << 16;
  const std::uint64_t aheadOnly = dir == 1 ? bits16(ar.D2) << 16 : dir == -1 ? bits16(ar.D1) : window;
  key.words[1] = aheadOnly | static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(ar.B0)) << 32;
  // The isoline's point counts only through its slope: a level isoline
  // (slope +0 or -0) has the same height at every sample, whatever the point.
  key.words[2] = bits16(n) | bits16(ar.BaseSlope == 0 ? 0 : ar.BaseX0) << 16 | bits16(ar.BaseY0) << 32 |
                 static_cast<std::uint64_t>(ar.RemeasureMode) << 48;
  key.words[3] = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(ar.BaseSlope)) | bits16(wa.R(lead, cycle)) << 32 |
                 bits16(wa.Q0(lead, cycle)) << 48;
  key.words[4] = bits16(wa.S0(lead, cycle)) | bits16(wa.Qn(lead, cycle)) << 16 | bits16(wa.ST(lead, cycle)) << 32 |
                 (remeasure ? bits16(wa.CycleExtrema[2]) << 48 : 0);
  key.words[5] = remeasure ? bits16(wa.CycleExtrema[5]) | bits16(wa.CycleExtrema[6]) << 16 : 0;
  // One look-up for both cases.
  TremorWalkMemo::Table::Place at;
  const TremorWalkMemo::Stored* found = memo.walks.find(key, at);
  if (!found) return walkInto(wa, lead, cycle, dir, behind, memo.walks, key, at);
  // A walk with the same bound has the whole key. One with another bound
  // takes the same steps when neither bound lies within the first steps'
  // reach and both budgets exceed the least one the stored walk needs (R is
  // in the key, so the stored walk's R is this walk's).
  const TremorWalkMemo::Outcome& o = found->outcome;
  if (o.behind == behind || (o.leastBudget >= 0 && behindOutOfReach(dir, windowLo(ar.D1), windowHi(ar.D2, n), o.r) &&
                             stepBudget(ar.D1, ar.D2) >= o.leastBudget))
    return replay(wa, lead, cycle, *found);
  key.words[1] = window | static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(ar.B0)) << 32;
  walkByWholeKey(wa, lead, cycle, dir, behind, key, memo);
}

}  // namespace talvesk::analysis
