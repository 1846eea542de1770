/*
 * Turns the measured cycles of a record into its rhythm findings: the P waves agreed on per
 * column, the cycle classes in Eks, the marks in Ar and the summary codes. The work goes through
 * run(), a fixed sequence whose steps pass their results on through the work area. A refusal early
 * in the sequence ends it before the codes are formed. Ectopic cycles are marked first, then
 * compared with the normal ones, then graded, and code 6, the kind of rhythm, can be changed by
 * several later steps. The functions in namespace rhythm run single steps on the same work area.
 */
#include "analysis/RhythmAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/BaselinePWave.h"
#include "analysis/CoreServices.h"
#include "analysis/CycleConduction.h"
#include "analysis/CycleRemeasure.h"
#include "analysis/EctopicEpisodes.h"
#include "analysis/ExtrasystoleGrading.h"
#include "analysis/Fibrillation.h"
#include "analysis/GlobalIntervals.h"
#include "analysis/LeadForms.h"
#include "analysis/Migration.h"
#include "analysis/NameTables.h"
#include "analysis/Numeric.h"
#include "analysis/PEnergy.h"
#include "analysis/PQMeasure.h"
#include "analysis/RecordQT.h"
#include "analysis/RecordSummary.h"
#include "analysis/ShapeComparison.h"
#include "analysis/VentricularReview.h"
#include "analysis/VerificationLimits.h"

