#include "analysis/ColumnVotes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// What a vote of a column cycle reads of one lead; whole numbers without
// padding, so equal bytes are equal values.
struct VotedLead {
  std::int16_t lead, cls;
  std::int16_t points[20];
  std::uint32_t params[3];  // the bits of parameters 3, 13 and 14
  std::int32_t qs0;
};
static_assert(sizeof(VotedLead) == 60 && std::has_unique_object_representations_v<VotedLead>);

// The column's leads of the cycle, in column order, as the votes read them;
// returns how many there are.
int readColumnLeads(const WorkArea& wa, int column, int cycle, std::array<VotedLead, kLeads>& into) {
  int count = 0;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    VotedLead& e = into[static_cast<std::size_t>(count++)];
    e.lead = static_cast<std::int16_t>(lead);
    e.cls = wa.LeadCycleClass(lead, cycle);
    std::memcpy(e.points, wa.KeyPoints.at(lead, cycle, 1), sizeof e.points);
    e.params[0] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 3));
    e.params[1] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 13));
    e.params[2] = std::bit_cast<std::uint32_t>(wa.C3(lead, cycle, 14));
    e.qs0 = wa.QS0[lead];
  }
  return count;
}

// What the vote of one point asks of each lead at every tolerance, worked out
// once: the tests are pure reads of the lead-cycle, so their order and number
// do not matter. Whole numbers without padding (the floats as their bits), so
// equal bytes are equal values.
struct VoteEntry {
  std::int32_t lead = 0, at = 0;
  bool takesPart = false, votes = false, usable = false, candidate = false;
  std::int32_t swing = 0;       // point 1
  std::uint32_t pAmplitude = 0; // point 1: the bits of parameter 3
  std::uint32_t tUp = 0, tDown = 0;  // points 15..20: the bits of parameters 13, 14
  std::int32_t reach13 = 0;     // point 13: point 6 + QS0 + 10
};
static_assert(std::has_unique_object_representations_v<VoteEntry>);

// The vote of one point over the column's leads. It reads nothing of the work
// area but its entries, the channel count and (point 1) the cycle's RR, so two
// votes with equal entries, channels and RR choose the same lead.
class PointVote {
 public:
  PointVote() = default;
  PointVote(const WorkArea& wa, int column, int cycle, int point, const VotedLead* leads, int count)
      : m_channels(wa.ChannelCount), m_rr(point == 1 ? wa.RR(column, cycle) : 0), m_point(point), m_count(count) {
    for (int i = 0; i < count; ++i) {
      const VotedLead& l = leads[i];
      VoteEntry& e = m_entries[static_cast<std::size_t>(i)];
      const int lead = l.lead;
      auto kp = [&](int p) { return static_cast<int>(l.points[p - 1]); };
      const bool measured = l.cls == 0;
      e.lead = lead;
      e.at = kp(point);
      e.takesPart = point != 1 || m_channels < 6 || lowLead(lead);
      e.votes = point != 1 || lowLead(lead);
      e.usable = measured && e.at > 0;
      e.candidate = measured && e.at != 0 && (point != 20 || kp(19) != 0);
      if (point == 1) {
        e.swing = std::abs(MeanAt(wa, lead, kp(1)) - MeanAt(wa, lead, kp(6)));
        e.pAmplitude = l.params[0];
      }
      if (point >= 15) {
        e.tUp = l.params[1];
        e.tDown = l.params[2];
      }
      if (point == 13) e.reach13 = kp(6) + l.qs0 + 10;
    }
  }

  // Whether the vote is the same as `other`'s.
  bool sameAs(const PointVote& other) const {
    return m_channels == other.m_channels && m_rr == other.m_rr && m_point == other.m_point && m_count == other.m_count &&
           std::memcmp(m_entries.data(), other.m_entries.data(), static_cast<std::size_t>(m_count) * sizeof(VoteEntry)) == 0;
  }

