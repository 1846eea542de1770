#pragma once
// The P-wave side of the left boundary search as one state machine shared by
// PWaveSide.cpp (the walk for the P points, the choice among configurations,
// the configuration end) and PWaveRevisions.cpp (corrections, revisions of the
// QRS start, P measures). Private to those two files and PWaveSearch.cpp,
// which shares the memo of the scans over a P.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis::pwave {

// A memo of the answers of one scan over a stretch of a lead's samples, for
// a thread: each use keeps its own, made on the thread's first ask (on the
// heap, as a few of them would weigh on every thread's stack). The scan
// reads nothing but the samples of the stretch and a few whole inputs
// (positions, levels, a float's bits): an answer kept with its inputs and a
// copy of the stretch is, when all of them are asked again, what the scan
// would work out anew. Stage 3 measures most P waves again in its later
// passes, with the same points over the same samples. Direct-mapped: an ask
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
  // position, where the same P wave lies again in a later pass.
  static std::size_t slotOf(const std::int16_t* at, int count) {
    const auto where = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(at)) + static_cast<std::uint64_t>(count);
    return static_cast<std::size_t>((where * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
  }
  static constexpr int kSlotBits = 9;
  Slot m_slots[1 << kSlotBits];
};

// Where the search goes next. The walk's steps move the node cursor outward;
// the configuration rules, the revisions and the atrial-wave search may send
// it back, and every such return counts against kMaxReturns.
enum class Step {
  PEnd,             // the P end at the cursor's node
  PEndNext,         // the P end: next node
  ApexWalk,         // the apex walk: next node
  OnsetWalk,        // the onset walk: next node
  OnsetTaken,       // a P onset is set at the cursor: a wave beyond it?
  SecondHump,       // a second hump at the cursor's node
  SecondHumpWalk,   // on from the second hump: the re-walk of the rules
  SecondOnsetWalk,  // the second onset walk
  IsolineFit,       // isoline and configuration choice
  ConfigEnd,        // the configuration end, from its start
  ConfigEndOnset,   // the configuration end, from the test of apex and onset
  Revise,           // corrections, revisions and measures
  Done,
  Failed,
};

class LeftPWaveSearch {
 public:
  // Returns to an earlier step allowed per call; more end the search as failed.
  // Real and generated records need at most a handful.
  static constexpr int kMaxReturns = 40;

  LeftPWaveSearch(WorkArea& wa, int column, int lead, int cycle, int& k, int maxReturns = kMaxReturns)
      : m_wa(wa), m_ar(wa.Approx), m_column(column), m_lead(lead), m_cycle(cycle), k(k), m_maxReturns(maxReturns),
        m_means(wa, wa.LeadsMean5, lead), m_samples(wa, wa.EcgSamples, lead) {}

  void run();

 private:
  // ---- Access --------------------------------------------------------------
  // Node tables; entries outside the tables read as 0.
  int A(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.A[n] : 0; }
  int B(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.B[n] : 0; }
  int D(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.D[n] : 0; }
  int H(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.H[n] : 0; }
  int NC() const { return m_ar.NodeCount; }
  bool nodeFollows() const { return k < NC() && B(k + 1) > 0; }
  std::int16_t& P(int n) { return m_ar.Points[n]; }
  std::int16_t& PH(int n) { return m_ar.PointHeights[n]; }
  int S() const { return m_wa.StepSign; }
  void setS(int s) { m_wa.StepSign = static_cast<std::int16_t>(s); }
  // The signal reads are defined here, inline: both files read samples in
  // their loops, tens of thousands of times per record.
  int LM(int x) const { return m_means(x); }   // MeanAt of the lead
  int E(int x) const { return m_samples(x); }  // SampleAt of the lead
  int nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  // The isoline as it stands. A loop that does not move the line takes it
  // once instead of reading it back from the record at every sample (its
  // stores to the point tables could alias the line's words); the arithmetic
  // is the same.
  struct Line {
    double slope;
    int x0;
    double y0;
    double operator()(int x) const { return slope * (x - x0) + y0; }
  };
  Line isoline() const { return {m_ar.BaseSlope, m_ar.BaseX0, static_cast<double>(m_ar.BaseY0)}; }
  double iso(int x) const { return isoline()(x); }
  // round(LM(x) - iso(x)); the raw sample where the mean is empty
  int height(int x) const { return heightOver(isoline(), x); }
  int heightOver(const Line& line, int x) const {
    const int mean = LM(x);
    const int v = mean != kNoSample ? mean : E(x);
    return static_cast<int>(roundHalfEven(v - line(x)));
  }
  // The column's P mark of a real cycle; inline, as both files ask it.
  bool pMarked() const { return m_cycle > 0 && m_wa.ColumnPMark(m_column, m_cycle) != 0; }
  int previousPoint(int n) const;  // point n of the lead's previous cycle, 0 for none
  void setBend(int point, int node);
  void setApex(int point, int node);
  bool takeOnset();
  void fail() { m_wa.LeadCycleClass(m_lead, m_cycle) = 1; }
  Step back(Step to);  // a return to an earlier step, counted

  // ---- The P points (PWaveSide.cpp) -------------------------------------------
  Step pEnd();
  Step pEndNext();
  Step apexWalk();
  Step onsetWalk();
  Step onsetTaken();
  Step secondHump();
  Step secondHumpWalk();
  Step secondOnsetWalk();
  Step isolineFit();
  Step chooseConfiguration();
  Step configurationEnd(bool fromStart);

  // ---- Revisions and measures (PWaveRevisions.cpp) -----------------------------
  Step revise();
  bool correct(Step& next);
  bool applyRevision(Step& next);
  Step measure();
  float apexTurnAngle(int sample);
  void heightsFromIsoline();
  bool refineOnsetAndEnd();
  Step finalTests();

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  const int m_column, m_lead, m_cycle;
  int& k;
  const int m_maxReturns;
  const LeadRow m_means, m_samples;

  int m_returns = 0;
  // The angle change at the P onset and the onset's height over the apex,
  // remembered for the revisions.
  float m_onsetAngleChange = 0;
  int m_onsetOverApex = 0;
  bool m_haveOnsetShape = false;
  int m_firstRise = 0, m_bendNode = 0;
  bool m_onsetRevised = false;  // the P onset came from a fallback
  bool m_revised = false;       // a revision rule has acted
  bool m_searched = false;      // the atrial-wave search has run
  float m_slopeBeforeRefit = 0;
  bool m_flatRise = false;  // the refined onset rises too flatly to be measured
};

}  // namespace talvesk::analysis::pwave
