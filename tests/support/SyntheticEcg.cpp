#include "SyntheticEcg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace talvesk::test {

namespace {


LeadTemplate lead(WaveTemplate p, std::vector<QrsNode> qrs, WaveTemplate t) { return {p, std::move(qrs), t}; }

// Value of a triangular wave at a beat-relative offset.
double waveAt(const WaveTemplate& w, int x) {
  if (w.amplitude == 0 || x <= w.onset || x >= w.end) return 0.0;
  if (x <= w.peak) return w.amplitude * static_cast<double>(x - w.onset) / (w.peak - w.onset);
  return w.amplitude * static_cast<double>(w.end - x) / (w.end - w.peak);
}

double qrsAt(const std::vector<QrsNode>& nodes, int x) {
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    const auto& a = nodes[k - 1];
    const auto& b = nodes[k];
    if (x >= a.offset && x <= b.offset) {
      if (b.offset == a.offset) return b.amplitude;
      return a.amplitude + (b.amplitude - a.amplitude) * static_cast<double>(x - a.offset) / (b.offset - a.offset);
    }
  }
  return 0.0;
}

// Extent of a beat relative to its QRS onset.
std::pair<int, int> extent(const LeadTemplate& t) {
  int lo = t.qrs.empty() ? 0 : t.qrs.front().offset, hi = t.qrs.empty() ? 0 : t.qrs.back().offset;
  if (t.p.amplitude != 0) lo = std::min(lo, t.p.onset), hi = std::max(hi, t.p.end);
  if (t.t.amplitude != 0) lo = std::min(lo, t.t.onset), hi = std::max(hi, t.t.end);
  return {lo, hi};
}

// Positions of one lead's beat whose QRS onset lies at q.
BeatTruth leadTruth(const LeadTemplate& t, int q, BeatKind kind, bool withP) {
  BeatTruth b;
  b.kind = kind;
  if (withP && t.p.amplitude != 0) b.pOnset = q + t.p.onset, b.pPeak = q + t.p.peak, b.pEnd = q + t.p.end;
  if (!t.qrs.empty()) {
    b.qrsOnset = q + t.qrs.front().offset;
    b.qrsEnd = q + t.qrs.back().offset;
    int best = 0;
    for (const auto& n : t.qrs)
      if (n.amplitude > best) best = n.amplitude, b.rPeak = q + n.offset;
  }
  if (t.t.amplitude != 0) b.tPeak = q + t.t.peak, b.tEnd = q + t.t.end;
  return b;
}

int minSet(int a, int b) { return a == 0 ? b : (b == 0 ? a : std::min(a, b)); }

// The span of two leads' positions: earliest onsets, latest ends, peaks of `peaks`.
BeatTruth span(const BeatTruth& a, const BeatTruth& b, const BeatTruth& peaks) {
  BeatTruth s = peaks;
  s.pOnset = minSet(a.pOnset, b.pOnset);
  s.pEnd = std::max(a.pEnd, b.pEnd);
  s.qrsOnset = minSet(a.qrsOnset, b.qrsOnset);
  s.qrsEnd = std::max(a.qrsEnd, b.qrsEnd);
  s.tEnd = std::max(a.tEnd, b.tEnd);
  return s;
}

// Standard normal deviates from the exactly specified mt19937 (the library's
// normal_distribution differs between standard libraries).
class Gaussian {
 public:
  explicit Gaussian(std::uint32_t seed) : m_gen(seed) {}
  double next() {
    if (m_haveSpare) {
      m_haveSpare = false;
      return m_spare;
    }
    const double u1 = (static_cast<double>(m_gen()) + 0.5) / 4294967296.0;
    const double u2 = (static_cast<double>(m_gen()) + 0.5) / 4294967296.0;
    const double r = std::sqrt(-2.0 * std::log(u1));
    m_spare = r * std::sin(2.0 * std::numbers::pi * u2);
    m_haveSpare = true;
    return r * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  std::mt19937 m_gen;
  double m_spare = 0;
  bool m_haveSpare = false;
};

// One flutter wave per period, from +0.5 to -0.5 and back: a slow descent over
// 70 % of the period and a faster return over the rest. The atria never jump,
// so even the steep side takes several samples (60 ms at 250 per second and a
// period of 50); a one-sample step would be a pacing spike, not a flutter wave.
double flutterWave(long pos, int period) {
  constexpr double kFall = 0.7;
  const double phase = static_cast<double>(pos % period) / period;
  return phase < kFall ? 0.5 - phase / kFall : -0.5 + (phase - kFall) / (1.0 - kFall);
}

// The fibrillating atria as one signal, wave after wave: each a whole sine
// period of its own length and size, so that neither the rate nor the size
// of the waves repeats.
std::vector<double> fibrillationWaves(std::size_t n, double amplitude, std::uint32_t seed) {
  std::vector<double> f(n, 0.0);
  if (amplitude <= 0) return f;
  std::mt19937 gen(seed ^ 0x5bd1e995u);
  std::uniform_int_distribution<int> length(26, 45);
  std::uniform_real_distribution<double> size(1.0 / 3.0, 1.0);
  for (std::size_t i = 0; i < n;) {
    const int len = length(gen);
    const double half = amplitude * size(gen) / 2;
    for (int j = 0; j < len && i < n; ++j, ++i) f[i] = half * std::sin(2.0 * std::numbers::pi * j / len);
  }
  return f;
}

std::int16_t toSample(double v) {
  const double r = std::nearbyint(v);
  return static_cast<std::int16_t>(std::clamp(r, -32767.0, 32767.0));
}

}  // namespace

