/*
 * Sorts the cycles of a record by QRS width and lets the wide ones vote on a conduction class.
 * CheckConductionChange builds a ConductionCheck whose run finds the widest and narrowest eligible
 * cycles, sets a width threshold between them, and goes on only if shapes or apexes confirm the
 * difference. CycleDeviates must run before the vote, since it fills the grades and counts in the
 * WorkArea that the later steps read. Once a class wins, the cycle marks are rewritten first and
 * leads without a usable cycle are served last, because that step reads the rewritten marks.
 */
#include "analysis/ConductionChange.h"

#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

constexpr int kV1 = 7, kV2 = 8, kAVL = 5, kAVF = 6, kV5 = 11, kV6 = 12;

// How far a value lies from its reference: 0 near it, 1, 2 or 3 ever farther
// (factor `first` for the first step, then 1.6 and 2, each with a margin).
// Only a value past the first step is tried on the higher ones: the callers
// read them past the first alone.
struct Ladder {
  bool step1 = false, step2 = false, step3 = false;
};
// The absolute margins keep small references from tripping the ratio alone: with r = 50 and first
// = 1.3, x = 80 exceeds 65 but not 85 and stays at 0. With r = 100, x = 175 reaches step2 (over
// 160, 75 apart) but not step3, which needs more than 200.
Ladder ladder(double x, double r, double first) {
  Ladder l;
  l.step1 = (x > first * r && x > r + 35) || (x < r / first && x < r - 30);
  if (!l.step1) return l;
  l.step2 = (x > 1.6 * r || x < r / 1.6) && std::fabs(x - r) > 50;
  l.step3 = (x > 2 * r || x < r / 2) && std::fabs(x - r) > 70;
  return l;
}

int leadsMarked(const WorkArea& wa, int column, int cycle) {
  int marked = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k)
    if (const int lead = columnLead(wa, column, k); lead != 0 && wa.LeadCycleClass(lead, cycle) != 0) ++marked;
  return marked;
}

// The two groups do not overlap, and a lead in neither of them has no say in classify.
bool rightSide(int lead) { return lead == kV1 || lead == kV2; }
bool leftSide(int lead) { return lead == 1 || lead == 2 || lead == kAVL || lead == kV5 || lead == kV6; }

struct Cycle {
  int column = 0, cycle = 0;
};

// The extremes gather in the members and are not reset by run, so an instance serves a single run.
class ConductionCheck {
 public:
  explicit ConductionCheck(WorkArea& wa) : m_wa(wa) {}
  void run();

 private:
  bool eligible(int column, int cycle) const;
  int width(int column, int cycle) const { return m_wa.ColumnQrsWidth(column, cycle); }
  template <class F>
  void forEachCycle(F f) const {
    for (int column = 1; column <= columnCount(m_wa); ++column)
      for (int cycle = 1; cycle <= cycleCount(m_wa, column); ++cycle) f(column, cycle);
  }
  bool findWidest();
  int findNarrowest();
  bool clearlyNarrower() const;
  bool apexesWiden() const;
  int classify();
  void apply(int conductionClass);
  void readmit();

  WorkArea& m_wa;
  // If no cycle qualifies, m_wMin stays 1000 and fails the limit of 40 in run, so m_narrowest is
  // not used unset.
  int m_wMax = 0, m_wMin = 1000;
  Cycle m_widest, m_narrowest;
  double m_threshold = 0;
};

// A cycle with Eks 4 still counts when it did not come early: with RR_ = 200 a preceding RR of 185
// passes and 170 does not. For cycle 1 this reads RR at index 0.
bool ConductionCheck::eligible(int column, int cycle) const {
  const int eks = m_wa.Eks(column, cycle), arit = m_wa.Arit(column, cycle);
  const bool rhythm = eks == 0 || (eks == 4 && m_wa.RR(column, cycle - 1) > 0.9 * m_wa.RR_[column]);
  return rhythm && arit != 5 && arit != 7;
}

bool ConductionCheck::findWidest() {
  const int limit = m_wa.DetectionPresets.ExclusionLimit;
  forEachCycle([&](int column, int cycle) {
    if (cycle < 2 || !eligible(column, cycle) || width(column, cycle) <= 0) return;
    if (leadsMarked(m_wa, column, cycle) >= limit || m_wa.ColumnOnsetRef(column, cycle) <= 0) return;
    // The strict comparison keeps the first of equally wide cycles.
    if (width(column, cycle) > m_wMax) {
      m_wMax = width(column, cycle);
      m_widest = {column, cycle};
    }
  });
  return m_wMax >= 28;
}

