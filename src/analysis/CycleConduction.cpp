/*
 * Judges one cycle per call from the RR intervals around it and the P measurements of its column.
 * run() takes the tests in order and stops at the first that settles the cycle: a previous cycle
 * marked 3, the vote of the leads, a lengthening PQ, and only then the position of the P. Results
 * go to the shared WorkArea, so a ConductionState of 2 set at one cycle also steers later calls
 * that find it there.
 */
#include "analysis/CycleConduction.h"

#include <cmath>
#include <cstdlib>

#include "analysis/Numeric.h"

namespace talvesk::analysis {

bool limbOrEarlyChestLead(const WorkArea& wa, int lead) { return wa.ChannelCount < 6 || lead < 8 || lead == 12; }

namespace {

class Conduction {
 public:
  Conduction(WorkArea& wa, int a, int c, int mode, std::int16_t& count)
      : m_wa(wa), m_a(a), m_c(c), m_mode(mode), m_count(count), m_pAmp(wa.DetectionPresets.Preset10) {}

  void run() {
    if (m_c < 1 || m_c > kMaxCycles) return;
    // rB is the interval that ends at this cycle, rA the one before it and rC the one that
    // follows; an index outside the table gives 0.
    rA = rr(m_c - 2);
    rB = rr(m_c - 1);
    rC = rr(m_c);
    if (m_c >= 2 && m_wa.Eks(m_a, m_c - 1) == 3) return;
    if (m_wa.Ar[9] && pAbsentByVote()) return;
    int e = 0;
    if (m_mode == 0 || (rB > 1.4 * m_wa.RR_[m_a] && m_wa.ConductionState == 2)) {
      // The PQ test comes first even when the state is already 2, because it also stores the TC
      // values; with the operands swapped they would not be refreshed.
      if (progressivePq() || m_wa.ConductionState == 2) {
        m_wa.ConductionState = 2;
        m_wa.Ar[10] = 1;
        finish(2);
        return;
      }
    }
    findPPosition();
    if (m_wa.CyclePPos == 0) guessPPosition();
    if (m_mode == 1) {
      // Here e stays 0, so finish() changes nothing and only the counters move.
      countAgreeingP();
    } else if (m_wa.CyclePPos > 0) {
      e = 1;
      const int mark = m_c > 1 ? m_wa.PPMark(m_a, m_c - 1) : 0;
      const int d = m_wa.CyclePPos - mark;
      const int prevR = m_c > 1 ? m_wa.ColumnPoints.Point6(m_a, m_c - 1) : 0;
      // Both limits must hold: with PPMean 300 the ratio decides (255, not 270), with PPMean 100
      // the fixed margin does (70, not 85).
      if (mark > 0 && d < 0.85 * m_wa.PPMean && d < m_wa.PPMean - 30 && prevR + 60 < m_wa.CyclePPos)
        m_wa.Ar[15] = 1;
      else
        m_wa.Ar[8] = 1;
    } else if (m_c >= 2 && (m_wa.Eks(m_a, m_c - 1) == 0 || m_wa.Eks(m_a, m_c - 1) == 3)) {
      checkPause();
    }
    finish(e);
  }

 private:
  int rr(int k) const { return k >= 0 && k <= kMaxCycles ? m_wa.RR(m_a, k) : 0; }
  int cycles() const { return cycleCount(m_wa, m_a); }
  int lead(int k) const { return columnLead(m_wa, m_a, k); }