BeatTemplate normalBeat() {
  BeatTemplate b;
  const WaveTemplate p{-40, -30, -18, 0};
  const WaveTemplate t{45, 72, 95, 0};
  auto P = [&](int a) { auto w = p; w.amplitude = a; return w; };
  auto T = [&](int a) { auto w = t; w.amplitude = a; return w; };
  b.leads[0] = lead(P(8), {{0, 0}, {4, -5}, {10, 80}, {16, -15}, {22, 0}}, T(25));      // I
  b.leads[1] = lead(P(15), {{0, 0}, {4, -10}, {10, 120}, {16, -25}, {22, 0}}, T(35));   // II
  b.leads[2] = lead(P(6), {{0, 0}, {5, 25}, {12, -110}, {22, 0}}, T(-10));              // V1
  b.leads[3] = lead(P(8), {{0, 0}, {5, 40}, {12, -130}, {22, 0}}, T(30));               // V2
  b.leads[4] = lead(P(8), {{0, 0}, {6, 70}, {13, -80}, {22, 0}}, T(45));                // V3
  b.leads[5] = lead(P(10), {{0, 0}, {4, -8}, {10, 150}, {16, -40}, {22, 0}}, T(45));    // V4
  b.leads[6] = lead(P(10), {{0, 0}, {4, -10}, {10, 160}, {16, -20}, {22, 0}}, T(35));   // V5
  b.leads[7] = lead(P(9), {{0, 0}, {4, -10}, {10, 130}, {16, -10}, {22, 0}}, T(30));    // V6
  return b;
}

BeatTemplate ventricularBeat() {
  BeatTemplate b;
  const WaveTemplate t{60, 90, 120, 0};
  const int amp[8] = {110, 150, -140, -160, -100, 120, 160, 150};
  for (std::size_t k = 0; k < 8; ++k) {
    auto w = t;
    w.amplitude = -amp[k] / 3;
    b.leads[k] = lead({}, {{0, 0}, {15, amp[k]}, {30, -amp[k] / 3}, {40, 0}}, w);
  }
  return b;
}

namespace {
// Makes rr[0..count-1] exist, continuing the last interval, so that a change
// of one interval leaves the rhythm after it as it was.
void extendRR(SyntheticEcgSpec& spec, std::size_t count) {
  const int last = spec.rr.empty() ? 200 : spec.rr.back();
  while (spec.rr.size() < count) spec.rr.push_back(last);
}
}  // namespace

void makePremature(SyntheticEcgSpec& spec, int beat, double coupling, BeatKind kind) {
  if (beat < 1) return;
  const auto b = static_cast<std::size_t>(beat);
  extendRR(spec, b + 2);
  const int rr = spec.rr[b - 1];
  spec.rr[b - 1] = static_cast<int>(std::lround(coupling * rr));
  spec.rr[b] = 2 * rr - spec.rr[b - 1];
  if (spec.kinds.size() < b + 1) spec.kinds.resize(b + 1, BeatKind::Normal);
  spec.kinds[b] = kind;
}

void makePause(SyntheticEcgSpec& spec, int beat, int extra) {
  if (beat < 1) return;
  const auto b = static_cast<std::size_t>(beat);
  extendRR(spec, b + 1);
  spec.rr[b - 1] += extra;
}

DerivedLeads deriveLeads(std::int16_t I, std::int16_t II) {
  const int i = I, ii = II;
  return {static_cast<std::int16_t>(ii - i), static_cast<std::int16_t>(-(i + ii) / 2),
          static_cast<std::int16_t>(i - ii / 2), static_cast<std::int16_t>(ii - i / 2)};
}

