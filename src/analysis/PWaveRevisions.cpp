// The P-wave side, continued: once the P points are placed and the isoline
// runs from the P onset to the QRS onset, points that do not fit together are
// corrected, the start of the QRS is read again in the light of the P wave (at
// most one revision per call, each sending the search back to the
// configuration end), and the P wave is measured.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/Numeric.h"
#include "analysis/PWaveSearch.h"
#include "analysis/PWaveSideImpl.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis::pwave {

namespace {

double degreesOf(double slope) { return std::atan(slope) * kDegreesPerRadian; }

// The scans of the P onset and end on the raw samples (E(x) is SampleAt of
// the lead: the lead's row where the scan's stretch lies on the record, else
// the checked read), with all they read passed by value: the search asks the
// kept answers first, and only a scan that runs needs its inputs, so the
// search builds nothing for it. Out of line, so that the asks stay small.
//
// The curvatures are whole numbers (sums of samples times the sign), and so
// is the best of them: kept as 64-bit integers, every comparison below gives
// what it gives on their exact double values.

// Sample x of the lead from a stretch of its row that begins at sample
// `first` and holds x: the row's entry x - 1, which SampleAt gives on the record.
struct StretchSamples {
  const std::int16_t* at;
  int first;
  int operator()(int x) const { return at[x - first]; }
};

// The onset: from `from` toward the apex, the strongest curvature, or the last
// sample under 2 above the line after it.
template <class Samples>
[[gnu::noinline]] int POnsetScan(Samples E, IsolineLine line, int from, int start, int apex, int sigma, double top,
                                 int trem) {
  int onset = start;
  long best = 0;
  auto curvature = [&](int x) { return sigma * static_cast<long>(E(x - 5) + E(x + 5) - 2 * E(x)); };
  auto rise = [&](int x) { return sigma * (E(x) - line(x)); };
  for (int x = from;; ++x) {
    const long v = curvature(x);
    const double h = rise(x);
    if (v > best + 1) {
      onset = x, best = v;
    } else if (h < 2) {
      onset = x;
    }
    if (v < 0 && x <= apex - 10 && h < 0.4 * top && ((v < -best && (h < trem + 2 || h < 5)) || h <= 0.25 * top)) best = 0;
    if (!(x + 1 <= apex - 10 || (x + 1 <= apex - 5 && best < 2 && h < trem + 5))) break;
  }
  return onset;
}

// The end: from e back toward the apex while the lead stays under 4 above the
// line, the strongest curvature, or the last sample under 2 above the level
// at e after it.
template <class Samples>
[[gnu::noinline]] int PEndScan(Samples E, IsolineLine line, int e, int endApex, int endSigma, int startLevel,
                               double endTop, int trem) {
  int end = e;
  long best = 0;
  for (int x = e; x > endApex && endSigma * (E(x) - line(x)) < 4; --x) {
    const long v = endSigma * static_cast<long>(E(x - 5) + E(x + 5) - 2 * E(x));
    const long over = endSigma * static_cast<long>(E(x) - startLevel);
    if (v > best + 1) {
      end = x, best = v;
    } else if (over < 2) {
      end = x;
    }
    if (v < 0 && x >= endApex + 10 && v < -best && over < 0.25 * endTop && over < trem + 2) best = 0;
  }
  return end;
}

}  // namespace

// The parts of a revision (the heights, the corrections, the revision rules,
// the measures and their refinement and final tests) each run from one place
// and at most once per revise: they are built into revise, in one frame,
// rather than called, each with its own saves and restores of registers,
// which cost about as much as the tests most calls get through.

// Heights of points 1..11 over the current isoline; points 3 and 4 of a
// two-part P on the raw samples at their local extreme.
[[gnu::always_inline]] inline void LeftPWaveSearch::heightsFromIsoline() {
  m_heightsMeasured = true;
  const Line line = isoline();
  auto overLine = [&](int i) { PH(i) = P(i) == 0 ? 0 : wrap16(heightOver(line, P(i))); };
  overLine(1);
  overLine(2);
  // Points 3 and 4 of a two-part P take the height at their extreme alone:
  // the one over the mean at the point itself would only be written over.
  if (P(3) > 3) {
    const bool upright = S() > 0;
    for (int i : {3, 4}) {
      if (P(i) == 0) {
        PH(i) = 0;
        continue;
      }
      const bool high = (i == 4) == upright;
      const int x = high ? LocalMaxPos(m_wa, m_lead, P(i)) : LocalMinPos(m_wa, m_lead, P(i));
      PH(i) = wrap16(roundHalfEvenByMode(E(x) - line(x)));
    }
  } else {
    overLine(3);
    overLine(4);
  }
  // Unrolled: every revision asks for all seven, and the loop's count and
  // branch cost about as much as the height of a point that is not placed.
#pragma GCC unroll 7
  for (int i = 5; i <= 11; ++i) overLine(i);
}