// The narrowest cycle, measured by its widest clean lead; returns how many of
// the cycles tested deviate from the reference shape.
int ConductionCheck::findNarrowest() {
  int deviating = 0;
  const int limit = m_wa.DetectionPresets.AnchorLeads;
  forEachCycle([&](int column, int cycle) {
    if (cycle < 2 || !eligible(column, cycle) || width(column, cycle) <= 12) return;
    if (leadsMarked(m_wa, column, cycle) >= limit) return;
    // This must come before the lead loop, which reads the grades it writes, and before the next
    // return, so that cycles too wide to be the narrowest are still counted as deviating.
    if (CycleDeviates(m_wa, column, cycle)) ++deviating;
    if (m_wa.ColumnOnsetRef(column, cycle) <= 0 || width(column, cycle) >= m_wMin) return;
    // The width can only grow from here, which is why a cycle whose column width already reaches
    // m_wMin was dropped above.
    int w = width(column, cycle);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int lead = columnLead(m_wa, column, k);
      if (lead == 0 || m_wa.QrsSwingGrade[lead] != 0 || m_wa.QrsAmplitudeGrade[lead] != 0) continue;
      const double qrs = 250.0 * m_wa.C3(lead, cycle, 28);
      // The bound keeps the conversion to int in range; a larger value is ignored. The factor 250
      // brings the value to the unit of the column widths, so 0.1 becomes 25.
      if (std::fabs(qrs) < 32767) w = std::max(w, static_cast<int>(roundHalfEven(qrs)));
    }
    if (w < m_wMin) {
      m_wMin = w;
      m_narrowest = {column, cycle};
    }
  });
  return deviating;
}

// Step 8 without deviating cycles: the two widths must lie far enough apart.
bool ConductionCheck::clearlyNarrower() const {
  const double wMin = m_wMin, wMax = m_wMax;
  // The closer the ratio, the stricter the absolute limits. Widths 26 and 40 pass (ratio 0.65, 14
  // apart), while 22 and 34 fail because they are only 12 apart. At half or less the ratio alone
  // is enough.
  if (wMin > 0.7 * wMax) return false;
  if (wMin > 0.6 * wMax && (wMin > 27 || wMax - wMin < 13)) return false;
  if (wMin > 0.5 * wMax && (wMin > 30 || wMax - wMin < 13)) return false;
  return true;
}

// The R apex of the widest cycle is broader than that of the narrowest in some lead.
bool ConductionCheck::apexesWiden() const {
  for (int lead = 1; lead <= kLeads; ++lead) {
    const double wide = m_wa.C3(lead, m_widest.cycle, 23), narrow = m_wa.C3(lead, m_narrowest.cycle, 23);
    // Both the difference and the ratio must hold: 0.10 against 0.06 passes, but 0.14 against
    // 0.108 fails, as 0.75 * 0.14 is only 0.105.
    if (wide > 0 && narrow > 0 && wide - narrow > 0.03 && 0.75 * wide > narrow) return true;
  }
  return false;
}

// Votes of the wide cycles; returns the decided class (0 none).
int ConductionCheck::classify() {
  // Besides voting, this sets AlignedCycleMark for narrow cycles, and those marks remain even when
  // no class is decided.
  auto& wa = m_wa;
  const auto& presets = wa.DetectionPresets;
  int wide = 0, votesR = 0, votesL = 0, votesW = 0;
  forEachCycle([&](int column, int cycle) {
    if (!eligible(column, cycle)) return;
    const int w = width(column, cycle);
    // The second test matters only when the threshold lies above 0.8 * m_wMax. With widths 27 and
    // 40 and no deviating cycle the threshold is 33.5, so a cycle of 33 is wide only if its count
    // reaches SparePositions.
    const bool isWide = w > m_threshold || (w > 0.8 * m_wMax && wa.CycleDevCount(column, cycle) >= presets.SparePositions);
    if (!isWide) {
      // A narrow cycle whose leads agree on the onset is aligned.
      if (wa.AlignedCycleMark(column, cycle) == 1) return;
      int agreeing = 0;
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int lead = columnLead(wa, column, k);
        if (lead != 0 && wa.LeadCycleClass(lead, cycle) == 0 &&
            std::abs(wa.KeyPoints(lead, cycle, 6) - wa.ColumnPoints.Point6(column, cycle)) <= 7)
          ++agreeing;
      }
      if (agreeing >= presets.Preset7) wa.AlignedCycleMark(column, cycle) = 1;
      return;
    }
    ++wide;
    int right = 0, left = 0, pre = 0;
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, column, k);
      if (lead == 0 || wa.LeadCycleClass(lead, cycle) != 0) continue;
      const int notch = wa.P3(lead, cycle, 6);
      const float r = wa.C3(lead, cycle, 5), r2 = wa.C3(lead, cycle, 6);
      // For notch 5 the fixed difference is the easier test while r is below 8, the half above
      // that: r = 6 accepts r2 = 2.5, and r = 10 accepts r2 = 5.5.
      const bool sign = (notch == 6 || (notch == 5 && (r - 4 < r2 || 0.5 * r < r2))) && wa.C3(lead, cycle, 9) < wa.C3(lead, cycle, 7) / 2;
      if (rightSide(lead)) right += sign ? 1 : 0;
      if (leftSide(lead)) left += sign ? 1 : 0;
      if ((rightSide(lead) || leftSide(lead)) && wa.FlutterAmplitude[lead] < 6 && notch != 5 && wa.C3(lead, cycle, 23) < 0.06 &&
          wa.P3(lead, cycle, 2) == 2)
        ++pre;
    }
    if (pre < presets.ExclusionLimit) {
      // One right lead against no left one is already a vote. A cycle that satisfies neither
      // branch casts no vote but still counts in `wide`, raising the half that a class must reach.
      if (right > presets.Preset2 || left < right) ++votesR;
      else if (left > presets.Preset2) ++votesL;
    } else {
      ++votesW;
    }
  });
  if (votesR + votesL + votesW == 0) return 0;
  const double windows = wa.WindowCount, half = wide / 2.0;
  // Class 4 must beat both others, while 2 and 3 are compared only with each other. With 12 wide
  // cycles and WindowCount 3, six votes each for 4 and 2 give 2, and six each for 2 and 3 give 0.
  if (votesW > votesR && votesW > votesL && votesW > windows && votesW >= half) return 4;
  if (votesR > votesL && votesR > windows && votesR >= half) return 2;
  if (votesL > votesR && votesL > windows && votesL >= half) return 3;
  return 0;
}

