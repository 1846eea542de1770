/*
 * Judges the atrial rhythm of the record, above all fibrillation, flutter and failing conduction,
 * and reduces the findings in Ar to one rhythm kind in SummaryCodes[6]. It measures how irregular
 * the intervals between normal cycles are, weighs flutter waves against steady P waves, scores
 * single cycles for and against fibrillation, and then corrects PQ and examines pauses. Findings
 * are set and cleared as the steps go on, so a step relies on what the earlier ones left in Ar.
 * The count of leads with a steady P is a separate function that can be called alone, and it
 * supplies Amerc to many of the decisions.
 */
#include "analysis/Fibrillation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/CycleConduction.h"
#include "analysis/Migration.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

bool traceOn(const WorkArea& wa) { return wa.StageTraceLevels[6] > 0; }

// "Ar " and the sixteen findings.
std::string findingsLine(const WorkArea& wa) {
  std::string line = "Ar ";
  for (int i = 0; i <= 15; ++i) line += "   " + std::to_string(wa.Ar[i]);
  return line;
}

// The rate of a mean interval in samples, per minute.
long rateOf(int interval) { return roundHalfEven(15000.0 / interval); }

// The interval of a column, 0 outside the table.
int rrAt(const WorkArea& wa, int column, int k) { return k >= 0 && k <= kMaxCycles ? wa.RR(column, k) : 0; }

