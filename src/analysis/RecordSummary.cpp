#include "analysis/RecordSummary.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/Numeric.h"
#include "analysis/QtEnd.h"
#include "analysis/SegmentExtrema.h"

namespace talvesk::analysis {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Rhythm kinds (SummaryCodes[6]) of fibrillation and flutter.
bool atrialWaveRhythm(int kind) { return kind == 9 || kind == 12 || kind == 13; }

double tc(const WorkArea& wa, int n, int i) { return wa.TC(n, i); }

// Peak-to-peak size of a complex: the deepest of S, Q and the second S peak,
// plus R; `param` gives the parameters of the lead table or of one cycle.
template <class Param>
double complexSize(Param param) {
  return std::max({param(10), param(4), param(8)}) + param(7);
}

double leadComplexSize(const WorkArea& wa, int n) {
  return complexSize([&](int i) { return tc(wa, n, i); });
}

// R minus the larger of S and Q: whether the lead's complex is mainly upright.
double rOverSOrQ(const WorkArea& wa, int n) { return tc(wa, n, 7) - std::max(tc(wa, n, 10), tc(wa, n, 4)); }

// ---- atrial-wave and noise levels -------------------------------------------

// The lead's atrial-wave level from its cycles' atrial-wave verdicts and the
// spread of their ST levels, for a record with fibrillation or flutter findings.
double atrialWaveLevel(const WorkArea& wa, int col, int n) {
  int k1 = 0, k2 = 0, k3 = 0, k5 = 0, kx = 0, nD = 0;
  double w = 0, d = 0;
  for (int c = 1; c <= cycleCount(wa, col); ++c) {
    if (wa.Eks(col, c) != 0 || wa.ColumnPoints.Point6(col, c) <= 0 || wa.LeadCycleClass(n, c) != 0) continue;
    const int v = wa.P3(n, c, 9);
    if (v > 4) ++k5;
    else if (v == 3) ++k3;
    else if (v == 2) ++k2;
    else if (v == 1) ++k1;
    if (v == 2 || v == 3 || v == 5) {
      ++kx;
      w += wa.ExtraPMeanAmp(n, c);
    }
    const double stSpread = std::fabs(tc(wa, n, 12) - wa.C3(n, c, 12));
    if (stSpread < 5) {
      d += stSpread;
      ++nD;
    }
  }
  if (nD > 0) d /= nD;
  if (kx > 0) w /= kx;
  const double windows = wa.WindowCount;
  const int s = k1 + k3 + k5;
  double f = 0;
  if (8 * k5 > nD && (k5 >= 2 * windows || (k5 >= windows && k3 + k1 >= windows)))
    f = 0.9;
  else if (8 * s > nD && (s >= 2 * windows || (s >= windows && k2 > 0)))
    f = 0.8;
  else if (k1 + k2 + k3 + k5 >= windows)
    f = 0.7;
  const float level = f > 0 ? static_cast<float>(f * w / 10) : 0.0f;
  return d > level ? d : level;
}

// Without atrial-wave findings, slow waves between the T and the next QRS are
// noise: the lead's tremor grade is raised to their level when enough long
// stretches show it. The lead's row is cleared first, so a lead met in a second
// column never reads the first column's cycles.
void raiseTremorToTQLevel(WorkArea& wa, int col, int n) {
  const int cycles = cycleCount(wa, col);
  wa.TQSegmentLength.fillRow(n, 1, kMaxCycles, 0);
  wa.TQWaveLevel.fillRow(n, 1, kMaxCycles, 0);
  int longSegments = 0;
  for (int c = 2; c <= cycles; ++c) {
    if (wa.R(n, c) <= 0 || wa.Qn(n, c) <= 0 || wa.Xt(col, c - 1) <= 0) continue;
    const int prevEnd = wa.ST(n, c - 1);
    const int s = wa.RR_[col] < 150 && prevEnd > 0 ? prevEnd + 50 : wa.Xt(col, c - 1);
    const int e = wa.Qn(n, c);
    wa.TQSegmentLength(n, c) = wrap16(e - s);
    if (wa.TQSegmentLength(n, c) >= 30) ++longSegments;
    CountSegmentExtrema(wa, s, e, n, 1);
    wa.TQWaveLevel(n, c) = wa.SegmentSwingMean;
  }
  const int threshold = longSegments > 0.5 * cycles ? 30 : 20;
  int m = 0;
  long sum = 0;
  for (int c = 2; c <= cycles; ++c) {
    if (wa.TQSegmentLength(n, c) < threshold) continue;
    ++m;
    // TPSegmentExtrema: the level the signal preparation and stage 2 found there.
    sum += std::max(wa.TQWaveLevel(n, c), wa.TPSegmentExtrema(n, c));
  }
  if (m > 2.0 * wa.WindowCount) {
    const std::int16_t level = roundToSmallInt(static_cast<double>(sum) / m);
    if (wa.Trem[n] < level) wa.Trem[n] = level;
  }
}

void atrialAndNoiseLevels(WorkArea& wa) {
  const int kind = wa.SummaryCodes[6];
  const bool flutterKind = kind == 3 || atrialWaveRhythm(kind);
  const bool atrialFindings = wa.Ar[3] || wa.Ar[9] || wa.Ar[12] || wa.Ar[13];
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int n = columnLead(wa, col, k);
      if (n == 0) continue;
      wa.TC(n, 43) = 0;
      if (wa.FlutterAmplitude[n] > 0 && flutterKind)
        wa.TC(n, 43) = static_cast<float>(std::fabs(wa.FlutterAmplitude[n] / 10.0));
      else if (atrialFindings)
        wa.TC(n, 43) = static_cast<float>(atrialWaveLevel(wa, col, n));
      else
        raiseTremorToTQLevel(wa, col, n);
      wa.TC(n, 44) = static_cast<float>(wa.Trem[n] / 10.0);
    }
}