void ConductionCheck::apply(int conductionClass) {
  auto& wa = m_wa;
  // Pre goes only to cycles above the threshold, not to those classify took as wide by their
  // count. The last branch tests RR for zero before dividing by it.
  forEachCycle([&](int column, int cycle) {
    const int w = width(column, cycle);
    auto& eks = wa.Eks(column, cycle);
    if (eks == 0 && w > m_threshold) {
      wa.Pre(column, cycle) = static_cast<std::uint8_t>(conductionClass);
    } else if (eks == 0 && w == 0) {
      eks = 3;
    } else if (eks == 4 && wa.Approx.ApproxPass == 2 && w < 0.75 * m_wMax && w < m_wMin + 8 && wa.RR(column, cycle) > 0 &&
               static_cast<double>(wa.RR(column, cycle - 1)) / wa.RR(column, cycle) > 0.75) {
      // An "extrasystole" as narrow as the normal cycles at a normal interval.
      eks = 0;
    }
  });
}

// A lead left without a usable narrow cycle takes back the cycles skipped for
// their isoline, and the record is measured again as in the first pass.
void ConductionCheck::readmit() {
  auto& wa = m_wa;
  for (int column = 1; column <= columnCount(wa); ++column) {
    const int cycles = cycleCount(wa, column);
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, column, k);
      if (lead == 0) continue;
      bool usable = false;
      for (int c = 1; c <= cycles && !usable; ++c)
        usable = wa.Eks(column, c) == 0 && wa.Pre(column, c) == 0 && wa.LeadCycleClass(lead, c) == 0;
      if (usable) continue;
      for (int c = 1; c <= cycles; ++c) {
        // Only marks that come with isk above 3 and a found R are lifted; both values are cleared
        // together, since CycleDeviates skips a cycle while isk stays above 3.
        if (wa.Eks(column, c) == 0 && wa.Pre(column, c) == 0 && wa.LeadCycleClass(lead, c) != 0 && wa.R(lead, c) > 0 &&
            wa.isk(lead, c) > 3) {
          wa.LeadCycleClass(lead, c) = 0;
          wa.isk(lead, c) = 0;
        }
      }
      // Done after apply, whose extrasystole branch depends on ApproxPass still being 2.
      if (wa.Approx.ApproxPass == 2) wa.Approx.ApproxPass = 1;
    }
  }
}