void LeftPWaveSearch::heightsAtEarlyEnd() { heightsFromIsoline(); }

Step LeftPWaveSearch::revise() {
  Step next = Step::Done;
  if (!correct(next)) return next;
  if (!m_revised && !m_searched && applyRevision(next)) return next;
  return measure();
}

// Corrections of points that do not fit together. False when the search goes
// elsewhere (next).
[[gnu::always_inline]] inline bool LeftPWaveSearch::correct(Step& next) {
  // 1. An upright P far from the QRS is dropped.
  if (((P(6) - P(1) >= 87 && m_ar.POnsetAnchored == 0) || P(6) - P(1) > 250) && P(3) == 0 && S() > 0 &&
      (P(5) == 0 || E(P(1)) < E(P(5))))
    P(2) = P(3) = P(4) = P(5) = 0;
  heightsFromIsoline();  // 2
  // 3. A P whose onset was made up: its end may be the apex of the other polarity.
  if (m_ar.POnsetMadeUp == 1) {
    if (P(2) == 0 && P(3) == 0) {
      const bool nearRef = P(4) < m_ar.RefPoint1 + 10 && P(6) - P(5) > 10;
      const bool flipDown = S() > 0 && PH(5) < -2 && PH(4) < -PH(5) && nearRef;
      const bool flipUp = S() < 0 && PH(5) > 2 && -PH(4) < PH(5) && nearRef;
      if (flipDown || flipUp) {
        setS(flipDown ? -1 : 1);
        P(1) = P(4), P(4) = P(5), P(5) = 0;
        next = back(Step::ConfigEndOnset);
        return false;
      }
    }
    if ((S() > 0 && PH(4) < 0) || (S() < 0 && PH(4) > 0)) {
      P(4) = 0;
      next = Step::Done;
      return false;
    }
  }
  // 4. With the column's P mark the P is read from its onset when that stands highest.
  if (pMarked()) {
    if (P(4) != 0 && PH(4) * S() < 0) P(4) = PH(4) = 0;
    if (P(3) != 0 && PH(3) * S() > 0) P(3) = PH(3) = 0;
    if (PH(1) > 0 && PH(1) > PH(3) && PH(1) > PH(4)) {
      const int after = nds(P(1) + 5);
      if (PH(4) < 0 || PH(3) < 0) {
        setS(-1);
        const bool useThree = P(3) != 0 && (P(4) == 0 || PH(3) < PH(4));
        if (useThree) P(4) = P(3), PH(4) = PH(3);
        P(3) = static_cast<std::int16_t>(after);
        PH(3) = wrap16(height(after));
      } else {
        setS(1);
        P(4) = static_cast<std::int16_t>(after);
        PH(4) = wrap16(height(after));
      }
    }
  }
  // 5. An onset below the isoline: points 3 and 4 measured from the onset level.
  if (PH(1) < 0) {
    if (PH(3) < 0) {
      PH(3) = wrap16(PH(3) - PH(1));
      if (PH(3) >= 0) P(1) = P(3), P(3) = 0;
    }
    if (PH(4) < 0) {
      PH(4) = wrap16(PH(4) - PH(1));
      if (PH(4) >= 0) P(4) = 0;
    }
  }
  // 6. An upright P under a falling isoline that the last refit made much steeper.
  if (S() > 0 && PH(4) < 0 && m_ar.BaseSlope < -0.1 &&
      std::fabs(m_slopeBeforeRefit) < 0.75 * std::fabs(m_ar.BaseSlope)) {
    next = Step::Failed;
    return false;
  }
  return true;
}

