#include "analysis/QrsStMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/ApproxGeometry.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

class QrsStMeasure {
 public:
  QrsStMeasure(WorkArea& wa, int lead)
      : m_wa(wa), m_ar(wa.Approx), m_lead(lead), m_n(MeasuredSampleCount(wa)), m_means(wa, wa.LeadsMean5, lead),
        m_samples(wa, wa.EcgSamples, lead), m_angles(WholeAngles::ofThread()) {}

  void run();

 private:
  int lm(int x) const { return m_means(x); }
  int e(int x) const { return m_samples(x); }
  bool defined(int x) const { return lm(x) != kNoSample; }
  int height(int x) const { return HeightAt(m_ar, m_means, x); }
  int nds(int x) const { return NearestDefinedSample(m_wa, m_lead, x); }
  int cross(int i, int j);
  [[gnu::noinline]] int newCrossing(int i, int j, std::uint64_t key);
  std::int16_t& p(int n) { return m_ar.Points[n]; }
  std::int16_t& ph(int n) { return m_ar.PointHeights[n]; }
  float& param(int i) { return m_ar.CycleParams[i]; }
  std::int16_t& flag(int i) { return m_ar.CycleFlags[i]; }
  void clear(int n) { p(n) = 0, ph(n) = 0; }
  // Point `to` takes the place and height of point `from`.
  void copy(int from, int to) { p(to) = p(from), ph(to) = ph(from); }
  int S() const { return m_wa.StepSign; }

  // The rare steps are cold: out of the hot code the measures run for nearly
  // every lead-cycle, which then spans fewer cache lines.
  bool rLostInNoise();
  [[gnu::cold]] void rereadLostR();
  int measureQ();
  void measureR(int qe, int& w, int& v);
  [[gnu::cold]] void measureSecondApex(int qe, int d, int& w, int& v);
  void measureS();
  void measureDurations(int w, int v);
  void measureSHalfWidth();
  void measureSt();
  bool flatSt();
  void slopedSt();
  [[gnu::cold]] void searchTOnset(int b);

  WorkArea& m_wa;
  ApproxRecord& m_ar;
  int m_lead;
  int m_n;
  LeadRow m_means, m_samples;  // MeanAt and SampleAt of the lead
  WholeAngles& m_angles;
  // The crossings already found. A crossing reads nothing but the two points'
  // places and heights (the key holds the four 16-bit words whole), the
  // isoline and the lead's means. The measures never change the means, and
  // a move of the isoline forgets the crossings: the R width and the S
  // duration ask some pairs twice and get the answer of the first walk.
  struct Crossing {
    std::uint64_t key;
    int answer;
  };
  std::array<Crossing, 6> m_crossings;  // at most six crossings per lead-cycle
  int m_crossingCount = 0;
};

// The look-up in line, the walk of a new pair out of it.
inline int QrsStMeasure::cross(int i, int j) {
  auto word = [](std::int16_t v, int shift) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)) << shift; };
  const std::uint64_t key = word(p(i), 0) | word(p(j), 16) | word(ph(i), 32) | word(ph(j), 48);
  for (int n = 0; n < m_crossingCount; ++n)
    if (m_crossings[n].key == key) return m_crossings[n].answer;
  return newCrossing(i, j, key);
}

int QrsStMeasure::newCrossing(int i, int j, std::uint64_t key) {
  const int answer = PointIsolineCrossing(m_wa, m_lead, i, j);
  if (m_crossingCount < static_cast<int>(m_crossings.size())) m_crossings[m_crossingCount++] = {key, answer};
  return answer;
}

void QrsStMeasure::run() {
  if (rLostInNoise()) [[unlikely]] rereadLostR();
  const int qe = measureQ();
  int w = 0, v = 0;
  measureR(qe, w, v);
  measureS();
  measureDurations(w, v);
  measureSHalfWidth();
  measureSt();
}

// Q1. An R no higher than the Q by a margin that grows with the tremor.
bool QrsStMeasure::rLostInNoise() {
  const double r = ph(9) - ph(7);
  const int trem = m_wa.Trem[m_lead], asin = m_wa.Asin[m_lead];
  // The diagnosis groups are read only when the last test comes to them.
  auto group = [this] {
    const int groups[4] = {headerWord(m_wa.RecordHeader, header::DiagnosCode1),
                           headerWord(m_wa.RecordHeader, header::DiagnosCode2), m_wa.AnalysisGroup1, m_wa.AnalysisGroup2};
    return std::any_of(std::begin(groups), std::end(groups), [](int g) { return g == 6 || g == 7 || g == 12; });
  };
  // Each test's tremor and noise bounds first: mostly they fail, and the
  // margin is then not worked out (every operand but group() is a plain
  // comparison, so the order changes no answer).
  return r < 2.4 || (trem > 2 && r - 0.5 * trem < 2.4) || ((trem > 4 || asin > 7) && r - 0.25 * trem < 4.0) ||
         ((trem > 2 || asin > 3) && r - 0.5 * trem < 5.0 && group());
}

