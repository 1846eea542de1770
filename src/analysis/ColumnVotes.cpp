#include "analysis/ColumnVotes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "analysis/PointHelpers.h"

namespace talvesk::analysis {

namespace {

int minimumSupport(int channels, int point) {
  if (channels <= 4) return 1;
  if (channels <= 9) return point == 6 ? 3 : (point == 1 || point == 5) ? 1 : 2;
  return point == 6 ? 5 : (point == 1 || point == 5) ? 2 : 3;
}

class PointVote {
 public:
  // The column's leads, in column order, with what the votes below ask of
  // each lead at every tolerance, read once: the tests are pure reads of
  // the lead-cycle, so their order and number do not matter.
  PointVote(const WorkArea& wa, int column, int cycle, int point)
      : m_wa(wa), m_column(column), m_cycle(cycle), m_point(point) {
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, column, k);
      if (lead == 0) continue;
      Lead& e = m_entries[static_cast<std::size_t>(m_count++)];
      const bool measured = wa.LeadCycleClass(lead, cycle) == 0;
      e.lead = lead;
      e.at = kp(lead, point);
      e.takesPart = point != 1 || wa.ChannelCount < 6 || lowLead(lead);
      e.votes = point != 1 || lowLead(lead);
      e.usable = measured && e.at > 0;
      e.candidate = measured && e.at != 0 && (point != 20 || kp(lead, 19) != 0);
      if (point == 1) {
        e.swing = std::abs(MeanAt(wa, lead, kp(lead, 1)) - MeanAt(wa, lead, kp(lead, 6)));
        e.pAmplitude = wa.C3(lead, cycle, 3);
      }
      if (point >= 15) {
        e.tUp = wa.C3(lead, cycle, 13);
        e.tDown = wa.C3(lead, cycle, 14);
      }
    }
  }

  int run() const {
    const int channels = m_wa.ChannelCount;
    if (channels == 1) return columnLead(m_wa, m_column, 1);
    const int m = minimumSupport(channels, m_point);
    int having = 0;
    for (int i = 0; i < m_count; ++i) {
      const Lead& e = m_entries[static_cast<std::size_t>(i)];
      if (e.takesPart && e.usable) ++having;
    }
    if (having <= m) return 0;
    for (int t = 3; t <= 6; ++t)
      if (const int lead = choose(t, m)) return lead;
    return 0;
  }

 private:
  struct Lead {
    int lead = 0, at = 0;
    bool takesPart = false, votes = false, usable = false, candidate = false;
    int swing = 0;                           // point 1
    float pAmplitude = 0;                    // point 1: parameter 3
    float tUp = 0, tDown = 0;                // points 15..20: parameters 13, 14
  };

  int kp(int lead, int p) const { return m_wa.KeyPoints(lead, m_cycle, p); }
  // Point 1 of the limb leads III, aVR, aVL and of V1..V3 is easily a P bend.
  static bool lowLead(int lead) { return lead < 9 || lead == 12; }
  bool passes(const Lead& e, int t) const {
    if (!e.candidate) return false;
    if (m_point == 1) {
      if (e.swing > 1.5 * t && m_wa.RR(m_column, m_cycle) > 180) return false;
      if (!(e.pAmplitude >= 1.4 - 0.2 * t)) return false;
    }
    if (m_point >= 15 && !(e.tUp >= 7 - t || e.tDown >= 7 - t)) return false;
    return true;
  }
  // The unused entries of `at` lie so far from any sample that they fall
  // outside every window, so support() can run over all kLeads entries.
  static constexpr int kFarAway = 1 << 20;
  // The points of the leads that may vote at tolerance t, in column order
  // (the passing leads, for point 1 only the low leads), and how often each
  // lead is among them.
  struct Voters {
    Voters() { at.fill(kFarAway); }
    std::array<int, kLeads> at;
    std::array<int, kLeads + 1> entries{};
    int count = 0;
  };
  // How many other voting leads put the point near the lead's. A voter of
  // the same lead has the same point, a distance of 0, which lies inside the
  // window for every tolerance from 1 on: the count over all voters less the
  // lead's own entries is the count over the others.
  int support(const Lead& e, int t, const Voters& v) const {
    const int below = -2 * t, above = m_point < 7 ? t : 2 * t;
    int s = 0;
    for (int j = 0; j < kLeads; ++j) {
      const int d = e.at - v.at[static_cast<std::size_t>(j)];
      s += static_cast<int>(d > below) & static_cast<int>(d < above);
    }
    return s - v.entries[static_cast<std::size_t>(e.lead)];
  }
  int choose(int t, int m) const {
    // Which leads pass at tolerance t: support() asks it of every other lead
    // for every candidate, so it is worked out once per tolerance.
    std::array<bool, kLeads> ok{};
    Voters v;
    for (int i = 0; i < m_count; ++i) {
      const Lead& e = m_entries[static_cast<std::size_t>(i)];
      ok[static_cast<std::size_t>(i)] = passes(e, t);
      if (!e.votes || !ok[static_cast<std::size_t>(i)]) continue;
      v.at[static_cast<std::size_t>(v.count++)] = e.at;
      ++v.entries[static_cast<std::size_t>(e.lead)];
    }
    // No lead has more support than there are voters, less its own entry
    // when it votes itself (every lead does but for point 1): once a lead
    // has that much, no later one replaces it (point 13 may take a later
    // lead with as much support, so it looks at them all).
    const int most = m_point == 1 ? v.count : v.count - 1;
    int best = 0, chosen = 0;
    for (int i = 0; i < m_count; ++i) {
      const Lead& e = m_entries[static_cast<std::size_t>(i)];
      if (!e.takesPart || !ok[static_cast<std::size_t>(i)]) continue;
      const int lead = e.lead;
      const int s = support(e, t, v);
      if (m_point != 13) {
        if (s >= m && s > best) {
          best = s;
          chosen = lead;
          if (best >= most) break;
        }
        continue;
      }
      bool take = true;
      if (s < m || (s <= 1.5 * best && (chosen == 0 || 1.5 * s <= best || kp(lead, 13) <= kp(chosen, 13)))) {
        take = m_wa.ChannelCount <= 4 && kp(lead, 13) <= kp(lead, 6) + m_wa.QS0[lead] + 10 &&
               (chosen == 0 || kp(chosen, 13) < kp(lead, 13));
      }
      if (take) {
        best = s;
        chosen = lead;
      }
    }
    return chosen;
  }