// ---- QRS duration of the record ----------------------------------------------

struct QrsChoice {
  const WorkArea& wa;
  double q(int n) const { return tc(wa, n, 28); }
  double size(int n) const { return tc(wa, n, 7) + tc(wa, n, 10); }
  // V1 and V2 of a record with six or more leads speak for the record only
  // with form code 6 = 5 outside fibrillation and flutter.
  bool admissible(int n) const {
    if (!isLead(n)) return false;
    if ((n == 7 || n == 8) && wa.LeadCountCopy >= 6)
      return wa.LeadComplexFlags(n, 6) == 5 && !atrialWaveRhythm(wa.SummaryCodes[6]);
    return true;
  }
  int leadCount() const { return std::min<int>(wa.LeadCount, kLeads); }
  int lead(int k) const { return wa.LeadOrder[k]; }
};

// The mean QRS of the leads that reach a limit, the limit lowered from
// 0.12 s by 0.01 s until a quarter of the leads reach it, then refined over
// the leads near that mean. 0 when no lead reaches even 0.05 s.
double meanQrsDuration(const QrsChoice& ch, int best) {
  const WorkArea& wa = ch.wa;
  const int excluded = wa.ChannelCount == 1 ? 0 : best;
  auto counts = [&](int n) { return n != excluded && ch.admissible(n) && ch.size(n) > 5; };
  double limit = 0, sum = 0;
  int count = 0;
  for (int round = 0; round < 8; ++round) {
    limit = (12 - round) / 100.0;
    sum = 0;
    count = 0;
    for (int k = 1; k <= ch.leadCount(); ++k) {
      const int n = ch.lead(k);
      if (counts(n) && ch.q(n) >= limit && ch.q(n) < 0.24) {
        sum += ch.q(n);
        ++count;
      }
    }
    if (count >= wa.DetectionPresets.ExclusionLimit) break;  // QuarterLeads
  }
  if (count == 0) return 0;
  double qrs = static_cast<double>(roundHalfEven(1000 * sum / count)) / 1000;
  double nearSum = 0;
  int nearCount = 0;
  for (int k = 1; k <= ch.leadCount(); ++k) {
    const int n = ch.lead(k);
    if (!counts(n)) continue;
    const double q = ch.q(n);
    if (q > limit && q < 0.24 && q > qrs - 0.02 && (q < qrs + 0.04 || wa.LeadComplexFlags(n, 6) >= 5)) {
      nearSum += q;
      ++nearCount;
    }
  }
  if (nearCount > 0) qrs = static_cast<double>(roundHalfEven(1000 * nearSum / nearCount + 0.1)) / 1000;
  return qrs;
}

