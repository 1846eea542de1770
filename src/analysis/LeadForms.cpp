/*
 * Turns the wave parameters of each lead into the form codes of LeadComplexFlags and settles the
 * lead's TC row on the way. ClassifyLeadForms builds one LeadFormVotes per lead, and its run() is
 * a fixed sequence: the parameters and the list of usable cycles come first, then the votes over
 * those cycles, then the polarity, which picks the cycles that supply the QRS values. The QRS, ST
 * and T codes read the TC values settled by those steps, so they come last. Codes 2 and 6 are
 * voted early and corrected once the QRS amplitudes are known.
 */
#include "analysis/LeadForms.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/CoreServices.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Both components count as present: both large, or both moderate, together
// clearly visible and neither four times the other.
bool bothComponents(double a1, double a2) {
  if (a1 > 0.4 && a2 > 0.4) return true;
  // For example 0.35 and 0.2 pass: the sum 0.55 is above 0.5 and 0.35 is below 4 * 0.2. With 0.6
  // and 0.12 the sum is enough, but 0.6 is not below 0.48, so the pair fails.
  return a1 > 0.1 && a2 > 0.1 && a1 + a2 > 0.5 && a1 < 4 * a2 && a2 < 4 * a1;
}

bool diagnosisMarksMargin(int code) { return (code >= 4 && code <= 7) || code == 12; }

}  // namespace

void SetLeadPForm(WorkArea& wa, int n) {
  const double a1 = wa.TC(n, 1), a2 = wa.TC(n, 2);
  wa.TC(n, 3) = std::max(wa.TC(n, 1), wa.TC(n, 2));
  // The tests run from weak to strong and the last one that holds wins. Two components above 0.4
  // first give 3, then 4, because bothComponents is true for them.
  std::int16_t code = 1;
  if (a1 > 0.4) code = 2;
  if (a2 > 0.4) code = 3;
  if (bothComponents(a1, a2) || bothComponents(wa.PEnergyAmp1[n], wa.PEnergyAmp2[n])) code = 4;
  wa.LeadComplexFlags(n, 1) = code;
  // Parameter 17 becomes the larger of the measured and the averaged value before form code 10
  // compares it with 75.
  if (wa.C3(n, 0, 17) > wa.TC(n, 17)) wa.TC(n, 17) = wa.C3(n, 0, 17);
  wa.LeadComplexFlags(n, 10) = wa.TC(n, 17) >= 75.0 ? 1 : 2;
}

int AdjustPositiveTForm(const WorkArea& wa, int n, int code, double p, double q) {
  if (code != 2 || !(p < 1.4)) return code;
  const double divisor = (n == 1 || n == 5 || n == 11 || n == 12) ? 12.0 : 10.0;
  const int d1 = headerWord(wa.RecordHeader, header::DiagnosCode1);
  const int d2 = headerWord(wa.RecordHeader, header::DiagnosCode2);
  const double margin = (!diagnosisMarksMargin(d1) && !diagnosisMarksMargin(d2) && p >= 1.0) ? 0.2 : 0.0;
  // With TC[n, 7] = 13, p = 1.0 and the margin of 0.2, lead 2 compares 1.3 with 1.2 and gives 7,
  // while lead 1 compares 13 / 12 = 1.08 with 1.2 and stays 2.
  code = wa.TC(n, 7) / divisor > p + margin ? 7 : 2;
  // The two age rules follow the comparison because they can only take a 7 back to 2.
  if (wa.PatientAge < 17 && n > 9 && p > 0.7) code = 2;
  if (wa.PatientAge < 8 && n == 10 && p >= q) code = 2;
  return code;
}

int LeadTForm(WorkArea& wa, int n) {
  // The averaged row C3[n, 0] decides, but the component is cleared in TC. This has to precede the
  // reads of p and q, which all later tests use.
  if (wa.C3(n, 0, 13) == 0 && wa.C3(n, 0, 14) > 0.6) wa.TC(n, 13) = 0;
  if (wa.C3(n, 0, 14) == 0 && wa.C3(n, 0, 13) > 0.6) wa.TC(n, 14) = 0;
  const double p = wa.TC(n, 13), q = wa.TC(n, 14), s = wa.TC(n, 11);
  int code;
  // The term q > 0.25 * p keeps a small negative part from making a tall T biphasic: p = 2.0 with
  // q = 0.45 fails it, as 0.45 is below 0.5, and falls to code 2.
  if ((p > 0.4 && q > 0.4 && q > 0.25 * p) || (q >= 0.9 && (p >= 0.9 || (wa.TC(n, 12) >= 0.6 && wa.TC(n, 19) > 20))))
    code = 4;
  else if (p > 0.8)
    code = 2;
  else if (((q >= 0.9 && (s < -0.55 || s > 0)) || (q >= 0.8 && (s < -0.6 || s > 0)) || (q >= 0.7 && (s <= -1 || s > 0))) &&
           (wa.FlutterAmplitude[n] == 0 || q > 1.4))
    code = 3;
  else if (q > p && q > 0.3)
    code = 10;
  else
    code = 7;
  return AdjustPositiveTForm(wa, n, code, p, q);
}

}  // namespace talvesk::analysis

