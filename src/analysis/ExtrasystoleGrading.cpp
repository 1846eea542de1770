/*
 * Grades the ectopic and escape beats of one kind, column by column, and stores the findings as
 * whole-record summary codes. One class serves the three kinds; the kind selects the Eks codes it
 * looks at, its limits and the summary entries it writes. A run scans for single beats and pauses,
 * looks for patterns, measures coupling intervals, compares shapes and tests for parasystole, and
 * the order matters because later steps read codes written by earlier ones. Summary codes build up
 * over the columns. The interval test for parasystole can also be called alone and only reads the
 * work area.
 */
#include "analysis/ExtrasystoleGrading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/CycleConduction.h"
#include "analysis/Numeric.h"
#include "analysis/ShapeComparison.h"

namespace talvesk::analysis {

namespace {

enum class Kind { Ventricular, Aberrant, Supraventricular };

// Raises a summary code but does not lower it, so a grade 4 from the first column survives a grade
// 3 from the second.
void raise(WorkArea& wa, int code, int value) {
  if (wa.SummaryCodes[code] < value) wa.SummaryCodes[code] = static_cast<std::int16_t>(value);
}

// True with any of the findings 3, 9, 12 or 13. The scan then stops judging pauses, and coupling
// accepts smaller spreads as variable.
bool fibrillation(const WorkArea& wa) { return wa.Ar[3] || wa.Ar[9] || wa.Ar[12] || wa.Ar[13]; }

// Serves one column and one run: m_grade and m_paraCandidates start at 0 and are not reset, so a
// second column needs a new object.
class Grading {
 public:
  Grading(WorkArea& wa, Kind kind, int col) : m_wa(wa), m_kind(kind), m_col(col), m_cycles(cycleCount(wa, col)) {}

  // scan comes first because pattern refines the grade it sets. coupling and polymorphism must
  // precede parasystole, which reads the summary codes 22 and 23 they write.
  int run() {
    scan();
    if (m_grade >= 2 || m_paraCandidates > 0) pattern();
    // Stored before the run ends because parasystole reads Ekstr to see whether this column has
    // the grade 4 pattern.
    if (m_kind == Kind::Ventricular) m_wa.Ekstr = static_cast<std::int16_t>(m_grade);
    coupling();
    if (m_kind != Kind::Supraventricular) polymorphism();
    if (m_kind == Kind::Ventricular) parasystole();
    earlyBeats();
    return m_grade;
  }

 private:
  // The -1 outside the column matches none of the codes tested, so a look at the neighbour past
  // the end needs no separate check.
  int eks(int k) const { return k >= 1 && k <= m_cycles ? m_wa.Eks(m_col, k) : -1; }
  int rr(int k) const { return k >= 0 && k <= kMaxCycles ? m_wa.RR(m_col, k) : 0; }
  double meanRR() const { return m_wa.R_R; }
  int escapeCode() const { return m_kind == Kind::Ventricular ? 25 : 30; }
  int gradeCode() const { return m_kind == Kind::Ventricular ? 21 : (m_kind == Kind::Aberrant ? 26 : 17); }

  // The cycles the routine grades, and those that separate them in a pattern.
  bool ectopic(int k) const {
    const int e = eks(k);
    switch (m_kind) {
      case Kind::Ventricular: return e == 4 || e == 10;
      case Kind::Aberrant: return e == 1 || e == 5;
      default: return e == 1;
    }
  }
  // Ventricular patterns accept codes 0 to 3 between the beats, the other kinds just 0. The lower
  // bound keeps the -1 of a missing cycle out.
  bool between(int k) const { return m_kind == Kind::Ventricular ? (eks(k) >= 0 && eks(k) < 4) : eks(k) == 0; }
  // Aberrant patterns need at least one aberrant cycle.
  bool patternCounts(int a, int b) const { return m_kind != Kind::Aberrant || eks(a) == 5 || eks(b) == 5; }

  // With a mean interval of 200, cycle 2 needs more than 340 before it and later cycles more than
  // 240. Cycle 1 has no earlier cycle and gives false.
  bool pauseBefore(int k) const {
    return k > 1 && eks(k - 1) != 3 && rr(k - 1) > 1.2 * meanRR() && (k > 2 || rr(k - 1) > 1.7 * meanRR());
  }

