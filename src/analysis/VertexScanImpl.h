#pragma once
// Inside of the vertex scan: one object per scan pass, the candidate's points
// as members. The search for a candidate is in VertexScan.cpp, its acceptance
// in VertexAccept.cpp.

#include <algorithm>

#include "analysis/VertexScan.h"

namespace talvesk::analysis::detail {

class LeadVertexScan {
 public:
  LeadVertexScan(WorkArea& wa, VertexScanContext& ctx, int kind);
  void run();

 private:
  // What the acceptance makes of a candidate.
  enum class Verdict {
    Restart,             // points changed: choose the extreme points again
    Drop,                // not a complex
    Store,               // a new vertex
    Replace,             // stored in place of the previous vertex
    ReplaceTakingOnset,  // the same, keeping the previous vertex's onset
  };

  // Sample i of the lead; positions outside the work row read its edge.
  // The scan reads inside the row all but always: one unsigned compare decides
  // that, and only a read outside it looks for the edge.
  int x(int i) const {
    const std::int16_t* row = m_wa.LeadWorkB.data();  // entry i - 1 is sample i
    if (static_cast<unsigned>(i) - 1u < static_cast<unsigned>(kWorkRowLength)) [[likely]]
      return row[i - 1];
    return row[i < 1 ? 0 : kWorkRowLength - 1];
  }
  // The walks whose reads all lie in a range they check once read the row
  // itself (the same values x() gives there); the others read through x().
  struct RowRead {
    const std::int16_t* row;  // entry i - 1 is sample i
    int operator()(int i) const { return row[i - 1]; }
  };
  struct EdgeRead {
    const LeadVertexScan* scan;
    int operator()(int i) const { return scan->x(i); }
  };
  // Calls walk(read) with the row itself when every read lies in lo .. hi,
  // else with x().
  template <class Walk>
  decltype(auto) readingWithin(int lo, int hi, Walk walk) const {
    if (lo >= 1 && hi <= kWorkRowLength) [[likely]]
      return walk(RowRead{m_wa.LeadWorkB.data()});
    return walk(EdgeRead{this});
  }
  int searchEnd() const { return m_wa.SearchEnd; }
  bool oneChannel() const { return m_wa.ChannelCount == 1; }
  bool searchBack() const { return m_kind == kSearchBack; }

  // The previous vertex: the last one stored (kinds 0 and 1), or the one this
  // search-back stored already.
  bool hasPrev() const { return m_kind == kSearchBack ? m_n >= m_ctx.entry : m_n > 0; }
  int prevR() const { return m_wa.R(m_ctx.lead, m_n); }
  int prevS0() const { return m_wa.S0(m_ctx.lead, m_n); }
  int prevQ0() const { return m_wa.Q0(m_ctx.lead, m_n); }
  int prevST() const { return m_wa.ST(m_ctx.lead, m_n); }
  int prevDW() const { return m_wa.CycleDW(m_ctx.lead, m_n); }
  int prevQS() const { return m_wa.CycleQS(m_ctx.lead, m_n); }
  int prevNoise() const { return m_n >= 1 && m_n <= kMaxCycles ? m_wa.CycleNoise[m_n] : 0; }

  // --- the search (VertexScan.cpp) ---
  // Steps called from one place only are defined inline in the file that
  // defines their caller (marked there): they are called from that file alone.
  bool triggers(int d) const;
  // The fall that triggers a candidate in the learning and full passes.
  int scanFall() const { return m_wa.ChannelCount > 1 ? 12 : 4; }
  bool scanToTrigger(int step, int reserve);
  bool recordedTrigger();
  bool tracedCandidate(int trigger);
  bool traceCandidate(int trigger);
  bool walkApex();
  bool firstDescent();
  template <class Read>
  bool firstDescentBy(const Read& x);
  void refineApexAndTrough();
  void onsetLadder(int top);
  template <class Read>
  void onsetLadderBy(int top, const Read& x);
  void earlierPeak();
  enum class Descent { Finish, EndWalk, Restart };
  Descent secondDescent();
  template <class Read>
  Descent secondDescentBy(const Read& x);
  bool restartFrom(int from, int span);
  enum class EndWalk { ChoosePoints, SecondDescent };
  EndWalk endWalk();
  template <class Read>
  EndWalk endWalkBy(const Read& x);
  void chooseExtremePoints();
  bool revisePeaks();

  // --- the acceptance (VertexAccept.cpp) ---
  Verdict accept();
  int baselineGrade() const;
  int steepestDrop() const;
  int apexSharpness() const;
  int noiseSum() const;
  bool fallingRunOnset();
  bool risingRunOnset();
  bool sharpFarComplex() const;
  Verdict againstPrevious();
  bool store(Verdict how);

  WorkArea& m_wa;
  VertexScanContext& m_ctx;
  int m_kind;
  int m_n = 0;  // vertices so far (kind 2: the entry once filled, else entry - 1)
  int m_limit = 0;
  int m_prevTrough = 0;  // trough of the previous candidate
  int m_scanFrom = 0;    // where the scan for the current trigger started

  // The candidate (names of the rules): apex p, trough t, onset v, end e,
  // earlier apex a2 with the trough t0 after it, second apex a3 with the first
  // trough t1 before it, the chosen apex A and trough B, and the swing SW.
  int p = 0, t = 0, v = 0, e = 0, a2 = 0, t0 = 0, a3 = 0, t1 = 0, A = 0, B = 0, SW = 0;
  int m_grade = 0;  // baseline-shift grade 0..2 of the last acceptance round
  int m_noise = 0;  // N: noise sum round the candidate (one channel only)
  int m_revisions = 0;
};

// A candidate is revised at most this many times before it is dropped.
constexpr int kMaxRevisions = 200;

}  // namespace talvesk::analysis::detail