void recordQrsDuration(WorkArea& wa) {
  const QrsChoice ch{wa};
  const double minSize = wa.ChannelCount < 3 ? 2 : 5;
  int best = 0, runnerUp = 0;
  double bestQ = 0;
  for (int k = 1; k <= ch.leadCount(); ++k) {
    const int n = ch.lead(k);
    if (!ch.admissible(n) || !(ch.size(n) > minSize) || !(ch.q(n) < 0.24)) continue;
    if (ch.q(n) > bestQ) {
      runnerUp = best;
      best = n;
      bestQ = ch.q(n);
    }
  }
  double qrs = 0;
  if (best != 0) {
    bool taken = false;
    if (wa.PatientAge >= 15) {
      const bool splitBest = wa.LeadComplexFlags(best, 6) == 5 && tc(wa, best, 5) > 2.7 && tc(wa, best, 6) > 2.7;
      if (splitBest || wa.LeadCountCopy < 6) {
        qrs = ch.q(best);
        taken = true;
      } else if (runnerUp != 0 && wa.LeadComplexFlags(runnerUp, 6) == 5 && tc(wa, runnerUp, 5) > 7 &&
                 tc(wa, runnerUp, 6) > 7) {
        qrs = ch.q(runnerUp);
        taken = true;
      }
    }
    if (!taken) qrs = meanQrsDuration(ch, best);
  }
  wa.TC(0, 28) = static_cast<float>(qrs);
  // A widened QRS in V1 or V2 (form code 6 of 5 or 6) outside fibrillation
  // and flutter is the record's.
  for (const int v : {7, 8})
    if ((wa.LeadComplexFlags(v, 6) == 5 || wa.LeadComplexFlags(v, 6) == 6) && !atrialWaveRhythm(wa.SummaryCodes[6]) &&
        wa.TC(v, 28) > wa.TC(0, 28))
      wa.TC(0, 28) = wa.TC(v, 28);
  for (int k = 1; k <= ch.leadCount(); ++k) {
    const int n = ch.lead(k);
    if (isLead(n) && tc(wa, n, 28) < qrs - 0.04) wa.TC(n, 22) = 0;
  }
  wa.SummaryCodes[16] = headerWord(wa.RecordHeader, header::Constitution);
}

// ---- QRS alternation ---------------------------------------------------------