void QrsStMeasure::rereadLostR() {
  if (ph(11) > 10 && ph(11) > -ph(10) && ph(11) > -ph(7)) {
    // The R' is the R.
    if (ph(7) > ph(10)) {
      const bool hadQ = p(7) != 0;
      copy(10, 7);
      if (!hadQ) {
        copy(9, 6);
        copy(9, 8);
      }
    }
    copy(11, 9);
    clear(10);
    clear(11);
  } else {
    if (ph(9) < ph(6) - 8) flag(2) = 2;
    if (ph(7) < -4) {
      // A QS complex.
      clear(7);
      clear(9);
      copy(6, 8);
    } else {
      // The R only continues the onset.
      clear(7);
      copy(9, 6);
      copy(9, 8);
      clear(9);
    }
  }
  if (flag(2) == 2 && ph(9) > 4 && ph(9) < 40 && ph(9) < -ph(10)) flag(2) = 0;
}

// Q2. Q depth and duration; returns where the Q ends (point 8 without a Q).
int QrsStMeasure::measureQ() {
  if (p(7) > 0 && p(6) > 0) {
    param(4) = static_cast<float>(-ph(7));
    if (param(4) < 3.0) param(4) = 0;
  }
  if (!(param(4) > 0)) return p(8);
  int qs = p(7), lastDefined = 0;
  for (int x = p(6) - 1; x <= p(7); ++x) {
    if (e(x) - IsolineAt(m_ar, x) < -2.0) {
      qs = lastDefined > 0 ? lastDefined : x;
      break;
    }
    if (defined(x)) lastDefined = x;
  }
  const int qe = p(9) > 0 ? cross(7, 9) : (p(11) > 0 ? cross(7, 11) : p(13));
  param(26) = static_cast<float>(qe - qs);
  return qe;
}

// Q3. R and R': which apexes are real, their heights and the R width w (and
// the S width v between two real apexes).
void QrsStMeasure::measureR(int qe, int& w, int& v) {
  if (p(11) == 0 || p(9) == 0) {
    const int apex = p(11) == 0 ? 9 : 11;
    if (ph(apex) > 0) {
      param(apex == 9 ? 5 : 6) = ph(apex);
      param(7) = ph(apex);
      const int e = p(12) > 0 && ph(12) < 0 ? cross(12, apex) : p(13);
      w = e - qe;
    }
    flag(3) = param(7) > 0 ? 2 : 1;
    return;
  }

  const int d = ph(11) - (p(12) != 0 ? ph(12) : ph(13));
  const int g = (p(12) != 0 ? p(12) : p(13)) - p(11);
  const bool rightChest = m_lead == 7 || m_lead == 8;
  if (d <= 20 && g <= 10 && ph(12) >= 0 && (!rightChest || d <= 5)) [[likely]] {
    // A terminal notch on the way to J.
    if (p(13) - p(11) > 6 && d <= 10) {
      if (p(14) == 0) p(14) = p(13);
      p(13) = p(11);
    }
    flag(3) = 2;
    flag(4) = 3;
    if ((d > 2 && g > 1) || (d == 2 && g > 2)) flag(14) = 2;
    if ((d > 10 && g > 2) || (d > 20 && g > 1)) flag(6) = 6;
    clear(11);
    param(5) = param(7) = ph(9);
    copy(10, 12);
    clear(10);
    w = cross(12, 9) - qe;
    return;
  }
  measureSecondApex(qe, d, w, v);
}

