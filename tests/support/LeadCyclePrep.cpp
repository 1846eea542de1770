#include "LeadCyclePrep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "analysis/ApproxRecord.h"
#include "analysis/CycleDetection.h"
#include "analysis/CycleWaves.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "core/CodePage.h"

namespace talvesk::test {

using namespace analysis;

namespace {

bool traceOn(const WorkArea& wa) { return wa.StageTraceLevels[4] > 0; }

bool firstPass(const WorkArea& wa) { return wa.Approx.ApproxPass <= 1; }

double leftAngle(float slope) { return -std::atan(static_cast<double>(slope) / 2.0) * kDegreesPerRadian; }
double rightAngle(float slope) { return std::atan(static_cast<double>(slope) / 2.0) * kDegreesPerRadian; }

bool failLeadCycle(WorkArea& wa, int lead, int cycle) {
  wa.LeadCycleClass(lead, cycle) = 1;
  return false;
}

// The isoline reference sample: the defined mean before the column's onset,
// or in the first pass the lead's own onset Qn when that lies nearer the line
// of the lead's isoline segment.
int baseSample(WorkArea& wa, int lead, int cycle) {
  const ApproxRecord& ar = wa.Approx;
  int x0 = NearestDefinedSample(wa, lead, ar.QrsOnsetRef - 1);
  const int qn = wa.Qn(lead, cycle), izl = wa.izl(lead, cycle);
  const float uiz = wa.uiz(lead, cycle);
  if (x0 > 0 && firstPass(wa) && qn > 0 && wa.diz(lead, cycle) > 0 && uiz > kNoDrift) {
    const int atIzl = MeanAt(wa, lead, izl), atQn = MeanAt(wa, lead, qn), atX0 = MeanAt(wa, lead, x0);
    if (atIzl != kNoSample && atQn != kNoSample) {
      auto distance = [&](int x, int value) { return std::fabs(atIzl + (x - izl) * static_cast<double>(uiz) - value); };
      if (distance(qn, atQn) < distance(x0, atX0)) x0 = qn;
    }
  }
  if (qn == 0) wa.Qn(lead, cycle) = static_cast<std::int16_t>(x0);
  return x0;
}

// The left window end from the previous T end and the previous cycle's points.
int windowStart(WorkArea& wa, int column, int lead, int cycle, int x0) {
  const ApproxRecord& ar = wa.Approx;
  auto L = [&](int x) { return static_cast<int>(MeanAt(wa, lead, x)); };
  auto nds = [&](int x) { return static_cast<int>(NearestDefinedSample(wa, lead, x)); };
  int s = nds(wa.Xt(column, cycle - 1));
  if (cycle <= 1) return s;
  const int prev = cycle - 1;
  const int cp18 = wa.ColumnPoints.Point18(column, prev), cp20 = wa.ColumnPoints.Point20(column, prev);
  const int kp16 = wa.KeyPoints(lead, prev, 16), kp17 = wa.KeyPoints(lead, prev, 17);
  const int kp18 = wa.KeyPoints(lead, prev, 18), kp20 = wa.KeyPoints(lead, prev, 20);
  const bool prevUsable = wa.LeadCycleClass(lead, prev) == 0;
  if (s < cp20) {
    if (ar.RefPoint1 == 0 || ar.RefPoint1 >= cp20) {
      s = nds(cp20);
    } else {
      if (wa.RR(column, prev) > wa.R_R - wa.Op1) s = nds(ar.RefPoint1 - 5);
      if (s < cp18) s = nds(cp18);
    }
  } else if (s < cp18) {
    s = nds(cp18);
  } else if (prevUsable) {
    if (kp20 >= 1 && kp20 >= cp18) s = nds(kp20);
    else if (kp18 > 0 && kp18 >= cp18) s = nds(kp18);
  }
  // A previous T that ends on a slope: a few samples on may sit nearer the R level.
  if (kp18 > 0 && kp20 == kp18 && kp18 >= s) {
    const int q = kp17 >= 1 ? kp17 : (kp16 >= 1 ? kp16 : 0);
    const int h = q > 0 ? L(q) - L(kp18) : 0;
    if (std::abs(h) > 5) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        const int y = nds(attempt == 0 ? kp18 + 5 : s + 5);
        const int drop = L(s) - L(y);
        if (std::abs(L(x0) - L(y)) <= std::abs(L(x0) - L(s)) && ((h > 0 && drop > 2) || (h < 0 && drop < -2))) s = y;
      }
    }
  }
  if (prevUsable && kp20 > 0 && kp20 < s - 5) s = kp20;
  return s;
}