// The revision rules: the first that applies relabels the points and sends the
// search back. True when one acted (next says where the search goes). Every
// revision runs the rules' tests, and about one in two hundred finds a rule
// that applies: what a rule then does is out of line, in the program's cold
// part, so that the tests lie together on a few cache lines (the search's
// code is out of the cache at every revision).
[[gnu::always_inline]] inline bool LeftPWaveSearch::applyRevision(Step& next) {
  const int ref = m_ar.QrsOnsetRef, ref1 = m_ar.RefPoint1;
  const int b = P(7) > 0 ? P(7) : P(6);

  // R1: the first of two apexes on the left was a P wave.
  if (P(11) != 0 && firstApexWasP(next, ref, ref1, b)) return true;
  int ph1 = PH(1), ph3 = PH(3), ph4 = PH(4), ph7 = PH(7);
  // R2: an inverted P right before the onset is the Q.
  if (P(4) != 0 && ph4 < 0 && P(7) <= 0 && LM(P(4)) >= LM(P(1)) + 0.4 * ph4 && LM(P(6)) >= LM(P(1)) - 0.4 * ph4 &&
      P(6) - P(4) < 15 && (P(3) != 0 || P(6) - P(1) <= 20))
    return invertedPIsQ(next);
  // R3: an upright P between an inverted one and the QRS.
  if (P(4) != 0 && ph4 < 0 && ph7 >= -3 && P(3) <= 0 && P(6) - P(4) < 40 &&
      LM(P(1)) - LM(P(4)) <= 0.5 * (LM(P(6)) - LM(P(4))))
    return uprightAfterInvertedP(next);
  // R4: the P lies on the previous T: heights from the line to the previous
  // cycle's onset. R5 follows directly.
  if (m_cycle >= 2 && m_wa.RR(m_column, m_cycle) <= 180 && P(1) <= m_wa.ColumnPoints.Point18(m_column, m_cycle - 1) + 10 &&
      ph4 <= -6 && (P(5) <= 0 || LM(P(1)) >= LM(P(5)) + 7)) {
    if (heightsOverPreviousT(next)) return true;
    ph1 = PH(1), ph3 = PH(3), ph4 = PH(4);
  }
  // R5: the inverted P is the Q.
  {
    const bool single = P(3) == 0 && ph4 <= -6 && P(1) >= ref - 2 && ph7 >= -2 && P(6) - P(1) < 20;
    const bool twoPart = P(3) > 0 && ph3 <= 2 && ph4 <= -6 && P(3) >= ref - 2 && ph7 >= -2 && P(6) - P(3) < 20;
    if (single || twoPart) {
      P(7) = P(4);
      P(6) = single ? P(1) : P(3);
      P(8) = P(6);
      P(1) = P(3) = P(4) = P(5) = 0;
      return revisedTo(next);
    }
  }
  // R6: the P is the start of the R.
  if (ph7 >= -2 && P(4) != 0 && P(4) >= ref - 4 && pStartsR(next, ph3, ph4)) return true;
  // R7: the Q is an inverted P.
  if (P(7) != 0 && P(7) < P(9) && (ref <= 0 || P(7) <= ref) && std::abs(ph4) <= 6 && std::abs(ph3) <= 5 &&
      static_cast<double>(LM(P(9)) - LM(P(7))) / (P(9) - P(7)) > m_ar.BaseSlope && qIsInvertedP(next, ph4, ph7))
    return true;
  // R8: the onset was the end of an inverted P.
  if (ph7 <= -2 && ph4 < 0 && ph3 <= 0 && m_onsetOverApex <= 4 && (P(1) <= 0 || P(4) <= 0 || LM(P(1)) <= LM(P(4)) + 3) &&
      P(7) - P(6) >= 5 && onsetEndedInvertedP(next, ref, ref1))
    return true;
  // R9: the onset lies at the P level on the Q's fall.
  if ((ref1 <= 0 || P(6) < ref) && ph7 <= -10 && P(7) - P(6) >= 5 && P(4) != 0 && P(5) <= 0 && S() >= 0 &&
      onsetAtPLevel(next))
    return true;
  // R10 and R11: the onset was an inverted P.
  bool inverted = false;
  if (ref - P(6) > 5 && E(ref) - LM(P(6)) < 30) inverted = invertedPBeforeOnset();
  if (!inverted) {
    inverted = ph4 >= 4 && m_onsetAngleChange <= 25 && m_onsetOverApex >= -4 &&
               (ref1 <= 0 || (P(1) <= ref1 - 5 && P(6) <= ref - 3)) && (ph4 >= 7 || P(4) - P(1) < 10) && P(7) <= 0 &&
               (P(6) - P(4) <= 20 || 0.5 * ph4 <= ph1) && (P(5) <= 0 || P(6) - P(5) < 10) &&
               (P(1) <= 0 || LM(P(4)) <= LM(P(1)) + 3);
  }
  return inverted && onsetWasInvertedP(next, ref, ph4);
}

// ---- What the revision rules do --------------------------------------------------------

// A rule has acted: the search goes back to the configuration end.
bool LeftPWaveSearch::revisedTo(Step& next) {
  m_revised = true;
  next = back(Step::ConfigEnd);
  return true;
}