// Q3 with an R' of its own, neither one apex nor a terminal notch.
void QrsStMeasure::measureSecondApex(int qe, int d, int& w, int& v) {
  if (ph(11) < 5) {
    // A small R'.
    if (ph(9) < ph(6) - 10) flag(2) = 2;
    if (flag(3) == 5) flag(3) = 2;
    else flag(4) = 3;
    const int end = p(12) != 0 ? p(12) : p(13);
    int x = p(10);
    for (int s = p(11); s > p(10); --s) {
      if (defined(s - 1) && !(lm(s - 1) > lm(end) - 3)) {
        x = s;
        break;
      }
    }
    int y = p(13);
    for (int s = end; s < p(13); ++s) {
      if (defined(s + 1) && lm(s + 1) >= lm(p(11)) + 3) {
        y = s;
        break;
      }
    }
    if (y - x >= 2 || (ph(11) - ph(10) >= 5 && ph(11) - ph(12) >= 5)) flag(6) = 6;
    clear(11);
    param(5) = param(7) = ph(9);
    if (p(12) == 0 || (p(10) != 0 && ph(10) < ph(12))) copy(10, 12);
    clear(10);
    w = cross(12, 9) - qe;
    return;
  }
  const int trem = m_wa.Trem[m_lead];
  const bool real = m_wa.VerificationMode != 0 || ph(10) <= -5 ||
                    (d >= 40 && ph(9) - trem >= 10 && ph(9) - ph(10) >= 20 && ph(11) - ph(10) >= 20) ||
                    (ph(10) <= 15 && ph(9) - ph(10) >= 20 && ph(11) - ph(10) >= 20);
  const int end = p(12) > 0 && ph(12) < 0 ? cross(12, 11) : p(13);
  if (real) {
    if (ph(10) > 0) ph(10) = 0;
    flag(3) = 5;
    param(6) = ph(11);
    if (ph(9) > 0) param(5) = ph(9);
    param(7) = std::max(ph(9), ph(11));
    const int c9 = cross(10, 9), c11 = cross(10, 11);
    w = (c9 - qe) + (end - c11);
    v = c11 - c9;
    return;
  }
  // Two apexes of one notched R.
  if (flag(3) == 5) flag(3) = 2;
  else flag(4) = 3;
  if (ph(11) - ph(9) > 30 && ph(9) - ph(10) < 12 && ph(10) > m_ar.MinWaveHeight) flag(2) = 2;
  if (p(11) - p(10) >= 2 && p(10) - p(9) >= 2 && (p(11) - p(10) >= 4 || ph(11) - ph(10) >= 3) &&
      (p(10) - p(9) >= 4 || ph(9) - ph(10) >= 3) && ph(9) >= 6)
    flag(6) = 6;
  clear(10);
  w = end - qe;
  if (ph(11) > ph(9)) copy(11, 9);
  param(5) = param(7) = ph(9);
  clear(11);
}

// Q4. S and S' depths.
void QrsStMeasure::measureS() {
  if (p(10) == 0) {
    if (ph(12) < 0) param(9) = param(10) = static_cast<float>(-ph(12));
  } else {
    param(8) = static_cast<float>(-ph(10));
    if (ph(12) < 0) param(9) = static_cast<float>(-ph(12));
    param(10) = std::max(param(8), param(9));
  }
  if (flag(3) == 5) {
    flag(3) = 2;
    if (param(5) > 3.0 && (param(6) > 10.0 || (param(6) > param(5) / 2 && param(6) > 5.0))) flag(6) = 5;
    else if (param(9) > 3.0) flag(6) = 6;
  }
}

// Q5. QRS duration, S duration, R width minus S width, apex half width.
void QrsStMeasure::measureDurations(int w, int v) {
  int last = 0;
  for (int n = 9; n <= 12; ++n) last = std::max<int>(last, p(n));
  int x = p(13);
  if (last > 0 && p(13) > last) {
    // The QRS ends where the steep return to the ST flattens out.
    const int lower = p(13) - static_cast<int>(roundHalfEvenByMode(0.7 * (p(13) - last)));
    int prev = p(13);
    for (int s = p(13) - 1; s >= lower && s >= 1; --s) {
      if (!defined(s)) continue;
      if (std::abs(lm(prev) - lm(s)) > 3 * (prev - s)) {  // whole numbers: as in double
        x = prev;
        break;
      }
      prev = s;
      x = s;
    }
  }
  param(28) = static_cast<float>(x - p(8));

  if (p(12) != 0 || (p(10) != 0 && ph(10) < 0)) {
    if (ph(9) <= 0 && ph(11) <= 0) {
      param(27) = param(28);
      v = x - p(8);
    } else {
      int a = 0, b = 0;
      if (p(12) == 0) {
        a = cross(10, 9);
        b = ph(11) <= 0 ? x : cross(10, 11);
      } else {
        a = ph(11) <= 0 ? cross(12, 9) : cross(12, 11);
        b = x;
      }
      param(27) = static_cast<float>(b - a);
      if (ph(12) < 0) v += b - a;
    }
  }
  param(22) = static_cast<float>(w - v);
  MeasureApexHalfWidth(m_wa, m_lead);
  if (param(23) < 0 || param(23) > param(28)) param(23) = 0;
}