  // The code is assigned, not raised, so a later escape in the record replaces the code of an
  // earlier one.
  void escape(int k, int code) {
    m_wa.SummaryCodes[escapeCode()] = static_cast<std::int16_t>(code);
    std::int16_t unused = 0;
    CheckCycleConduction(m_wa, m_col, k, 0, unused);
  }

  // Sets grade 2 for a plain single beat. Beats recognised as escapes are left out of the grade,
  // and ventricular code 10 is counted as a parasystole candidate instead, unless fibrillation or
  // flutter findings make the scan skip both distinctions.
  void scan() {
    if (m_kind == Kind::Supraventricular) {
      for (int k = 1; k <= m_cycles; ++k)
        if (eks(k) == 1) m_grade = 2;
      return;
    }
    for (int k = 1; k <= m_cycles; ++k) {
      const bool mine = m_kind == Kind::Ventricular ? (eks(k) == 4 || eks(k) == 10) : eks(k) == 5;
      if (!mine) continue;
      if (m_kind == Kind::Aberrant && k > 1 && rr(k - 1) < 115 && rr(k - 1) < 0.85 * meanRR()) m_wa.SummaryCodes[29] = 3;
      if (fibrillation(m_wa)) {
        m_grade = 2;
        continue;
      }
      // Entry 0 is the interval before the first cycle, so this beat can be judged an escape
      // although there is no previous cycle to look at.
      if (m_kind == Kind::Ventricular && k == 1 && rr(0) > 1.3 * meanRR()) {
        m_wa.SummaryCodes[25] = 2;
        continue;
      }
      if (pauseBefore(k) && !(m_kind == Kind::Aberrant && k <= 2 && rr(k - 1) <= 1.7 * meanRR())) {
        // Code 4 stands for a pause of more than 1.85 times the mean interval of the column, code
        // 2 for a shorter one.
        escape(k, rr(k - 1) > 1.85 * m_wa.RR_[m_col] ? 4 : 2);
        continue;
      }
      if (m_kind == Kind::Ventricular && eks(k) == 10) ++m_paraCandidates;
      else m_grade = 2;
    }
  }

  // The later tests overwrite the earlier ones, so pairs win over the grade 4 pattern and that
  // over grade 3. The ventricular codes 4 0 4 0 4 match at cycles 3 and 5, which makes two and
  // gives grade 4; a single match is enough for the other kinds.
  void pattern() {
    int trigeminy = 0, bigeminy = 0;
    for (int m = 4; m <= m_cycles; ++m)
      if (ectopic(m) && ectopic(m - 3) && between(m - 1) && between(m - 2) && patternCounts(m, m - 3)) ++trigeminy;
    if (trigeminy > 1) m_grade = 3;
    for (int m = 3; m <= m_cycles; ++m)
      if (ectopic(m) && ectopic(m - 2) && between(m - 1) && patternCounts(m, m - 2)) ++bigeminy;
    if (bigeminy > (m_kind == Kind::Ventricular ? 1 : 0)) m_grade = 4;
    for (int k = 1; k < m_cycles; ++k) {
      if (!(ectopic(k) && ectopic(k + 1) && patternCounts(k, k + 1))) continue;
      m_grade = 5;
      if (m_kind != Kind::Supraventricular && pauseBefore(k)) escape(k, 3);
    }
    int count = 0;
    // Supraventricular beats are counted from cycle 3 on. Grade 6 replaces just a plain 2, so a
    // pattern found above stays.
    for (int k = m_kind == Kind::Supraventricular ? 3 : 1; k <= m_cycles; ++k)
      if (m_kind == Kind::Aberrant ? eks(k) == 5 : ectopic(k)) ++count;
    if (count > 1 && m_grade == 2) m_grade = 6;
    raise(m_wa, gradeCode(), m_grade);
  }

