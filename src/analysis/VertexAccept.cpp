// Acceptance of a QRS candidate of the vertex scan: its baseline-shift grade,
// rearranged points on records of few channels, the size tests against the
// lead's reference swing, the tests against the previous vertex (T waves,
// noise, the tail of the previous complex, a better complex replacing it), and
// the storing of the accepted complex with its measures.

#include <algorithm>
#include <cstdlib>

#include "analysis/VertexScanImpl.h"

namespace talvesk::analysis::detail {

// Runs from accept() only: inlined there, it shares the reads of the
// candidate's samples and members that accept() has made already.
[[gnu::always_inline]] inline int LeadVertexScan::baselineGrade() const {
  const int q = x(v) - x(e);
  const int rise = x(p) - x(v);
  if ((q > 80 && (SW < 2 * q || rise < q)) || SW < 1.4 * q) return q > 0.8 * SW ? 2 : 1;
  if (q < -100 || (q < -75 && q < -0.7 * SW) || (q < -40 && q < -0.8 * SW) || q < -0.9 * SW) return 2;
  return 0;
}

int LeadVertexScan::steepestDrop() const {
  const int lo = std::min(A, B), hi = std::max(A, B);
  if (hi - lo < 11) return SW;
  return readingWithin(lo, hi, [lo, hi](const auto& x) {  // reads lo .. hi
    int best = 0;
    for (int k = lo; k <= hi - 5; ++k) {
      const int xk = x(k);
      for (int j = k + 5; j <= std::min(k + 10, hi); ++j) best = std::max(best, xk - x(j));
    }
    return best;
  });
}

int LeadVertexScan::apexSharpness() const {
  if (x(e) - x(t) < x(p) - x(v)) return 2 * x(p) - x(std::max(v, p - 5)) - x(std::min(t, p + 5));
  return x(std::max(p, t - 5)) + x(std::min(e, t + 5)) - 2 * x(t);
}

// Runs from accept() only: inlined there, it shares the reads of the
// candidate's samples and members that accept() has made already.
[[gnu::always_inline]] inline int LeadVertexScan::noiseSum() const {
  if (!oneChannel() || searchBack()) return 0;
  int sum = 0;
  int q = std::max(v - 50, 3);
  if (hasPrev()) q = std::max(q, prevST() + 2);
  while (q < e + 50 && q < searchEnd() - 5) {
    if (x(q) - x(q - 2) > 1 && x(q) - x(q + 2) > 1) {
      // A bump: from its top down to both feet.
      const bool before = q < v;
      const int leftStop = before ? 3 : e;
      const int rightStop = before ? p : e + 50;
      int a = q - 2;
      while (a > leftStop && x(a - 1) < x(a)) --a;
      int b = q + 2;
      while (b < rightStop && x(b + 1) < x(b)) ++b;
      sum += (x(q) - x(a)) + (x(q) - x(b));
      q = b + 1;
    } else {
      ++q;
    }
    if (q > v - 2 && q < e) q = e + 5;
  }
  return sum;
}

bool LeadVertexScan::fallingRunOnset() {
  // Going left from the apex: runs along which the signal falls to the right.
  int bestDrop = -1, bestEnd = 0;
  int k = p;
  while (k >= v + 2) {
    if (x(k) <= x(k - 1) && x(k - 1) <= x(k - 2)) {
      int j = k;
      while (j - 2 >= v && j > v + 2 && (x(j) <= x(j - 1) || x(j) <= x(j - 2))) --j;
      const int drop = x(j) - x(k);
      if (drop > bestDrop) bestDrop = drop, bestEnd = k;
      k = j - 1;
    } else {
      --k;
    }
  }
  if (bestEnd == 0 || bestEnd <= v) return false;
  v = bestEnd;  // the onset moves to the lower end of the largest fall
  return true;
}

bool LeadVertexScan::risingRunOnset() {
  int bestRise = 0, bestStart = 0, bestEnd = 0;
  int k = p;
  while (k <= t - 4) {
    if (x(k) < x(k + 1) && x(k + 1) < x(k + 2)) {
      int j = k + 2;
      while (j < t - 2 && (x(j) < x(j + 1) || x(j) < x(j + 2))) ++j;
      const int rise = x(j) - x(k);
      if (rise > bestRise) bestRise = rise, bestStart = k, bestEnd = j;
      k = j + 1;
    } else {
      ++k;
    }
  }
  if (bestRise <= 4 || bestEnd <= p) return false;
  v = bestStart;
  p = bestEnd;
  return true;
}

bool LeadVertexScan::sharpFarComplex() const {
  // Steep sides and a sharp bend on the side of the larger wave.
  auto bend = [&](int k, bool nearEnd) {
    if (k < 6 || (nearEnd && k >= searchEnd() - 5)) return 0;
    return x(k - 5) + x(k + 5) - 2 * x(k);
  };
  auto slope = [](int rise, int span) { return span > 0 ? static_cast<double>(rise) / span : 0.0; };
  double s1, s2;
  int c1, c2, at;
  if (x(v) - x(t) < x(p) - x(v)) {
    s1 = slope(x(p) - x(v), p - v);
    s2 = slope(SW, t - p);
    c1 = bend(v, false);
    c2 = bend(t, true);
    at = p;
  } else {
    s1 = slope(SW, t - p);
    s2 = slope(x(v) - x(t), e - t);
    c1 = bend(p, false);
    c2 = bend(e, true);
    at = t;
  }
  const int m = m_ctx.regularInterval;
  const bool late = at - prevR() > 100 || (m > 0 && at - prevR() > m - 20);
  return late && (s1 > 2.3 || s2 > 2.3) && (std::abs(c1) > 13 || std::abs(c2) > 13);
}

LeadVertexScan::Verdict LeadVertexScan::accept() {
  const int T = m_wa.VertexRefSwing[m_ctx.lead];
  const int q = x(v) - x(e);
  m_grade = baselineGrade();

  // Records of few channels: a shifted baseline may mean the points belong to
  // a neighbouring wave.
  if (m_wa.ChannelCount < 6 && !searchBack() && m_grade > 0) {
    if (a2 > 0 && a2 < t0 &&
        (std::abs(x(t0) - x(e)) < std::abs(x(v) - x(t0)) || x(a2) - x(v) < x(p) - x(t0) ||
         (hasPrev() && a2 <= prevST()))) {
      v = t0;
      a2 = 0;
      return Verdict::Restart;
    }
    if (a3 > 0 && p < t1) {
      if (std::abs(x(v) - x(t1)) < std::abs(x(t1) - x(e)) || x(a3) - x(t1) < x(p) - x(v)) {
        e = t1;
        a3 = 0;
        t = std::min(t, t1);
      } else {
        v = t1;
        p = a3;
        if (t < p) t = e;
        a3 = 0;
      }
      return Verdict::Restart;
    }
    if (q < 1 || x(p) - x(v) >= 0.15 * SW) {
      if (q < 0 && p - v > 20 && fallingRunOnset()) return Verdict::Restart;
    } else {
      const int level = hasPrev() ? x(prevST()) - x(p) : x(std::max(v - 100, 2)) - x(v);
      if ((SW < level || x(p) - x(v) < 0.05 * SW || e - v > 60) && risingRunOnset()) return Verdict::Restart;
    }
  }

  m_noise = noiseSum();
  const int N = m_noise;

  if (hasPrev() && p <= prevST()) return Verdict::Drop;
  if (oneChannel() && a3 > 0) {
    const int r = x(a3) - x(e) < x(a3) - x(t1) ? t1 : e;
    if (3 * (x(a3) - x(r)) < N) {
      e = t1;
      a3 = 0;
      t = std::min(t, t1);
      return Verdict::Restart;
    }
  }
  if (oneChannel() && a2 > 0) {
    const int r = x(a2) - x(v) < x(a2) - x(t0) ? t0 : v;
    const int h = x(a2) - x(r);
    const bool keep = 3 * h >= N && (2 * h >= N || !hasPrev() || p - prevR() >= m_ctx.regularInterval);
    if (!keep) {
      v = t0;
      a2 = 0;
      return Verdict::Restart;
    }
  }

  // Size tests.
  if (oneChannel() && hasPrev() && p - prevR() < 31 && t - p < 20) {
    if (SW > prevDW()) return Verdict::ReplaceTakingOnset;
    return Verdict::Drop;
  }
  const int rise = x(p) - x(v), fall = x(e) - x(t);
  if (t - p < 4 && (m_grade > 0 || (x(p - 5) - x(p - 2) > SW / 2.0 && x(p + 5) - x(p + 7) > SW / 2.0)))
    return Verdict::Drop;
  // (The swing's own bound first: a large complex skips the divisions.)
  if ((SW < 15 && SW < T / 1.4) || (SW < 18 && SW < T / 1.6) || (SW < 25 && SW < T / 2.0)) return Verdict::Drop;
  if (!oneChannel() && ((SW < 26 && SW < T / 1.6) || (SW < 50 && SW < T / 1.85))) return Verdict::Drop;
  if (oneChannel() && SW < T / 1.85 && SW < 50 && 3 * SW < N) return Verdict::Drop;
  if (oneChannel() && !searchBack() && m_grade > 0 && (rise < 0.1 * SW || fall < 0.15 * SW) &&
      ((m_grade == 2 && rise < 0.1 * SW && fall < 0.15 * SW) || (rise < 0.6 * q && fall < 0.6 * q) ||
       (rise < q && fall < q && e - v > 60)))
    return Verdict::Drop;

  if (!hasPrev()) return Verdict::Store;
  return againstPrevious();
}

// Runs from accept() only: inlined there, it shares the reads of the
// candidate's samples and members that accept() has made already.
[[gnu::always_inline]] inline LeadVertexScan::Verdict LeadVertexScan::againstPrevious() {
  const int T = m_wa.VertexRefSwing[m_ctx.lead];
  const int N = m_noise;
  const int q = x(v) - x(e);
  const int rise = x(p) - x(v);
  // The apex sharpness and the steepest drop only read the row and the
  // candidate's points (apexSharpness the apex, trough, onset and end,
  // steepestDrop the chosen apex and trough), which nothing below changes
  // before their last use: each is measured when a test first needs it, and
  // most candidates far from the previous complex need neither.
  int sharpness = 0, drop = 0;
  bool sharpnessKnown = false, dropKnown = false;
  auto C = [&] {
    if (!sharpnessKnown) sharpness = apexSharpness(), sharpnessKnown = true;
    return sharpness;
  };
  auto D = [&] {
    if (!dropKnown) drop = steepestDrop(), dropKnown = true;
    return drop;
  };
  const int width = t - v;

  if (oneChannel() && !searchBack()) {
    if ((rise < 0.1 * SW && SW < x(prevQ0()) - x(v)) || (m_grade == 2 && std::abs(q) > T && SW < 25) ||
        (3 * SW < N && SW < 15) || (4 * (SW - q) < N && SW - q < 18))
      return Verdict::Drop;
  }
  // The same complex as the previous one, seen again.
  if (width > 30 && prevS0() - prevQ0() > 30 && (v - prevST() < 60 || p - prevR() < 88) &&
      std::abs(x(p) - x(prevR())) < 20 && std::abs(x(t) - x(prevS0())) < 20 && SW > 50 && C() > 20)
    return Verdict::Store;

  // Overlapping the previous complex: its tail.
  if (v <= prevST() + 2 && (m_grade > 0 || (t - p > 30 && prevS0() - prevR() < t - p) || width > 60)) {
    for (int k = p; k <= t - 5; ++k) {
      if (x(k) - x(k + 5) < 2) {
        if (k + 5 > m_prevTrough) t = k + 5;
        break;
      }
    }
    return Verdict::Drop;
  }
  // Close and flat, or big and near: only a clearly larger complex replaces it.
  if ((v - prevST() < 35 && p - prevR() < 50 && m_grade == 0) || (SW > 120 && t - prevS0() < 40))
    return SW > 1.13 * prevDW() ? Verdict::Replace : Verdict::Drop;

  if (width > 65 && p - prevR() < 70 && C() < 50) return Verdict::Drop;

  const double prevDWv = prevDW(), prevQSv = prevQS();
  if (v - prevST() < 60 || p - prevR() < 88) {
    // Near the previous complex: a T wave or noise unless sharp and large.
    const bool blunt = C() < 45 || (C() < 65 && width > 1.5 * prevQSv);
    const bool oneChannelWide =
        oneChannel() && !searchBack() &&
        ((width > 25 && width > 1.4 * prevQSv && SW < prevDWv) ||
         (width > 20 && width > 1.4 * prevQSv && SW < prevDWv && 2 * SW < prevNoise()));
    if (blunt && (SW < prevDWv / 1.4 || D() < 65) &&
        (SW < prevDWv / 1.4 || (width > 38 && SW < 200) || (width > 30 && SW < 200 && v - prevST() < 35) ||
         oneChannelWide))
      return Verdict::Drop;
    if (oneChannel() && width > 15 && SW < 40 && std::abs(q) > 0.5 * std::abs(SW) &&
        (width > 20 || std::abs(q) > 0.8 * std::abs(SW) || p - prevR() < 60))
      return Verdict::Drop;
    bool replace = false;
    if ((width >= 1.5 * prevQSv || m_grade > 0) && SW < 161 && D() < 121) {
      if (std::abs(q) > 0.7 * std::abs(SW)) return Verdict::Drop;
      if (oneChannel() && D() < 65 && C() < 65 &&
          ((width > 30 && SW < 100) || (width > 27 && SW < 40) || (width > 24 && SW < 35)))
        return Verdict::Drop;
      if (p - prevR() < 50) replace = true;
    }
    // One channel: a noisy or small previous vertex off the regular rhythm
    // gives way to a candidate at the regular place.
    const int m = m_ctx.regularInterval;
    if (oneChannel() && m_n >= 2 && m > 0) {
      const int interval = p - m_wa.R(m_ctx.lead, m_n - 1);
      if (interval > 0.9 * m && interval < 1.2 * m &&
          (prevNoise() > 2 * prevDW() || (SW > prevDW() && prevDW() <= 25)))
        replace = true;
    }
    return replace ? Verdict::Replace : Verdict::Store;
  }

  // Far from the previous complex.
  if (oneChannel()) {
    if (SW < 15 && rise < 15) return Verdict::Drop;
    if (sharpFarComplex()) return Verdict::Store;
  }
  if (width > 30 || width > 1.5 * prevQSv) {
    while (v < p - 4 && std::abs(x(v) - x(v + 1)) < 2) ++v;
    while (v < p - 5 && std::abs(x(v) - x(v + 2)) < 4) v += 2;
  }
  const int wide = t - v;
  const int gap = p - prevR();
  if ((gap < 100 && m_grade == 2) ||
      (gap < 100 && wide > 1.5 * prevQSv && ((wide > 38 && SW < 200) || (wide > 25 && SW < prevDWv / 1.3))) ||
      (gap < 125 && wide > 2 * prevQSv && wide > 50 && SW < 100 && SW < prevDWv / 1.3) ||
      (oneChannel() && gap < 100 && (SW < prevDWv / 3 || (m_grade > 0 && D() < prevDWv / 3))))
    return Verdict::Drop;
  return Verdict::Store;
}

bool LeadVertexScan::store(Verdict how) {
  const bool replace = how == Verdict::Replace || how == Verdict::ReplaceTakingOnset;
  int n;
  if (m_kind == kSearchBack) {
    n = m_ctx.entry;
  } else if (replace) {
    n = m_n;
  } else {
    if (m_n >= kMaxCycles) return false;
    n = m_n + 1;
  }
  if (how == Verdict::ReplaceTakingOnset) v = prevQ0();
  if (n < 1 || n > kMaxCycles) return false;

  // A, B and SW are those of the candidate's points as they stand: the scan
  // chose them after the last change of the apexes and troughs (the
  // acceptance changes them only on its way to a restart or a drop, and the
  // onset taken over reads into none of them).
  const int lead = m_ctx.lead;
  auto& wa = m_wa;
  const int dw = SW;
  int s0 = t1 > A && x(t1) < x(t) ? t1 : t;
  if (t0 > A && x(t0) < x(s0)) s0 = t0;
  const int hr = std::max(0, x(A) - x(v));
  const int hs = std::max(0, dw - hr);
  wa.CycleDW(lead, n) = static_cast<std::int16_t>(dw);
  wa.R(lead, n) = static_cast<std::int16_t>(A);
  wa.S0(lead, n) = static_cast<std::int16_t>(s0);
  wa.Q0(lead, n) = static_cast<std::int16_t>(v);
  wa.ST(lead, n) = static_cast<std::int16_t>(e);
  wa.CycleQS(lead, n) = static_cast<std::int16_t>(e - v);
  wa.CycleHR(lead, n) = static_cast<std::int16_t>(hr);
  wa.CycleHS(lead, n) = static_cast<std::int16_t>(hs);
  wa.isk(lead, n) = 0;

  // The learning pass's vertices serve the reference swings and, as the
  // previous vertex, its own acceptance; FindRVertices clears them before
  // anything reads their half width or marks, so that pass leaves both 0.
  const bool learning = m_kind == kLearningScan;

  // Width of the dominant wave at half its height. A height above half of
  // hr is twice the height above hr: the same test on integers (half an
  // integer is exact in a double).
  int vvo = 0;
  const int xv = x(v);
  if (!learning && hs < 2 * hr) {
    int l = A, r = A;
    while (l > v + 1 && 2 * (x(l) - xv) > hr) --l;
    while (r < t && 2 * (x(r) - xv) > hr) ++r;
    vvo = r - l;
  }
  if (!learning && hr < 2 * hs) {
    int l = s0, r = s0;
    while (l > v + 1 && 2 * (xv - x(l)) > hs) --l;
    while (r < e && 2 * (xv - x(r)) > hs) ++r;
    vvo = std::max(vvo, r - l);
  }
  wa.CycleVVo(lead, n) = static_cast<std::int16_t>(vvo);
  // Saturated, not wrapped: a wrapped sum of a very noisy stretch would turn
  // negative and make the complex look quiet to the later checks.
  wa.CycleNoise[n] = static_cast<std::int16_t>(std::clamp(m_noise, -32768, 32767));
  if (m_kind == kSearchBack || !replace) m_n = n;

  // A complex on a shifted baseline, or far off the previous one's levels, is
  // marked for the later stages. In a paced record the onset often sits on
  // the stimulus, which the smoothing has spread over a few samples, so the
  // onset level above the end level is the stimulus and not a shifted
  // baseline: there only the levels well outside the complex mark it, else
  // every paced cycle would be put aside and the few native beats left to
  // stand for the record.
  if (n >= 2 && !learning) {
    const int q = x(v) - x(e);
    const bool levelsJump = oneChannel() && std::abs(x(wa.R(lead, n)) - x(wa.R(lead, n - 1))) > 100 &&
                            std::abs(x(wa.S0(lead, n)) - x(wa.S0(lead, n - 1))) > 100 &&
                            std::abs(x(wa.Q0(lead, n)) - x(wa.Q0(lead, n - 1))) > 100;
    if (m_grade > 0 || std::abs(q) > 70 || levelsJump) {
      if (m_grade > 0 && wa.PacedMode != 1) wa.isk(lead, n) = 5;
      const int N = wa.AnalysisSampleCount;
      const int a = v < 43 ? 2 : v - 40;
      const int b = e >= N - 42 ? N - 2 : e + 40;
      const int level = x(a) - x(b);
      if (std::abs(level) > 100 && std::abs(level) > 0.5 * dw) wa.isk(lead, n) = 5;
      if (std::abs(level) > 100 && std::abs(level) > 2 * dw) wa.isk(lead, n) = 4;
    }
  }
  return true;
}

}  // namespace talvesk::analysis::detail