SyntheticEcg generateSyntheticEcg(const SyntheticEcgSpec& spec) {
  SyntheticEcg ecg;
  ecg.samples = std::max(spec.samples, 0);
  const auto n = static_cast<std::size_t>(ecg.samples);
  std::array<std::vector<double>, 8> x;
  for (auto& v : x) v.assign(n, 0.0);
  const bool flutter = spec.flutterPeriod > 0;
  const bool fibrillation = spec.fibrillationAmplitude > 0;
  const bool pWaves = !flutter && !fibrillation;

  // Beats.
  int q = spec.firstQrsOnset;
  for (std::size_t k = 0;; ++k) {
    const BeatKind kind = k < spec.kinds.size() ? spec.kinds[k] : BeatKind::Normal;
    const bool ventricular = kind == BeatKind::VentricularPremature || kind == BeatKind::Paced;
    const BeatTemplate& shape = ventricular ? spec.ventricular : spec.normal;
    int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
    for (const auto& t : shape.leads) {
      const auto [a, b] = extent(t);
      lo = std::min(lo, a), hi = std::max(hi, b);
    }
    const int spike = kind == BeatKind::Paced ? q - 2 : 0;
    if (spike) lo = std::min(lo, -2);
    if (q + hi > ecg.samples) break;
    if (q + lo >= 1) {
      std::array<BeatTruth, 12> perLead;
      for (std::size_t m = 0; m < 8; ++m) {
        const auto& t = shape.leads[m];
        for (int i = q + lo; i <= q + hi; ++i) {
          double v = qrsAt(t.qrs, i - q) + waveAt(t.t, i - q);
          if (pWaves) v += waveAt(t.p, i - q);
          x[m][static_cast<std::size_t>(i - 1)] += v;
        }
        if (spike) {
          // A stimulus of half a millisecond falls into one sample at 250 per
          // second; the recorder's front end answers it with a small overshoot
          // of the other sign in the next one. Its size and sign follow the
          // lead's view of the bipolar electrode pair.
          static constexpr double kSpikeGain[8] = {0.5, 1.0, -0.6, -0.8, -0.4, 0.5, 0.8, 0.7};
          const double a = spec.spikeAmplitude * kSpikeGain[m];
          x[m][static_cast<std::size_t>(spike - 1)] += a;
          x[m][static_cast<std::size_t>(spike)] -= a / 4.0;
        }
        perLead[static_cast<std::size_t>(kMeasuredLeads[m] - 1)] = leadTruth(t, q, kind, pWaves);
        perLead[static_cast<std::size_t>(kMeasuredLeads[m] - 1)].spike = spike;
      }
      const BeatTruth& I = perLead[0];  // derived leads span I and II
      const BeatTruth& II = perLead[1];
      for (int derived = 3; derived <= 6; ++derived) perLead[static_cast<std::size_t>(derived - 1)] = span(I, II, II);
      BeatTruth whole = II;
      for (int m : kMeasuredLeads) whole = span(whole, perLead[static_cast<std::size_t>(m - 1)], whole);
      ecg.beats.push_back(whole);
      ecg.leadBeats.push_back(perLead);
    }
    const int rr = spec.rr.empty() ? 200 : spec.rr[std::min(k, spec.rr.size() - 1)];
    if (rr <= 0) break;
    q += rr;
  }

  // Disturbances.
  Gaussian noise(spec.seed);
  const double driftPeriod = spec.driftSeconds * kEcgRate;
  // Typical flutter: the largest waves in II (and so III and aVF), small ones in
  // I, and waves of the other polarity in V1 and V2.
  static constexpr double kFlutterGain[8] = {0.3, 1.0, -0.5, -0.3, 0.2, 0.15, 0.15, 0.15};
  // Fibrillation waves are largest in V1 and the inferior leads.
  static constexpr double kFibrillationGain[8] = {0.3, 0.6, 1.0, 0.6, 0.4, 0.3, 0.25, 0.2};
  const std::vector<double> atria = fibrillationWaves(n, spec.fibrillationAmplitude, spec.seed);
  for (std::size_t m = 0; m < 8; ++m) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto pos = static_cast<long>(i) + 1;
      double v = x[m][i];
      if (spec.tremor > 0) v += spec.tremor * noise.next();
      if (spec.mains != 0) v += spec.mains * std::sin(2.0 * std::numbers::pi * static_cast<double>(pos % 5) / 5.0);
      if (spec.drift != 0 && driftPeriod > 0)
        v += spec.drift * std::sin(2.0 * std::numbers::pi * static_cast<double>(pos) / driftPeriod + 0.7 * static_cast<double>(m));
      if (flutter) v += kFlutterGain[m] * spec.flutterAmplitude * flutterWave(pos, spec.flutterPeriod);
      if (fibrillation) v += kFibrillationGain[m] * atria[i];
      x[m][i] = v;
    }
  }

  for (auto& lead : ecg.leads) lead.assign(n, 0);
  for (std::size_t m = 0; m < 8; ++m) {
    auto& out = ecg.leads[static_cast<std::size_t>(kMeasuredLeads[m] - 1)];
    for (std::size_t i = 0; i < n; ++i) out[i] = toSample(x[m][i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto d = deriveLeads(ecg.leads[0][i], ecg.leads[1][i]);
    ecg.leads[2][i] = d.III;
    ecg.leads[3][i] = d.aVR;
    ecg.leads[4][i] = d.aVL;
    ecg.leads[5][i] = d.aVF;
  }
  return ecg;
}

}  // namespace talvesk::test