  // Collects the shortest and longest interval before the beats and the shortest after them. A
  // spread of more than 20 samples means that the coupling is not constant; with fibrillation or
  // flutter findings smaller spreads can be enough.
  void coupling() {
    int count = 0, normalLike = 0;
    int minBefore = 0, maxBefore = 0, minAfter = 0;
    for (int k = 2; k <= m_cycles; ++k) {
      bool candidate = false;
      switch (m_kind) {
        case Kind::Ventricular:
          // In a run of ventricular beats the first one counts, and a later one counts only if the
          // interval before it is nearly a mean interval or longer.
          candidate = ectopic(k) && (!ectopic(k - 1) || rr(k - 1) > 0.95 * meanRR());
          break;
        case Kind::Aberrant: candidate = eks(k) == 5 && eks(k - 1) == 0 && rr(k - 1) <= 1.1 * meanRR(); break;
        default: candidate = eks(k) == 1 && (eks(k - 1) == 0 || k == 2); break;
      }
      if (!candidate) continue;
      const int before = rr(k - 1), after = rr(k);
      if (count == 0) {
        minBefore = maxBefore = before;
        minAfter = after;
      } else {
        minBefore = std::min(minBefore, before);
        maxBefore = std::max(maxBefore, before);
        minAfter = std::min(minAfter, after);
      }
      ++count;
      if (m_kind == Kind::Ventricular && m_wa.VeNormalLike(m_col, k) == 1) ++normalLike;
    }
    if (count == 0) return;
    const int spread = maxBefore - minBefore;
    const bool fib = fibrillation(m_wa);
    switch (m_kind) {
      case Kind::Ventricular:
        if (spread > 20) {
          m_wa.SummaryCodes[22] = 2;
        } else if (fib && ((minBefore < 1000 && minBefore > 0.95 * meanRR() && minAfter < 1.2 * meanRR()) ||
                           minAfter < meanRR() || normalLike > 0)) {
          if (spread > 15 || count == 1 || meanRR() < 100) m_wa.SummaryCodes[22] = 2;
        }
        break;
      case Kind::Aberrant:
        // The spread must also pass a tenth of the mean interval: with a mean of 250, a spread of
        // 24 is not enough but 26 is.
        if (spread >= 21 && spread > 0.1 * meanRR()) m_wa.SummaryCodes[27] = 2;
        else if (fib && minAfter < 1.2 * meanRR() && (spread > 15 || meanRR() < 100)) m_wa.SummaryCodes[27] = 2;
        break;
      default:
        if (spread > 20 && spread > 0.1 * meanRR()) m_wa.SummaryCodes[18] = 2;
        break;
    }
  }

  bool mine(int k) const { return m_kind == Kind::Ventricular ? ectopic(k) : eks(k) == 5; }

  // Takes the first suitable beat as the reference and compares the later ones with it. Too many
  // differing leads together with a sum above Preset9 mark the shapes as varying; one such beat is
  // enough for the whole record.
  void polymorphism() {
    const bool ventricular = m_kind == Kind::Ventricular;
    int ref = 0;
    for (int k = 1; k < m_cycles && ref == 0; ++k) {
      if (!mine(k) || !(k > 1 || rr(0) > 60)) continue;
      // For the first cycle the T end before it is Xt's entry 0.
      if (ventricular && !(m_wa.Xt(m_col, k - 1) > 0 && m_wa.ColumnPoints.Point6(m_col, k) > 0)) continue;
      ref = k;
    }
    if (ref == 0) return;
    SetReferenceTAmplitudes(m_wa, m_col, ref);
    // The last cycle takes part only if more than 150 samples follow it and the cycle table is not
    // full.
    const int last = m_cycles < kMaxCycles && rr(m_cycles) > 150 ? m_cycles : m_cycles - 1;
    for (int k = ref + 1; k <= last; ++k) {
      if (!mine(k)) continue;
      if (ventricular && !(eks(k - 1) < 4 && m_wa.Xt(m_col, k - 1) > 0 && m_wa.ColumnPoints.Point6(m_col, k) > 0)) continue;
      std::int16_t sum = 0, diff = 0, sim = 0;
      CompareCycleShapes(m_wa, m_col, k, ref, sum, diff, sim);
      if (diff >= m_wa.DetectionPresets.ExclusionLimit && sum > m_wa.DetectionPresets.Preset9)
        m_wa.SummaryCodes[ventricular ? 23 : 28] = 2;
    }
  }