  const WorkArea& m_wa;
  int m_column, m_cycle, m_point;
  std::array<Lead, kLeads> m_entries{};
  int m_count = 0;
};

// The cycles of a column that have a span, with their spans, in cycle order:
// the votes over cycles compare every span with every other for each
// tolerance, so the cycles and spans are worked out once.
class CycleSpans {
 public:
  template <class Has, class Span>
  CycleSpans(int cycles, Has has, Span span) {
    for (int c = 1; c <= cycles; ++c) {
      if (!has(c)) continue;
      m_cycle[static_cast<std::size_t>(m_count)] = c;
      m_span[static_cast<std::size_t>(m_count)] = span(c);
      ++m_count;
    }
  }
  int count() const { return m_count; }
  int cycle(int i) const { return m_cycle[static_cast<std::size_t>(i)]; }
  int span(int i) const { return m_span[static_cast<std::size_t>(i)]; }
  // How many other cycles' spans lie less than t from the i-th one's.
  int support(int i, int t) const {
    int s = 0;
    for (int j = 0; j < m_count; ++j)
      if (j != i && std::abs(span(i) - span(j)) < t) ++s;
    return s;
  }

 private:
  std::array<int, kMaxCycles> m_cycle, m_span;  // the first m_count entries
  int m_count = 0;
};

}  // namespace

int GatherColumnPoint(const WorkArea& wa, int column, int cycle, int point) {
  return PointVote(wa, column, cycle, point).run();
}

// What a vote of a column cycle reads of one lead; whole numbers without
// padding, so equal bytes are equal values.
struct VotedLead {
  std::int16_t lead, cls;
  std::int16_t points[20];
  std::uint32_t params[3];  // the bits of parameters 3, 13 and 14
  std::int32_t qs0;
};
static_assert(sizeof(VotedLead) == 60 && std::has_unique_object_representations_v<VotedLead>);

struct ColumnPointMemo::Slot {
  bool known = false;
  int channels = 0, rr = 0;
  std::array<VotedLead, kLeads> leads;
  int count = 0;
  std::array<int, 8> points{}, chosen{};
  int pointCount = 0;
};

ColumnPointMemo::ColumnPointMemo() = default;
ColumnPointMemo::~ColumnPointMemo() = default;