// The first of two apexes on the left as the P, where point 11 is placed;
// false when the two apexes do not fit.
bool LeftPWaveSearch::firstApexWasP(Step& next, int ref, int ref1, int b) {
  bool fits = (P(9) <= ref || b <= ref - 5) && P(10) - b >= 15 && P(10) - P(9) >= 8 && P(9) - b >= 6;
  if (fits && ref1 > 0 && (b > ref1 + 12 || b > ref)) fits = B(1) - b >= 50;
  int s = 0;
  if (fits) {
    s = P(10);
    for (int x = P(9) + 1; x < P(10); ++x) {
      if (LM(x) != kNoSample && LM(x) <= LM(b)) {
        s = x;
        break;
      }
    }
    if (!(ref1 > 0 && s < ref + 3))
      fits = static_cast<double>(LM(P(9)) - LM(b)) / (s - b) <= 2.0 && PH(3) <= 8 && PH(4) <= 8 &&
             (P(4) == 0 || LM(P(4)) - LM(b) <= 8);
  }
  if (!fits) return false;
  if (P(4) > 0 && LM(P(4)) > LM(P(6)) + 5 && LM(P(4)) > LM(P(9)) - 5) {
    if (m_onsetAngleChange > 25 || m_onsetOverApex < -4) {
      P(3) = P(4);
    } else {
      P(1) = P(4), P(3) = 0;
    }
    setS(-1);
    P(4) = P(6), P(5) = 0, P(6) = P(9), P(7) = P(10), P(8) = P(10), P(9) = P(11);
  } else {
    if (P(4) > 0 && LM(P(4)) > LM(P(6)) + 5) {
      P(1) = P(4), P(3) = P(6);
    } else {
      P(1) = P(6), P(3) = 0;
    }
    setS(1);
    P(4) = P(9), P(5) = 0, P(6) = static_cast<std::int16_t>(s);
    P(7) = P(10) > s ? P(10) : 0;
    P(8) = P(10), P(9) = P(11);
  }
  P(10) = P(11) = 0;
  m_ar.CycleFlags[3] = 2;
  m_onsetAngleChange = 0;
  m_onsetOverApex = 0;
  return revisedTo(next);
}

// The inverted P right before the onset taken as the Q.
bool LeftPWaveSearch::invertedPIsQ(Step& next) {
  int onset = P(4);
  for (int w = P(6), x = P(6) - 1; x >= P(4); --x) {
    if (LM(x) == kNoSample) continue;
    if (static_cast<double>(LM(w) - LM(x)) / (w - x) < 0.5 && LM(w) - LM(P(4)) < 5) {
      onset = w;
      break;
    }
    w = x;
  }
  if (LM(P(6)) - LM(onset) > m_ar.MinWaveHeight) m_ar.CycleFlags[2] = 2;
  P(6) = static_cast<std::int16_t>(onset);
  P(5) = 0;
  if (P(3) == 0) {
    P(4) = 0;
  } else {
    P(4) = P(3), P(3) = 0;
    setS(-S());
  }
  return revisedTo(next);
}

// The upright wave between the inverted P and the QRS taken as the P.
bool LeftPWaveSearch::uprightAfterInvertedP(Step& next) {
  int top = 0;
  for (int x = P(4) + 1; x <= P(6) - 2; ++x)
    if (LM(x) != kNoSample && (top == 0 || LM(x) > LM(top))) top = x;
  P(1) = P(4);
  P(4) = static_cast<std::int16_t>(top);
  P(5) = 0;
  setS(1);
  return revisedTo(next);
}

// The heights of points 1..5 over the line to the previous cycle's onset,
// for a P on the previous T. True when that line is too steep (the search
// fails).
bool LeftPWaveSearch::heightsOverPreviousT(Step& next) {
  int from = previousPoint(6);
  if (from == 0) from = nds(m_wa.X6(m_column, m_cycle - 1));
  const int to = m_ar.BaseX0;
  const double slope = to != from ? static_cast<double>(LM(to) - LM(from)) / (to - from) : 0.0;
  if (std::fabs(slope) > 0.5) {
    next = Step::Failed;
    return true;
  }
  auto line = [&](int x) { return slope * (x - to) + LM(to); };
  if (LM(P(1)) - line(P(1)) > 4) {
    if (LM(P(1) + 5) > LM(P(1))) {
      P(3) = static_cast<std::int16_t>(P(1) + 5);
    } else {
      P(3) = P(1);
      P(1) = static_cast<std::int16_t>(nds(P(3) - 5));
    }
  }
  for (int i = 1; i <= 5; ++i) PH(i) = P(i) == 0 ? 0 : wrap16(roundHalfEvenByMode(LM(P(i)) - line(P(i))));
  return false;
}

// The P as the start of the R, where its apex lies near the column's onset;
// false when the P does not start the R.
bool LeftPWaveSearch::pStartsR(Step& next, int ph3, int ph4) {
  bool start = false;
  if (P(3) == 0) {
    start = LM(P(4)) - LM(P(1)) < 0.4 * ph4 && P(6) - P(4) < 13 &&
            (LM(P(4)) - LM(P(6)) > 10 || (P(5) > 0 && LM(P(4)) - LM(P(5)) > 10));
  } else {
    start = ph3 > 0 && ph3 - ph4 < 0.4 * ph3 && LM(P(3)) - LM(P(1)) < 0.4 * ph3 && P(6) - P(3) < 13 &&
            (LM(P(3)) - LM(P(6)) > 10 || (P(5) > 0 && LM(P(3)) - LM(P(5)) > 10));
  }
  if (!start) return false;
  P(7) = P(5) > 0 && LM(P(5)) < LM(P(6)) ? P(5) : P(6);
  P(6) = P(4);
  P(4) = P(2) = P(1) = 0;
  return revisedTo(next);
}