namespace talvesk::analysis {

namespace {

// Fixed per-lead values of every run, leads I..V6.
constexpr float kTC40[kLeads] = {0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 2.0f, 2.0f, 2.0f, 1.0f, 0.6f, 0.6f};
constexpr float kTC41[kLeads] = {-0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.6f, -0.8f, -1.0f, -1.0f};

// Two P positions closer than this (samples) are the same wave.
constexpr int kPAgreement = 17;

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(std::string_view text, int count) {
  std::size_t end = 0;
  for (int k = 0; k < count && end < text.size(); ++k) {
    // Bytes of the form 10xxxxxx continue a character and are taken along with its first byte, so
    // the cut cannot split a letter. Twenty Cyrillic letters give 40 bytes.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

bool oneOf(int v, std::initializer_list<int> values) { return std::find(values.begin(), values.end(), v) != values.end(); }

// Holds nothing but a reference to the work area. A new object can therefore be made for a single
// step, provided the work area already carries what the earlier steps would have left there.
class RhythmRun {
 public:
  explicit RhythmRun(WorkArea& wa) : m_wa(wa) {}

  // The order matters: spans() must come before the ventricular review that uses its mean, and the
  // grades must stand before escapeCodes() reads them. Each early return also skips close(), so a
  // refused record gets no global intervals, rate class or cycle marks from this run.
  void run() {
    initialise();
    averagedComplexes();
    if (!leadQualityAccepted()) return;
    singleChannelNoise();
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int ci = 1; ci <= cycles(col); ++ci) mergePWaves(col, ci);
    prematureFirstPass();
    ClassifyLeadForms(m_wa);
    // A record the lead forms refused gets no second reason line from the P measures.
    if (m_wa.AnalysisFailed != 0) return;
    MeasureRecordQT(m_wa);
    // Seconds to samples at 250 per second: a QT of 0.4 s gives 100. Without a measured QT the
    // former QTNormSamples stays.
    if (m_wa.RecordQT > 0) m_wa.QTNormSamples = roundToSmallInt(m_wa.RecordQT * 250.0);
    MeasurePEnergy(m_wa);
    if (m_wa.AnalysisFailed != 0) return;
    MeasurePQ(m_wa);
    if (m_wa.AnalysisFailed != 0) return;
    SelectMigrationCycles(m_wa);
    RemeasureCycles(m_wa, 1);
    MeasurePP(m_wa);
    flutterPattern();
    fillPEnergyAmplitudes();
    if (m_wa.Ar[12] == 0 && m_wa.Ar[13] == 0 && m_wa.Ar[14] == 0) AnalyseMigration(m_wa);
    prematureSecondPass();
    if (m_wa.Css < 65) slowRhythm();
    AnalyseFibrillation(m_wa);
    prematureThirdPass();
    spans();
    ventricularAndAberrant();
    episodesAndGrades();
    pauseWithHiddenP();
    escapeCodes();
    midIntervalP();
    if (code(6) < 2 && m_wa.PQPrelim > 0 && m_wa.PQPrelimWeight <= 1.2) m_wa.RhythmFlag1 = 1;
    SummarizeRecord(m_wa);
    if (m_wa.ChannelCount == 1) singleChannelSummary();
    close();
  }

  // The verification limits are applied after the intervals and the rate class are set, and the
  // trace comes last so that it prints the final values.
  void close() {
    SetGlobalIntervals(m_wa);
    CorrectForAtrialWaves(m_wa);
    RateClass(m_wa);
    if (m_wa.VerificationMode == 1) ApplyVerificationLimits(m_wa);
    BuildCycleMarks(m_wa);
    if (m_wa.StageTraceLevels[6] > 0) summaryTrace();
  }

  int cycles(int col) const { return cycleCount(m_wa, col); }
  int channels() const { return std::min<int>(m_wa.ChannelCount, kLeads); }
  // Returns a reference, so callers both read and assign codes through it. The index counts from
  // 1, as in the results record.
  std::int16_t& code(int k) { return m_wa.SummaryCodes[k]; }
  int rr(int col, int k) const { return m_wa.RR(col, k); }
  int eks(int col, int ci) const { return m_wa.Eks(col, ci); }
  void setEks(int col, int ci, int v) { m_wa.Eks(col, ci) = static_cast<std::uint8_t>(v); }
  bool fastFlutterOrBlockKind() { return oneOf(code(6), {6, 9, 12, 13}); }

  // Every cycle of every column, in order.
  template <class F>
  void forEachCycle(F&& f) {
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int ci = 1; ci <= cycles(col); ++ci) f(col, ci);
  }
  // Every lead of a column (its processing positions), in order.
  template <class F>
  void forEachLead(int col, F&& f) {
    // A position for which columnLead gives 0 has no lead and is passed over.
    for (int k = 1; k <= channels(); ++k)
      if (const int n = columnLead(m_wa, col, k)) f(n);
  }

  void initialise() {
    for (int n = 1; n <= kLeads; ++n) {
      m_wa.TC(n, 40) = kTC40[n - 1];
      m_wa.TC(n, 41) = kTC41[n - 1];
    }
    // Later steps compare with these tables or add to them. An amplitude left from an earlier
    // record would win the vote in mergePWaves, and an old mark in Ar would stay, since the steps
    // here set such marks without clearing them.
    m_wa.ColumnPBLPos.fill(0);
    m_wa.ColumnPBLAmp.fill(0);
    m_wa.ColumnPTPAmp.fill(0);
    m_wa.ColumnPTPOnset.fill(0);
    m_wa.TQWaveLevel.fill(0);
    m_wa.TQSegmentLength.fill(0);
    m_wa.RhythmFlag1 = m_wa.RhythmFlag2 = 0;
    m_wa.CyclePCount = 0;
    m_wa.SvGrade = 0;
    m_wa.Ar.fill(0);
    m_wa.Epiz.fill(0);
  }

  void averagedComplexes() {
    if (m_wa.VerificationMode == 0) {
      RemeasureCycles(m_wa, 0);
      return;
    }
    // A verification signal is measured as stage 3 averaged it.
    for (int n = 1; n <= kLeads; ++n)
      for (int i = 1; i <= 30; ++i) m_wa.TC(n, i) = m_wa.C3(n, 0, i);
  }

  // More than two leads whose averaged complex cannot be sorted out refuse the
  // record, except in lead layout 4, where each is only named.
  bool leadQualityAccepted() {
    int hard = 0;
    const int leads = std::min<int>(m_wa.LeadCount, kLeads);
    for (int k = 1; k <= leads; ++k) {
      const int n = m_wa.LeadOrder[k];
      if (!isLead(n) || m_wa.LeadComplexFlags(n, 8) != 7) continue;
      // The first two such leads pass without a line. The third is written and normally ends the
      // test; in layout 4 the loop goes on and names the later ones too.
      if (++hard <= 2) continue;
      WriteZaklLine(m_wa, analysisMessage(3) + m_wa.LeadNames[n]);
      if (m_wa.RecordKind != 4) {
        m_wa.AnalysisFailed = 1;
        return false;
      }
    }
    return true;
  }

  // A record without cycles has no noise figure.
  void singleChannelNoise() {
    m_wa.NoiseMean = 0;
    const int n = cycles(1);
    if (m_wa.ChannelCount != 1 || n == 0) return;
    long sum = 0;
    // Noise up to 20 counts as none and the excess is capped at 80. Cycles with 15, 50 and 130
    // give 0, 30 and 80, a mean of 37 after rounding.
    for (int ci = 1; ci <= n; ++ci) sum += std::clamp(m_wa.CycleNoise[ci] - 20, 0, 80);
    m_wa.NoiseMean = static_cast<std::int32_t>(roundHalfEven(static_cast<double>(sum) / n));
  }

  // The P wave the leads of a column agree on in cycle ci: the best supported
  // baseline P (ColumnPBLPos, ColumnPBLAmp) and the best supported P after the
  // previous T (ColumnPTPOnset, ColumnPTPAmp).
  //
  // Early baseline P waves are not set aside against the cycle's PQ here: the
  // PQ is measured only later in the run, and the values of an earlier record
  // must not decide about this one.
  void mergePWaves(int col, int ci) {
    auto& wa = m_wa;
    auto limb = [&](int n) { return limbOrEarlyChestLead(wa, n); };
    wa.CyclePPos = 0;
    // All limb and early chest leads are searched before the vote, because support() reads the
    // positions of the other leads as well. The first cycle is not searched, only counted if it
    // already has a position.
    forEachLead(col, [&](int n) {
      if (!limb(n)) return;
      if (wa.ExtraPPos(n, ci) == 0 && ci > 1) FindBaselinePWave(wa, col, ci, n);
      if (wa.ExtraPPos(n, ci) > 0) ++wa.CyclePPos;
    });
    int rejected = 0;
    if (wa.CyclePPos > 0) {
      wa.CyclePPos = 0;
      forEachLead(col, [&](int n) {
        if (!limb(n)) return;
        const int pos = wa.ExtraPPos(n, ci);
        if (pos > 0) {
          const Support v = support(col, n, pos, wa.PAmplitudeBL(n, ci),
                                    [&](int m) { return Wave{wa.ExtraPPos(m, ci), wa.PAmplitudeBL(m, ci)}; },
                                    ci > 1, [&](int m) { return Wave{wa.PPositionTP(m, ci - 1), wa.PAmplitudeTP(m, ci)}; });
          // More supporting leads or a larger amplitude sum is enough to take over, and count,
          // amplitude and position then change together. A candidate with 2 leads and 3.0 replaces
          // one with 3 leads and 2.5.
          if (wa.CyclePPos < v.leads || wa.ColumnPBLAmp(col, ci) < v.amplitude) {
            wa.CyclePPos = static_cast<std::int16_t>(v.leads);
            wa.ColumnPBLAmp(col, ci) = static_cast<float>(v.amplitude);
            wa.ColumnPBLPos(col, ci) = static_cast<std::int16_t>(pos);
          }
        } else if (ci > 1 && wa.PPositionTP(n, ci - 1) == 0 && wa.C3(n, ci, 3) > 1.3) {
          // A lead speaks against the P wave when neither search found one there although
          // parameter 3 of the cycle is above 1.3.
          ++rejected;
        }
      });
    }
    const int minority = wa.DetectionPresets.Preset2;
    // With Preset2 at 2, support from one lead is dropped, and support from two holds unless three
    // or more leads speak against it. Position 0 then means that the column has no baseline P in
    // this cycle.
    if (wa.CyclePPos < minority || (wa.CyclePPos == minority && rejected > minority)) {
      wa.CyclePPos = 0;
      wa.ColumnPBLPos(col, ci) = 0;
    }
    if (wa.ColumnPPos(col, ci) <= 0) return;
    // Here every lead of the column may propose a position, not just the limb and early chest
    // leads as in the baseline vote.
    forEachLead(col, [&](int n) {
      const int pos = wa.PPositionTP(n, ci);
      if (pos <= 0) return;
      const Support v = support(col, n, pos, wa.PAmplitudeTP(n, ci),
                                [&](int m) { return Wave{wa.PPositionTP(m, ci), wa.PAmplitudeTP(m, ci)}; },
                                ci < cycles(col), [&](int m) { return Wave{wa.ExtraPPos(m, ci + 1), wa.PAmplitudeBL(m, ci)}; });
      if (wa.CyclePPos < v.leads || wa.ColumnPTPAmp(col, ci) < v.amplitude) {
        wa.CyclePPos = static_cast<std::int16_t>(v.leads);
        wa.ColumnPTPOnset(col, ci) = wa.POnsetTP(n, ci);
        wa.ColumnPTPAmp(col, ci) = static_cast<float>(v.amplitude);
      }
    });
  }

  // The amplitude is in tenths of the unit that Support sums up.
  struct Wave {
    int position, amplitude;
  };
  struct Support {
    int leads = 0;
    double amplitude = 0;  // summed amplitudes / 10, the lead's own included
  };

  // The leads of a column (the lead itself only in a single-channel record)
  // whose wave of the same search lies within 17 samples of `pos`, or else,
  // where the other search applies, whose wave of that search does.
  template <class Same, class Other>
  Support support(int col, int self, int pos, int ownAmplitude, Same same, bool otherApplies, Other other) {
    // The lead's own amplitude is in the sum from the start, but in a multichannel record the lead
    // is not counted among its supporters. An own amplitude of 12 with agreeing waves of 8 and 10
    // gives 2 leads and 3.0.
    Support v;
    v.amplitude = ownAmplitude / 10.0;
    forEachLead(col, [&](int m) {
      if (m == self && m_wa.ChannelCount != 1) return;
      Wave w = same(m);
      // The limit itself no longer agrees: position 300 matches 316 but not 317.
      if (std::abs(pos - w.position) >= kPAgreement) {
        if (!otherApplies) return;
        w = other(m);
        if (std::abs(pos - w.position) >= kPAgreement) return;
      }
      ++v.leads;
      v.amplitude += w.amplitude / 10.0;
    });
    return v;
  }

  // Grade 2 is provisional. ventricularAndAberrant() sets it anew from the classes that remain.
  void markSupraventricular(int col, int ci) {
    setEks(col, ci, 1);
    m_wa.SvGrade = 2;
  }

  // Premature normal cycles, by the rhythm marks and the interval before them.
  void prematureFirstPass() {
    forEachCycle([&](int col, int ci) {
      if (eks(col, ci) != 0) return;
      // Marks 5 and 7 are enough by themselves, while mark 1 also needs a short interval before
      // the cycle. With NormalRR 200 and R_R 190 that interval must be below 133 samples, as both
      // limits have to hold.
      const int arit = m_wa.Arit(col, ci);
      const int before = rr(col, ci - 1);
      if (arit == 5 || arit == 7 || (arit == 1 && before < 0.7 * m_wa.NormalRR && before < 0.7 * m_wa.R_R))
        markSupraventricular(col, ci);
    });
  }

  // ... and by a changed P wave (migration mark) before a compensating pause.
  void prematureSecondPass() {
    forEachCycle([&](int col, int ci) {
      const int before = rr(col, ci - 1);
      if (eks(col, ci) != 0 || m_wa.MigrationMark(col, ci) <= 0 || m_wa.Arit(col, ci) != 1) return;
      // The test for a positive interval stands before the division and protects it. With both
      // reference intervals at 190, an interval of 160 before and 200 after qualifies: 160 is
      // below 171 and the ratio is 1.25.
      if (before < 0.9 * m_wa.NormalRR && before < 0.9 * m_wa.R_R && before > 0 &&
          static_cast<double>(rr(col, ci)) / before > 1.2)
        markSupraventricular(col, ci);
    });
  }

  // ... and a short normal cycle between ectopic ones.
  void prematureThirdPass() {
    for (int col = 1; col <= columnCount(m_wa); ++col)
      for (int ci = 2; ci <= cycles(col) - 1; ++ci) {
        if (eks(col, ci) != 0) continue;
        const bool early = oneOf(m_wa.Arit(col, ci), {1, 5, 7}) || rr(col, ci - 1) <= 0.8 * m_wa.MeanPPInterval;
        if (early && oneOf(eks(col, ci - 1), {1, 2, 4, 5, 6}) &&
            (oneOf(eks(col, ci + 1), {1, 2}) || oneOf(m_wa.Arit(col, ci + 1), {6, 8})))
          setEks(col, ci, 1);
      }
  }

  // Leads whose P waves fall at mid-interval at a fast rate show a 2:1
  // flutter; the P amplitude sums leave such leads out.
  void flutterPattern() {
    auto& wa = m_wa;
    wa.P_energ = 0;
    wa.PAmpSumNoFlutter = 0;
    // Half the RR interval in samples, the distance at which the second flutter wave is looked
    // for.
    const long h = roundHalfEven(wa.R_R * 0.5);
    for (int col = 1; col <= columnCount(wa); ++col)
      forEachLead(col, [&](int n) {
        const double pSum = static_cast<double>(wa.TC(n, 1)) + wa.TC(n, 2);
        wa.P_energ = static_cast<float>(wa.P_energ + pSum);
        // A lead that already has a flutter amplitude adds to P_energ but not to the sum without
        // flutter, and is not tested again.
        if (wa.FlutterAmplitude[n] != 0) return;
        int c = 0, v = 0, w = 0;
        // At slower rates no cycle is counted, so c and v stay 0. The flutter test then fails and
        // the lead's P amplitudes go into the sum.
        if (wa.Css > 110) {
          // A point of 0 is missing and matches nothing. With h = 50 and a point at 80, P
          // positions from 121 to 139 match.
          auto near = [&](int point, int pos) { return point > 0 && std::abs(pos - (point + h)) < 10; };
          for (int ci = 1; ci <= cycles(col); ++ci) {
            ++c;
            const int amp = std::abs(wa.PAmplitudeTP(n, ci));
            if (!(amp > 4 && amp > 0.5 * wa.C3(n, ci, 3))) continue;
            ++v;
            if (!(wa.C3(n, ci, 1) > 0.4)) continue;
            const int pos = wa.PPositionTP(n, ci);
            if (near(wa.KeyPoints(n, ci, 3), pos) || near(wa.KeyPoints(n, ci, 4), pos)) ++w;
          }
        }
        // With 10 cycles at least 4 must show a P after the T, and then either 6 of them when a
        // flutter rate is known, or 6 at mid-interval. A lead with 4 that fails both is neither
        // flutter nor part of the sum without flutter.
        if (v > 0.3 * c && ((wa.FlutterRate > 0 && v > 0.5 * c) || w > 0.5 * c)) {
          wa.trepet = wrap16(wa.trepet + roundHalfEven(wa.C3(n, 0, 3) * 10.0));
          // Once a lead has set the rate, twice Css, the leads after it pass by the easier test on
          // v alone, so the order of the leads matters.
          if (wa.FlutterRate == 0) wa.FlutterRate = wrap16(2L * wa.Css);
          wa.Ar[3] = 1;
        }
        if (v <= 0.3 * c) wa.PAmpSumNoFlutter = static_cast<float>(wa.PAmpSumNoFlutter + pSum);
      });
  }

  void fillPEnergyAmplitudes() {
    const int leads = std::min<int>(m_wa.LeadCount, kLeads);
    for (int k = 1; k <= leads; ++k) {
      const int n = m_wa.LeadOrder[k];
      if (!isLead(n)) continue;
      // Zero is taken as not filled, so this has to run after MeasurePEnergy or it would have
      // nothing to respect. The averaged parameters 1 and 2 stand in.
      if (m_wa.PEnergyAmp1[n] == 0) m_wa.PEnergyAmp1[n] = m_wa.TC(n, 1);
      if (m_wa.PEnergyAmp2[n] == 0) m_wa.PEnergyAmp2[n] = m_wa.TC(n, 2);
    }
  }

  // Slow rhythms: P waves that keep their place before enough cycles point to
  // a conduction block or a slow sinus rhythm.
  void slowRhythm() {
    auto& wa = m_wa;
    // The cycle counts below are judged per window, so longer recordings need more such cycles.
    const double windows = wa.WindowCount;
    for (int col = 1; col <= columnCount(wa); ++col) {
      std::int16_t count = 0;
      wa.StrongPCount = 0;
      // Starts at the second cycle. The count is passed by reference and collects over the whole
      // column before it is judged.
      for (int ci = 2; ci <= cycles(col); ++ci) CheckCycleConduction(wa, col, ci, 1, count);
      const int state = wa.ConductionState;
      // With 2 windows, 7 cycles qualify alone. Fewer, from 3 on or from 1 with a nonzero state,
      // also need a low rate or a state above 1, a rate that varies or is at most 50, and, in a
      // single channel, further evidence of its own.
      const bool qualifies =
          count > 3 * windows ||
          ((count > windows || (count > 0 && state != 0)) && (wa.Css < 55 || state > 1) &&
           (wa.macss - wa.micss > 0.1 * wa.Css || wa.Css <= 50) &&
           (wa.ChannelCount > 1 || wa.Ar_w != 0 || wa.TC(1, 1) > 2.0 || wa.Css <= 40));
      if (!qualifies) continue;
      // Ar_w and the state choose the mark. Without Ar_w, a state below 2 must pass a further
      // count, so a column can qualify here and still set no mark.
      if (wa.Ar_w == 0) {
        if (state >= 2)
          wa.Ar[6] = 1;
        else if ((wa.Css < 55 && count > 2 * windows) || wa.StrongPCount > windows)
          wa.Ar[8] = 1;
      } else if (state < 2) {
        if (wa.PQPrelim == 0)
          wa.Ar[6] = 2;
        else
          wa.Ar[8] = 1;
      } else if (state == 2) {
        wa.Ar[10] = 1;
      } else if (state == 3) {
        wa.Ar[6] = 1;
      }
      wa.CyclePCount = static_cast<std::uint8_t>(wa.CyclePCount + count);
    }
  }

  void spans() {
    double sum = 0;
    int n = 0;
    forEachCycle([&](int col, int ci) {
      // Samples to seconds at 250 per second: 25 samples are 0.10 s.
      const double w = m_wa.ColumnSpan6To13(col, ci) / 250.0;
      m_wa.Span6To13Sec(col, ci) = static_cast<float>(w);
      if (eks(col, ci) == 0) sum += m_wa.Span6To13Sec(col, ci), ++n;
    });
    // The mean covers cycles of class 0. With none it is 0, which cannot pass the 0.11 s test in
    // reviewVentricular().
    m_wa.Span6To13SecMean = n > 0 ? static_cast<float>(sum / n) : 0.0f;
  }

  bool anyEks(int value) {
    bool found = false;
    forEachCycle([&](int col, int ci) { found = found || eks(col, ci) == value; });
    return found;
  }

  void ventricularAndAberrant() {
    auto& wa = m_wa;
    // With rhythm kind 6, early cycles whose interval is not really short go back to normal. At a
    // mean PP interval of 200, one preceded by 165 samples is reset and one by 160 stays. The
    // grade is then rebuilt from what is left.
    if (wa.SvGrade != 0 && code(6) == 6)
      forEachCycle([&](int col, int ci) {
        if (eks(col, ci) == 1 && rr(col, ci - 1) > 0.8 * wa.MeanPPInterval) setEks(col, ci, 0);
      });
    wa.SvGrade = anyEks(1) ? 2 : 0;
    if (wa.Ekstr != 0) reviewVentricular();
    // The review may have moved cycles out of class 4, so the ventricular grade is cleared and set
    // again from the classes. If none is left, the steps for ventricular cycles are skipped.
    wa.Ekstr = 0;
    forEachCycle([&](int col, int ci) {
      switch (eks(col, ci)) {
        case 1: wa.SvGrade = 1; break;
        case 4: wa.Ekstr = 1; break;
        case 5: wa.AberrantGrade = 1; break;
        default: break;
      }
    });
    if (wa.Ekstr == 0) return;
    if (fastFlutterOrBlockKind()) {
      wideVentricularComplexes();
    } else {
      ReclassifyVentricularCycles(wa);
      if (wa.Ekstr != 0) FindAberrantCycles(wa, 0);
    }
  }

  // Cycles marked ventricular whose complexes resemble the normal ones are
  // aberrant (5), normal (0) or supraventricular (1).
  void reviewVentricular() {
    auto& wa = m_wa;
    forEachCycle([&](int col, int ci) {
      // Filled for every ventricular cycle before the test below, so the table is set even when
      // the review goes no further.
      if (eks(col, ci) == 4) wa.VeNormalLike(col, ci) = static_cast<std::int16_t>(VentricularLikeNormal(wa, col, ci));
    });
    const double M = wa.Span6To13SecMean;
    if (!(M > 0.11 || wa.R_R < 110 || fastFlutterOrBlockKind())) return;
    // Counts the cycles clearly unlike the normal ones. It needs a loop of its own, because one
    // such cycle anywhere in the record closes the first rule of the next loop for all cycles.
    int v = 0;
    forEachCycle([&](int col, int ci) {
      if (eks(col, ci) != 4) return;
      CompareCycleShapes(wa, col, ci, 0, wa.VeShapeSum(col, ci), wa.VeShapeDiffLeads(col, ci), wa.VeShapeSimLeads(col, ci));
      if (wa.VeNormalLike(col, ci) == 0 && wa.VeShapeDiffLeads(col, ci) > 1 && wa.VeShapeSum(col, ci) > 5) ++v;
    });
    forEachCycle([&](int col, int ci) {
      if (eks(col, ci) != 4) return;
      const int G = wa.VeNormalLike(col, ci), S = wa.VeShapeSum(col, ci);
      const int D = wa.VeShapeDiffLeads(col, ci), L = wa.VeShapeSimLeads(col, ci);
      const double W = wa.Span6To13Sec(col, ci);
      const bool narrowOrFast = W < 1.2 * M || rr(col, ci) < 110 || (ci > 1 && rr(col, ci - 1) < 110);
      const bool normalLike = G == 1 || (D == 0 && L > 2);
      // Each rule can make the cycle aberrant. Only this one needs v to be 0; the next asks for a
      // smaller shape sum, and the third applies to the kinds in fastFlutterOrBlockKind().
      if (v == 0 && (normalLike || (D < 2 && L > 1 && (S < 5 || (S < 8 && L > 5)) && narrowOrFast))) setEks(col, ci, 5);
      if (normalLike && S < 4 && narrowOrFast) setEks(col, ci, 5);
      if (fastFlutterOrBlockKind() && D + 2 < L && W > 0 && W < 1.2 * M) setEks(col, ci, 5);
      // Only an aberrant cycle that is also normal-like by VeNormalLike, with little difference in
      // shape or a narrow span, goes on to be called normal or supraventricular.
      if (!(eks(col, ci) == 5 && G == 1 &&
            ((M > 0.14 && W < 1.1 * M) || D == 0 || (wa.ChannelCount == 12 && D < 2))))
        return;
      const int before = ci > 1 ? rr(col, ci - 1) : 0;
      // A cycle that did not come early is normal. With RR_ at 200 and 210 samples after it, an
      // interval of 195 before it passes both limits, 190 and 168. The first cycle has no interval
      // to judge and is taken as normal.
      if (ci < 2 || (before >= 0.95 * wa.RR_[col] && before >= 0.8 * rr(col, ci))) {
        setEks(col, ci, 0);
        return;
      }
      setEks(col, ci, 1);
      // A normal cycle that follows at a short interval is premature too. The loop reaches it next
      // and leaves it alone, as it is not class 4.
      if (ci < cycles(col) && eks(col, ci + 1) == 0 && rr(col, ci) < 0.8 * wa.RR_[col]) setEks(col, ci + 1, 1);
      // The interval after is longer by more than 62 samples, or by more than 45 and 1.4 times as
      // long: 110 before and 160 after meets the second form, since 1.4 * 110 = 154.
      if (before + 62 < rr(col, ci) || (before + 45 < rr(col, ci) && 1.4 * before < rr(col, ci))) {
        wa.Ar_w = 1;
        code(9) = 3;
      }
    });
  }

  // In a fibrillation, flutter or complete block, ventricular cycles with R or
  // S far above the averaged complex in enough leads are marked expressed.
  void wideVentricularComplexes() {
    auto& wa = m_wa;
    // The second form serves small averages: at 8, a value of 17 is larger, being over 14 and over
    // 16. At 20 it takes more than 30.
    auto larger = [](double x, double avg) { return x > avg + 10 || (x > avg + 6 && x > 2 * avg); };
    forEachCycle([&](int col, int ci) {
      if (eks(col, ci) != 4) return;
      int count = 0;
      forEachLead(col, [&](int n) {
        if (larger(wa.C3(n, ci, 7), wa.TC(n, 7))) ++count;
        if (larger(wa.C3(n, ci, 10), wa.TC(n, 10))) ++count;
      });
      // R and S are counted separately, so one lead can add 2 to the count.
      if (count > wa.DetectionPresets.Preset2) code(33) = 2;
    });
  }

  // Length of the run of ectopic cycles (4, 5, 6) around cycle ci.
  int ectopicRun(int col, int ci) {
    // Classes 4, 5 and 6 all extend the run, whatever the class of cycle ci itself. The search
    // stops at the ends of the column.
    auto ectopic = [&](int k) { return oneOf(eks(col, k), {4, 5, 6}); };
    int first = ci, last = ci;
    while (first > 1 && ectopic(first - 1)) --first;
    while (last < cycles(col) && ectopic(last + 1)) ++last;
    return last - first + 1;
  }

  void episodesAndGrades() {
    auto& wa = m_wa;
    FindVentricularEpisodes(wa);
    UnifyEctopicKinds(wa);
    shortRunsToExtrasystoles();
    if (wa.Ekstr != 0) GradeVentricularExtrasystoles(wa);
    // Code 22 has to be read here, since countEctopicKinds() sets codes 21 to 25 back to 1. That
    // reset is also why the ventricular grading is called again afterwards.
    if (wa.AberrantReverted != 0 && code(22) < 3) FindAberrantCycles(wa, 1);
    countEctopicKinds();
    FindSupraventricularEpisodes(wa);
    if (wa.Ekstr != 0) GradeVentricularExtrasystoles(wa);
    if (wa.AberrantGrade != 0) GradeAberrantCycles(wa);
    // The highest episode kind wins: with kinds 2 and 5 present, code 8 becomes 5. With none, it
    // keeps its value.
    for (int j = 6; j >= 1; --j)
      if (wa.Epiz[j] != 0) {
        code(8) = static_cast<std::int16_t>(j);
        break;
      }
    if ((code(17) > 1 || code(8) > 3) && code(6) < 4) code(6) = 0;
    if (wa.SvGrade != 0) GradeSupraventricularExtrasystoles(wa);
  }

  // An episode needs three cycles; shorter runs are single extrasystoles.
  void shortRunsToExtrasystoles() {
    m_wa.Ekstr = 0;
    forEachCycle([&](int col, int ci) {
      const int e = eks(col, ci);
      if (e == 4 || e == 10) m_wa.Ekstr = 2;
      // Cycles already changed to 4 still count in ectopicRun(), so the length does not shrink as
      // the loop moves on: a lone pair of class 6 becomes two of class 4, and a run of three stays
      // whole.
      if (e == 6 && ectopicRun(col, ci) < 3) {
        setEks(col, ci, 4);
        m_wa.Ekstr = 2;
      }
    });
  }

  // The grades from the cycle classes as they now stand, and the transient
  // conduction code (the last cycle that shows one wins).
  void countEctopicKinds() {
    auto& wa = m_wa;
    wa.Ekstr = 0;
    wa.AberrantGrade = 0;
    bool episode = false;
    forEachCycle([&](int col, int ci) {
      switch (eks(col, ci)) {
        case 4: case 10: wa.Ekstr = 2; break;
        case 5: wa.AberrantGrade = 2; break;
        case 6: episode = true; break;
        case 7: code(31) = 2; break;
        case 8: code(31) = 3; break;
        case 9: code(31) = 4; break;
        default: break;
      }
    });
    // Without a class 6 cycle left, episode kinds 5 and 6 have nothing to rest on. They must go
    // before code 8 is chosen from Epiz.
    if (!episode) wa.Epiz[5] = wa.Epiz[6] = 0;
    for (int k = 21; k <= 25; ++k) code(k) = 1;
    // The conduction class of the record is used only when no cycle has shown a change and none of
    // these marks in Ar is set.
    if (code(31) < 2 && wa.ConductionClass > 1 && wa.Ar[6] == 0 && wa.Ar[11] == 0 && wa.Ar[12] == 0 && wa.Ar[13] == 0)
      code(31) = wa.ConductionClass;
  }

  // A sinoatrial block whose pause hides a premature P in the T of the cycle
  // before it is a blocked atrial extrasystole.
  void pauseWithHiddenP() {
    auto& wa = m_wa;
    if (code(6) != 7) return;
    // Mean length of the two intervals around an early cycle, taken when code 19 or 29 is 3. Pairs
    // of 120 + 240 and 130 + 230 give 360. It stays 0 when there is nothing to average, and the
    // tests that use it are then off.
    long p = 0;
    if (code(19) == 3 || code(29) == 3) {
      long sum = 0;
      int count = 0;
      for (int col = 1; col <= columnCount(wa); ++col)
        for (int ci = 2; ci <= cycles(col); ++ci)
          if (oneOf(eks(col, ci), {1, 5}) && rr(col, ci) > wa.R_R) sum += rr(col, ci - 1) + rr(col, ci), ++count;
      if (count > 0) p = roundHalfEven(static_cast<double>(sum) / count);
    }
    // One pause that is too long for a blocked extrasystole leaves code 6 at 7 for the whole
    // record. At R_R 200 the limit is 420 samples; with p at 360 it is 414.
    for (int col = 1; col <= columnCount(wa); ++col)
      for (int ci = 2; ci <= cycles(col); ++ci)
        if (wa.Arit(col, ci) == 6 && (rr(col, ci - 1) > 2.1 * wa.R_R || (p > 0 && rr(col, ci - 1) > 1.15 * p))) return;
    for (int col = 1; col <= columnCount(wa); ++col)
      for (int ci = 2; ci <= cycles(col); ++ci) {
        const int before = rr(col, ci - 1);
        if (!oneOf(wa.Arit(col, ci), {6, 8}) || eks(col, ci - 1) != 0) continue;
        // The pause must lie within 10 % of p or be longer than 1.75 RR intervals, 350 samples at
        // R_R 200.
        if (!((p > 0 && 0.9 * p < before && before < 1.1 * p) || before > 1.75 * wa.R_R)) continue;
        int m = 0;
        double sum = 0;
        forEachLead(col, [&](int n) {
          if (wa.isk(n, ci - 1) != 0) return;
          const double t13 = wa.TC(n, 13), t14 = wa.TC(n, 14), t18 = wa.TC(n, 18);
          // A P wave hidden in the T raises it, so the larger excess of parameters 13 and 14 over
          // the averaged complex is taken. An excess above 2.0 is enough; one above 0.7 needs a
          // further sign.
          const double d = std::max(wa.C3(n, ci - 1, 13) - t13, wa.C3(n, ci - 1, 14) - t14);
          const double c18 = wa.C3(n, ci - 1, 18);
          if (d > 2.0 || (d > 0.7 && ((c18 > 2 * t18 && c18 > 90.0) || wa.PPositionTP(n, ci - 1) > 0 ||
                                      (d > 0.3 * t13 && d > 0.3 * t14))))
            ++m, sum += d;
        });
        // Two leads have to agree with a sum above 2.6. With fewer than five channels, one lead
        // with more than 1.6 will do.
        if ((m > 1 && sum > 2.6) || (wa.ChannelCount < 5 && m > 0 && sum > 1.6)) {
          wa.Ar[15] = 1;
          code(6) = 15;
        }
      }
  }

  void escapeCodes() {
    auto& wa = m_wa;
    const int kind = code(6);
    // Relies on the grades as the episode step left them, so it has to follow that step.
    const bool anyEctopic = wa.Ekstr != 0 || wa.SvGrade != 0 || wa.AberrantGrade != 0;
    if (!(kind >= 5 && kind <= 8) && !(kind >= 10 && kind <= 11) && !anyEctopic) {
      // Codes 25 and 30 are carried over to 21 and 26 first, because they are set back to 1 just
      // below.
      if (code(25) == 2 && code(21) < 2) code(21) = 2;
      if (code(30) == 2 && code(26) < 2) code(26) = 2;
      code(25) = code(30) = code(7) = code(20) = 1;
    }
    // Code 6 cannot stay at 1 when the record has ectopic cycles.
    if (anyEctopic && code(6) == 1) code(6) = 0;
  }

  // At a fast rate, P waves in the middle of the RR interval of the inferior
  // and right chest leads point to a flutter.
  void midIntervalP() {
    auto& wa = m_wa;
    if (!(code(6) < 3 && wa.Css > 120 && wa.ChannelCount > 1)) return;
    for (int col = 1; col <= columnCount(wa); ++col)
      forEachLead(col, [&](int n) {
        // With fewer than five channels every lead is examined, as the chosen ones may not be
        // there.
        if (wa.ChannelCount >= 5 && !oneOf(n, {2, 3, 6, 7, 8})) return;
        int c = 0, w = 0;
        for (int ci = 1; ci <= cycles(col); ++ci) {
          ++c;
          const int amp = wa.PAmplitudeTP(n, ci);
          const bool visible = (amp > 5 && wa.C3(n, ci, 1) > 0.5) || (amp < -5 && wa.C3(n, ci, 2) > 0.5);
          // The distance from point 4 to the P is compared with half the interval of this same
          // cycle: at 120 samples, distances from 48 to 72 count.
          if (visible && std::fabs((wa.PPositionTP(n, ci) - wa.KeyPoints(n, ci, 4)) - 0.5 * rr(col, ci)) < 13.0) ++w;
        }
        if (w > 0.5 * (c - 2)) code(6) = 3;
      });
  }

  // A single channel cannot separate P from noise as well: PQ values outside
  // the usual range are trusted only when enough cycles show them, and a
  // noisy record gets no systolic index.
  void singleChannelSummary() {
    auto& wa = m_wa;
    const int n = columnLead(wa, 1, 1);
    if (n == 0) return;
    // Done before the return below, so these rhythms get the noise share too. A NoiseMean of 20
    // adds 0.5.
    wa.TC(n, 44) = static_cast<float>(wa.TC(n, 44) + wa.NoiseMean / 40.0);
    wa.TC(0, 44) = wa.TC(n, 44);
    if (wa.Ar[3] != 0 || wa.Ar[9] != 0 || wa.Ar[12] != 0 || wa.Ar[13] != 0) return;
    const int cyc = cycles(1);
    // The lead's tremor plus the mean of ExtraPMeanAmp over the cycles, the measure that the P
    // amplitude, times ten, must exceed clearly.
    double noise = wa.Trem[n];
    if (cyc > 0) {
      double sum = 0;
      for (int ci = 1; ci <= cyc; ++ci) sum += wa.ExtraPMeanAmp(n, ci);
      noise += sum / cyc;
    }
    const bool noisy = wa.NoiseMean > 40;
    // Usable cycles: normal, not excluded in the channel's lead, with a PQ and a visible P.
    auto countCycles = [&](auto&& pick) {
      int count = 0;
      for (int ci = 1; ci <= cyc; ++ci)
        if (wa.Eks(1, ci) == 0 && wa.isk(n, ci) == 0 && wa.Dpq(1, ci) > 0 && wa.C3(n, ci, 3) > 0.3 && pick(wa.Dpq(1, ci)))
          ++count;
      return count;
    };
    auto limitP = [&] {
      // The P duration must not be longer than the PQ, so it follows when the PQ is lowered or
      // replaced.
      if (wa.TC(0, 25) < wa.TC(0, 24)) wa.TC(0, 24) = wa.TC(0, 25);
    };
    const double pAmp10 = wa.TC(n, 3) * 10.0;
    if (pAmp10 < 3 * noise || noisy) {
      if (oneOf(code(6), {2, 4, 5})) code(6) = 0;
      // With both ends of the PQ range at 0, the trace prints the PQ without a range.
      wa.TC(0, 37) = wa.TC(0, 38) = 0;
      code(14) = 1;
      const double q = wa.PatientAge < 3 ? 0.10 : wa.PatientAge < 8 ? 0.11 : 0.111;
      const double pq = wa.TC(0, 25);
      if (pq > 0 && pq < q) {
        const int at = countCycles([&](double d) { return d >= q; });
        const int below = countCycles([&](double d) { return d < q; });
        // The short PQ is kept only if at least four times as many cycles show it as do not. For q
        // = 0.11, 7 cycles below against 2 at or above give 0.12, while 8 against 2 leave the PQ
        // alone. With no cycle at or above q it also stays.
        if (below < 4 * at) {
          wa.TC(0, 25) = static_cast<float>(q + 0.01);
          limitP();
        }
      }
    }
    if (pAmp10 < 2.5 * noise || noisy) {
      // The upper limit falls as the rate rises: 0.24 s up to 60, 0.23 s up to 90, then 0.22 s. A
      // longer PQ that too few cycles support is set 0.01 s below the limit.
      const double u = wa.Css > 90 ? 0.22 : wa.Css > 60 ? 0.23 : 0.24;
      if (wa.TC(0, 25) > u) {
        const int within = countCycles([&](double d) { return d <= u; });
        const int above = countCycles([&](double d) { return d > u; });
        if (above < 4 * within) {
          wa.TC(0, 25) = static_cast<float>(u - 0.01);
          limitP();
        }
      }
    }
    // Runs whatever became of the PQ above, and a zero here is what the trace prints for the
    // index.
    if (noise > 5.0 || noisy) wa.TC(0, 46) = 0;
  }

 private:
  void summaryTrace() {
    const auto& tc = m_wa.TC;
    const std::string axis = firstCharacters(AxisClassNames(m_wa.SummaryCodes[2]).value_or(""), 20);
    DebugLog(m_wa, "Эл.о: " + axis + "Соколов=" + fixedDecimals(tc(0, 39), 1) + " мм");
    std::string line = "PQ= " + fixedDecimals(tc(0, 25), 2);
    if (tc(0, 37) > 0) line += " - " + fixedDecimals(tc(0, 37), 2) + " - " + fixedDecimals(tc(0, 38), 2);
    line += " с   P= " + fixedDecimals(tc(0, 24), 2) + " с   " + " QRS= " + fixedDecimals(tc(0, 28), 2) + " с   " + "QT= " +
            fixedDecimals(tc(0, 29), 2) + " с " + " СП " + fixedDecimals(tc(0, 46), 0) + " %";
    DebugLog(m_wa, line);
  }

  WorkArea& m_wa;
};

}  // namespace

void AnalyseRhythm(WorkArea& wa) { RhythmRun(wa).run(); }

namespace rhythm {

// Each call builds its own run object, so results pass between these functions through the work
// area alone, and the caller keeps the order of run().
void InitialiseTables(WorkArea& wa) { RhythmRun(wa).initialise(); }
void TakeAveragedComplexes(WorkArea& wa) { RhythmRun(wa).averagedComplexes(); }
bool AcceptLeadQuality(WorkArea& wa) { return RhythmRun(wa).leadQualityAccepted(); }
void SingleChannelNoise(WorkArea& wa) { RhythmRun(wa).singleChannelNoise(); }
void MergeColumnPWaves(WorkArea& wa, int column, int cycle) { RhythmRun(wa).mergePWaves(column, cycle); }
void FindFlutterPattern(WorkArea& wa) { RhythmRun(wa).flutterPattern(); }
void ShortRunsToExtrasystoles(WorkArea& wa) { RhythmRun(wa).shortRunsToExtrasystoles(); }
void CountEctopicKinds(WorkArea& wa) { RhythmRun(wa).countEctopicKinds(); }
void PauseWithHiddenP(WorkArea& wa) { RhythmRun(wa).pauseWithHiddenP(); }
void EscapeCodes(WorkArea& wa) { RhythmRun(wa).escapeCodes(); }
void SingleChannelSummary(WorkArea& wa) { RhythmRun(wa).singleChannelSummary(); }
void CloseAnalysis(WorkArea& wa) { RhythmRun(wa).close(); }

}  // namespace rhythm

}  // namespace talvesk::analysis