// Q6. Width of the S at half its depth, on the samples.
void QrsStMeasure::measureSHalfWidth() {
  int trough = 0;
  if (p(10) != 0 && p(12) == 0) trough = 10;
  else if (p(12) != 0 && p(10) == 0) trough = 12;
  else if (p(10) != 0 && p(12) != 0)
    trough = (ph(10) < ph(12) && ph(11) < 10) || (ph(10) < 3 * ph(12) && ph(12) > -20) ? 10 : 12;
  if (trough == 0) return;
  int start = p(9) != 0 ? p(9) : p(6);
  if (trough == 12 && p(11) > 0 && ph(11) > 10) start = p(11);
  const int bottom = p(trough);
  const long half = e(p(6)) + halfToEven(ph(trough));
  // A sample inside the S lies 10 below the edge's sample and no higher than
  // the half level: no higher than the lower of the two bounds.
  const long leftBound = std::min<long>(e(p(6)) - 10, half), rightBound = std::min<long>(e(p(13)) - 10, half);
  int l = 0, r = 0;
  // The scans read samples start + 1 .. bottom - 1 and bottom + 1 .. p(13);
  // where all of them lie on the record (nearly always) they read the row
  // itself, without a bounds test per sample.
  auto scan = [&](auto sample) {
    auto inside = [&](int s, long bound) {
      const int v = sample(s);
      return v != kNoSample && v <= bound;
    };
    for (int s = start + 1; s < bottom; ++s)
      if (inside(s, leftBound)) {
        l = s;
        break;
      }
    for (int s = p(13); s > bottom; --s)
      if (inside(s, rightBound)) {
        r = s;
        break;
      }
  };
  const int from = std::min(start + 1, bottom + 1), to = std::max(bottom - 1, static_cast<int>(p(13)));
  WithLeadRow(m_samples, from, to, scan);
  if (l == 0 || r == 0) return;
  param(30) = static_cast<float>(r - l + 1);
  if (param(30) < 0 || param(30) > param(28)) param(30) = 0;
}

void QrsStMeasure::measureSt() {
  flag(12) = 1;
  param(12) = ph(13);
  if (p(16) == 0) return;

  // S2. T height over the ST.
  if (p(15) > 0) {
    param(11) = static_cast<float>(ph(16) - ph(15));
  } else if (p(14) > 0) [[unlikely]] {
    param(11) = 0;
  } else {
    const int mid = nds(p(13) + halfToEven(p(16) - p(13)));
    if (mid > 0) {
      m_ar.BaseX0 = static_cast<std::int16_t>(mid);
      m_crossingCount = 0;  // the crossings lay on the isoline before
    }
    param(11) = static_cast<float>(lm(p(16)) - lm(m_ar.BaseX0));
  }
  // S3. A drop right after J lowers the J height.
  if (flag(14) != 2 && ph(13) >= 5 && ph(16) - ph(13) > 15) [[unlikely]] {
    int s = p(13) + 3;
    while (s <= m_n && !defined(s)) ++s;
    if (s <= m_n && lm(p(13)) > lm(s)) {
      flag(14) = 2;
      ph(13) = static_cast<std::int16_t>(ph(13) - (lm(p(13)) - lm(s)));
    }
  }
  if (!flatSt()) [[unlikely]] slopedSt();

  // S6.
  if (param(9) + param(12) < 5.0 && flag(14) != 2) [[unlikely]] {
    param(10) = param(8);
    param(9) = 0;
  }
  if (S() > 0 && ph(16) > 60 && p(16) - p(13) <= 55 && param(20) <= -4.0 && param(9) < 50.0) flag(14) = 2;
}