  int run() const {
    const int channels = m_channels;
    // With one channel the column's only lead, or none.
    if (channels == 1) return m_count > 0 ? m_entries[0].lead : 0;
    const int m = minimumSupport(channels, m_point);
    int having = 0;
    for (int i = 0; i < m_count; ++i) {
      const VoteEntry& e = m_entries[static_cast<std::size_t>(i)];
      if (e.takesPart && e.usable) ++having;
    }
    if (having <= m) return 0;
    // Only points 1 and 15 on ask more of a lead the narrower the tolerance;
    // for the others the passing leads, and so the voters, are the same at
    // every tolerance and are worked out once.
    if (m_point != 1 && m_point < 15) {
      const Ballot fixed(*this, 3);
      for (int t = 3; t <= 6; ++t)
        if (const int lead = choose(t, m, fixed)) return lead;
      return 0;
    }
    for (int t = 3; t <= 6; ++t)
      if (const int lead = choose(t, m, Ballot(*this, t))) return lead;
    return 0;
  }

 private:
  static float asFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }
  // Point 1 of the limb leads III, aVR, aVL and of V1..V3 is easily a P bend.
  static bool lowLead(int lead) { return lead < 9 || lead == 12; }
  bool passes(const VoteEntry& e, int t) const {
    if (!e.candidate) return false;
    if (m_point == 1) {
      if (e.swing > 1.5 * t && m_rr > 180) return false;
      if (!(asFloat(e.pAmplitude) >= 1.4 - 0.2 * t)) return false;
    }
    if (m_point >= 15 && !(asFloat(e.tUp) >= 7 - t || asFloat(e.tDown) >= 7 - t)) return false;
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
  int support(const VoteEntry& e, int t, const Voters& v) const {
    const int below = -2 * t, above = m_point < 7 ? t : 2 * t;
    int s = 0;
    for (int j = 0; j < kLeads; ++j) {
      const int d = e.at - v.at[static_cast<std::size_t>(j)];
      s += static_cast<int>(d > below) & static_cast<int>(d < above);
    }
    return s - v.entries[static_cast<std::size_t>(e.lead)];
  }
  // Which leads pass at tolerance t, and the voters' points that support()
  // counts, worked out once per tolerance.
  struct Ballot {
    Ballot(const PointVote& vote, int t) {
      for (int i = 0; i < vote.m_count; ++i) {
        const VoteEntry& e = vote.m_entries[static_cast<std::size_t>(i)];
        ok[static_cast<std::size_t>(i)] = vote.passes(e, t);
        if (!e.votes || !ok[static_cast<std::size_t>(i)]) continue;
        v.at[static_cast<std::size_t>(v.count++)] = e.at;
        ++v.entries[static_cast<std::size_t>(e.lead)];
      }
    }
    std::array<bool, kLeads> ok{};
    Voters v;
  };
  // Runs from run() only, inlined there.
  [[gnu::always_inline]] int choose(int t, int m, const Ballot& ballot) const {
    const std::array<bool, kLeads>& ok = ballot.ok;
    const Voters& v = ballot.v;
    // No lead has more support than there are voters, less its own entry
    // when it votes itself (every lead does but for point 1): once a lead
    // has that much, no later one replaces it (point 13 may take a later
    // lead with as much support, so it looks at them all).
    const int most = m_point == 1 ? v.count : v.count - 1;
    // When that bound lies below the minimum support m, no lead is chosen
    // (point 13 may take a lead below the minimum, so it goes on).
    if (most < m && m_point != 13) return 0;
    int best = 0, chosen = 0;
    int chosenAt = 0;  // point 13: the chosen lead's point 13
    for (int i = 0; i < m_count; ++i) {
      const VoteEntry& e = m_entries[static_cast<std::size_t>(i)];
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
      if (s < m || (s <= 1.5 * best && (chosen == 0 || 1.5 * s <= best || e.at <= chosenAt))) {
        take = m_channels <= 4 && e.at <= e.reach13 && (chosen == 0 || chosenAt < e.at);
      }
      if (take) {
        best = s;
        chosen = lead;
        chosenAt = e.at;
      }
    }
    return chosen;
  }

  int m_channels = 0, m_rr = 0, m_point = 0;
  std::array<VoteEntry, kLeads> m_entries{};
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
    for (int j = m_count; j % kGroup != 0; ++j) m_span[static_cast<std::size_t>(j)] = kFarAway;
  }
  int count() const { return m_count; }
  int cycle(int i) const { return m_cycle[static_cast<std::size_t>(i)]; }
  int span(int i) const { return m_span[static_cast<std::size_t>(i)]; }
  // How many other cycles' spans lie less than t from the i-th one's: the
  // count over all cycles less the i-th one's own, whose distance 0 lies
  // less than t from it (t is at least 1). The spans are counted in groups
  // of four without a branch, the last group filled up with spans that lie
  // too far from any to count.
  int support(int i, int t) const {
    const int own = span(i);
    int s = 0;
    for (int j = 0; j < m_count; j += kGroup) {
      for (int g = 0; g < kGroup; ++g) {
        const int d = own - m_span[static_cast<std::size_t>(j + g)];
        s += static_cast<int>(d > -t) & static_cast<int>(d < t);
      }
    }
    return s - 1;
  }

 private:
  static constexpr int kGroup = 4;
  // Spans are differences of two sample positions, far smaller than this.
  static constexpr int kFarAway = 1 << 24;
  std::array<int, kMaxCycles> m_cycle;
  std::array<int, kMaxCycles + kGroup> m_span;  // the first m_count entries, then the filling
  int m_count = 0;
};

}  // namespace