  // With fibrillation findings the P of the cycle must be shown by the leads.
  bool pAbsentByVote() const {
    int present = 0, absent = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int h = lead(k);
      if (h == 0) continue;
      switch (m_wa.P3(h, m_c, 9)) {
        case 1: present += 2; break;
        case 2: absent += 1; break;
        case 3: absent += 2; break;
        case 5: absent += 3; break;
        case 0: {
          // The TP amplitude must clear the lead's own Trem: with Trem 5, 10 to 12 give one vote,
          // 13 to 15 two and 16 or more three. Otherwise the BL amplitude votes against fixed
          // limits.
          const int trem = m_wa.Trem[h];
          if (m_c > 1 && m_wa.PAmplitudeTP(h, m_c - 1) > trem + 4) {
            const int v = m_wa.PAmplitudeTP(h, m_c - 1);
            present += v > trem + 10 ? 3 : (v > trem + 7 ? 2 : 1);
          } else if (m_wa.PAmplitudeBL(h, m_c) > 4) {
            const int v = m_wa.PAmplitudeBL(h, m_c);
            present += v > 10 ? 3 : (v > 7 ? 2 : 1);
          }
          break;
        }
        default: break;
      }
    }
    // A tie, or no votes at all, counts as P present.
    return absent > present;
  }

  bool rising(int first) const {
    for (int i = first; i <= first + 2; ++i)
      if (!(m_wa.PQWeight(m_a, i) > 2.5 * m_pAmp)) return false;
    const double p0 = m_wa.Dpq(m_a, first), p1 = m_wa.Dpq(m_a, first + 1), p2 = m_wa.Dpq(m_a, first + 2);
    // PQs of 0.16, 0.21 and 0.24 pass; 0.19, 0.21 and 0.22 rise too, but by less than 0.04
    // overall.
    return p1 > 0.2 && p1 > p0 && p2 > p1 && p2 > p0 + 0.04;
  }

  bool progressivePq() {
    bool found = false;
    if (m_c >= 4 && rising(m_c - 3)) {
      m_wa.TC(0, 25) = m_wa.Dpq(m_a, m_c - 3);
      m_wa.TC(0, 37) = m_wa.PQMin;
      m_wa.TC(0, 38) = m_wa.PQMax;
      found = true;
    }
    // This window starts at the cycle itself, the one above ends just before it; when both rise,
    // these values overwrite the earlier ones.
    if (m_c < cycles() - 1 && m_c + 2 <= kMaxCycles && rising(m_c)) {
      m_wa.TC(0, 25) = m_wa.Dpq(m_a, m_c);
      m_wa.TC(0, 37) = m_wa.PQMin;
      m_wa.TC(0, 38) = m_wa.PQMax;
      found = true;
    }
    return found;
  }

  int pPos(int k) const { return k >= 1 && k <= kMaxCycles ? m_wa.ColumnPPos(m_a, k) : 0; }
  int ppMark(int k) const { return k >= 1 && k <= kMaxCycles ? m_wa.PPMark(m_a, k) : 0; }

  void findPPosition() {
    m_wa.CyclePPos = 0;
    if (m_c < 2 || pPos(m_c - 1) <= 0) return;
    const int p = pPos(m_c - 1);
    if (m_mode == 0) {
      for (int k = 1; k <= m_wa.ChannelCount; ++k) {
        const int h = lead(k);
        if (h != 0 && limbOrEarlyChestLead(m_wa, h) && m_wa.PAmplitudeTP(h, m_c - 1) != 0) {
          m_wa.CyclePPos = static_cast<std::int16_t>(p);
          return;
        }
      }
    }
    // d1 is the P-P step back from p and d2 the step ahead, each 0 when no neighbour gives one.
    // With p 1000 and marks 800 and 1210 they are 200 and 210, which agree within 25. If both stay
    // 0, p is accepted as well.
    int d1 = 0, d2 = 0;
    if (ppMark(m_c - 1) > 0) d1 = p - ppMark(m_c - 1);
    else if (m_c > 2 && rA < rB - 50 && pPos(m_c - 2) > 0) d1 = p - pPos(m_c - 2);
    if (ppMark(m_c) > 0) d2 = ppMark(m_c) - p;
    else if (rB > rC + 50 && pPos(m_c) > 0) d2 = pPos(m_c) - p;
    const bool accept = std::abs(d1 - d2) < 25 ||
                        (d1 < d2 && m_c > 2 && rA < rB - 50 && pPos(m_c - 2) > 0 && std::abs(p - pPos(m_c - 2) - d2) < 25) ||
                        (d1 > d2 && rB < rC - 50 && pPos(m_c) > 0 && std::abs(pPos(m_c) - p - d1) < 25);
    if (accept) m_wa.CyclePPos = static_cast<std::int16_t>(p);
  }