// Normal cycles whose complexes differ from the averaged complex or from the
// lead's previous normal cycle in more than a minority of the leads.
void qrsAlternation(WorkArea& wa) {
  std::array<double, kLeads + 1> prev{};
  int changedCycles = 0;
  for (int col = 1; col <= columnCount(wa); ++col)
    for (int c = 1; c <= cycleCount(wa, col) - 1; ++c) {
      if (wa.Eks(col, c) != 0) continue;
      int changedLeads = 0;
      for (int k = 1; k <= wa.ChannelCount; ++k) {
        const int n = columnLead(wa, col, k);
        if (n == 0) continue;
        const double pc = complexSize([&](int i) { return static_cast<double>(wa.C3(n, c, i)); });
        const double pt = leadComplexSize(wa, n);
        const double dr = std::fabs(wa.C3(n, c, 7) - tc(wa, n, 7));
        bool changed = false;
        if (pc != 0 && pt != 0) {
          if (pc > 20 && pt > 20)
            changed = std::fabs(pc - pt) > 6 || dr > 5;
          else
            changed = std::fabs(pc - pt) > 5 || dr > 4;
        }
        const double before = prev[static_cast<std::size_t>(n)];
        if (!changed && before > 0 && pc > 0)
          changed = pc > 20 && before > 20 ? std::fabs(pc - before) > 6 : std::fabs(pc - before) > 5;
        prev[static_cast<std::size_t>(n)] = pc;
        if (changed) ++changedLeads;
      }
      if (changedLeads > wa.DetectionPresets.Preset2) ++changedCycles;  // MinorityLeads
    }
  if (changedCycles > 2.0 * wa.WindowCount) wa.SummaryCodes[11] = 2;
}

// ---- frontal axis --------------------------------------------------------------

// R and S of a lead, a split R or S counted with both peaks.
double netR(const WorkArea& wa, int n) {
  return tc(wa, n, 5) > 0 && tc(wa, n, 6) > 0 && tc(wa, n, 8) > 0 ? tc(wa, n, 5) + tc(wa, n, 6) : tc(wa, n, 7);
}
double netS(const WorkArea& wa, int n) {
  return tc(wa, n, 8) > 0 && tc(wa, n, 9) > 0 && tc(wa, n, 6) > 0 ? tc(wa, n, 8) + tc(wa, n, 9) : tc(wa, n, 10);
}

// Whole degrees (-180..180) of the frontal vector with components x along
// lead I and y along aVF.
int vectorAngle(double x, double y) {
  if (x == 0) return y > 0 ? 90 : -90;
  int a = static_cast<int>(roundHalfEven(std::atan(y / x) * kDegreesPerRadian));
  if (x < 0) a = a <= 0 ? a + 180 : a - 180;
  return a;
}

// S waves in I, II and III, each of at least 0.02 s and deep.
bool deepSInLimbLeads(const WorkArea& wa) {
  for (int n = 1; n <= 3; ++n) {
    const double s = tc(wa, n, 10), r = tc(wa, n, 7), sd = tc(wa, n, 27);
    if (!(sd >= 0.02 && s > 1.4)) return false;
    if (!(s > 4 || (s > 3 && sd >= 0.05) || (s > 2 && sd >= 0.05 && s > 0.4 * r) || s > 0.65 * r)) return false;
  }
  return true;
}

// The class of an angle; lead II may move an angle near -30 to the other side.
int axisClass(const WorkArea& wa, int& a, bool sixOrMore) {
  if (a >= 120) return !sixOrMore || rOverSOrQ(wa, 4) >= 0 ? 1 : 2;
  if (a > 90) return rOverSOrQ(wa, 1) >= 0 ? 3 : 2;
  int cls = a >= 70 ? 3 : a > 30 ? 4 : a >= 0 ? 5 : a > -30 ? 6 : 7;
  if (a > -45 && a < -15) {
    const double w = tc(wa, 2, 7) - tc(wa, 2, 10) - tc(wa, 2, 4);
    if (w < -0.3 && cls == 6) {
      cls = 7;
      a = -30;
    } else if (w > 1.0 && cls == 7) {
      cls = 6;
      a = -30;
    }
  }
  return cls;
}