namespace talvesk::analysis {

namespace {

constexpr std::array<int, 4> kDirectParams = {1, 2, 3, 17};
constexpr std::array<int, 8> kBlendedParams = {11, 12, 13, 14, 18, 19, 20, 21};
// Parameter 18 is also in the blended list; typicalCycle runs later, so its value replaces the
// blend whenever cycles of the polarity class exist.
constexpr std::array<int, 9> kTypicalParams = {4, 5, 6, 7, 8, 9, 10, 18, 26};

bool deviceGroup(const WorkArea& wa) {
  auto marks = [](int g) { return g == 6 || g == 7 || g == 12; };
  return marks(wa.AnalysisGroup1) || marks(wa.AnalysisGroup2);
}

// Cycle numbers of one vote, without allocating. Only the first `count`
// entries are ever read, so the room is left as it is (no clear of its 240
// entries for every list).
struct CycleList {
  std::array<int, kMaxCycles> cycles;
  int count = 0;
  // The room is not checked here, so one filling may push at most kMaxCycles cycles.
  void push_back(int c) { cycles[static_cast<std::size_t>(count++)] = c; }
  bool empty() const { return count == 0; }
  std::size_t size() const { return static_cast<std::size_t>(count); }
  const int* begin() const { return cycles.data(); }
  const int* end() const { return cycles.data() + count; }
};

class LeadFormVotes {
 public:
  LeadFormVotes(WorkArea& wa, int col, int n) : m_wa(wa), m_col(col), m_n(n), m_noComplex(wa.LeadCycleClass(n, 0) == 1) {}

  void run() {
    settleParameters();
    voteP();
    votePreExcitation();
    voteBlock();
    const int state = polarity();
    // A false result ends the lead with polarity class 7; the P, pre-excitation and block codes
    // already voted stay.
    if (!typicalCycle(state)) {
      code(8) = 7;
      return;
    }
    qrsClass(state);
    voteSt();
    // voteSt compares TC 13 with TC 14, and LeadTForm may clear either of them, so the ST codes
    // are settled first.
    code(5) = static_cast<std::int16_t>(LeadTForm(m_wa, m_n));
    code(11) = tc(18) > 115 ? 1 : 2;
    code(15) = std::fabs(tc(21)) >= 13 ? 2 : 1;
  }

 private:
  float& tc(int k) { return m_wa.TC(m_n, k); }
  float c3(int c, int k) const { return m_wa.C3(m_n, c, k); }
  int p3(int c, int k) const { return m_wa.P3(m_n, c, k); }
  std::int16_t& code(int k) { return m_wa.LeadComplexFlags(m_n, k); }

  // The lead's usable cycles into `cycles`, filled in place (a list is not
  // copied: most of its room is never written).
  void usableCycles(bool normalOnly, CycleList& cycles) const {
    cycles.count = 0;
    for (int c = 1; c <= cycleCount(m_wa, m_col); ++c) {
      const int e = m_wa.Eks(m_col, c);
      // With normalOnly a cycle needs Eks 0; otherwise Eks 1 is accepted too. Only voteP asks for
      // the strict list.
      if ((normalOnly ? e != 0 : e >= 2) || m_wa.Pre(m_col, c) != 0 || m_wa.ColumnPoints.Point6(m_col, c) <= 0 ||
          m_wa.LeadCycleClass(m_n, c) != 0)
        continue;
      cycles.push_back(c);
    }
  }

  void settleParameters() {
    if (m_noComplex) {
      for (int k = 1; k <= 30; ++k) tc(k) = c3(0, k);
    } else {
      for (int k : kDirectParams) tc(k) = c3(0, k);
      // The choice is made once, before the loop, because parameter 12 is itself blended there. A
      // measured 0.5 against an averaged 0.3 takes the averaged values; 0.2 against 0.3 blends to
      // 0.04 + 0.24 = 0.28.
      const bool copy = std::fabs(tc(12)) > std::fabs(c3(0, 12));
      for (int k : kBlendedParams) tc(k) = copy ? c3(0, k) : static_cast<float>(0.2 * tc(k) + 0.8 * c3(0, k));
      for (int k = 22; k <= 30; ++k) tc(k) = c3(0, k);
    }
    usableCycles(false, m_usable);
  }