bool isOneOf(int v, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// One object makes one pass over the record. Interval statistics, the noise level m_t and the
// decision m_d are kept in members between the steps; the scores go through the work area.
class Fibrillation {
 public:
  explicit Fibrillation(WorkArea& wa) : m_wa(wa), m_wc(wa.WindowCount), m_cc(wa.ChannelCount) {}

  void run() {
    // Cleared here because the scoring may be skipped, while later steps still read these scores.
    m_wa.FibEvidence = m_wa.FibCounterEvidence = 0;
    m_wa.FibCycles = m_wa.FibCounterCycles = m_wa.FibWaveCycles = 0;
    periodicShortening();
    normalIntervals();
    supraventricularPattern();
    // Up to here Ar_ holds a limited count; later steps compare it with 1, so it becomes a flag.
    // The whole count stays in m_irregular.
    if (m_wa.Ar_ != 0) m_wa.Ar_ = 1;
    if (m_wa.Ar_w != 0) m_wa.SummaryCodes[9] = 3;
    FindMigrationEpisodes(m_wa);
    // Must run before the flutter steps, which compare their sums with Amerc and AmercPSum, and
    // before scoreCycles, which overwrites the migration codes read here.
    CountSteadyPLeads(m_wa);
    if (traceOn(m_wa)) {
      DebugLog(m_wa, findingsLine(m_wa));
      DebugLog(m_wa, "ek_=" + std::to_string(m_e) + "  Ar_w=" + std::to_string(m_wa.Ar_w) + "  Ar_=" +
                         std::to_string(m_wa.Ar_) + "  ci0=" + std::to_string(m_wa.ci0) + "  Amerc=" +
                         std::to_string(m_wa.Amerc));
    }
    flutterLeads();
    flutterByWaveSums();
    if (scoringApplies()) {
      scoreCycles();
      decide();
      weakAtrialEvidence();
      findingsFromDecision();
    }
    recordPqAndP();
    // An impossible PQ skips the pause and conduction steps, but the rhythm kind is still derived
    // from the findings that remain.
    if (pqFromPPositions()) {
      pauses();
      if (m_wa.SvGrade != 0) m_wa.Ar[1] = 1;
      slowRhythm(highestFinding());
      meanPPInterval();
      regularAtriaFailingConduction();
      strongFlutterSums();
    }
    if (traceOn(m_wa)) {
      DebugLog(m_wa, " по окончании ");
      DebugLog(m_wa, findingsLine(m_wa));
    }
    rhythmKind();
  }

 private:
  int cycles(int col) const { return cycleCount(m_wa, col); }
  int lead(int col, int k) const { return columnLead(m_wa, col, k); }
  int rr(int col, int k) const { return rrAt(m_wa, col, k); }
  bool limb(int n) const { return limbOrEarlyChestLead(m_wa, n); }

  // Three shortening intervals before a longer one.
  bool shorteningBeforePause(int col, int c) const {
    // Intervals of 240, 215, 190 and then 270 qualify: both decreases exceed 20 samples, and the
    // last interval exceeds the first by more than 20.
    return rr(col, c - 1) < rr(col, c - 2) - 20 && rr(col, c - 2) < rr(col, c - 3) - 20 && rr(col, c - 3) + 20 < rr(col, c);
  }

  // Step 1 and 2: the irregularity code and periods of shortening RR before a pause.
  void periodicShortening() {
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      const int n = cycles(col);
      if (traceOn(m_wa)) {
        DebugLog(m_wa, "istl=" + std::to_string(col) + " Arit:");
        std::string line;
        for (int c = 1; c <= n; ++c) line += "     " + std::to_string(c) + "-" + std::to_string(m_wa.Arit(col, c));
        DebugLog(m_wa, line);
      }
      for (int c = 1; c <= n; ++c)
        if (m_wa.Arit(col, c) != 0) {
          m_wa.SummaryCodes[9] = 2;
          m_wa.Ar[1] = 1;
        }
      // This still sees the Ar_w found on entry, since intervalPass resets it only in the next
      // step.
      if (m_wa.Ar_w != 0) m_wa.SummaryCodes[9] = 3;
      for (int c = 4; c <= n; ++c) {
        if (m_wa.Eks(col, c) >= 2 || m_wa.Arit(col, c) != 5) continue;
        // The cycle after the last one does not exist and carries no mark.
        bool migration = false;
        for (int i = c - 3; i <= std::min(c + 1, n); ++i) migration = migration || m_wa.MigrationMark(col, i) > 0;
        if (!migration && shorteningBeforePause(col, c) && m_wa.Ar[11] < 255) ++m_wa.Ar[11];
      }
    }
    // One such period is not enough and is dropped. With two or more, the shortened beats are
    // taken as part of the pattern, and their premature mark is removed below.
    if (m_wa.Ar[11] < 2) {
      m_wa.Ar[11] = 0;
      return;
    }
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 4; c <= cycles(col); ++c)
        if (m_wa.Eks(col, c) == 1 && m_wa.Arit(col, c) == 1 && shorteningBeforePause(col, c)) m_wa.Eks(col, c) = 0;
  }

  // Step 3: statistics of the intervals between normal cycles; for young
  // patients, premature marks that fit a gradual change are removed and the
  // statistics taken again.
  void normalIntervals() {
    // Clearing a mark changes which intervals count as normal, so the statistics are taken again.
    // The loop ends because each repeat needs at least one code 1 turned into 0 and nothing here
    // creates new ones.
    for (;;) {
      intervalPass();
      if (m_e1 == 0 || m_wa.PatientAge > 18) return;
      if (m_wa.PatientAge < 8 && m_min + 20 < m_max && m_min < 0.9 * m_max && m_irregular == 0) setIrregular(1);
      bool changed = false;
      for (int col = 1; col <= columnCount(m_wa); ++col)
        for (int c = 2; c <= cycles(col) - 1; ++c) {
          const int rp = rr(col, c - 1), rn = rr(col, c), rnn = rr(col, c + 1);
          // A premature mark is removed when the intervals change gradually. With a column mean of
          // 200 and intervals 150, 180 and 175 around the beat, 180 > 140, 150 > 126 and 175 > 171
          // all hold, so the cycle becomes normal.
          if (m_wa.Eks(col, c) == 1 && m_wa.Eks(col, c + 1) == 0 && m_wa.MigrationMark(col, c) == 0 &&
              rn > 0.7 * m_wa.RR_[col] && rp > 0.7 * rn &&
              ((rnn > 0.8 * rn && m_irregular != 0) || rnn > 0.95 * rn)) {
            m_wa.Eks(col, c) = 0;
            changed = true;
          }
        }
      if (!changed) return;
    }
  }

  // Ar_ is a Byte; the count behind it is kept whole so that a long irregular
  // record cannot wrap it back to "regular".
  void setIrregular(int count) {
    m_irregular = count;
    m_wa.Ar_ = static_cast<std::uint8_t>(std::min(count, 255));
  }

  // Resets its counters and flags at the start because normalIntervals may call it repeatedly. R_R
  // and the column means are not reset, so a repeated pass starts from the values the previous one
  // stored.
  void intervalPass() {
    m_wa.Ar_w = 0;
    int irregular = 0;
    // The minimum starts above the maximum; if that is still so after the scan, no interval
    // between two normal cycles was found.
    m_min = 32000, m_max = 0, m_nn = 0, m_e = 0, m_e1 = 0;
    long sumAll = 0;
    int countAll = 0;
    m_wa.ci0 = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      const int n = cycles(col);
      int count = 0;
      long sum = 0;
      for (int c = 1; c <= n; ++c) {
        if (m_wa.Eks(col, c) == 1 || m_wa.Eks(col, c) == 4) ++m_e;
        if (m_wa.Eks(col, c) == 1) ++m_e1;
      }
      for (int c = 2; c <= n - 1; ++c) {
        if (m_wa.Eks(col, c) != 0) continue;
        ++m_wa.ci0;
        const int rp = rr(col, c - 1), rn = rr(col, c), rpp = rr(col, c - 2);
        const int arit = m_wa.Arit(col, c);
        if (m_wa.Eks(col, c - 1) == 0) {
          ++m_nn;
          m_max = std::max(m_max, rp);
          m_min = std::min(m_min, rp);
          if (rp + 62 < rn) m_wa.Ar_w = 1;
          // The relative test matters for short intervals: 200 followed by 238 counts as
          // irregular, while 400 followed by 438 does not.
          if (rp + 40 < rn || (rp < 0.9 * rn && rp + 35 < rn) || isOneOf(arit, {1, 5, 7})) ++irregular;
          // The interval after the cycle is compared in this direction only if it too ends in a
          // normal cycle; otherwise a premature beat would look like irregular normal rhythm.
          if (m_wa.Eks(col, c + 1) == 0) {
            if (rn + 62 < rp) m_wa.Ar_w = 1;
            if (rn + 40 < rp || (rn < 0.9 * rp && rn + 35 < rp) || isOneOf(arit, {6, 8})) ++irregular;
          }
          if (arit == 0 || (arit == 8 && rp < 300)) {
            ++count;
            sum += rp;
          }
        } else if (c > 2 && rpp + rp > 2.2 * m_wa.R_R) {
          ++irregular;
        }
      }
      // The column mean is replaced only if the columns seen so far hold more premature beats than
      // there are windows and this column has enough normal intervals. Otherwise the mean from
      // earlier stages stays.
      if (m_e > m_wc && count > m_wc) {
        m_wa.RR_[col] = roundToSmallInt(static_cast<double>(sum) / count);
        sumAll += sum;
        countAll += count;
      }
    }
    // The record mean and the heart rate follow only if the intervals used are enough in number
    // and exceed a quarter of the cycles.
    if (countAll > 2 * m_wc && countAll > 0.25 * (m_wa.Cikl[1] + m_wa.Cikl[2])) {
      m_wa.R_R = roundToSmallInt(static_cast<double>(sumAll) / countAll);
      if (m_wa.R_R > 0) m_wa.Css = roundToSmallInt(15000.0 / m_wa.R_R);
    }
    // A few irregular cycles among many normal intervals are forgiven: with one window, a single
    // one among five or more. The next test can set the flag again from the spread: a minimum of
    // 150 and a maximum of 190 satisfy 150 < 0.84 * 190 = 159.6.
    if (m_wa.Ar_w == 0 && irregular <= m_wc && m_nn > 4 * m_wc) irregular = 0;
    if (irregular == 0 && ((m_min + 30 < m_max && m_min < 0.84 * m_max && m_wc == 1.0f) ||
                           (m_min + 60 < m_max && m_min < 0.75 * m_max)))
      irregular = 1;
    if (m_min + 30 < m_max && m_min < 0.7 * m_max) m_wa.Ar_w = 1;
    if (m_max < m_min) {
      // No interval between two normal cycles: the intervals after the
      // premature beats decide.
      for (int col = 1; col <= columnCount(m_wa); ++col) {
        int count = 0;
        long sum = 0;
        for (int c = 2; c <= cycles(col) - 1; ++c) {
          if (m_wa.Eks(col, c) != 0) continue;
          const int rp = rr(col, c - 1);
          if (m_wa.Eks(col, c - 1) == 0) {
            ++count;
            sum += rp;
          }
          // A flag now, not a count: the long pairs counted above do not add
          // up to frequent irregular beats in step 4.
          if (isOneOf(m_wa.Arit(col, c), {1, 5, 7, 6, 8})) irregular = 1;
          m_max = std::max(m_max, rp);
          m_min = std::min(m_min, rp);
        }
        if (m_e > m_wc && count > m_wc) m_wa.RR_[col] = roundToSmallInt(static_cast<double>(sum) / count);
      }
    }
    setIrregular(irregular);
  }

  // Step 4: frequent supraventricular beats whose intervals sit at the ends
  // of the normal range make the rhythm markedly irregular.
  void supraventricularPattern() {
    if (m_irregular == 0 || m_wa.Ar_w != 0 || m_e1 == 0) return;
    int b = 0;
    int all = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col) all += cycles(col) - 1;
    // From here on ci0 counts the intervals of the columns, not the normal cycles that
    // intervalPass counted. The fibrillation findings test this new value when this step got past
    // its first condition.
    m_wa.ci0 = static_cast<std::int16_t>(all);
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 2; c <= cycles(col) - 1; ++c) {
        if (m_wa.Eks(col, c) != 1) continue;
        // A beat can add two: one if the interval before it is not clearly below the normal
        // minimum, one if the interval after it is not clearly above the maximum. With one window
        // and 12 intervals, two irregular cycles and b = 3 make 5, which exceeds both 4 and 3.6.
        if (rr(col, c - 1) > 0.95 * m_min) ++b;
        if (rr(col, c) < 1.05 * m_max) ++b;
      }
    if (m_irregular + b > 4 * m_wc && m_irregular + b > 0.3 * m_wa.ci0) m_wa.Ar_w = 1;
  }

  // Step 8: leads whose averaged complex shows flutter waves.
  void flutterLeads() {
    int f = 0;
    double p = 0, q = 0;
    for (int k = 1; k <= m_wa.LeadCount && k <= kLeads; ++k) {
      const int n = m_wa.LeadOrder[k];
      if (!isLead(n) || !limb(n) || m_wa.LeadComplexFlags(n, 9) != 5) continue;
      ++f;
      p = std::max(p, static_cast<double>(m_wa.TC(n, 1)));
      q += m_wa.TC(n, 3);
    }
    // A single lead is enough only with an amplitude above 1.1. In both cases the flutter leads
    // must outnumber the leads with a steady P and outweigh their sum.
    if ((f > 1 || (f > 0 && p > 1.1)) && m_wa.Amerc < f && m_wa.AmercPSum < q) setFlutterKind();
  }

  // Atrial tachycardia below 151 waves per minute, possible flutter above.
  void setFlutterKind() {
    if (m_wa.FlutterRate < 151) m_wa.Ar[14] = 1;
    else m_wa.Ar[3] = 1;
  }

  // Step 9: flutter from the flutter-wave sums of the earlier stages.
  void flutterByWaveSums() {
    const int trepet = m_wa.trepet, level = m_wa.FlutterAmplitudeMax, rate = m_wa.FlutterRate;
    const auto& presets = m_wa.DetectionPresets;
    // The flutter sum must be well above the steady P sum: with trepet = 10, AmercPSum has to stay
    // below 2.0.
    if (!(trepet > 4 && m_wa.AmercPSum * 10.0 < 2.0 * trepet)) return;
    if (rate < 151) {
      m_wa.Ar[14] = 1;
      return;
    }
    const double pe = m_wa.P_energ * 10.0, pn = m_wa.PAmpSumNoFlutter * 10.0;
    if ((trepet > presets.Preset13 && level > 15) ||
        (trepet > presets.Preset12 && level > 15 && (m_wa.Ar_w != 0 || m_wa.Css > 110)) ||
        ((trepet > presets.Preset11 || level > 8) && pe < 4.0 * trepet &&
         (pn < 1.25 * trepet || (pn < 2.0 * trepet && m_wa.Ar_w != 0)))) {
      // Strong waves become flutter unless they are too fast or too low. An adult with a rate of
      // 340 and a level of 12 fails the last condition, since 12 is not above 14 nor 340 below
      // 331, and gets finding 9 instead.
      if ((m_wa.PatientAge < 16 || rate < 361) && level > 9 && (level > 14 || rate < 331)) setFlutterConduction();
      else m_wa.Ar[9] = 1;
    } else if (m_wa.P_energ < 3.0 || (m_wa.P_energ < 5.0 && m_wa.LeadCount == 12) ||
               (trepet > presets.Preset11 && m_wa.LeadCount > 5) || trepet > presets.Preset13) {
      m_wa.Ar[3] = 1;
    }
  }

  // Flutter with regular conduction unless the rhythm or premature beats say otherwise.
  void setFlutterConduction() {
    if (m_wa.Ar_w == 0 && m_e1 == 0) m_wa.Ar[12] = 1;
    else m_wa.Ar[13] = 1;
  }

  // Step 10: whether the per-cycle scoring runs at all.
  bool scoringApplies() const {
    // Patients under 16 are not scored, and the three tests below skip records whose rhythm is
    // steady or slow without flutter waves. After a skip, m_d stays false and the scores stay 0.
    if (m_wa.PatientAge < 16) return false;
    const int trepet = m_wa.trepet;
    // Both extremes must be at least 1 before they are divided into 15000. Intervals of 200 and
    // 240 give 75 and 62 per minute, a difference of 13, which counts as steady.
    if (m_nn > m_wc && m_wa.micss >= 1 && m_wa.macss >= 1 && rateOf(m_wa.micss) - rateOf(m_wa.macss) < 20 &&
        (trepet == 0 || (m_wa.FlutterRate > 360 && m_wa.Amerc != 0)))
      return false;
    if (m_wa.R_R > 150 && trepet == 0 && m_wa.Ar_ == 0 && m_e < 3 &&
        ((m_wa.Ar[4] == 0 && m_wa.PQPrelimWeight > 10.0) || m_wa.R_R > 300))
      return false;
    if ((m_wa.Ar[6] != 0 || m_wa.Ar[8] != 0) && trepet == 0 && m_wa.R_R > 250) return false;
    return true;
  }

  bool cycleScored(int col, int c) const {
    // A cycle after an ectopic beat is scored only if the interval before it is long enough: more
    // than 0.8 of the mean, and at least the full mean after codes of 3 and above. A shorter one
    // could hide or distort the P.
    const int rp = rr(col, c - 1);
    return m_wa.Eks(col, c) == 0 && m_wa.ColumnPoints.Point6(col, c) > 0 &&
           (m_wa.Eks(col, c - 1) == 0 || rp > 0.8 * m_wa.R_R) && (m_cc > 1 || m_wa.isk(col, c) == 0) &&
           (m_wa.Eks(col, c - 1) < 3 || m_wa.R_R <= rp);
  }

  // The noise level of the lead's cycle, in the unit of TC.
  double noise(int n, int c) const { return 0.1 * m_wa.TPSegmentExtrema(n, c); }

  // The P change mark of the lead in the cycle against its averaged complex.
  int changeMark(int n, int c) const {
    const double a1 = m_wa.C3(n, c, 1), a2 = m_wa.C3(n, c, 2);
    const double A1 = m_wa.TC(n, 1), A2 = m_wa.TC(n, 2), E1 = m_wa.PEnergyAmp1[n], E2 = m_wa.PEnergyAmp2[n];
    // The change must be large in itself, large relative to the average and confirmed by the
    // second reference E. With A = 1.0, a = 0.5 and E = 1.0, the loss is 0.5 and a is below 0.6,
    // so this is a drop.
    const auto drop = [](double A, double a, double E) { return A - a > 0.4 && a < 0.6 * A && E - a > 0.4; };
    const auto grow = [](double A, double a, double E) { return a - A > 0.4 && A < 0.6 * a && a - E > 0.4; };
    const bool drop1 = drop(A1, a1, E1), drop2 = drop(A2, a2, E2);
    const bool grow1 = grow(A1, a1, E1), grow2 = grow(A2, a2, E2);
    const int form = m_wa.P3(n, c, 1), leadForm = m_wa.LeadComplexFlags(n, 1);
    const double p = m_wa.TC(n, 3);
    int x = 0;
    // For form 4 this is a provisional mark; the branches on the larger amplitude below can still
    // replace it with 3 or 4.
    if (form == 4 && (drop1 || drop2)) x = 1;
    if (form == 2 && leadForm == 2) {
      if (grow1 || drop1) x = 1;
    } else if (form == 3 && leadForm == 3) {
      if (grow2 || drop2) x = 1;
    } else if (form == 1) {
      const auto weakDrop = [](double A, double a, double E) { return A - a > 0.3 && a < 0.4 * A && E - a > 0.3; };
      if (drop1 || drop2 || weakDrop(A1, a1, E1) || weakDrop(A2, a2, E2)) x = 2;
    } else if (form == 2 || (form == 4 && a2 < a1)) {
      if ((a1 - A1 > 0.4 && A1 < 0.6 * a1 && a1 - E1 > 0.4 && a1 - A1 > 0.5 * p) ||
          (A2 - a2 > 0.6 && a2 < 0.6 * A2 && E2 - a2 > 0.6 && A2 - a2 > 0.5 * p))
        x = 3;
    } else if (form == 3 || (form == 4 && a1 <= a2)) {
      if (grow2 && form != leadForm) x = 4;
    }
    return x;
  }

  // The score of one lead in one cycle: positive for fibrillation, negative
  // for a steady P wave in place.
  int leadScore(int col, int c, int n, int x, int v, int& w34) const {
    const int wave = m_wa.P3(n, c, 9);
    const double a1 = m_wa.C3(n, c, 1), a2 = m_wa.C3(n, c, 2), p = m_wa.C3(n, c, 3), pq = m_wa.C3(n, c, 25);
    const double E1 = m_wa.PEnergyAmp1[n], E2 = m_wa.PEnergyAmp2[n];
    const double prelim = m_wa.PQPrelim;
    if (wave == 3 || wave == 4) {
      ++w34;
      return m_cc < 2 && v < 2 ? 3 : 6 * v;
    }
    if (wave == 2 || wave == 5) {
      if (m_cc > 1 || v > 1 || a1 < 0.7) return 2 * v;
      return std::fabs(prelim - pq) <= 0.05 ? 0 : 1;
    }
    if ((x == 1 || x == 3) && m_cc > 1) return 1;
    if (x == 2 || x == 3 || x == 4) return std::fabs(prelim - pq) > 0.05 || m_cc > 1 ? 3 : 0;
    if (m_wa.Dpq(col, c) == 0 && pq == 0) return 1;
    if ((v >= 4 && p < 0.4) || (v >= 2 && p < 0.25)) return 2;
    // With several channels, a mark of -1 or 5 gets further only if PQ lies within 0.04 of the
    // lead's entry 0 and both amplitudes are close to their references. Other marks that reach
    // this line pass without that check.
    if ((x != -1 && x != 5) || m_cc < 2 ||
        (std::fabs(pq - m_wa.C3(n, 0, 25)) <= 0.04 && std::fabs(a1 - E1) + std::fabs(a2 - E2) <= 0.4 * (E1 + E2))) {
      if (p <= 0.25 || (p < 0.3 && p - noise(n, c) < 0.15))
        return pq <= 0 || (pq - prelim <= 0.04 && prelim - pq <= 0.05) ? 0 : 1;
      if ((m_cc == 1 || x == 0 || x == 5) && m_wa.KeyPoints(n, c, 1) > 0 && (a1 >= 0.3 || a2 >= 0.5)) return -1;
    }
    return 0;
  }

  // Step 10: fibrillation evidence per cycle.
  void scoreCycles() {
    double F = 0, N = 0;
    int me = 0, meN = 0, w = 0;
    const double RR = m_wa.R_R;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      for (int c = 2; c <= cycles(col); ++c) {
        if (!cycleScored(col, c)) continue;
        // Remembered for decide, which takes the tremor value from a lead of this column.
        m_lastScoredColumn = col;
        const int rp = rr(col, c - 1), rpp = rr(col, c - 2);
        // The longer the interval before the cycle, the more a missing P means. With a mean of
        // 200, an interval of 235 weighs 2, 250 weighs 3, and 290 weighs 5, or 4 if the interval
        // before that was 190 or less.
        int v = 1;
        if (rp > 1.4 * RR) v = rpp > 0.95 * RR ? 5 : 4;
        else if (rp > 1.2 * RR) v = 3;
        else if (rp > 1.15 * RR) v = 2;
        double f = 0, g = 0;
        int w34 = 0;
        for (int k = 1; k <= m_cc; ++k) {
          const int n = lead(col, k);
          if (n == 0 || !(limb(n) || m_wa.P3(n, c, 9) == 0) || m_wa.LeadCycleClass(n, c) != 0) continue;
          int x = m_wa.MigrationCode(n, c);
          // In a noisy single-channel record the mark from the migration step is kept, because it
          // is not measured again here.
          if (m_cc > 1 || (m_wa.NoiseMean < 10 && m_wa.CycleNoise[c] < 20)) {
            x = changeMark(n, c);
            m_wa.MigrationCode(n, c) = x;
          }
          if (x >= 1 && x <= 4) {
            const double pq = m_wa.C3(n, c, 25);
            // A P found elsewhere or an overlong PQ explains the change, so the mark becomes -1
            // and no longer speaks for fibrillation by itself.
            if (m_wa.PPositionTP(n, c - 1) > 0 || m_wa.ExtraPPos(n, c) > 0 || pq > 0.5 ||
                (pq > 0.24 && m_wa.KeyPoints(n, c, 1) - m_wa.KeyPoints(n, c - 1, 18) < 40)) {
              x = -1;
              m_wa.MigrationCode(n, c) = x;
            }
          }
          int j = leadScore(col, c, n, x, v, w34);
          if (j > 0 && v == 4 && m_wa.P3(n, c, 9) < 2) j = 0;
          const double tp = m_wa.TC(n, 3), nz = noise(n, c), p = m_wa.C3(n, c, 3), pq = m_wa.C3(n, c, 25);
          if (j > 0) {
            // The score is scaled by the larger of P amplitude and noise: j = 6 with tp = 1.0 and
            // nz = 0.4 adds 3.0.
            f += nz <= tp ? j * tp / 2 : j * nz / 2;
          } else if (j < 0) {
            const double prelim = m_wa.PQPrelim;
            // A steady P counts only if it stands out from the noise and its PQ agrees with the
            // cycle or the lead and, as a rule, with the record. Close agreement with the record
            // earns v * p; otherwise the share is 0.5 * p less the noise.
            if (tp - nz > 0 && p - nz > 0.2 && pq > 0.07 &&
                (std::fabs(pq - m_wa.Dpq(col, c)) < 0.05 || std::fabs(pq - m_wa.C3(n, 0, 25)) < 0.05) &&
                (std::fabs(pq - prelim) < 0.05 || (m_wa.ConductionState > 1 && m_cc > 1)))
              g += std::fabs(pq - prelim) >= 0.03 || prelim <= 0.08 ? p * 0.5 - nz : v * p;
          }
        }
        if (traceOn(m_wa))
          DebugLog(m_wa, "ci=" + std::to_string(c) + " Мерц=" + fixedDecimals(f, 2) + "  мерцN=" + fixedDecimals(g, 2));
        F += f;
        N += g;
        const int minority = m_wa.DetectionPresets.Preset2;
        // Splits the cycles into those for a steady P, those for fibrillation and a neutral band.
        // With g = 3, f = 1 adds v to meN, f = 2.5 adds to neither count, and f = 2.9 goes to the
        // fibrillation side. A cycle where both are 0 stays neutral.
        if (f <= g / 1.1) {
          if (w34 > minority && v > 1) ++w;
          if (f < g / 2 || (f < g / 1.5 && w34 <= minority)) meN += v;
        } else if (w34 < 1 || (v < 2 && w34 < 2 && m_cc != 1 && (m_wa.Amerc != 0 || m_wa.Ar_ != 0))) {
          ++me;
        } else {
          // Cycles with waves count with their full weight, those without just once.
          ++w;
          me += v;
        }
      }
    }
    m_wa.FibEvidence = static_cast<float>(F);
    m_wa.FibCounterEvidence = static_cast<float>(N);
    m_wa.FibCycles = wrap16(me);
    m_wa.FibCounterCycles = wrap16(meN);
    m_wa.FibWaveCycles = wrap16(w);
    if (traceOn(m_wa))
      DebugLog(m_wa, "Ме=" + std::to_string(me) + "  меN=" + std::to_string(meN) + "  Мерц=" + fixedDecimals(F, 2) +
                         "  мерцN=" + fixedDecimals(N, 2) + "  Волн=" + std::to_string(w));
  }

  // Step 11: the fibrillation decision d from the scores.
  void decide() {
    const double F = m_wa.FibEvidence, N = m_wa.FibCounterEvidence;
    const double Me = m_wa.FibCycles, MeN = m_wa.FibCounterCycles, W = m_wa.FibWaveCycles;
    const int amerc = m_wa.Amerc, trepet = m_wa.trepet, rate = m_wa.FlutterRate;
    const bool arw = m_wa.Ar_w != 0, irregular = m_wa.Ar_ != 0;
    int n = 0;
    // The noise level uses the last channel of the last scored column, or the last lead in order
    // if no cycle was scored. The sum is kept in m_t because weakAtrialEvidence tests it too.
    if (m_lastScoredColumn > 0) n = lead(m_lastScoredColumn, m_cc);
    else if (m_wa.LeadCount >= 1 && m_wa.LeadCount <= kLeads) n = m_wa.LeadOrder[m_wa.LeadCount];
    m_t = (isLead(n) ? m_wa.Trem[n] : 0) + m_wa.NoiseMean;
    const double T = m_t, wc = m_wc;
    m_d = 0;
    const bool multi = m_cc != 1;
    // This and the next two tests can only stop single-channel records, since multi satisfies each
    // of them. They ask for an irregular rhythm, low noise or waves, and for steady P evidence
    // that does not prevail.
    if (!(multi || arw || T < 5 || ((W != 0 || trepet != 0) && T < 41 && (T < 31 || F >= 3.0)))) return;
    if (!(multi || amerc == 0 || amerc * wc <= W || trepet != 0)) return;
    if (!(multi || amerc * wc < W || trepet != 0 || N <= F || 1.3 * MeN <= Me || (arw && N <= 3.0))) return;
    if (amerc < m_wa.DetectionPresets.SparePositions || irregular) {
      if ((amerc == 0 && irregular) || W != 0) {
        if (amerc * wc < W || m_wa.R_R <= 300 || trepet != 0) {
          const bool flutterLike = trepet > 6 && rate < 361;
          if (amerc == 0 && arw && W > 0) {
            // With F = 2, N = 5, Me = 2 and MeN = 4, both limits hold (5 <= 5.4 and 4 <= 6).
            // Evidence for a P may thus outweigh the waves when the rhythm is markedly irregular
            // and no lead has a steady P.
            m_d = N <= 2.7 * F && (MeN <= 3 * Me || 5 * wc <= Me);
          } else if (amerc == 0 && arw) {
            m_d = (N <= 1.7 * F || (N < 2 * F && MeN < Me) || N < wc || (N <= 2.5 * F && flutterLike)) &&
                  (MeN <= 2.5 * Me || 5 * wc <= Me);
          } else {
            // With steady P leads or a less irregular rhythm the limits are tighter: N may exceed
            // F only if waves outnumber the steady leads and Ar_w is set, and then by no more than
            // a factor of two.
            m_d = F > 0 && ((1.25 * N <= F && 0.4 * MeN <= Me) ||
                            (0.75 * N <= F && (MeN < Me || (amerc * wc <= W && 2 * wc <= W) || flutterLike)) ||
                            (N / 2 <= F && 0.75 * MeN <= Me && amerc * wc <= W && arw));
          }
        } else {
          m_d = 1.5 * N <= F && MeN <= Me;
        }
      } else {
        m_d = N < 0.7 * F && MeN <= Me;
      }
    } else {
      // With many steady P leads and a regular rhythm, fibrillation needs more than three times
      // the opposing scores. If the steady P leads by more than a factor of two instead, flutter
      // findings with a modest wave sum are withdrawn.
      m_d = F > 3 * N && Me > 3 * MeN;
      if (!m_d && 2 * F < N && 2 * Me < MeN && (m_wa.Ar[12] || m_wa.Ar[13] || m_wa.Ar[3]) && 2 * trepet < N &&
          trepet < m_wa.DetectionPresets.Preset13 && rate > 260)
        m_wa.Ar[12] = m_wa.Ar[13] = m_wa.Ar[3] = 0;
    }
  }

  // Step 12: fibrillation needs atrial evidence beyond a weak P. The "else"
  // below clears d only when the outer test of the atrial evidence fails, not
  // when its inner test (no steady P and a weak P vote) fails: d then stands
  // for step 13. Clearing d on the inner test would leave no path to
  // fibrillation for any record whose P vote is not weak, and fibrillation
  // waves themselves make that vote (an irregular record without P, with
  // waves, would never be called fibrillation).
  void weakAtrialEvidence() {
    const double F = m_wa.FibEvidence, W = m_wa.FibWaveCycles, wc = m_wc, weight = m_wa.PQPrelimWeight;
    const int amerc = m_wa.Amerc, trepet = m_wa.trepet;
    // With finding 2 or 4 and a low flutter sum, the decision survives only if steady P leads are
    // absent or outweighed by wave cycles, and if waves, Ar_w or the weight of the P vote support
    // it as well.
    if ((m_wa.Ar[2] != 0 || m_wa.Ar[4] != 0) && trepet < 7 &&
        !((amerc == 0 || amerc * wc < 2 * W) &&
          (W != 0 || m_wa.Ar_w != 0 || ((30 * wc <= F || weight <= 2.5) && weight <= 7.5))))
      m_d = 0;
    if (trepet != 0 || m_t > 4 ||
        ((weight >= 0.4 || m_wa.Ar_ != 0 || m_cc * 2.3 * wc / 12 <= F) &&
         (weight >= 0.3 || m_wa.Ar_w != 0 || m_cc * wc * 1.5 / 12 <= F))) {
      if (weight < 0.4 && amerc == 0 && (m_cc > 1 || m_d)) {
        // Finding 9 is set here without regard to m_d when there are several channels; only a
        // single-channel record also needs the decision.
        if (m_wa.Ar_ == 1) m_wa.Ar[9] = 1;
        if (m_wa.micss > 0 && m_wa.macss > 0 && rateOf(m_wa.micss) - rateOf(m_wa.macss) > 19)
          for (int k = 1; k <= m_wa.LeadCount && k <= kLeads; ++k) {
            const int n = m_wa.LeadOrder[k];
            if (isLead(n) && m_wa.LeadComplexFlags(n, 9) > 0) m_wa.Ar[9] = 1;
          }
      }
    } else {
      m_d = 0;
      m_wa.Ar[2] = 0;
    }
  }

  // Step 13: findings from the decision and the flutter sums.
  void findingsFromDecision() {
    const int trepet = m_wa.trepet, rate = m_wa.FlutterRate, level = m_wa.FlutterAmplitudeMax;
    const double wc = m_wc;
    if (m_d) {
      // Without a relevant flutter sum the decision still needs one supporting sign, such as
      // irregularity, few intervals or a short mean interval. With flutter waves, rate and level
      // choose between findings 14, 9 and flutter.
      if (trepet < 3) {
        if (m_wa.Ar_ == 1 || m_wa.ci0 < 4 * wc || m_e > 2 * wc || m_wa.R_R < 151 || m_wa.Ar[4] != 0) m_wa.Ar[9] = 1;
      } else if (rate < 151) {
        m_wa.Ar[14] = 1;
      } else if (level < 9 || (level < 15 && rate > 330) || (m_wa.PatientAge > 15 && rate > 360)) {
        m_wa.Ar[9] = 1;
      } else {
        setFlutterConduction();
      }
    }
    // From here on the findings do not depend on m_d, so they can arise even when the scoring
    // decided against fibrillation.
    if (m_wa.Ar[4] != 0 && m_wa.R_R < 130 && m_wa.NormalRR < 140) m_wa.Ar[9] = 1;
    if ((m_wa.Ar_w == 1 || m_wa.ci0 < 4 * wc) && trepet > 6 && m_wa.PAmpSumNoFlutter * 10.0 < 3.0 * trepet &&
        rate < 361) {
      setFlutterKind();
      m_wa.Ar[4] = 0;
    }
    if (m_wa.Ar[9] == 1 && (trepet > 6 || m_wa.FibWaveCycles > 0)) m_wa.Ar[10] = m_wa.Ar[11] = 0;
  }

  // Step 14: PQ and P of the whole ECG.
  void recordPqAndP() {
    auto& tc = m_wa.TC;
    if (tc(0, 25) == 0) tc(0, 25) = static_cast<float>(roundHalfEven(1000.0 * m_wa.PQPrelim) / 1000.0);
    if (m_wa.RecordPDuration > 0) tc(0, 24) = m_wa.RecordPDuration;
    // The P lies within the PQ interval, so its duration is cut to PQ if it came out longer.
    if (tc(0, 25) > 0 && tc(0, 25) < tc(0, 24)) tc(0, 24) = tc(0, 25);
    if (tc(0, 25) > 0 && static_cast<double>(tc(0, 25)) <= 0.11) tc(0, 25) = static_cast<float>(tc(0, 25) + 0.002);
  }

  // Step 15: PQ from the P positions when the P vote was weak. False when the
  // P-to-QRS distance is impossible: the findings of the rhythm are then void.
  bool pqFromPPositions() {
    // Runs only when neither the P vote nor a steady P lead nor finding 9 settles the question;
    // otherwise the PQ from the earlier stages stays.
    if (!(m_wa.PQPrelimWeight < 0.4 && m_wa.Amerc == 0 && m_wa.Ar[9] == 0)) return true;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      m_wa.MeanPPInterval = 0;
      int j = 0;
      long sum = 0;
      const int n = cycles(col);
      for (int c = 2; c <= n; ++c) {
        const int r = m_wa.ColumnPoints.Point6(col, c);
        if (m_wa.ColumnPBLPos(col, c) >= 1) {
          ++j;
          sum += r - m_wa.ColumnPBLPos(col, c);
        } else if (m_wa.ColumnPPos(col, c - 1) > 0 && r - m_wa.ColumnPPos(col, c - 1) > 80) {
          ++j;
          sum += r - m_wa.ColumnPPos(col, c - 1);
        }
      }
      if (!(j > 2 * m_wc && j > n / 5.0)) continue;
      // Ten samples are added to the mean distance, and 250 samples make a second: a mean of 40
      // gives 50 samples and a PQ of 0.2.
      m_wa.MeanPPInterval = wrap16(roundHalfEven(static_cast<double>(sum) / j) + 10);
      m_wa.PQPrelim = static_cast<float>(m_wa.MeanPPInterval / 250.0);
      const double prelim = m_wa.PQPrelim;
      // A PQ of more than half the interval and above 0.5 s that leaves less than 0.25 s of the
      // cycle is rejected. A mean interval of 200 (0.8 s) and a PQ of 0.6 leave 0.2, so PQ becomes
      // 0 and findings 0 to 11 are cleared; 12 to 15 remain.
      if (prelim * 250 > m_wa.R_R / 2.0 && prelim > 0.5 && m_wa.R_R / 250.0 - prelim < 0.25) m_wa.PQPrelim = 0;
      m_wa.TC(0, 25) = static_cast<float>(roundHalfEven(1000.0 * m_wa.PQPrelim) / 1000.0);
      if (m_wa.PQPrelim == 0) {
        for (int i = 0; i <= 11; ++i) m_wa.Ar[i] = 0;
        return false;
      }
    }
    return true;
  }

  // Step 16: pauses after which a P was blocked or an escape beat came.
  void pauses() {
    const double F = m_wa.FibEvidence, N = m_wa.FibCounterEvidence;
    const double Me = m_wa.FibCycles, MeN = m_wa.FibCounterCycles, W = m_wa.FibWaveCycles;
    if (!(m_wa.Ar[12] == 0 && m_wa.Ar[13] == 0 && ((F <= 0.9 * N && Me <= MeN) || W < MeN / 3 || m_wa.Ar[9] == 0)))
      return;
    const double pAmp = m_wa.DetectionPresets.Preset10;
    for (int col = 1; col <= columnCount(m_wa); ++col) {
      const double mean = m_wa.RR_[col];
      for (int c = 2; c <= cycles(col); ++c) {
        if (!isOneOf(m_wa.Arit(col, c), {6, 8})) continue;
        const int rp = rr(col, c - 1);
        std::int16_t count = 0;
        // Patients over 15 need a pause of 1.4 times the column mean, younger ones 1.7 times.
        if ((m_wa.PatientAge > 15 && rp > 1.4 * mean) || rp > 1.7 * mean) {
          CheckCycleConduction(m_wa, col, c, 0, count);
          if (m_wa.Eks(col, c) == 0 && m_wa.MigrationMark(col, c) > m_wa.DetectionPresets.Preset2)
            m_wa.SummaryCodes[20] = rp <= 1.7 * mean ? 2 : 4;
        }
        // A PQ at least 0.2 beyond that of the record, with a strong P, is noted as finding 5.
        if (m_wa.PatientAge > 15 && rp > 1.1 * mean && m_wa.Ar[4] == 0 &&
            m_wa.Dpq(col, c) > m_wa.PQPrelim + 0.2 && m_wa.PQWeight(col, c) > 6 * pAmp) {
          m_wa.Ar[5] = 1;
          if (rp > 350) CheckCycleConduction(m_wa, col, c, 0, count);
        }
      }
    }
    // Finding 6 or 10 explains the irregular pauses, so finding 9 is withdrawn.
    if (m_wa.Ar[6] != 0 || m_wa.Ar[10] != 0) m_wa.Ar[9] = 0;
  }

  // Returns the highest index set. The result 0 covers both no finding and finding 0 alone.
  int highestFinding() const {
    int h = 0;
    for (int i = 0; i <= 15; ++i)
      if (m_wa.Ar[i] != 0) h = i;
    return h;
  }

  // Step 19: a slow rhythm whose P waves are not all conducted.
  void slowRhythm(int h) {
    if (!(m_wa.Css < 50 && (h < 5 || (m_wa.Ar_ == 0 && m_wa.ConductionState != 0)))) return;
    std::int16_t count = 0;
    // Collects one count over the whole record; the PQ must also stay below 0.65 of the mean
    // interval before a finding is made.
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 2; c <= cycles(col); ++c) CheckCycleConduction(m_wa, col, c, 1, count);
    const double prelim = m_wa.PQPrelim;
    if (!((count > 2 * m_wc || prelim > 0.5) && prelim * 250 < 0.65 * m_wa.R_R)) return;
    const int state = m_wa.ConductionState;
    if (m_wa.Ar_w == 0) {
      if (state < 2) m_wa.Ar[8] = 1;
      else m_wa.Ar[6] = 1;
    } else if (state < 2) {
      if (m_wa.PQPrelim == 0) m_wa.Ar[6] = 2;
      else m_wa.Ar[8] = 1;
    } else if (state == 2) {
      m_wa.Ar[10] = 1;
    } else if (state == 3) {
      m_wa.Ar[6] = 2;
    }
  }

  // Step 20: the mean P-P interval of the cycles with a strong P.
  void meanPPInterval() {
    const double limit = 7 * m_wa.DetectionPresets.Preset10;
    int j = 0;
    long sum = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 2; c <= cycles(col); ++c) {
        if (!(m_wa.PQWeight(col, c) > limit)) continue;
        // Measures from the P before the QRS if that position is set and far enough from the mark,
        // otherwise from the P stored with the previous cycle. Distances of 80 samples or less are
        // not taken for a P-P interval; if none is left, PPMin stands in.
        const int mark = m_wa.PPMark(col, c), bl = m_wa.ColumnPBLPos(col, c), tp = m_wa.ColumnPPos(col, c - 1);
        if (bl >= 1 && mark - bl >= 81) {
          ++j;
          sum += mark - bl;
        } else if (tp > 0 && mark - tp > 80) {
          ++j;
          sum += mark - tp;
        }
      }
    m_wa.MeanPPInterval = j >= 1 ? wrap16(roundHalfEven(static_cast<double>(sum) / j)) : m_wa.PPMin;
  }

  // Step 21: regular atrial rhythm whose conduction fails now and then.
  void regularAtriaFailingConduction() {
    const double limit = 3 * m_wa.DetectionPresets.Preset10;
    const double pp = m_wa.MeanPPInterval;
    int j = 0, r = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 1; c <= cycles(col) - 1; ++c) {
        if (!(m_wa.PQWeight(col, c) > limit && m_wa.PQWeight(col, c + 1) > limit)) continue;
        ++j;
        const double d = m_wa.PPInterval(col, c);
        // An interval may span one, two or three P-P intervals, each within a tenth. With pp =
        // 200, 190, 410 and 590 fit while 300 does not. A mean of 0 fits nothing, so the step then
        // ends below.
        for (int mult = 1; mult <= 3; ++mult)
          if (std::fabs(d - mult * pp) < 0.1 * mult * pp) {
            ++r;
            break;
          }
      }
    // Without any pair of strong P waves there is no atrial rhythm to judge.
    if (m_wa.ConductionState == 0 || j == 0 || r < 0.6 * j) return;
    // Compares cycles whose PQ is close to that of the record with the others. If the close ones
    // prevail by more than 1.5 to 1, conduction is steady and nothing is reported.
    int p1 = 0, p23 = 0;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 2; c <= cycles(col); ++c) {
        if (!(m_wa.PQWeight(col, c) > limit)) continue;
        if (std::fabs(m_wa.Dpq(col, c) - static_cast<double>(m_wa.PQPrelim)) <= 0.07) ++p1;
        else ++p23;
      }
    if (p1 > 1.5 * p23) return;
    const double strong = 7 * m_wa.DetectionPresets.Preset10;
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int c = 2; c <= cycles(col); ++c) {
        const int rp = rr(col, c - 1);
        if (!isOneOf(m_wa.Arit(col, c), {6, 8}) || !(rp > 1.1 * m_wa.RR_[col] || rp > 350)) continue;
        std::int16_t count = 0;
        CheckCycleConduction(m_wa, col, c, 0, count);
        if (m_wa.Ar[4] == 0 && m_wa.Dpq(col, c) > m_wa.PQPrelim + 0.2 && m_wa.PQWeight(col, c) > strong) m_wa.Ar[5] = 1;
      }
    if (m_wa.Ar_ == 1) m_wa.Ar[2] = 1;
  }

  // Step 22: flutter waves that outweigh the P waves of every lead.
  void strongFlutterSums() {
    const int trepet = m_wa.trepet;
    if (!(m_wa.P_energ * 10.0 < 7.0 * trepet && m_wa.PAmpSumNoFlutter * 10.0 < 6.0 * trepet)) return;
    // With clear waves and one of the findings 6, 7 or 8, the result is finding 13. Otherwise the
    // weaker finding 3 is possible, and only at a rate below 51 without a steady P lead.
    if (trepet < 7 || m_wa.Ar[9] != 0 || (m_wa.Ar[6] == 0 && m_wa.Ar[7] == 0 && m_wa.Ar[8] == 0)) {
      if (m_wa.Css < 51 && trepet > 4 && m_wa.Amerc == 0) m_wa.Ar[3] = 1;
    } else {
      m_wa.Ar[13] = 1;
    }
  }

  // Steps 24 to 28: the rhythm kind, the atrial rate and the conduction ratio.
  void rhythmKind() {
    auto& codes = m_wa.SummaryCodes;
    // The highest finding from 0 to 14 wins, so the index order is also the order of precedence.
    // Finding 15 stands outside it and replaces only kinds below 6.
    for (int i = 0; i <= 14; ++i)
      if (m_wa.Ar[i] != 0) codes[6] = static_cast<std::int16_t>(i);
    if (m_wa.Ar[15] != 0 && codes[6] < 6) codes[6] = 15;
    const int kind = codes[6];
    // These kinds have no fixed link between P and QRS, so PQ and P duration are cleared. This
    // uses the kind before the next test, which may still change it to 10.
    if (m_wa.RecordKind < 3 && isOneOf(kind, {6, 9, 12, 13})) m_wa.TC(0, 25) = m_wa.TC(0, 24) = 0;
    if (codes[6] < 6 && m_wa.ConductionState == 2 && m_wa.PQMax - static_cast<double>(m_wa.PQMin) > 0.15 &&
        m_wa.PQMax > 0.3 && m_wa.Ar_w != 0) {
      codes[6] = 10;
      m_wa.TC(0, 37) = m_wa.PQMin;
      m_wa.TC(0, 38) = m_wa.PQMax;
    }
    if (isOneOf(codes[6], {2, 12, 13, 14})) m_wa.TC(0, 36) = m_wa.FlutterRate;
    else if (isOneOf(codes[6], {5, 6, 8}) && m_wa.MeanPPInterval > 0)
      m_wa.TC(0, 36) = static_cast<float>(rateOf(m_wa.MeanPPInterval));
    const double css = m_wa.Css;
    if (m_wa.macss - m_wa.micss <= 0.1 * css && m_wa.TC(0, 36) > 0 && css > 0) {
      // The ratio of atrial to ventricular rate: 300 against 150 gives 2.0 and code 2, 300 against
      // 100 gives code 3. Ratios between the two ranges leave the code alone. The test css > 0
      // protects the division.
      const double q = m_wa.TC(0, 36) / css;
      if (q > 1.85 && q <= 2.15) codes[34] = 2;
      else if (q > 2.7 && q < 3.3) codes[34] = 3;
    }
  }

  WorkArea& m_wa;
  const float m_wc;
  const int m_cc;
  int m_min = 32000, m_max = 0, m_nn = 0, m_e = 0, m_e1 = 0;
  int m_irregular = 0;
  int m_lastScoredColumn = 0;
  int m_t = 0;
  bool m_d = false;
};

}  // namespace