// The Q as an inverted P, where the Q rises toward the R more steeply than
// the isoline; false when no sample after the Q fits.
bool LeftPWaveSearch::qIsInvertedP(Step& next, int ph4, int ph7) {
  int s = 0;
  for (int x = P(7) + 1; x < P(9); ++x) {
    const int here = LM(x), on = LM(x + 1);
    if (here == kNoSample || on == kNoSample) continue;
    if (on >= LM(P(6)) && !(std::abs(on - LM(P(6))) < std::abs(here - LM(P(6))))) {
      s = x;
      break;
    }
  }
  if (!(s != 0 && s - P(6) > 10 && -ph7 / static_cast<double>(s - P(6)) <= 1.6 &&
        degreesOf(static_cast<double>(LM(P(7)) - LM(s)) / (2.0 * (s - P(7)))) >= -60))
    return false;
  m_revised = true;
  if (P(6) - P(4) < 25 && ph4 > 7) {
    P(6) = P(7), P(7) = 0;
    next = back(Step::ConfigEnd);
    return true;
  }
  setS(-1);
  P(1) = P(2) = P(3) = 0;
  P(4) = P(7);
  if (P(11) > 0 && PH(9) - PH(10) < 20 && PH(9) < 30) {
    m_ar.CycleFlags[3] = 0;
    P(5) = P(9), P(6) = P(10), P(8) = P(10), P(9) = P(11);
    P(7) = P(10) = P(11) = 0;
  } else {
    P(5) = 0, P(6) = static_cast<std::int16_t>(s), P(8) = static_cast<std::int16_t>(s), P(7) = 0;
  }
  m_ar.CycleFlags[2] = 0;
  k = 1;
  while (k < NC() && B(k + 1) > P(4)) ++k;
  m_firstRise = m_bendNode = 0;
  next = back(Step::ApexWalk);
  return true;
}

// The onset as the end of an inverted P; false when the Q's angle or the
// column's points do not fit.
bool LeftPWaveSearch::onsetEndedInvertedP(Step& next, int ref, int ref1) {
  const double qAngle = P(7) != P(6) ? degreesOf(static_cast<double>(LM(P(6)) - LM(P(7))) / (2.0 * (P(7) - P(6)))) : 0.0;
  bool fits = qAngle <= 50;
  if (ref1 > 0) fits = P(1) <= ref1 - 5 && P(6) <= ref - 3 && (P(7) < ref + 2 || qAngle <= 50);
  if (!fits) return false;
  if (P(4) == 0) {
    setS(1);
    P(4) = P(6), P(6) = P(7), P(7) = 0, P(8) = P(6);
  } else {
    // The isoline from the window start to the inverted P's apex.
    m_ar.BaseX0 = P(4);
    m_ar.BaseY0 = static_cast<std::int16_t>(LM(P(4)));
    m_ar.BaseYD1 = static_cast<std::int16_t>(LM(m_ar.D1));
    m_ar.BaseSlope = P(4) != m_ar.D1 ? static_cast<float>(static_cast<double>(m_ar.BaseY0 - m_ar.BaseYD1) / (P(4) - m_ar.D1)) : 0.0f;
    setS(1);
    P(1) = P(4), P(3) = 0, P(4) = P(6), P(5) = 0;
    int closest = P(7);
    for (int x = P(7); x >= P(6) + 1; --x) {
      if (LM(x) == kNoSample) continue;
      if (std::fabs(LM(x) - iso(x)) < std::fabs(LM(closest) - iso(closest))) closest = x;
    }
    P(6) = static_cast<std::int16_t>(closest);
    P(8) = P(7);
    if (P(7) == P(6)) P(7) = 0;
  }
  return revisedTo(next);
}

// The onset moved to the P level on the Q's fall; false when the P level is
// not below the onset or the fall never reaches it.
bool LeftPWaveSearch::onsetAtPLevel(Step& next) {
  const int level = P(3) != 0 ? LM(P(3)) : (P(1) > 0 ? LM(P(1)) : kNoSample);
  if (level == kNoSample || level > LM(P(6)) - 5) return false;
  for (int x = P(7); x >= P(6) + 1; --x) {
    if (LM(x) == kNoSample || LM(x) < level) continue;
    P(6) = static_cast<std::int16_t>(x);
    if (x == P(7)) P(8) = P(7), P(7) = 0;
    return revisedTo(next);
  }
  return false;
}

