/*
 * Smooths multi-lead signals, then puts the sharp detail of the detected complexes back without
 * the periodic ripple. LoadLeads fills Samples, and Execute builds the lead groups, derives the
 * sizes and runs FilterGroup on each group; GetResult is read after that. Within a group the path
 * is averaging, detection, restoring, smoothing by the noise between complexes, and spike removal.
 * Leads, groups and Order slots are numbered from 1, while samples count from 0. Seconds, Rate,
 * LeadCount and GroupLeads must be set before loading and stay as they are until Execute.
 */
#include "tracedraw/Filterer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace talvesk::trace {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
std::int32_t nearest(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
std::int16_t clamp16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }

// Both tables are indexed by GroupLeads - 1: a group of 4 leads gets 1 and 3, a group of 12 gets 3
// and 11.
constexpr std::array<std::int32_t, 12> kMinVotes{1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
constexpr std::array<std::int32_t, 12> kScanLeads{1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11};

}  // namespace

void Filterer::LoadLeads(std::span<const std::int16_t> buffer) {
  std::fill(m_input.begin(), m_input.end(), std::int16_t{0});
  std::copy_n(buffer.begin(), std::min(buffer.size(), m_input.size()), m_input.begin());
  const long long want = static_cast<long long>(Seconds) * Rate;
  // The length is never below the SampleCount that SetupConstants derives from the same Seconds
  // and Rate. For 10 seconds at 250 it is 2500 + 200 = 2700 against a SampleCount of 2500; for 4
  // seconds it is 1500 against 1250.
  const std::size_t len = want >= 75001 ? 75000 : want > 1250 ? static_cast<std::size_t>(want + 200) : 1500;
  const long long copied = std::clamp<long long>(want, 0, kInputSamples);
  for (int L = 1; L <= std::min(LeadCount, kLeads); ++L) {
    Samples[L].assign(len, 0);
    Raw[L].assign(len, 0);
    Result[L].assign(len, 0);
    // The input holds the leads one after another, each in a block of kInputSamples whatever the
    // recording's length.
    const auto* src = m_input.data() + static_cast<std::size_t>(L - 1) * kInputSamples;
    std::copy_n(src, std::min<std::size_t>(static_cast<std::size_t>(copied), len), Samples[L].begin());
  }
}

void Filterer::SetMode(std::int32_t mode, std::int32_t variant, std::uint8_t variantFlag) {
  Mode = mode >= 0 && mode < 6 ? mode : 0;
  Variant = variant;
  VariantFlag = variantFlag;
}