// A window start close before the onset is moved to the sample nearest the
// line from the previous R to the onset when the signal bends there.
// Returns 0 when no start before the onset exists.
int refineAgainstPreviousR(WorkArea& wa, int column, int lead, int cycle, int x0, int s) {
  ApproxRecord& ar = wa.Approx;
  const int xp = cycle > 1 ? wa.X6(column, cycle - 1) : 0;
  if (cycle <= 1 || x0 - s >= 30 || xp <= 0 || xp >= x0) return s;
  auto L = [&](int x) { return static_cast<int>(MeanAt(wa, lead, x)); };
  auto E = [&](int x) { return static_cast<int>(SampleAt(wa, lead, x)); };
  if (x0 <= s) {
    s = NearestDefinedSample(wa, lead, x0 - 5);
    if (x0 <= s) return 0;
  }
  const double slope1 = static_cast<double>(L(x0) - L(s)) / (x0 - s);
  const int base = E(xp);
  const double slope0 = static_cast<double>(L(x0) - base) / (x0 - xp);
  if (!(std::fabs(slope0) < 0.8 * std::fabs(slope1))) return s;
  int a = s - 5, b = s + 5;
  int da = E(a) - E(s), db = E(b) - E(s);
  if (da > 0)
    while (a > s - 10 && (E(a) < E(a - 1) || E(a) < E(a - 2))) --a;
  if (db > 0)
    while (b < s + 10 && (E(b) < E(b + 1) || E(b) < E(b + 2)) && b < x0) ++b;
  if (da < 0)
    while (a > s - 10 && (E(a - 1) < E(a) || E(a - 2) < E(a))) --a;
  if (db < 0)
    while (b < s + 10 && (E(b + 1) < E(b) || E(b + 2) < E(b)) && b < x0) ++b;
  da = E(a) - E(s);
  db = E(b) - E(s);
  ar.PDiff1 = wrap16(da);
  ar.PDiff2 = wrap16(db);
  if ((da > 3 && db > 3) || (da < -3 && db < -3) || std::abs(da) > 5 || std::abs(db) > 5) {
    if (static_cast<long>(da) * db > 0) b = s;
    auto distance = [&](int x) { return std::fabs(E(x) - (base + (x - xp) * slope0)); };
    int best = s;
    double bestDistance = distance(s);
    for (int x = a; x <= b; ++x) {
      if (distance(x) < bestDistance) {
        bestDistance = distance(x);
        best = x;
      }
    }
    s = NearestDefinedSample(wa, lead, best);
  }
  return s;
}

}  // namespace

std::vector<std::string> runStagesOneAndTwo(WorkArea& wa) {
  TempDir dir;
  wa.DataPath = dir.path();
  wa.ZaklFile.rewrite(dir / "t_zakl.txt");
  DetectCycles(wa);
  if (wa.AnalysisFailed == 0) MeasureCycleWaves(wa);
  wa.ZaklFile.close();
  std::vector<std::string> lines;
  std::string line;
  for (const char c : cp::cp1251ToUtf8(readFile(dir / "t_zakl.txt"))) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::unique_ptr<WorkArea> measuredToStageTwo(AnalysisRecord& record, std::vector<std::string>* zakl) {
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false);
  auto lines = runStagesOneAndTwo(*wa);
  if (zakl) *zakl = std::move(lines);
  return wa;
}