// Where the column's onset lies well after the lead's: whether an inverted P
// stands just before the onset (its apex then in point 4).
bool LeftPWaveSearch::invertedPBeforeOnset() {
  if (P(4) > 0 && P(6) - P(4) <= 15 && LM(P(4)) - LM(P(6)) > 7) return true;
  for (int n = NC(); n >= 2; --n) {
    if (P(6) - B(n) > 5 && P(6) - B(n) < 25 && A(n) < A(n - 1) - 7 && E(B(n)) - LM(P(6)) > 7) {
      P(4) = static_cast<std::int16_t>(B(n));
      return true;
    }
  }
  return false;
}

// The onset, found to be an inverted P, moved to where the signal climbs
// back; false when no sample after the old onset fits.
bool LeftPWaveSearch::onsetWasInvertedP(Step& next, int ref, int ph4) {
  // The new onset: where the signal climbs back to the level of the wave
  // before, at the latest the R apex or the column's onset. When that leaves
  // no sample after the old onset, the relabelling would put the QRS onset
  // on the inverted P's apex or past the R: no revision then.
  const int limit = std::min<int>(P(9), ref);
  if (limit <= P(6)) return false;
  int s = P(6) + 1;
  for (; s < limit; ++s)
    if (LM(s) != kNoSample && LM(s) >= LM(P(4))) break;
  if (LM(s) == kNoSample) s = nds(s);
  if (s <= P(6)) return false;
  if (ph4 > 4 && P(4) - P(1) <= 20) {
    P(3) = P(4);
  } else {
    P(1) = P(4), P(3) = 0;
  }
  setS(-1);
  P(2) = 0, P(4) = P(6), P(5) = 0;
  P(6) = static_cast<std::int16_t>(s), P(8) = static_cast<std::int16_t>(s), P(7) = 0;
  return revisedTo(next);
}

// ---- P amplitudes and form, onset and end on the raw samples ----------------------------