  // Needs shapes that do not vary plus a hint: variable coupling, an escape or a candidate coded
  // 10. It then asks for at least two beats per window and for intervals that scatter around their
  // mean.
  void parasystole() {
    if (!(m_wa.SummaryCodes[23] < 2 &&
          (m_wa.SummaryCodes[22] == 2 || m_wa.SummaryCodes[25] == 2 || m_paraCandidates > 0)))
      return;
    int n = 0;
    long sum = 0;
    for (int k = 2; k <= m_cycles; ++k)
      if (ectopic(k)) {
        ++n;
        sum += rr(k - 1);
      }
    const double windows = 2.0 * m_wa.WindowCount;
    if (n < windows) {
      if (m_paraCandidates > 0) m_wa.SummaryCodes[22] = 3;
      return;
    }
    if (n == 2 && m_wa.AberrantReverted == 0 && m_paraCandidates == 0) return;
    const long mean = roundHalfEven(static_cast<double>(sum) / n);
    int apart = 0;
    // Intervals of 100, 140 and 120 have the mean 120, and two of them lie 15 or more away. With
    // one window that passes both limits below, 2 and 0.4 * 3 = 1.2.
    for (int k = 2; k <= m_cycles; ++k)
      if (ectopic(k) && std::labs(rr(k - 1) - mean) >= 15) ++apart;
    if (apart < windows || apart < 0.4 * n) return;
    if (m_wa.Ekstr == 4 || m_wa.AberrantReverted || m_paraCandidates > 0) m_wa.SummaryCodes[22] = 3;
    if (IntervalsFitParasystole(m_wa, m_col)) m_wa.SummaryCodes[22] = 4;
  }

  // A beat that falls into the previous T, or (ventricular) one squeezed
  // between two normal beats.
  void earlyBeats() {
    if (m_kind == Kind::Aberrant) return;
    const bool ventricular = m_kind == Kind::Ventricular;
    const int span = m_wa.QTNormSamples;
    // Falls back to X6 where the column has no point 6; if neither is set, the interval before the
    // beat is used instead of positions.
    auto position = [&](int k) {
      const int p6 = m_wa.ColumnPoints.Point6(m_col, k);
      return p6 > 0 ? p6 : m_wa.X6(m_col, k);
    };
    for (int k = 2; k <= m_cycles; ++k) {
      const int before = eks(k - 1);
      if (ventricular ? !(eks(k) == 4 && (before == 0 || before > 6)) : !(eks(k) == 1 && before == 0)) continue;
      const int p = position(k), q = position(k - 1);
      const double reach = ventricular ? span : static_cast<double>(roundHalfEven(0.9 * span));
      // With a span of 100, a ventricular beat up to 100 samples after the previous position is
      // early, a supraventricular one up to 90. Without positions the interval must be below 97 or
      // 90.
      const bool early = (p > 0 && q > 0) ? q + reach >= p : rr(k - 1) < (ventricular ? 0.97 : 0.9) * span;
      if (early) m_wa.SummaryCodes[ventricular ? 24 : 19] = 2;
      if (ventricular) {
        const int next = eks(k + 1);
        // A beat is interpolated when the two intervals around it add up to about one normal
        // interval. For a normal interval of 200 the sum must stay below 250. The test rr(k) > 0
        // stops a missing interval from passing as a short one, and code 4 replaces the 2 set
        // above.
        const double normal = m_wa.NormalRR;
        if (k < m_cycles && (next == 0 || next > 6) && rr(k) > 0 &&
            (rr(k - 1) + rr(k) < normal + 25 || rr(k - 1) + rr(k) < 1.25 * normal))
          m_wa.SummaryCodes[24] = 4;
      } else {
        previousComplexDeformed(k);
      }
    }
  }