void AnalyseFibrillation(WorkArea& wa) { Fibrillation(wa).run(); }

void CountSteadyPLeads(WorkArea& wa) {
  wa.Amerc = 0;
  wa.AmercPSum = 0;
  const double wc = wa.WindowCount, RR = wa.R_R;
  const int cc = wa.ChannelCount;
  for (int col = 1; col <= columnCount(wa); ++col) {
    const int cycles = cycleCount(wa, col);
    for (int k = 1; k <= cc; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0) continue;
      const double p = wa.TC(n, 3);
      // A lead counts if it is a limb or early chest lead, has a high P, or has room for the P
      // after the T: values of 0.55 s in sum give 137.5 + 60 = 197.5 samples, which fits an
      // interval of 200.
      const bool place = limbOrEarlyChestLead(wa, n) || wa.TC(n, 1) >= 1.5 ||
                         (wa.TC(n, 25) > 0 && (wa.TC(0, 29) + static_cast<double>(wa.TC(n, 25))) * 250 + 60 < RR);
      const bool visible = (p >= 0.4 && wa.FlutterAmplitude[n] * 2 / 10.0 < p) || (p > 0.2 && cc == 1);
      if (!place || !visible) continue;
      int u = 0, s = 0, c = 0, w = 0;
      const double A = wa.TC(n, 1) + static_cast<double>(wa.TC(n, 2));
      const double Q0 = wa.C3(n, 0, 25);
      for (int ci = 2; ci <= cycles; ++ci) {
        const int rp = rrAt(wa, col, ci - 1);
        const int e = wa.Eks(col, ci), ePrev = wa.Eks(col, ci - 1);
        // Cycles after codes 4, 5 or 10 are used only when the interval before them is at least
        // 0.8 of the mean.
        if (!((e == 0 || (e != 3 && rp > 0.8 * RR && rp > 180)) && wa.LeadCycleClass(n, ci) == 0 &&
              (!isOneOf(ePrev, {4, 5, 10}) || rp >= 0.8 * RR)))
          continue;
        ++c;
        const double a1 = wa.C3(n, ci, 1), a2 = wa.C3(n, ci, 2);
        const double delta = std::fabs(a1 - wa.TC(n, 1)) + std::fabs(a2 - wa.TC(n, 2));
        const int x = wa.MigrationCode(n, ci);
        const double Q = wa.C3(n, ci, 25);
        const int wave = wa.P3(n, ci, 9);
        if (cc == 1) {
          // Adds the wave code itself, so a form of 4 weighs four times as much as a form of 1.
          w += wave;
          // A cycle can be unsteady, steady or neither; one that fails both tests still counts in
          // c and so makes the share of steady cycles smaller.
          if (x == 4 || wave > 2 || (wave == 2 && a1 < 0.7) || delta > 0.5 * A || delta > 2.0 ||
              std::fabs(Q - Q0) > 0.06 || Q < 0.06 || (x != 0 && a1 < 0.15))
            ++u;
          else if (wa.C3(n, ci, 3) - 0.1 * wa.TPSegmentExtrema(n, ci) > 0.1 && a1 > 0.15 && Q > 0.06 &&
                   std::fabs(Q - Q0) < 0.06)
            ++s;
        } else if (wave == 0) {
          const double p3 = wa.C3(n, ci, 3), pDur = wa.C3(n, ci, 24);
          // True when PQ is longer than the space left after the T of the previous cycle. With an
          // interval of 200 (0.8 s) and 0.35 in field 29, the space is 0.37.
          const bool pqIntoT = rp / 250.0 - wa.C3(n, ci - 1, 29) - 0.08 < Q;
          if (p3 < 0.4 || (p3 < 0.5 && pDur == 0) || (Q > Q0 + 0.1 && Q > 0.28 && pqIntoT)) {
            ++u;
          } else if (!isOneOf(x, {-1, 0, 5}) || a1 + a2 <= 0.4 || (pDur <= 0.04 && RR <= 250) ||
                     std::fabs(Q - Q0) >= 0.06 || (pqIntoT && wa.C3(n, ci, 17) <= 40.0)) {
            if ((delta > 0.5 * A || delta > 1.1) && (rp < 250 || std::fabs(Q - Q0) > 0.06)) ++u;
          } else {
            ++s;
          }
        } else {
          w += wave;
        }
      }
      const int uw = u + w;
      const bool excluded = s <= wc || s <= 0.4 * c || s < 5 * w ||
                            (s < 3 * uw && (s <= 0.7 * uw || cc != 1) && (s <= uw || cc > 5));
      // Lets a lead in despite the share rule when hardly any cycle speaks against it. With one
      // window, 4 steady cycles out of 12 fail 0.4 * 12 = 4.8, but with uw = 0 the lead still
      // counts because 3 < 4.
      if (!excluded || (uw <= wc && uw + 3 * wc < s)) {
        ++wa.Amerc;
        wa.AmercPSum += wa.TC(n, 3);
      }
    }
  }
}

}  // namespace talvesk::analysis