// Group g takes the GroupLeads slots of Order from (g - 1) * GroupLeads + 1 on: in mode 2, group 2
// takes slots 5 to 8, which are leads 3, 4, 9 and 10. Some modes overwrite GroupLeads, so
// SetupConstants has to run afterwards.
void Filterer::BuildLeadGroups() {
  Order.fill(0);
  auto set = [&](std::initializer_list<int> v) {
    int k = 1;
    for (int lead : v) Order[static_cast<std::size_t>(k++)] = lead;
  };
  switch (Mode) {
    case 0:
      if (GroupLeads == 6) {
        GroupCount = 2;
        set({1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12});
      } else {
        GroupCount = 1, GroupLeads = 12;
        set({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
      }
      CoveredLeads = 12;
      break;
    case 1:
      GroupCount = 1;
      set({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
      CoveredLeads = GroupLeads;
      break;
    case 2:
      GroupCount = 3, GroupLeads = 4, CoveredLeads = 12;
      set({1, 2, 7, 8, 3, 4, 9, 10, 5, 6, 11, 12});
      break;
    // Order stays zero here, and GroupLeadList rejects lead 0, so the group passes through
    // FilterGroup unchanged.
    default:
      GroupCount = 1, CoveredLeads = GroupLeads;
      break;
  }
}

void Filterer::SetupConstants() {
  SampleCount = std::clamp(Seconds * Rate, 1250, 75000);
  SignalLength = SampleCount + 200;
  // Scales limits to the length of the signal: 2500 samples give 1.0, 1250 give 0.5.
  LengthUnits = SampleCount / 2500.0;
  const int k = std::clamp(GroupLeads, 1, 12) - 1;
  MinVotes = kMinVotes[static_cast<std::size_t>(k)];
  ScanLeads = kScanLeads[static_cast<std::size_t>(k)];
}

void Filterer::Execute() {
  BuildLeadGroups();
  SetupConstants();
  for (int g = 1; g <= GroupCount; ++g) FilterGroup(g);
  const int n = SampleCount;
  for (int L = 1; L <= kLeads; ++L) {
    if (Samples[L].empty()) continue;
    const auto* src = m_input.data() + static_cast<std::size_t>(L - 1) * kInputSamples;
    for (int k = 0; k < n && k < static_cast<int>(Samples[L].size()); ++k) {
      // The filtered signal moves to Result and Samples gets the loaded input back, so after
      // Execute the two can be compared.
      Result[L][static_cast<std::size_t>(k)] = Samples[L][static_cast<std::size_t>(k)];
      Samples[L][static_cast<std::size_t>(k)] = k < kInputSamples ? src[k] : std::int16_t{0};
    }
  }
}

std::vector<std::vector<std::int16_t>> Filterer::GetResult() const {
  std::vector<std::vector<std::int16_t>> out;
  for (int L = 1; L <= std::min(LeadCount, kLeads); ++L) {
    const auto& r = Result[static_cast<std::size_t>(L)];
    // Cut to SampleCount, which leaves out the padding that LoadLeads added. Element 0 of the
    // returned vector is lead 1.
    out.emplace_back(r.begin(), r.begin() + std::min<std::ptrdiff_t>(SampleCount, static_cast<std::ptrdiff_t>(r.size())));
  }
  return out;
}

// Averages of `points` (5: centred; 4: two before, one after) over 2..N-3; the
// two samples at each end take the nearest averaged value.
void Filterer::averageLead(std::vector<std::int16_t>& x, int points) {
  const int n = SampleCount;
  // The averages go to a separate buffer so that each one is taken from unsmoothed samples. Five
  // points cancel a ripple with a period of five samples, which is 50 Hz at a rate of 250; four
  // points cancel a period of four.
  m_smooth.assign(static_cast<std::size_t>(n), 0);
  for (int i = 2; i <= n - 3; ++i) {
    long long s = x[i - 2] + x[i - 1] + x[i] + x[i + 1];
    if (points == 5) s += x[i + 2];
    m_smooth[static_cast<std::size_t>(i)] = nearest((points == 5 ? 0.2 : 0.25) * double(s));
  }
  m_smooth[0] = m_smooth[1] = m_smooth[2];
  m_smooth[static_cast<std::size_t>(n - 2)] = m_smooth[static_cast<std::size_t>(n - 1)] = m_smooth[static_cast<std::size_t>(n - 3)];
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = clamp16(m_smooth[static_cast<std::size_t>(i)]);
}

// Three peaks (or troughs) four samples apart add the smallest of their six
// differences.
long long Filterer::PeriodFourSum(const std::vector<std::int16_t>& x) const {
  long long sum = 0;
  for (int i = 6; i <= SampleCount - 8; ++i) {
    const int d1 = x[i] - x[i - 2], d2 = x[i] - x[i + 2];
    if (!((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0))) continue;
    // Samples i - 4, i and i + 4 must all lie above, or all below, the samples two places to
    // either side. With 10 at those three places and 4 between them, all six differences are 6 and
    // the sum grows by 6.
    const int d[6] = {d1, d2, x[i - 4] - x[i - 6], x[i - 4] - x[i - 2], x[i + 4] - x[i + 2], x[i + 4] - x[i + 6]};
    const bool allPos = std::all_of(std::begin(d), std::end(d), [](int v) { return v > 0; });
    const bool allNeg = std::all_of(std::begin(d), std::end(d), [](int v) { return v < 0; });
    if (!allPos && !allNeg) continue;
    int smallest = std::abs(d[0]);
    for (int v : d) smallest = std::min(smallest, std::abs(v));
    sum += smallest;
  }
  return sum;
}

// Gives nothing when a slot lies outside Order or holds no valid lead. An empty list is a
// different case: the group is valid but none of its leads is loaded.
std::optional<std::vector<int>> Filterer::GroupLeadList(int g) const {
  std::vector<int> leads;
  for (int j = 1; j <= GroupLeads; ++j) {
    const int at = (g - 1) * GroupLeads + j;
    if (at < 1 || at > kLeads) return std::nullopt;
    const int L = Order[static_cast<std::size_t>(at)];
    if (L < 1 || L > kLeads) return std::nullopt;
    leads.push_back(L);
  }
  // A lead that was not loaded is left out of the group (its arrays are empty).
  std::erase_if(leads, [&](int L) { return static_cast<int>(Samples[static_cast<std::size_t>(L)].size()) < SampleCount; });
  return leads;
}

void Filterer::FilterGroup(int g) {
  NoComplexes = 0;
  const auto group = GroupLeadList(g);
  if (!group) return;
  const std::vector<int>& leads = *group;

  for (int L : leads) {
    auto& x = Samples[static_cast<std::size_t>(L)];
    GapNoise[static_cast<std::size_t>(L)].assign(kMaxComplexes + 1, 0);
    GapLength[static_cast<std::size_t>(L)].assign(kMaxComplexes + 1, 0);
    // Raw must be taken before the averaging, since restoreComplexes works from the difference
    // between the two.
    std::copy_n(x.begin(), SampleCount, Raw[static_cast<std::size_t>(L)].begin());
    averageLead(x, 5);
    // The second averaging is only for leads with a clear period-four ripple; the limit grows with
    // length, so 5000 samples need a sum above 2000.
    if (PeriodFourSum(x) > 1000.0 * LengthUnits) averageLead(x, 4);
  }

  if (m_detector) {
    m_detector->DetectComplexes(*this, g);
  } else {
    // Without a detector the leads stay averaged and only the spike removal follows.
    NoComplexes = 1;
  }

  if (NoComplexes == 0) {
    for (int L : leads) {
      // This comes before gapLevel because it may move Onset and End, from which the gaps are
      // measured.
      restoreComplexes(L, g);
      const int level = gapLevel(L, g);
      if (level != 0) adaptiveSmoothing(L, level);
    }
  }
  // Goes over all loaded leads, not just this group's, so the leads of a later group have lost
  // their spikes before their Raw copy is taken.
  RemoveSpikes();
}

// What the averaging removed is ripple plus the sharp detail of the complex. The ripple is
// estimated as five phase means on either side of the complex, blended across it and subtracted
// from the raw signal, which leaves the detail. Where the estimate is too unsteady or too large,
// the complex keeps its averaged form.
void Filterer::restoreComplexes(int L, int g) {
  auto& x = Samples[static_cast<std::size_t>(L)];
  const auto& raw = Raw[static_cast<std::size_t>(L)];
  auto& cx = Complexes[static_cast<std::size_t>(L)];
  const int n = SampleCount;
  auto D = [&](int i) { return (i >= 0 && i < n) ? raw[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(i)] : 0; };
  const int beats = std::min<int>(GroupBeatCount[static_cast<std::size_t>(g)], static_cast<int>(cx.size()));
  for (int h = 1; h <= beats; ++h) {
    FilterComplex& c = cx[static_cast<std::size_t>(h - 1)];
    if (!(c.Peak > 0 && c.Onset > 0 && c.End > 0)) continue;
    const int S = c.Onset, E = c.End;
    std::array<int, 6> tb{}, ta{};  // 1-based phases
    long long devBefore = 0, dev = 0;
    if (S > 25) {
      for (int p = 1; p <= 5; ++p) {
        long long s = 0;
        // Four periods of five samples, from S - 24 to S - 5; the guard S > 25 keeps them inside
        // the signal.
        for (int k = 1; k <= 4; ++k) s += D(S + p - 5 * k - 5);
        tb[static_cast<std::size_t>(p)] = nearest(0.25 * double(s));
      }
      for (int p = 1; p <= 5; ++p)
        for (int k = 2; k <= 4; ++k) devBefore += std::abs(D(S + p - 5 * k - 5) - tb[static_cast<std::size_t>(p)]);
    }
    // b - a must be a multiple of 5 so that a phase means the same before and after the complex.
    // With S = 100 and E = 142, a is 90 and b moves from 147 to 150.
    const int a = S - 10;
    int b = E + 5;
    while ((b - a) % 5 != 0) ++b;
    if (b < n - 25) {
      for (int p = 1; p <= 5; ++p) {
        long long s = 0;
        for (int k = 1; k <= 4; ++k) s += D(b + 5 * k + p);
        ta[static_cast<std::size_t>(p)] = nearest(0.25 * double(s));
      }
      dev = devBefore;
      for (int p = 1; p <= 5; ++p)
        for (int k = 2; k <= 4; ++k) dev += std::abs(ta[static_cast<std::size_t>(p)] - D(b + 5 * k + p));
    } else {
      // With no room after the complex, the means from before serve for both sides, and the
      // deviation is doubled to stay comparable with the limits. The case S <= 25 below does the
      // reverse.
      ta = tb;
      dev = 2 * devBefore;
    }
    if (S <= 25) {
      tb = ta;
      dev = 2 * dev;
    }
    int lo = 0, hi = 0;
    for (int p = 1; p <= 5; ++p)
      for (int v : {tb[static_cast<std::size_t>(p)], ta[static_cast<std::size_t>(p)]}) lo = std::min(lo, v), hi = std::max(hi, v);
    const int range = hi - lo;
    if (dev > 90 || devBefore > 24 || range > 100 || (dev > 60 && range > 60)) continue;  // keeps its smoothed form
    // A larger ripple narrows the restored stretch by five samples at each end. The change stays
    // in Complexes.
    if (range > 30) c.Onset += 5, c.End -= 5;
    for (int i = std::max(c.Onset - 1, 1); i <= c.End + 1 && i < n; ++i) {
      int phase = (i - a) % 5;
      if (phase == 0) phase = 5;
      // Linear blend of the two means by distance: with a = 90 and b = 150, sample 120 has phase 5
      // and takes half of each.
      const double t = tb[static_cast<std::size_t>(phase)] * double(b - i) / (b - a) +
                       ta[static_cast<std::size_t>(phase)] * double(i - a) / (b - a);
      x[static_cast<std::size_t>(i)] = clamp16(raw[static_cast<std::size_t>(i)] - nearest(t));
    }
  }
}

int Filterer::gapLevel(int L, int g) {
  const auto& cx = Complexes[static_cast<std::size_t>(L)];
  auto& len = GapLength[static_cast<std::size_t>(L)];
  auto& noise = GapNoise[static_cast<std::size_t>(L)];
  const int beats = std::min<int>({GroupBeatCount[static_cast<std::size_t>(g)], static_cast<int>(cx.size()), kMaxComplexes});
  int longGaps = 0;
  for (int h = 2; h <= beats; ++h) {
    const auto& c = cx[static_cast<std::size_t>(h - 1)];
    const auto& p = cx[static_cast<std::size_t>(h - 2)];
    if (!(c.Peak > 0 && c.Onset > 0 && p.Peak > 0 && p.End > 0)) continue;
    // The gap before complex h starts 50 samples after the previous End and stops 20 before this
    // Onset. An End of 140 and an Onset of 340 give 190 to 320, a length of 130. Close complexes
    // give a negative length, which the threshold below leaves out.
    const int from = p.End + 50, to = c.Onset - 20;
    len[static_cast<std::size_t>(h)] = clamp16(to - from);
    if (len[static_cast<std::size_t>(h)] > 29) ++longGaps;
    noise[static_cast<std::size_t>(h)] = clamp16(GapNoiseLevel(from, to, L));
  }
  // When at most half as many gaps as beats are long, gaps from 20 samples also count. Those under
  // 30 have a noise of 0 from GapNoiseLevel and so lower the mean.
  const int threshold = 0.5 * beats >= longGaps ? 20 : 30;
  int count = 0;
  long long total = 0;
  for (int h = 2; h <= beats; ++h)
    if (len[static_cast<std::size_t>(h)] >= threshold) ++count, total += noise[static_cast<std::size_t>(h)];
  // Too few gaps give 0, meaning no further smoothing; 2500 samples need at least 3.
  return count > 2 * LengthUnits ? nearest(double(total) / count) : 0;
}

void Filterer::adaptiveSmoothing(int L, int level) {
  // The noisier the gaps, the less the centre sample weighs. A 34 between two zeros becomes 25 at
  // level 3 and 14 at level 12.
  const double w = level <= 3 ? 5.5 : level <= 5 ? 1.8 : level <= 11 ? 1.6 : 1.4;
  auto& x = Samples[static_cast<std::size_t>(L)];
  const std::vector<std::int16_t> y(x.begin(), x.begin() + SampleCount);
  for (int i = 1; i <= SampleCount - 2; ++i)
    x[static_cast<std::size_t>(i)] = clamp16(nearest((w * y[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i - 1)] + y[static_cast<std::size_t>(i + 1)]) / (w + 2)));
}

// Returns the index of the next low point, or i itself if none is found before the end. Once a low
// is found, the search stops after four samples without a new one or at a rise of 3 or more: 5, 3,
// 2, 4, 6 gives the place of the 2. Equal values move the result only within five samples of i;
// NextPeak needs a strictly higher one.
int Filterer::NextTrough(const std::vector<std::int16_t>& x, int i, int to) const {
  int current = x[static_cast<std::size_t>(i)], best = i, counter = 0, j = i;
  while (j < to - 2 && (best == i || (counter < 4 && x[static_cast<std::size_t>(j)] < current + 3))) {
    ++j;
    const int v = x[static_cast<std::size_t>(j)];
    if (v > -32000) ++counter;
    if (v < current || (v == current && j - i < 6)) best = j, current = v, counter = 0;
  }
  return best;
}

int Filterer::NextPeak(const std::vector<std::int16_t>& x, int i, int to) const {
  int current = x[static_cast<std::size_t>(i)], best = i, counter = 0, j = i;
  while (j < to - 2 && (best == i || (counter < 4 && x[static_cast<std::size_t>(j)] > current - 3))) {
    ++j;
    const int v = x[static_cast<std::size_t>(j)];
    if (v > -32000) ++counter;
    if (v > current) best = j, current = v, counter = 0;
  }
  return best;
}

int Filterer::GapNoiseLevel(int from, int to, int L) const {
  const auto& x = Samples[static_cast<std::size_t>(L)];
  if (to - from < 30 || from < 0 || to > static_cast<int>(x.size())) return 0;
  int start = from;
  while (start < to && x[static_cast<std::size_t>(start)] == -32000) ++start;
  struct Wave {
    int rise = 0, fall = 0, riseLen = 0, fallLen = 0;
  };
  std::vector<Wave> waves;
  int trough = NextTrough(x, start, to);
  // Each wave runs trough, peak, trough, and the next starts where the last ended. A search that
  // doesn't advance adds an empty wave, which still counts towards the minimum of three.
  for (int j = 1; j <= 60; ++j) {
    const int peak = NextPeak(x, trough, to);
    if (peak == trough) {
      waves.push_back({});
      break;
    }
    const int next = NextTrough(x, peak, to);
    if (next == peak) {
      waves.push_back({});
      break;
    }
    waves.push_back({x[static_cast<std::size_t>(peak)] - x[static_cast<std::size_t>(trough)],
                     x[static_cast<std::size_t>(peak)] - x[static_cast<std::size_t>(next)], peak - trough, next - peak});
    trough = next;
    if (trough > to - 6) break;
  }
  if (waves.size() < 3) return 0;
  // The largest single rise or fall is taken for an artefact.
  std::size_t at = 0;
  int largest = waves[0].rise;
  for (std::size_t k = 0; k < waves.size(); ++k) {
    if (waves[k].rise > largest) largest = waves[k].rise, at = k;
    if (waves[k].fall > largest) largest = waves[k].fall, at = k;
  }
  waves[at].rise = waves[at].fall = 0;
  // Slow swings count less as noise: a rise of 8 counts in full over 15 samples, as 4 over 17 and
  // not at all over 20.
  auto byLength = [](int v, int len) { return len > 19 ? 0 : len >= 16 ? nearest(v * 0.5) : v; };
  int r = 0;
  long long sum = 0;
  for (auto& w : waves) {
    w.rise = byLength(w.rise, w.riseLen);
    w.fall = byLength(w.fall, w.fallLen);
    if ((w.rise < 1 && w.fall < 2) || (w.rise <= 1 && w.fall < 1)) continue;
    ++r;
    sum += w.rise + w.fall;
  }
  // Waves must also be dense enough: a gap of 130 samples needs at least 5. The result is the mean
  // height of one rise or fall, so waves of 6 and 4, 5 and 5 would give 20 / 4 = 5.
  if (r < 2 || double(r + 1) / (to - from) < 0.04) return 0;
  return nearest(double(sum) / (2.0 * r));
}

// A one-sample spike: a jump of 20 units or more in and out in opposite
// directions that does not continue a ramp on either side.
void Filterer::RemoveSpikes() {
  const int n = SampleCount;
  for (int L = 1; L <= kLeads; ++L) {
    auto& x = Samples[static_cast<std::size_t>(L)];
    if (static_cast<int>(x.size()) < n) continue;
    for (int i = 5; i <= n - 6; ++i) {
      const long long before = x[i - 1] - x[i - 2];
      long long in = x[i] - x[i - 1];
      long long out = x[i + 1] - x[i];
      const long long after = x[i + 2] - x[i + 1];
      x[static_cast<std::size_t>(i)] = std::clamp<std::int16_t>(x[static_cast<std::size_t>(i)], -32000, 32000);
      auto alone = [](long long jump, long long side) {
        // A jump stands alone if the neighbouring step runs the other way, is at most 2, or is at
        // most a sixth of it. A jump of 40 after a step of 5 passes; after a step of 10 it belongs
        // to a ramp and the sample stays.
        return jump * side <= 0 || std::llabs(side) <= 2 || double(jump) / double(side) >= 6;
      };
      if (in * out <= 0 && std::llabs(in) >= 20 && std::llabs(out) >= 20 && alone(in, before) && alone(out, after))
        x[static_cast<std::size_t>(i)] = clamp16(nearest((x[i - 1] + x[i + 1]) / 2.0));
    }
  }
}

// Filters the buffer in place as one group in natural lead order. Only the first 1250 samples of
// each lead, five seconds at 250, are written back; the rest of each block keeps its input. A
// buffer that ends early is filled only as far as it goes.
void FilterPrintLeads(int leadCount, std::span<std::int16_t> buffer, IComplexDetector* detector, int seconds) {
  Filterer f(detector);
  f.LeadCount = std::clamp(leadCount, 1, Filterer::kLeads);
  f.Seconds = seconds;
  f.Rate = 250;
  f.GroupLeads = f.LeadCount;
  f.LoadLeads(buffer);
  f.SetMode(1, 0, 0);
  f.Execute();
  const auto result = f.GetResult();
  for (std::size_t L = 0; L < result.size(); ++L) {
    const std::size_t at = L * Filterer::kInputSamples;
    for (std::size_t k = 0; k < 1250 && k < result[L].size() && at + k < buffer.size(); ++k) buffer[at + k] = result[L][k];
  }
}

}  // namespace talvesk::trace