// SummaryCodes[2] and TC[0, 16]. Returns false when the channels give no axis.
// A net QRS of 0 in both leads leaves the direction open: class 0 "не опр.".
bool frontalAxis(WorkArea& wa) {
  const int channels = wa.ChannelCount;
  const bool sixOrMore = channels >= 6;
  int a = 0;
  if ((channels == 4 || channels == 5) && wa.LeadOrder[1] == 5 && wa.LeadOrder[2] == 6) {
    const double u = netR(wa, 5) - netS(wa, 5);  // aVL, at -30 degrees
    const double v = netR(wa, 6) - netS(wa, 6);  // aVF, at +90 degrees
    if (u == 0 && v == 0) {
      wa.SummaryCodes[2] = 0;
      wa.TC(0, 16) = 0;
      return true;
    }
    // Lead I's direction from aVL and aVF: aVL = x cos 30 - y sin 30.
    a = vectorAngle(u + v / 2, v * std::sqrt(3.0) / 2);
  } else if (sixOrMore) {
    const double u = netR(wa, 1) - netS(wa, 1) - tc(wa, 1, 4);
    const double v = netR(wa, 6) - netS(wa, 6) - tc(wa, 6, 4);
    if (u == 0 && v == 0) {
      wa.SummaryCodes[2] = 0;
      wa.TC(0, 16) = 0;
      return true;
    }
    a = vectorAngle(u, v);
    const double q = rOverSOrQ(wa, 6);
    if (a > 155 && q < 0) a = -175;
    if (a < -155 && q > 0) a = 175;
  } else {
    return false;
  }
  const int cls = sixOrMore && deepSInLimbLeads(wa) ? 8 : axisClass(wa, a, sixOrMore);
  wa.SummaryCodes[2] = static_cast<std::int16_t>(cls);
  wa.TC(0, 16) = static_cast<float>(a);
  return true;
}

// ---- chest leads ---------------------------------------------------------------

// SummaryCodes[15]: the chest lead (1..6) where the QRS turns from mainly
// negative to mainly positive (or back); unwritten without such a turn.
void transitionZone(WorkArea& wa) {
  auto r = [&](int n) { return tc(wa, n, 7); };
  auto s = [&](int n) { return tc(wa, n, 10); };
  int z = 0;
  double a = 0;
  if (r(7) > s(7) && r(12) < s(12)) {
    z = 7;
    for (int n = 8; n <= 11; ++n)
      if (r(n) > s(n)) z = n;
    a = (r(z) - s(z)) - (s(z + 1) - r(z + 1));
  } else if (r(7) < s(7) && r(12) > s(12)) {
    z = 7;
    for (int n = 8; n <= 11; ++n)
      if (r(n) < s(n)) z = n;
    a = (s(z) - r(z)) - (r(z + 1) - s(z + 1));
  }
  if (z == 0) return;
  const double b = r(z) + s(z), c = r(z + 1) + s(z + 1);
  int zone;
  if (std::fabs(a) < 0.3 && std::fabs(b - c) > 0.3)
    zone = b >= c ? z - 5 : z - 6;
  else
    zone = a < 0 ? z - 6 : z - 5;
  wa.SummaryCodes[15] = static_cast<std::int16_t>(zone);
}

// SummaryCodes[12]: 2 when every limb lead is small, else 3 when every chest
// lead is.
void lowVoltage(WorkArea& wa) {
  bool limbLow = true, chestLow = true;
  for (int n = 1; n <= 6; ++n) limbLow = limbLow && leadComplexSize(wa, n) < 6;
  for (int n = 7; n <= 12; ++n) chestLow = chestLow && leadComplexSize(wa, n) <= 10;
  if (limbLow)
    wa.SummaryCodes[12] = 2;
  else if (chestLow)
    wa.SummaryCodes[12] = 3;
}

// SummaryCodes[10]: the electrical position from how aVF and aVL resemble V1
// or V6.
void electricalPosition(WorkArea& wa) {
  auto r = [&](int n) { return tc(wa, n, 7); };
  auto s = [&](int n) { return tc(wa, n, 10); };
  const double s1 = r(7) - s(7), s6 = r(12) - s(12);
  auto likeness = [&](int m) {
    if (r(m) + s(m) < 5) return 1;
    const bool likeV1 = (r(m) - s(m)) * s1 > 0;
    if (s1 * s6 > 0) return likeV1 ? 4 : 0;
    return likeV1 ? 2 : 3;
  };
  const int k1 = likeness(6), k2 = likeness(5);
  auto late = [](int k) { return k == 3 || k == 4; };
  int code = 6;
  if (k1 != 0 && k2 != 0) {
    if (k1 == 1 && late(k2)) code = 4;
    else if (k1 == 2 && late(k2)) code = 5;
    else if (k2 == 1 && late(k1)) code = 3;
    else if (k2 == 2 && late(k1)) code = 2;
    else if (late(k1) && late(k2)) code = 1;
  }
  wa.SummaryCodes[10] = static_cast<std::int16_t>(code);
}