void ConductionCheck::run() {
  auto& wa = m_wa;
  for (int column = 1; column <= 2; ++column) {
    wa.Pre.fillRow(column, 1, kMaxCycles, 0);
    // Counts of an earlier test would otherwise vote for cycles not tested now.
    wa.CycleDevCount.fillRow(column, 1, kMaxCycles, 0);
  }
  wa.ConductionClass = 0;

  if (!findWidest()) return;
  int deviating = findNarrowest();
  const double wMin = m_wMin, wMax = m_wMax;
  if (!(wMin <= 0.75 * wMax && wMin <= 40 && (wMin <= 35 || wMin <= 0.7 * wMax))) return;
  // Widths 18 and 40 give 29 without deviating cycles; otherwise 0.75 * 40 = 30 is capped at 18 +
  // 10 = 28.
  m_threshold = deviating == 0 ? (wMin + wMax) / 2 : 0.75 * wMax;
  if (deviating != 0 && m_threshold > wMin + 10) m_threshold = wMin + 10;

  if (m_narrowest.cycle != 0 && wa.CycleDevCount(m_narrowest.column, m_narrowest.cycle) == 0) {
    // Deviating shapes that go with the wide cycles count as one more vote.
    int wideMarked = 0, wideClean = 0, narrowMarked = 0, narrowClean = 0;
    const int spare = wa.DetectionPresets.SparePositions;
    forEachCycle([&](int column, int cycle) {
      if (!eligible(column, cycle)) return;
      // Cycles that findNarrowest did not test keep the 0 set at the start and count as clean;
      // counts between 0 and `spare` fall in neither group.
      const int count = wa.CycleDevCount(column, cycle);
      const bool wide = width(column, cycle) > m_threshold;
      if (count >= spare) ++(wide ? wideMarked : narrowMarked);
      if (count == 0) ++(wide ? wideClean : narrowClean);
    });
    // The threshold is already fixed, so this extra vote only spares the record the width and apex
    // tests below.
    if (wideMarked >= wideClean && narrowMarked < narrowClean / 2.0) ++deviating;
  }
  if (deviating == 0 && (!clearlyNarrower() || !apexesWiden())) return;

  const int conductionClass = classify();
  if (conductionClass == 0) return;
  wa.ConductionClass = static_cast<std::uint8_t>(conductionClass);
  apply(conductionClass);
  readmit();
}

}  // namespace

bool CycleDeviates(WorkArea& wa, int column, int cycle) {
  int swingCount = 0, ampCount = 0, big = 0, chest = 0, dev = 0;
  // This counts the leads given ShortPqMark, not the deviating ones, which decide the return
  // value.
  wa.CycleDevCount(column, cycle) = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    // Cleared before the skip below, so a lead without a usable R has grade 0 instead of one left
    // from another cycle.
    wa.QrsSwingGrade[lead] = wa.QrsAmplitudeGrade[lead] = wa.ShortPqMark[lead] = 0;
    if (wa.R(lead, cycle) == 0 || wa.isk(lead, cycle) > 3) continue;

    if (!rightSide(lead) && wa.FlutterAmplitude[lead] < 6 && wa.P3(lead, cycle, 2) == 2 && wa.C3(lead, cycle, 25) < 0.15) {
      wa.ShortPqMark[lead] = 1;
      ++wa.CycleDevCount(column, cycle);
    }

    int swing = 0;
    if (wa.DW0[lead] > 0) {
      const Ladder l = ladder(wa.CycleDW(lead, cycle), wa.DW0[lead], 1.3);
      if (l.step1) {
        swing = 1;
        ++swingCount;
        if (l.step2) swing = 2;
        if (l.step3) {
          swing = 3;
          // A grade 3 counts twice, so two such leads weigh as much as four slightly changed ones.
          ++swingCount;
        }
      }
    }

    int amp = 0;
    if (wa.HR0[lead] > kNoSample) {
      const Ladder l = ladder(wa.CycleHR(lead, cycle), wa.HR0[lead], 1.4);
      if (l.step1) {
        amp = 1;
        if (l.step2) amp = 2;
        if (l.step3) amp = 3;
      }
    }
    if (wa.HS0[lead] > kNoSample) {
      const Ladder l = ladder(wa.CycleHS(lead, cycle), wa.HS0[lead], 1.4);
      if (l.step1) {
        // The lead keeps the worse of its two amplitude grades and is counted once for both.
        if (amp < 1) amp = 1;
        if (l.step2 && amp < 2) amp = 2;
        if (l.step3 && amp < 3) amp = 3;
      }
    }
    if (amp > 0) ++ampCount;
    if (amp == 3) ++ampCount;
    wa.QrsSwingGrade[lead] = static_cast<std::uint8_t>(swing);
    wa.QrsAmplitudeGrade[lead] = static_cast<std::uint8_t>(amp);

    // Reached by one grade of 3 alone or by 2 and 1 together.
    if (swing + amp > 2) {
      ++big;
      if (lead > kAVF) ++chest;
    }
    if (swing > 0 || amp > 0) ++dev;
  }
  if (wa.ChannelCount >= 6)
    return chest > 0 && big > 1 && dev > 2 && (swingCount > 3 || ampCount > 3 || swingCount + ampCount > 4);
  const int votes = wa.DetectionPresets.MorphVoteLimit;
  return (big > 0 || dev > votes) && (swingCount > votes || ampCount > votes || swingCount + ampCount > wa.DetectionPresets.AnchorLeads);
}

void CheckConductionChange(WorkArea& wa) { ConductionCheck(wa).run(); }

}  // namespace talvesk::analysis
