#pragma once
// The P-wave side of the left boundary search as one state machine shared by
// PWaveSide.cpp (the walk for the P points, the choice among configurations,
// the configuration end) and PWaveRevisions.cpp (corrections, revisions of the
// QRS start, P measures). Private to those two files.

#include <cstdint>

#include "analysis/ApproxGeometry.h"
#include "analysis/Numeric.h"
#include "analysis/PWaveSearch.h"
#include "analysis/PWaveSide.h"
#include "analysis/PointHelpers.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis::pwave {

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
        m_means(wa, wa.LeadsMean5, lead), m_samples(wa, wa.EcgSamples, lead),
        m_kept(KeptPScans::ofThread().of(lead, cycle)), m_pMarked(cycle > 0 && wa.ColumnPMark(column, cycle) != 0),
        m_sign(wa.StepSign), m_nodeCount(wa.Approx.NodeCount) {}

  void run();

 private:
  // The search from its first step to its end, with every step built in:
  // ApproximateLeftPart2 runs it in place, with the search's fields in its
  // own frame, rather than through a call of run() on them.
  friend void analysis::ApproximateLeftPart2(WorkArea& wa, int column, int lead, int cycle, int& k);
  void search();

  // ---- Access --------------------------------------------------------------
  // Node tables; entries outside the tables read as 0.
  int A(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.A[n] : 0; }
  int B(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.B[n] : 0; }
  int D(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.D[n] : 0; }
  int H(int n) const { return n >= 1 && n <= ApproxRecord::kMaxNodes + 3 ? m_ar.H[n] : 0; }
  int NC() const { return m_nodeCount; }
  bool nodeFollows() const { return k < NC() && B(k + 1) > 0; }
  std::int16_t& P(int n) { return m_ar.Points[n]; }
  std::int16_t& PH(int n) { return m_ar.PointHeights[n]; }
  // StepSign, as the search keeps it beside the record's word: the stores
  // to the point tables between two reads could have changed that word for
  // all the compiler knows, and only setS and the atrial-wave search write it.
  int S() const { return m_sign; }
  void setS(int s) {
    m_wa.StepSign = static_cast<std::int16_t>(s);
    m_sign = m_wa.StepSign;
  }
  // The signal reads are defined here, inline: both files read samples in
  // their loops, tens of thousands of times per record.
  int LM(int x) const { return m_means(x); }   // MeanAt of the lead
  int E(int x) const { return m_samples(x); }  // SampleAt of the lead
  int nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  // The isoline as it stands. A loop that does not move the line takes it
  // once instead of reading it back from the record at every sample (its
  // stores to the point tables could alias the line's words); the arithmetic
  // is the same.
  using Line = IsolineLine;
  Line isoline() const { return Line(m_ar); }
  double iso(int x) const { return isoline()(x); }
  // round(LM(x) - iso(x)); the raw sample where the mean is empty
  int height(int x) const { return heightOver(isoline(), x); }
  int heightOver(const Line& line, int x) const {
    const int mean = LM(x);
    const int v = mean != kNoSample ? mean : sampleWithoutMean(x);
    return static_cast<int>(roundHalfEvenByMode(v - line(x)));
  }
  // E(x) where the mean is empty, out of the way: a revision asks for the
  // heights of eleven points, each with its own copy of the read, and the
  // mean is empty only at the record's edges.
  [[gnu::cold, gnu::noinline]] int sampleWithoutMean(int x) const { return E(x); }
  // The column's P mark of a real cycle: the column's P waves are resolved
  // after the pass, never while a lead-cycle's search runs, so it is read once.
  bool pMarked() const { return m_pMarked; }
  int previousPoint(int n) const;  // point n of the lead's previous cycle, 0 for none
  // The walks ask these at every node: inline.
  void setBend(int point, int node) { SetPointFromBiz(m_ar, point, node); }
  void setApex(int point, int node) { SetPointFromBwer(m_ar, point, node); }
  bool takeOnset() { return NodeMayBePOnset(m_ar, k) && TakePOnsetNode(m_wa, k, m_lead); }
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
  // The walks' and the configuration end's rare turns, out of line.
  [[gnu::cold, gnu::noinline]] Step apexBeyondLastNode();
  [[gnu::cold, gnu::noinline]] Step flatApex(int p4, int p6);
  [[gnu::cold, gnu::noinline]] Step apexAtLastNode(int p4);
  [[gnu::cold, gnu::noinline]] void smallInvertedPAtOnset();
  [[gnu::cold, gnu::noinline]] void pHiddenAtOnset();
  // Out of line, but not cold: a recorded ECG takes it in about one
  // lead-cycle in five.
  [[gnu::noinline]] bool onsetWithoutNode();

  // ---- Revisions and measures (PWaveRevisions.cpp) -----------------------------
  Step revise();
  bool correct(Step& next);
  bool applyRevision(Step& next);
  // What the revision rules do once their tests pass: rare, so out of line.
  [[gnu::cold, gnu::noinline]] bool revisedTo(Step& next);
  [[gnu::cold, gnu::noinline]] bool firstApexWasP(Step& next, int ref, int ref1, int b);
  [[gnu::cold, gnu::noinline]] bool invertedPIsQ(Step& next);
  [[gnu::cold, gnu::noinline]] bool uprightAfterInvertedP(Step& next);
  [[gnu::cold, gnu::noinline]] bool heightsOverPreviousT(Step& next);
  [[gnu::cold, gnu::noinline]] bool pStartsR(Step& next, int ph3, int ph4);
  [[gnu::cold, gnu::noinline]] bool qIsInvertedP(Step& next, int ph4, int ph7);
  [[gnu::cold, gnu::noinline]] bool onsetEndedInvertedP(Step& next, int ref, int ref1);
  [[gnu::cold, gnu::noinline]] bool onsetAtPLevel(Step& next);
  [[gnu::cold, gnu::noinline]] bool invertedPBeforeOnset();
  [[gnu::cold, gnu::noinline]] bool onsetWasInvertedP(Step& next, int ref, int ph4);
  Step measure();
  float apexTurnAngle(int sample) const;
  void heightsFromIsoline();
  [[gnu::cold, gnu::noinline]] void heightsAtEarlyEnd();
  bool refineOnsetAndEnd();
  Step finalTests();

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  const int m_column, m_lead, m_cycle;
  int& k;
  const int m_maxReturns;
  const LeadRow m_means, m_samples;
  // The lead-cycle's kept scans, looked up once: the measures ask them up to
  // a handful of times a search.
  PScans& m_kept;
  const bool m_pMarked;
  int m_sign;  // StepSign
  // The broken line is drawn by the side walk before the search and stays as
  // it is while the search runs.
  const int m_nodeCount;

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
  bool m_heightsMeasured = false;  // the heights of points 1..11 are this call's
  float m_slopeBeforeRefit = 0;
  bool m_flatRise = false;  // the refined onset rises too flatly to be measured
};

}  // namespace talvesk::analysis::pwave