void prepareCycleReferences(WorkArea& wa, int column, int cycle) {
  ApproxRecord& ar = wa.Approx;
  const int cap = MeasuredSampleCount(wa) - 3;
  auto capped = [cap](int x) { return static_cast<std::int16_t>(std::min(x, cap)); };
  if (firstPass(wa)) {
    ar.QrsOnsetRef = wa.X6(column, cycle);
    ar.RefPoint13 = capped(ar.QrsOnsetRef + 40);
    ar.RefPoint1 = ar.RefPoint15 = ar.RefPoint18 = ar.RefPoint20 = 0;
    return;
  }
  ar.QrsOnsetRef = wa.ColumnPoints.Point6(column, cycle);
  ar.RefPoint1 = ar.RefPoint15 = ar.RefPoint18 = ar.RefPoint20 = 0;
  ar.RefPoint13 = capped(ar.QrsOnsetRef + 40);
  if (wa.Eks(column, cycle) != 0) return;
  const int prevEnd = cycle > 1 ? wa.Xt(column, cycle - 1) : 0;
  int p1 = 0;
  if (wa.ColumnPMark(column, cycle) != 0 && prevEnd > 0) p1 = prevEnd;
  if (wa.Op1 != 0) p1 = ar.QrsOnsetRef - wa.Op1;
  if (p1 != 0) {
    p1 = std::max(p1, 5);
    if (p1 <= prevEnd) p1 = prevEnd;
  }
  ar.RefPoint1 = static_cast<std::int16_t>(p1);
  auto expected = [&](std::int16_t op, std::int16_t& point) {
    if (op != 0) point = capped(ar.QrsOnsetRef - op);
  };
  expected(wa.Op13, ar.RefPoint13);
  expected(wa.Op15, ar.RefPoint15);
  expected(wa.Op18, ar.RefPoint18);
  expected(wa.Op20, ar.RefPoint20);
}

bool prepareLeadCycle(WorkArea& wa, int column, int lead, int cycle) {
  ApproxRecord& ar = wa.Approx;
  wa.CurrentLeadName = wa.LeadNames[lead].substr(0, 3);
  if (traceOn(wa))
    DebugLog(wa, "N=" + std::to_string(lead) + " " + wa.CurrentLeadName + "  Прох=" + std::to_string(ar.ApproxPass) +
                     "  istl=" + std::to_string(column) + " ci= " + std::to_string(cycle));
  ClearLeadCycleResults(wa, lead, cycle);
  ar.RemeasureMode = 0;
  if (wa.R(lead, cycle) == 0 || wa.isk(lead, cycle) >= 4) {
    wa.LeadCycleClass(lead, cycle) = 2;
    return false;
  }
  const int x0 = baseSample(wa, lead, cycle);
  if (x0 == 0) return failLeadCycle(wa, lead, cycle);  // a lead without one defined mean
  int s = windowStart(wa, column, lead, cycle, x0);
  s = refineAgainstPreviousR(wa, column, lead, cycle, x0, s);
  if (s == 0) return failLeadCycle(wa, lead, cycle);
  if (x0 <= s) {
    s = NearestDefinedSample(wa, lead, x0 - 5);
    if (s >= x0) return failLeadCycle(wa, lead, cycle);
  }
  ar.BaseX0 = static_cast<std::int16_t>(x0);
  ar.D1 = ar.D1Start = static_cast<std::int16_t>(s);
  ar.D2 = NearestDefinedSample(wa, lead, wa.Xt(column, cycle));
  ar.BaseY0 = MeanAt(wa, lead, x0);
  ar.BaseYD1 = MeanAt(wa, lead, s);
  ar.BaseYD2 = MeanAt(wa, lead, ar.D2);
  ar.BaseSlope = static_cast<float>(static_cast<double>(ar.BaseY0 - ar.BaseYD1) / (x0 - s));
  const bool raised = ar.BaseY0 - ar.BaseYD1 >= 13 && ar.BaseY0 - ar.BaseYD2 >= 13;
  ar.PqElevation = raised ? static_cast<std::int16_t>(ar.BaseY0 - ar.BaseYD1) : 0;
  ar.B0 = static_cast<float>(leftAngle(ar.BaseSlope));
  if (std::fabs(ar.B0) > 15 && x0 - s >= 15) return failLeadCycle(wa, lead, cycle);
  return true;
}

bool prepareRightSide(WorkArea& wa, int column, int lead, int cycle) {
  (void)column;
  ApproxRecord& ar = wa.Approx;
  ar.BaseY0 = MeanAt(wa, lead, ar.BaseX0);
  ar.BaseYD1 = MeanAt(wa, lead, ar.D1);
  ar.BaseYD2 = MeanAt(wa, lead, ar.D2);
  double slope = 0;
  if (ar.D2 > ar.BaseX0) slope = static_cast<double>(ar.BaseYD2 - ar.BaseY0) / (ar.D2 - ar.BaseX0);
  else if (ar.D1 < ar.BaseX0) slope = static_cast<double>(ar.BaseY0 - ar.BaseYD1) / (ar.BaseX0 - ar.D1);
  // The cycle's drift replaces a clearly steeper line (kNoDrift: the cycle has none).
  const float uiz = wa.uiz(lead, cycle);
  if (uiz > kNoDrift && std::fabs(uiz) < std::fabs(slope) - 0.1) slope = uiz;
  ar.BaseSlope = static_cast<float>(slope);
  ar.B0 = static_cast<float>(rightAngle(ar.BaseSlope));
  if (std::fabs(ar.B0) > 14) return failLeadCycle(wa, lead, cycle);
  return true;
}