int GatherColumnPoint(const WorkArea& wa, int column, int cycle, int point) {
  std::array<VotedLead, kLeads> leads;
  const int count = readColumnLeads(wa, column, cycle, leads);
  return PointVote(wa, column, cycle, point, leads.data(), count).run();
}

struct ColumnPointMemo::Slot {
  // Only the marks are set when a slot is made: what a mark says is unknown
  // is never read, so the large records stay unwritten until first kept (the
  // slots of a record are made at once, and most of their room is never used).
  Slot() {}
  // The group's last asking: what its votes read and what they chose.
  bool known = false;
  int channels, rr;
  std::array<VotedLead, kLeads> leads;  // the first `count`
  int count;
  std::array<int, kMaxGroupPoints> points, chosen;  // the first `pointCount`
  int pointCount;
  // Each point's last vote: a point whose own entries stay the same while
  // another point's change keeps its choice.
  struct Kept {
    std::optional<PointVote> vote;  // none: not yet voted
    int chosen;
  };
  std::array<Kept, kMaxGroupPoints> votes;
};

ColumnPointMemo::ColumnPointMemo() = default;
ColumnPointMemo::~ColumnPointMemo() = default;

void ColumnPointMemo::gather(const WorkArea& wa, int column, int cycle, int group, std::span<const int> points, int* leads) {
  auto slotOf = [](int c, int col, int grp) {
    return (static_cast<std::size_t>(c) * 2 + static_cast<std::size_t>(col - 1)) * 2 + static_cast<std::size_t>(grp);
  };
  const std::size_t index = slotOf(cycle, column, group);
  if (m_slots.size() <= index) {
    // The slots of every cycle of the record at once: made once, never moved.
    int cycles = 0;
    for (int c = 1; c <= columnCount(wa); ++c) cycles = std::max(cycles, cycleCount(wa, c));
    m_slots.resize(std::max(index, slotOf(cycles, 2, 1)) + 1);
  }
  Slot& slot = m_slots[index];
  assert(points.size() <= kMaxGroupPoints);
  // What the votes read now.
  std::array<VotedLead, kLeads> now;
  const int count = readColumnLeads(wa, column, cycle, now);
  const int rr = wa.RR(column, cycle);
  const bool same = slot.known && slot.channels == wa.ChannelCount && slot.rr == rr && slot.count == count &&
                    slot.pointCount == static_cast<int>(points.size()) && std::equal(points.begin(), points.end(), slot.points.begin()) &&
                    std::memcmp(now.data(), slot.leads.data(), static_cast<std::size_t>(count) * sizeof(VotedLead)) == 0;
  if (same) {
    std::copy(slot.chosen.begin(), slot.chosen.begin() + slot.pointCount, leads);
    return;
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointVote vote(wa, column, cycle, points[i], now.data(), count);
    Slot::Kept& kept = slot.votes[i];
    if (kept.vote && vote.sameAs(*kept.vote)) {
      leads[i] = kept.chosen;
      continue;
    }
    leads[i] = vote.run();
    kept.vote = vote;
    kept.chosen = leads[i];
  }
  slot.known = true;
  slot.channels = wa.ChannelCount;
  slot.rr = rr;
  std::copy_n(now.begin(), count, slot.leads.begin());
  slot.count = count;
  slot.pointCount = static_cast<int>(points.size());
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