  void voteP() {
    CycleList cycles;
    usableCycles(true, cycles);
    const double n = static_cast<double>(cycles.size());
    int a5 = 0, a1 = 0, a23 = 0;
    for (int c : cycles) {
      const int f = p3(c, 9);
      a5 += f == 5;
      a1 += f == 1;
      a23 += f == 2 || f == 3;
    }
    // Between the limits the earlier code 9 stays, and so it does when no normal cycle is usable.
    // Of ten cycles, four with 5 and two with 1 give 5, since 6 is above 5 and 2 below 4.
    if (a5 + a1 > 0.5 * n && a1 < a5) code(9) = 5;
    else if (code(9) == 5 && a5 + a1 + a23 < 0.3 * n) code(9) = 0;
    else if (a5 + a23 > 0.5 * n) code(9) = 3;
  }

  void votePreExcitation() {
    const double n = static_cast<double>(m_usable.size());
    int b14 = 0;
    m_b2 = 0;
    for (int c : m_usable) {
      m_b2 += p3(c, 2) == 2;
      b14 += p3(c, 14) == 2;
    }
    if (m_b2 > 0.3 * m_wa.Cikl[m_col] &&
        (m_b2 > 0.5 * n || (m_b2 > 0.35 * n && tc(28) > 0.1 && tc(25) < 0.14 && tc(4) < 0.5)))
      code(2) = 2;
    else if (m_b2 <= n / 3 || m_noComplex)
      code(2) = 0;
    // Of ten cycles, four marks set the code and two clear it; three leave it as it was unless the
    // lead has no averaged complex.
    if (b14 > 0.3 * n) code(14) = 2;
    else if (b14 <= 0.2 * n || m_noComplex) code(14) = 0;
  }

  void voteBlock() {
    const double n = static_cast<double>(m_usable.size());
    int c5 = 0, c56 = 0;
    for (int c : m_usable) {
      c5 += p3(c, 6) == 5;
      c56 += p3(c, 6) == 5 || p3(c, 6) == 6;
    }
    // Of ten cycles, four with form 5 give 5; two with 5 and one with 6 give 6.
    if (c5 >= 0.4 * n || (c5 > 0.3 * n && c56 >= 0.5 * n)) code(6) = 5;
    else if (c56 >= 0.3 * n) code(6) = 6;
    else if ((c5 <= n / 3 && c56 < n / 3) || m_noComplex) code(6) = 0;
  }

  int polarity() {
    const double n = static_cast<double>(m_usable.size());
    double d1 = 0, d2 = 0, m1 = 0, m2 = 0;
    for (int c : m_usable) {
      if (c3(c, 4) > 0.25) {
        ++d1;
        m1 += p3(c, 6) == 5;
      } else if (c3(c, 5) > 0.25) {
        ++d2;
        m2 += p3(c, 6) == 5;
      }
    }
    const bool device = deviceGroup(m_wa);
    if (d2 > 0.4 * n && m2 > 0.7 * d2 && m1 < 0.3 * d1) return 2;
    if ((d1 > 0.4 * n && (m2 < 0.3 * d2 || m1 > 0.7 * d1)) || d1 > 0.6 * n) return 1;
    if (d2 > 0.6 * n) return 2;
    if (d2 > 0.3 * n && d2 >= d1 && tc(5) >= 0.4 && !device) return 2;
    // The device groups need half of the cycles for a polarity instead of 0.3. Of ten cycles, four
    // of the first kind and three of the second give 0 with a device group and 1 without.
    if ((d1 < 0.3 * n && d2 < 0.3 * n) || (device && d1 < 0.5 * n && d2 < 0.5 * n)) return 0;
    return d1 < d2 ? 2 : 1;
  }