void storeLeadCycleResults(WorkArea& wa, int column, int lead, int cycle) {
  (void)column;
  const ApproxRecord& ar = wa.Approx;
  for (int i = 1; i <= 30; ++i) {
    const double v = ar.CycleParams[i];
    wa.C3(lead, cycle, i) = static_cast<float>(i <= 14 ? v / 10 : (i <= 21 ? v : v / 250));
  }
  if (cycle < 1) return;
  for (int i = 1; i <= 20; ++i) wa.KeyPoints(lead, cycle, i) = ar.Points[i];
  for (int i = 1; i <= 15; ++i) wa.P3(lead, cycle, i) = static_cast<std::uint8_t>(ar.CycleFlags[i] & 0xFF);
  wa.PonTAmplitude(lead, cycle) = ar.Point19Height;
  wa.PPositionTP(lead, cycle) = ar.TWavePPos;
  wa.POnsetTP(lead, cycle) = ar.TWavePOnset;
  wa.PAmplitudeTP(lead, cycle) = ar.TWavePAmp == -32768 ? 0 : static_cast<std::int16_t>(std::abs(ar.TWavePAmp));
  wa.PSpikeTP(lead, cycle) = ar.TWavePSpike;
  wa.TPolarity(lead, cycle) = ar.TPolarityMark;
  wa.PAmplitudeBL(lead, cycle) = ar.ExtraPAmp;
}

void runLeadCycle(WorkArea& wa, int column, int lead, int cycle, const LeadCycleSearches& searches) {
  ApproxRecord& ar = wa.Approx;
  auto usable = [&] { return wa.LeadCycleClass(lead, cycle) == 0; };
  auto sideFailed = [&](const char* side) {
    // "aппроксимация" begins with a Latin a, as the system has always written it.
    if (traceOn(wa)) DebugLog(wa, std::string("Невозможна aппроксимация ") + side + "  в отв." + wa.CurrentLeadName);
  };
  int k = 0;
  if (prepareLeadCycle(wa, column, lead, cycle)) {
    if (searches.CheckTremor) {
      searches.CheckTremor(wa, lead, cycle, -1);
      if (!usable()) sideFailed("слева");
    }
    if (searches.LeftPart1 && usable()) searches.LeftPart1(wa, k, lead, cycle);
    if (searches.LeftPart2 && usable()) searches.LeftPart2(wa, column, lead, cycle, k);
    if (usable() && prepareRightSide(wa, column, lead, cycle)) {
      if (searches.CheckTremor) {
        searches.CheckTremor(wa, lead, cycle, +1);
        if (!usable()) sideFailed("справа");
      }
      if (searches.RightPart1 && usable()) searches.RightPart1(wa, k, lead, cycle);
      if (searches.RightPart2 && usable()) {
        searches.RightPart2(wa, k, column, lead, cycle);
        if (usable()) {
          if (ar.CycleParams[4] == 0 && ar.CycleParams[7] == 0 && ar.CycleParams[10] == 0) wa.LeadCycleClass(lead, cycle) = 1;
          else if (wa.Trem[lead] >= 5) ar.CycleFlags[2] = 0;
        }
      }
    }
  }
  storeLeadCycleResults(wa, column, lead, cycle);
}

void runApproximationPass(WorkArea& wa, const LeadCycleSearches& searches) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    for (int cycle = 1; cycle <= cycleCount(wa, column); ++cycle) {
      if (wa.X6(column, cycle) <= 0) {
        for (int k = 1; k <= wa.ChannelCount; ++k)
          if (const int lead = columnLead(wa, column, k)) wa.LeadCycleClass(lead, cycle) = 2;
        continue;
      }
      prepareCycleReferences(wa, column, cycle);
      for (int k = 1; k <= wa.ChannelCount; ++k)
        if (const int lead = columnLead(wa, column, k)) runLeadCycle(wa, column, lead, cycle, searches);
    }
  }
}

}  // namespace talvesk::test