  void guessPPosition() {
    if (m_wa.ColumnPBLPos(m_a, m_c) > 0) {
      m_wa.CyclePPos = m_wa.ColumnPBLPos(m_a, m_c);
      return;
    }
    const int r = m_wa.ColumnPoints.Point6(m_a, m_c);
    // For Point6 2000 and Dpq 0.7 the P is put 175 samples earlier, at 1825.
    if (m_wa.PQWeight(m_a, m_c) > 3 * m_pAmp && m_wa.Dpq(m_a, m_c) > 0.6 && r > 0)
      m_wa.CyclePPos = wrap16(r - roundHalfEven(250.0 * m_wa.Dpq(m_a, m_c)));
  }

  void countAgreeingP() {
    if (m_wa.CyclePPos <= 0) return;
    const int mark = m_wa.PPMark(m_a, m_c);
    // With the P at 1000, a strong PQWeight and a mark at 970 or 1050 the cycle is not counted;
    // marks at 1015 or 1120 let it count.
    if (mark > 0 && m_wa.PQWeight(m_a, m_c) > 3 * m_pAmp && std::abs(mark - m_wa.CyclePPos) > 20 &&
        mark - m_wa.CyclePPos < 100)
      return;
    m_count = wrap16(m_count + 1);
    if (m_c < 2) return;
    long sum = 0;
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int h = lead(k);
      if (h != 0) sum += m_wa.PAmplitudeTP(h, m_c - 1);
    }
    if (sum > 5 * m_wa.DetectionPresets.Preset2 + 10) m_wa.StrongPCount = wrap16(m_wa.StrongPCount + 1);
  }

  // A long RR without a P is a pause unless a regular neighbour explains it.
  void checkPause() {
    const double mean = m_wa.RR_[m_a];
    auto explains = [&](int r) {
      return r > 0 && ((r < 1.4 * mean && rB < 1.4 * r) || (r < 1.5 * mean && rB < 1.5 * r && rB < 375));
    };
    const bool before = m_wa.Eks(m_a, m_c - 1) == 0 && explains(rA);
    const bool after = m_c < cycles() && m_c < kMaxCycles && m_wa.Eks(m_a, m_c + 1) == 0 && explains(rC);
    if (before || after) return;
    // With mean, rA and rC all 200, an rB of 340 is a pause only above age 25, since the other
    // limits are 360. The checks on m_c keep out the stretches before the first and after the last
    // cycle, which are not intervals between two beats.
    if ((m_wa.PatientAge > 25 && rB > 1.6 * mean && m_c > 2 && rB > 1.65 * rA) || rB > 1.8 * mean ||
        (m_c > 2 && rB > 1.8 * rA) || (m_c < cycles() && rB > 1.8 * rC))
      m_wa.Ar[7] = 1;
  }

  void finish(int e) {
    if (e <= 0) return;
    m_wa.CyclePCount = static_cast<std::uint8_t>(m_wa.CyclePCount + e);
    for (int k = 1; k <= m_wa.ChannelCount; ++k) {
      const int h = lead(k);
      if (h != 0) m_wa.P3(h, m_c, 2) = 0;
    }
  }

  WorkArea& m_wa;
  int m_a, m_c, m_mode;
  std::int16_t& m_count;
  double m_pAmp;
  int rA = 0, rB = 0, rC = 0;
};

}  // namespace

void CheckCycleConduction(WorkArea& wa, int column, int c, int mode, std::int16_t& count) {
  Conduction(wa, column, c, mode, count).run();
}

}  // namespace talvesk::analysis