  // The cycles of the polarity class; each QRS parameter from the cycle
  // closest to all the others. False when the lead has nothing to measure.
  bool typicalCycle(int state) {
    CycleList list;
    for (int c : m_usable) {
      const double q = c3(c, 4), r = c3(c, 5);
      const bool fits = state == 0   ? (q < 0.3 && r < 0.3)
                        : state == 1 ? q > 0.2
                                     : (r > 0.2 && q < 0.3 && (code(6) != 5 || p3(c, 6) == 5));
      if (fits) list.push_back(c);
    }
    // With an averaged complex but no cycle of the class, the lead goes on with the TC values it
    // already has.
    if (list.empty()) return !m_noComplex;
    std::array<double, kMaxCycles> values;  // the first list.size() entries
    for (int k : kTypicalParams) {
      // The parameter of the listed cycles, read once per parameter instead of
      // once per pair; the sums below add the same terms in the same order.
      for (std::size_t i = 0; i < list.size(); ++i) values[i] = c3(list.cycles[i], k);
      const int bestCycle = list.cycles[static_cast<std::size_t>(NearestToOthers(values.data(), static_cast<int>(list.size())))];
      // The averaged row is overwritten together with TC so that both hold the same typical value.
      // Each parameter picks its own cycle, so the values of one lead may come from different
      // cycles.
      m_wa.C3(m_n, 0, k) = c3(bestCycle, k);
      tc(k) = c3(bestCycle, k);
    }
    return true;
  }

  void qrsClass(int state) {
    if (tc(4) > tc(10) && tc(4) > 10) tc(10) = tc(4);
    std::int16_t form = 7;
    // For state 0 with TC 7 = 0.3 and TC 10 = 1.2, a TC 6 of 0.2 gives form 8, and a TC 6 of 0.5
    // gives 11 when TC 8 is above 1, else 7.
    if (tc(7) + tc(10) > 0.8 || tc(7) + tc(4) > 0.8) {
      if (state != 0) form = 9;
      else if (tc(10) > 1 && (tc(8) > 1 || tc(6) <= 0.3)) form = tc(6) > 0.3 ? 11 : 8;
    }
    code(8) = form;
    // The voted 5 survives only with large TC 5 and TC 6: 1.2 + 0.8 keeps it, 1.0 + 0.8 turns it
    // into 6. typicalCycle has used the voted value before this.
    if (code(6) == 5) {
      code(6) = 6;
      if (tc(5) > 0.4 && tc(6) > 0.4 && tc(5) + tc(6) > 1.9) code(6) = 5;
    }
    if (tc(7) <= 0.3) code(3) = 1;
    else if (tc(7) > 0.8) code(3) = 2;
    if (tc(10) <= 0.3) code(4) = 1;
    else if (tc(7) > 0.8) code(4) = 3;
    const double n = static_cast<double>(m_usable.size());
    if (m_b2 <= 0.5 * n && (code(6) == 5 || tc(4) > 0.4)) code(2) = 0;
    tc(45) = std::max(tc(4), tc(10)) + tc(7);
  }

  void voteSt() {
    const double n = static_cast<double>(m_usable.size());
    int e4 = 0, e5 = 0;
    double sum = 0;
    for (int c : m_usable) {
      e4 += p3(c, 12) == 4;
      e5 += p3(c, 12) == 5;
      sum += c3(c, 20);
    }
    // The mean over the usable cycles replaces the blended value; the test avoids dividing by
    // zero, and an empty list keeps the blend.
    if (!m_usable.empty()) tc(20) = static_cast<float>(sum / n);
    if (e4 >= 0.5 * n && tc(20) > 0) code(12) = 4;
    else if (e5 >= 0.5 * n) code(12) = 5;
    else if ((e4 <= n / 3 && e5 <= n / 3) || (m_noComplex && tc(20) < 0)) code(12) = 0;
    if (tc(13) > tc(14) || tc(19) < 0 || std::fabs(tc(19)) >= 15) {
      // The voted codes 4 and 5 are kept here; only lower ones are replaced by the level of TC 19,
      // with 5.5 on either side as the limit.
      if (code(12) < 4) code(12) = tc(19) >= 5.5 ? 2 : (tc(19) <= -5.5 ? 3 : 1);
      if (code(12) == 2 && tc(9) == 0) code(12) = 5;
    } else {
      code(12) = 1;
    }
    code(13) = tc(20) >= 5 ? 3 : (tc(20) <= -5 ? 2 : 1);
  }

  WorkArea& m_wa;
  int m_col, m_n;
  bool m_noComplex;
  CycleList m_usable;
  int m_b2 = 0;
};

}  // namespace

void ClassifyLeadForms(WorkArea& wa) {
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0) continue;
      // A refusal returns at once, so leads handled earlier keep their new codes and the later
      // ones are not classified.
      if (wa.LeadCycleClass(n, 0) == 1 && wa.C3(n, 0, 7) == 0 && wa.C3(n, 0, 10) == 0 && wa.VerificationMode == 0 &&
          wa.RecordKind != 4 && n != 1 && n != 3 && n != 5) {
        RefuseAnalysis(wa, analysisMessage(3) + wa.LeadNames[n]);
        return;
      }
      LeadFormVotes(wa, col, n).run();
    }
}

}  // namespace talvesk::analysis