// ApexTurnAngle at the sample, kept with the lead-cycle's scans.
float LeftPWaveSearch::apexTurnAngle(int sample) const {
  return KeptApexTurnAngle(m_wa, m_lead, sample, m_kept.apexTurn);
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::measure() {
  auto& C = m_ar.CycleParams;
  auto& form = m_ar.CycleFlags[1];
  if (P(4) != 0) {
    bool single = P(3) == 0;
    if (!single) {
      const int ph3 = PH(3), ph4 = PH(4);
      if ((S() > 0 && ph3 > -3) || (S() < 0 && ph3 < 2)) {  // the second wave is the onset
        P(1) = P(3), PH(1) = PH(3), P(3) = 0;
        return back(Step::ConfigEndOnset);
      }
      auto flip = [&] {
        setS(-S());
        P(5) = P(4), P(4) = P(3), P(3) = 0;
        PH(4) = wrap16(ph3);
        single = true;
      };
      if (S() > 0) {
        if ((m_ar.RefPoint1 > 0 && P(3) <= m_ar.RefPoint1 + 5) || 4 * -ph3 <= ph4 || (-ph3 <= ph4 && P(4) - P(3) > 20)) {
          P(1) = P(3), P(2) = P(3) = 0;
          m_revised = true;
          return back(Step::ConfigEnd);
        }
        if ((-ph3 > ph4 && P(6) - P(4) < 20) || -ph3 >= 4 * ph4) {
          flip();
        } else {
          form = 4;
          C[1] = static_cast<float>(ph4);
          C[2] = static_cast<float>(-ph3);
        }
      } else {
        const int up = ph4 * S();
        const bool uprightIsP =
            2 * up < ph3 && up < 4 &&
            ((P(5) > 0 && P(5) - P(1) >= 30 && P(6) - P(5) <= 5) || (P(5) == 0 && P(6) - P(1) >= 30 && P(3) - P(1) <= 20));
        const bool comparable = ph4 != 0 && ph3 != 0 && std::fabs(static_cast<double>(ph3) / ph4) < 4.0 &&
                                std::fabs(static_cast<double>(ph4) / ph3) < 4.0;
        if (uprightIsP) {
          flip();
        } else if ((ph3 > 4 && std::abs(ph4) > 4) || (ph3 > 1 && std::abs(ph4) > 1 && comparable)) {
          form = 4;
          C[1] = static_cast<float>(ph3);
          C[2] = static_cast<float>(-ph4);
          C[17] = apexTurnAngle(P(3));
        } else if (up < ph3 + 2) {
          flip();
        } else {
          if (m_ar.QrsOnsetRef - P(3) >= 26) P(1) = P(3);
          P(3) = 0;
          single = true;
        }
      }
    }
    if (single) {
      const int ph4 = PH(4), ph5 = PH(5);
      if (S() > 0) {
        C[1] = static_cast<float>(ph4 + (ph5 < 0 && std::abs(ph5) < std::abs(ph4) ? -ph5 : 0));
        C[17] = apexTurnAngle(P(4));
        if (C[1] > 4.0) form = 2;
        if (C[1] > 5.0 && m_ar.CycleFlags[7] != 5 && P(1) != 0 && P(4) != 0 && P(5) != 0)
          CheckBifidP(m_wa, m_lead, m_kept.bifid);
      } else {
        C[2] = static_cast<float>(-ph4 + (ph5 > 0 && std::abs(ph5) < std::abs(ph4) ? ph5 : 0));
        if (C[2] > 4.0) form = 3;
      }
    }
    C[3] = C[1] + C[2];
  }
  m_flatRise = false;
  if (P(1) != 0 && (m_ar.POnsetAnchored == 1 || PH(4) >= 15) && !refineOnsetAndEnd()) return Step::Failed;
  return finalTests();
}

// The P onset and end refined on the raw samples at the strongest curvature,
// the PQ interval and the P duration. False when the end is not after the onset.
[[gnu::always_inline]] inline bool LeftPWaveSearch::refineOnsetAndEnd() {
  auto& C = m_ar.CycleParams;
  const int trem = m_wa.Trem[m_lead];
  const bool notched = m_ar.CycleFlags[7] == 5 && trem == 0;
  int refApex = P(4), apexH = PH(4), sigma = S(), start = P(1);
  if (P(3) > 0) {
    if (PH(3) < 3 && std::abs(PH(3)) < 0.5 * std::abs(PH(4))) {
      start = P(3);
    } else {
      refApex = P(3), apexH = PH(3), sigma = -S();
    }
  }
  // A notched P on a calm lead: the onset scan ends before the first hump.
  const int apex = notched && P(3) == 0 ? refApex - 10 : refApex;
  const double top = sigma * static_cast<double>(apexH);
  const Line line = isoline();
  using ScanKey = PBoundScan::Key;
  const int slopeBits = std::bit_cast<int>(m_ar.BaseSlope);  // the line's slope, among the scans' inputs

  const int from = std::max(start - 1, 6);
  // The scan goes on only while x + 1 <= apex - 5: x stays at or below
  // max(from, apex - 5) and reads 5 samples either side. Those samples, where
  // it starts, the apex, the polarity, the tremor and the isoline are all it
  // reads: on the record, its onset is kept with them.
  const int onsetTo = std::max(from, apex - 5) + 5;
  const ScanKey onsetKey = {start, apex, sigma, apexH, trem, slopeBits, line.x0, m_ar.BaseY0};
  PScans& kept = m_kept;
  int onset = start;
  if (const std::int16_t* stretch = m_samples.stretch(from - 5, onsetTo)) {
    const StretchSamples samples{stretch, from - 5};
    onset = kept.onset(onsetKey, stretch, onsetTo - from + 6,
                       [&] { return POnsetScan(samples, line, from, start, apex, sigma, top, trem); });
  } else {
    onset = POnsetScan(m_samples, line, from, start, apex, sigma, top, trem);
  }
  // The point takes the nearest defined mean; the measures keep the raw onset.
  // Close to the record's start the scan cannot begin before sample 6, and
  // the nearest mean may then be the apex itself: the onset point stays.
  const int oldP1 = P(1);
  if (const int point = nds(onset); point < P(4)) P(1) = static_cast<std::int16_t>(point);
  if (P(3) != 0 && P(3) <= P(1)) P(3) = 0;

  if (refApex - onset > 30 && std::fabs(static_cast<double>(E(refApex) - E(onset))) / (refApex - onset) < 0.25) {
    m_flatRise = true;  // too flat a rise: no duration or PQ
    return true;
  }

  const int q = P(7) == 0 && P(8) > P(6) ? static_cast<int>(roundHalfEven((P(6) + P(8)) / 2.0)) : P(6);
  const int ref = m_ar.QrsOnsetRef;
  C[25] = static_cast<float>(onset < ref && ref < P(6) ? ref - onset : q - onset);
  if (onset > 5) m_ar.POnsetCurvature = wrap16(std::abs(E(onset - 5) + E(onset + 5) - 2 * E(onset)));

  // The end, walking left from after the apex.
  int e = P(5);
  if (e == 0) e = P(6) - P(4) >= 10 ? P(6) - 5 : (P(6) - P(4) > 5 ? P(4) + 5 : P(6));
  int endApex = P(4), endSigma = S(), endHeight = PH(4);
  if (P(3) > 0 && std::abs(PH(4)) < 3 && std::abs(PH(4)) < std::abs(PH(3)) / 2.0) {
    endApex = P(3), endSigma = -S(), e = P(4);
    endHeight = PH(3);
  }
  const double endTop = endSigma * static_cast<double>(endHeight);
  if (notched) endApex += 10;
  const int startLevel = E(e);
  // x runs from e down to endApex + 1 and reads 5 samples either side (when
  // it runs at all, e lies among them). Those samples, the apex, the
  // polarity, the tremor and the isoline are all it reads: on the record, its
  // end is kept with them.
  const ScanKey endKey = {e, endApex, endSigma, endHeight, trem, slopeBits, line.x0, m_ar.BaseY0};
  int end = e;
  if (const std::int16_t* stretch = m_samples.stretch(endApex - 4, e + 5)) {
    const StretchSamples samples{stretch, endApex - 4};
    end = kept.end(endKey, stretch, e - endApex + 10,
                   [&] { return PEndScan(samples, line, e, endApex, endSigma, startLevel, endTop, trem); });
  } else {
    end = PEndScan(m_samples, line, e, endApex, endSigma, startLevel, endTop, trem);
  }
  if (m_ar.CycleFlags[7] == 5 && trem > 2) m_ar.CycleFlags[7] = 0;
  if (end <= onset) return false;

  // The straightest chord between the candidates for onset and end.
  auto slope = [&](int a, int b) { return std::fabs(static_cast<double>(E(b) - E(a)) / (b - a)); };
  if (slope(onset, end) > 0.2) {
    if (oldP1 > onset && oldP1 < end && slope(oldP1, end) < slope(onset, end)) onset = oldP1;
    const int oldEnd = P(5) != 0 ? P(5) : P(6);
    if (oldEnd > onset && oldEnd < end && slope(onset, oldEnd) < slope(onset, end)) end = oldEnd;
  }
  C[24] = static_cast<float>(std::min<double>(end - onset, C[25]));
  auto& form = m_ar.CycleFlags[1];
  if ((form == 2 && C[1] < 4.0) || (form == 3 && C[2] < 4.0)) form = 1;
  return true;
}

[[gnu::always_inline]] inline Step LeftPWaveSearch::finalTests() {
  auto& C = m_ar.CycleParams;
  if (!m_flatRise && C[25] > 0 && C[25] < 30.0 && PH(4) > 5 && PH(11) > PH(9) && PH(9) - PH(10) < 20 && (PH(9) < 60 || PH(9) < 0.6 * PH(10)))
    m_ar.CycleFlags[2] = 2;
  // A P wave on the previous T, which is clearly larger in this lead.
  const bool chest = m_lead >= 7 && m_lead <= 11;
  if (C[25] > 52.0 && m_cycle > 1 && P(1) - m_wa.Xt(m_column, m_cycle - 1) <= 10 &&
      (C[24] > 42 || (C[24] > 30 && chest) || (C[24] > 25 && C[17] < 30 && chest))) {
    const double prevUp = m_wa.C3(m_lead, m_cycle - 1, 13), prevDown = m_wa.C3(m_lead, m_cycle - 1, 14);
    const bool onT = S() > 0 ? prevUp > 3.0 && prevUp > 0.4 * C[1] && C[2] == 0
                             : prevDown > 3.0 && prevDown > 0.4 * C[2] && C[1] == 0;
    if (onT) {
      m_wa.PonTAmplitude(m_lead, m_cycle - 1) = roundToSmallInt(C[3]);
      C[24] = C[25] = 0;
      return Step::Done;
    }
  }
  if ((P(5) == 0 && (C[25] >= 60.0 || m_ar.CycleFlags[1] == 4)) || C[3] < 4.0 || C[3] < 1.4 * m_wa.Trem[m_lead] ||
      !(C[24] > 10 && C[24] < 50))
    C[24] = 0;
  if (m_cycle > 0 && !m_searched && P(4) > 0) {
    m_searched = true;
    const int before = P(4);
    FindPWaves(m_wa, m_column, m_lead, m_cycle);
    m_sign = m_wa.StepSign;  // the search may have taken another wave as the P
    if (P(4) != before && P(4) != 0) return back(Step::ConfigEndOnset);
  }
  if (m_cycle > 1) {
    const double onT = m_wa.PAmplitudeTP(m_lead, m_cycle - 1), prevAmp = m_wa.C3(m_lead, m_cycle - 1, 3);
    if (1.5 * C[3] < onT && 1.5 * prevAmp < onT && C[3] < 4.0 && prevAmp < 4.0) C[1] = C[2] = C[3] = C[24] = C[25] = 0;
  }
  return Step::Done;
}

}  // namespace talvesk::analysis::pwave