void ColumnPointMemo::gather(const WorkArea& wa, int column, int cycle, int group, std::span<const int> points, int* leads) {
  const std::size_t index = (static_cast<std::size_t>(cycle) * 2 + static_cast<std::size_t>(column - 1)) * 2 + static_cast<std::size_t>(group);
  if (m_slots.size() <= index) m_slots.resize(index + 1);
  Slot& slot = m_slots[index];
  // What the votes read now.
  std::array<VotedLead, kLeads> now;
  int count = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    VotedLead& e = now[static_cast<std::size_t>(count++)];
    e.lead = static_cast<std::int16_t>(lead);
    e.cls = wa.LeadCycleClass(lead, cycle);
    std::memcpy(e.points, wa.KeyPoints.at(lead, cycle, 1), sizeof e.points);
    e.params[0] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 3));
    e.params[1] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 13));
    e.params[2] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 14));
    e.qs0 = wa.QS0[lead];
  }
  const int rr = wa.RR(column, cycle);
  const bool same = slot.known && slot.channels == wa.ChannelCount && slot.rr == rr && slot.count == count &&
                    slot.pointCount == static_cast<int>(points.size()) && std::equal(points.begin(), points.end(), slot.points.begin()) &&
                    std::memcmp(now.data(), slot.leads.data(), static_cast<std::size_t>(count) * sizeof(VotedLead)) == 0;
  if (same) {
    std::copy(slot.chosen.begin(), slot.chosen.begin() + slot.pointCount, leads);
    return;
  }
  for (std::size_t i = 0; i < points.size(); ++i) leads[i] = GatherColumnPoint(wa, column, cycle, points[i]);
  slot.known = points.size() <= slot.points.size();
  slot.channels = wa.ChannelCount;
  slot.rr = rr;
  std::copy_n(now.begin(), count, slot.leads.begin());
  slot.count = count;
  slot.pointCount = static_cast<int>(std::min(points.size(), slot.points.size()));
  std::copy_n(points.begin(), slot.pointCount, slot.points.begin());
  std::copy_n(leads, slot.pointCount, slot.chosen.begin());
}

int SelectIntervalCycle(const WorkArea& wa, int column, int point) {
  const ColumnCycleTable* table = point == 6 ? nullptr : wa.ColumnPoints.of(point);
  const int cycles = cycleCount(wa, column);
  auto has = [&](int c) { return table && wa.Eks(column, c) == 0 && (*table)(column, c) > 0; };
  auto span = [&](int c) { return wa.ColumnPoints.Point6(column, c) - (*table)(column, c); };
  const CycleSpans spans(cycles, has, span);
  const int k = spans.count();
  if (wa.StageTraceLevels[5] > 0) {
    std::string list;
    for (int i = 0; i < k; ++i) list += std::to_string(spans.cycle(i)) + "=" + std::to_string(std::abs(spans.span(i))) + "  ";
    DebugLog(wa, "точка " + std::to_string(point) + " по циклам ");
    DebugLog(wa, list);
  }
  const double need = (point == 1 || point == 5 ? 0.8 : 0.5) * k;
  int best = 0, chosen = 0;
  for (int t = 2; t <= 9 && chosen == 0; ++t) {
    for (int i = 0; i < k; ++i) {
      const int s = spans.support(i, t);
      if (s >= need && s > best) {
        best = s;
        chosen = spans.cycle(i);
      }
    }
  }
  return chosen;
}

int ChooseTypicalCycle(const WorkArea& wa, int column, int lead, int kind, int goodCycles, bool retry) {
  const int cycles = cycleCount(wa, column);
  auto interval = [&](int c) {
    const int cp6 = wa.ColumnPoints.Point6(column, c);
    if (kind == 7) {
      const int p7 = wa.KeyPoints(lead, c, 7);
      return p7 > cp6 ? p7 - cp6 : 0;
    }
    if (kind == 9) {
      const int p9 = wa.KeyPoints(lead, c, 9);
      const bool form = (wa.KeyPoints(lead, c, 11) == 0 && wa.P3(lead, c, 6) != 6) || retry;
      return p9 > cp6 && form ? p9 - cp6 : 0;
    }
    return 0;
  };
  auto eligible = [&](int c) {
    return wa.LeadCycleClass(lead, c) == 0 && wa.Eks(column, c) == 0 && (kind == 6 || interval(c) > 0);
  };
  const CycleSpans spans(cycles, eligible, interval);
  const int last = retry ? 9 : 4;
  const double half = goodCycles / 2.0;
  int best = 0, chosen = 0;
  for (int t = 1; t <= last && chosen == 0; ++t) {
    for (int i = 0; i < spans.count(); ++i) {
      const int c = spans.cycle(i);
      const int s = spans.support(i, t);
      bool enough = s >= half || s > 3 * wa.WindowCount;
      if (t == last && chosen == 0) enough = enough || s > wa.WindowCount;
      if (enough && s > best) {
        best = s;
        chosen = c;
      }
    }
  }
  return chosen;
}

}  // namespace talvesk::analysis