// S4. A flat stretch of the ST within 35 samples of J gives the ST level.
bool QrsStMeasure::flatSt() {
  const int end = p(15) != 0 ? p(15) : p(16) - 10;
  // The first defined sample from J + 5 on that lies a whole number of
  // five-sample steps before the end: the first such step, then step by step.
  int s = p(13) + 5;
  if (s <= end) {
    s += (end - s) % 5;
    while (s <= end && !defined(s)) s += 5;
  }
  int flat = 0;
  for (; s <= end; s += 5) {
    if (!(std::abs(lm(s + 5) - lm(s)) <= 1 && (std::abs(lm(s + 10) - lm(s)) <= 1 || std::abs(lm(s + 5) - lm(s + 10)) <= 1)))
      continue;
    if (std::abs(lm(s + 15) - lm(s)) <= 2 || std::abs(lm(s + 15) - lm(s + 10)) <= 1) {
      flat = s;
      break;
    }
    if (std::abs(lm(s - 5) - lm(s)) <= 1) {
      flat = s - 5;
      break;
    }
  }
  if (flat == 0 || flat - p(13) > 35) return false;
  param(12) = static_cast<float>(thirdRounded(height(flat) + height(flat + 5) + height(flat + 10)));
  if (p(14) == 0 && p(15) == 0) param(11) = ph(16) - param(12);
  p(14) = 0;
  param(20) = 0;
  param(19) = static_cast<float>(m_angles(lm(flat + 15) - lm(flat), 30));
  return true;
}

// S5. The ST level, angle and bend from the ST end and the T onset.
void QrsStMeasure::slopedSt() {
  const int s = S();
  if (p(14) >= p(16) || p(14) - p(13) < 9) p(14) = 0;
  int b = nds(p(13) + 5);
  const int a = p(15) != 0 ? (p(15) - p(13) > 30 ? nds(p(15) - 10) : p(15)) : p(16);
  if (a > b) param(19) = static_cast<float>(m_angles(lm(a) - lm(b), 2 * (a - b)));

  if (p(14) > 0) {
    const int q = p(15) != 0 ? p(15) : a;
    const double u = m_angles(lm(q) - lm(p(14)), 2 * (q - p(14)));
    const double t = m_angles(lm(p(14)) - lm(p(13)), 2 * (p(14) - p(13)));
    param(20) = static_cast<float>(t - u);
    if (t * u < 0 && std::fabs(t) > 6 && std::fabs(u) > 6) flag(12) = t > 0 ? 4 : 5;
    else if (p(14) - p(13) >= 10 && std::fabs(t) < std::fabs(param(19))) param(19) = static_cast<float>(t);
    const bool lowerThanSt = (p(15) == 0 || (std::fabs(param(20)) > 6 && std::fabs(u) < std::fabs(t))) && s * u < 6 &&
                             std::abs(ph(14)) < std::fabs(param(12));
    const bool deepBend = (ph(15) * s < 0 || ph(14) * s < 0) && (ph(15) * s < ph(13) * s || ph(14) * s < ph(13) * s) &&
                          (std::abs(ph(14)) > std::fabs(param(12)) || std::fabs(t) > 10);
    if (lowerThanSt || deepBend) param(12) = ph(14);
    return;
  }

  if (p(15) == 0) searchTOnset(b);
  if (p(15) - p(13) >= 15) {
    const int q = p(15) - p(13) >= 25 ? nds(p(15) - 5) : p(15);
    if (q - b < 20) b = p(13);
    const int m = nds(halfToEven(b + q));
    param(20) = static_cast<float>(m_angles(lm(m) - lm(b), 2 * (m - b)) - m_angles(lm(q) - lm(m), 2 * (q - m)));
  }
}

// S5 without a T onset: the sharpest increase of the rise toward the T, and
// the ST angle up to it from b.
void QrsStMeasure::searchTOnset(int b) {
  const int s = S();
  int g = nds(p(13) + 15);
  const int level = lm(g);
  int best = 0;
  // g moves right by at least 5 samples a step and stops at the record's end.
  while (g < p(16) && best < 4 && s * (lm(g) - level) < 20) {
    const int a1 = s * (lm(nds(g + 5)) - lm(g));
    const int a0 = s * (lm(g) - lm(nds(g - 5)));
    if (a1 > 0 && a1 - a0 > best) {
      p(15) = static_cast<std::int16_t>(g);
      best = a1 - a0;
    }
    if (a1 <= 1) {
      p(15) = 0;
      best = 0;
    }
    int next = g + 5;
    while (next <= m_n && !defined(next)) ++next;
    if (next > m_n) break;
    g = next;
  }
  if (p(15) == 0) p(15) = static_cast<std::int16_t>(nds(g - 5));
  if (p(15) >= b + 10) param(19) = static_cast<float>(m_angles(lm(p(15)) - lm(b), 2 * (p(15) - b)));
}

}  // namespace

void MeasureQrsAndSt(WorkArea& wa, int lead) { QrsStMeasure(wa, lead).run(); }

}  // namespace talvesk::analysis