// ---- header and rate values ------------------------------------------------------

void systolicIndex(WorkArea& wa) {
  const double due = wa.QTNorm;  // the due QT for rate, sex and age
  if (due > 0 && wa.RecordQT > 0 && wa.R_R > 0) {
    const double t = wa.R_R / 250.0;
    wa.TC(0, 46) = static_cast<float>(roundHalfEven(100 * static_cast<double>(wa.RecordQT) / t - 100 * due / t));
  }
  wa.RecordDueQT = due > 0 ? wa.QTNorm : 0.0f;
  const int kind = wa.SummaryCodes[6];
  if (kind == 4 || kind == 6 || kind == 9 || kind == 10) {
    wa.SummaryCodes[14] = 1;
    wa.TC(0, 46) = 0;
  }
}

void bloodPressure(WorkArea& wa) {
  const int systolic = headerWord(wa.RecordHeader, header::SystolicPressure);
  const int diastolic = headerWord(wa.RecordHeader, header::DiastolicPressure);
  if (systolic <= 0 || diastolic <= 0) return;
  const double mean = diastolic + (systolic - diastolic) / 3.0;
  const int age = wa.PatientAge;
  const double due = age < 19 ? 82.4 : age > 70 ? 96.13 : age > 60 ? 97.77 : 83 + 0.36 * (age - 18);
  wa.SummaryCodes[3] = mean > 1.2 * due ? 2 : 1;
}

void headerValues(WorkArea& wa) {
  wa.TC(0, 31) = wa.Css;
  wa.TC(0, 32) = wa.micss;
  wa.TC(0, 33) = wa.macss;
  const std::int16_t first = headerWord(wa.RecordHeader, header::DaysAfterInfarct);
  wa.TC(0, 34) = first > 0 ? first : 0;
  bloodPressure(wa);
  wa.SummaryCodes[1] = static_cast<std::int16_t>(HeaderSexCode(wa.RecordHeader));  // 0 when not known
  wa.SummaryCodes[4] = headerWord(wa.RecordHeader, header::DiagnosCode1);
  wa.SummaryCodes[5] = headerWord(wa.RecordHeader, header::DiagnosCode2);
  wa.SummaryCodes[13] = headerWord(wa.RecordHeader, header::Medication);
}

}  // namespace

void SummarizeRecord(WorkArea& wa) {
  wa.TC(0, 15) = wa.PatientAge;
  for (int k = 1; k <= std::min<int>(wa.LeadCount, kLeads); ++k) {
    const int n = wa.LeadOrder[k];
    if (isLead(n)) wa.TC(n, 42) = wa.TC(n, 13) - wa.TC(n, 14);
  }
  atrialAndNoiseLevels(wa);
  recordQrsDuration(wa);
  qrsAlternation(wa);
  if (frontalAxis(wa) && wa.LeadCount >= 12) {
    transitionZone(wa);
    lowVoltage(wa);
    electricalPosition(wa);
  }
  systolicIndex(wa);
  headerValues(wa);
  // Sokolow index: S in V1 plus the taller R of V5 and V6.
  wa.TC(0, 39) = (wa.TC(12, 7) > wa.TC(11, 7) ? wa.TC(12, 7) : wa.TC(11, 7)) + wa.TC(7, 10);
}

}  // namespace talvesk::analysis