  // Looks for a P hidden in the T of the cycle before. It sums the growth of fields 13 and 14
  // against the averaged complex, taking the larger of the two per lead, and asks for more than
  // one lead, or for one lead in records of up to four channels.
  void previousComplexDeformed(int k) {
    const int x6 = m_wa.X6(m_col, k);
    if (!(x6 > 0 && x6 - m_wa.Xt(m_col, k - 1) < 26)) return;
    int m = 0;
    double w = 0;
    for (int i = 1; i <= m_wa.ChannelCount; ++i) {
      const int lead = columnLead(m_wa, m_col, i);
      if (lead == 0 || m_wa.isk(lead, k - 1) != 0) continue;
      const double t13 = m_wa.TC(lead, 13), t14 = m_wa.TC(lead, 14);
      const double d = std::max(m_wa.C3(lead, k - 1, 13) - t13, m_wa.C3(lead, k - 1, 14) - t14);
      const double p18 = m_wa.C3(lead, k - 1, 18);
      if (d > 2 || (d > 0.7 && ((p18 > 2 * m_wa.TC(lead, 18) && p18 > 90) || m_wa.PPositionTP(lead, k - 1) > 0 ||
                                (d > 0.3 * t13 && d > 0.3 * t14)))) {
        ++m;
        w += d;
      }
    }
    if ((m > 1 && w > 2.6) || (m_wa.ChannelCount <= 4 && m > 0 && w > 1.6)) m_wa.SummaryCodes[19] = 3;
  }

  WorkArea& m_wa;
  Kind m_kind;
  int m_col, m_cycles;
  int m_grade = 0, m_paraCandidates = 0;
};

// The grade is replaced by that of the next column; without columns it is 0.
int gradeAll(WorkArea& wa, Kind kind) {
  int grade = 0;
  for (int col = 1; col <= columnCount(wa); ++col) grade = Grading(wa, kind, col).run();
  return grade;
}

bool paraCode(int e) { return e == 4 || e == 7 || e == 10; }

}  // namespace

bool IntervalsFitParasystole(const WorkArea& wa, int column) {
  const int cycles = cycleCount(wa, column);
  auto rr = [&](int k) { return static_cast<long>(wa.RR(column, k)); };
  long base = 0;
  int pairs = 0;
  // Sums the interval between each pair of coded cycles and keeps the smallest as the base. Three
  // coded cycles already make three pairs, which is the least that passes the test below.
  for (int l = 1; l <= cycles; ++l) {
    if (!paraCode(wa.Eks(column, l))) continue;
    long sum = 0;
    for (int m = l + 1; m <= cycles; ++m) {
      sum += rr(m - 1);
      if (!paraCode(wa.Eks(column, m))) continue;
      ++pairs;
      if (base == 0 || sum < base) base = sum;
    }
  }
  if (pairs <= 2 || base <= 0) return false;
  const double b = static_cast<double>(base);
  int prev = 0;
  long d = 0;
  for (int k = 1; k <= cycles; ++k) {
    if (prev > 0) d += rr(k - 1);
    if (!paraCode(wa.Eks(column, k))) continue;
    if (prev > 0) {
      const double x = static_cast<double>(d);
      // With a base of 200, distances below 220, between 360 and 440 or between 540 and 660 fit,
      // while 300 fails and ends the test. The fixed limits of 60 and 70 samples take over for
      // long bases: at 400 the double must lie between 740 and 860.
      const bool fits = x < 1.1 * b || (x > 1.8 * b && x < 2.2 * b && std::fabs(x - 2 * b) < 60) ||
                        (x > 2.7 * b && x < 3.3 * b && std::fabs(x - 3 * b) < 70);
      if (!fits) return false;
    }
    prev = k;
    d = 0;
  }
  return true;
}

void GradeVentricularExtrasystoles(WorkArea& wa) { wa.Ekstr = static_cast<std::int16_t>(gradeAll(wa, Kind::Ventricular)); }
void GradeAberrantCycles(WorkArea& wa) { wa.AberrantGrade = static_cast<std::uint8_t>(gradeAll(wa, Kind::Aberrant)); }
void GradeSupraventricularExtrasystoles(WorkArea& wa) {
  wa.SvGrade = static_cast<std::uint8_t>(gradeAll(wa, Kind::Supraventricular));
}

}  // namespace talvesk::analysis
