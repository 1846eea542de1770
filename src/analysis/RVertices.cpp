#include "analysis/RVertices.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "analysis/CoreServices.h"
#include "analysis/Numeric.h"
#include "analysis/VertexScan.h"

namespace talvesk::analysis {

namespace {

// The per-lead per-vertex tables of the search, moved together when the
// vertices are aligned to the column's cycles.
constexpr LeadCycleTable WorkArea::*kVertexTables[] = {
    &WorkArea::R,       &WorkArea::S0,      &WorkArea::Q0,      &WorkArea::ST,      &WorkArea::Qn,
    &WorkArea::R1,      &WorkArea::S1,      &WorkArea::R2,      &WorkArea::S2,      &WorkArea::CycleDW,
    &WorkArea::CycleHR, &WorkArea::CycleHS, &WorkArea::CycleQS, &WorkArea::CycleVVo, &WorkArea::VertexCycle,
};
constexpr int kVertexTableCount = static_cast<int>(std::size(kVertexTables));

// The leads of a column in column order; a lead number outside 1..12 ends the list.
struct ColumnLeads {
  std::array<int, kLeads + 1> lead{};
  int count = 0;
};

// Per lead (1..12): how many of its vertex entries the search may have filled.
using LeadExtents = std::array<int, kLeads + 1>;

ColumnLeads columnLeads(const WorkArea& wa, int istl) {
  ColumnLeads c;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, istl, k);
    if (lead == 0) break;
    c.lead[static_cast<std::size_t>(++c.count)] = lead;
  }
  return c;
}

// In plain 16-byte stores (as Table::clear), not an entry at a time.
void clearVertexEntries(WorkArea& wa, int lead, int first, int last) {
  for (auto table : kVertexTables) (wa.*table).clearRow(lead, first, last);
  wa.isk.clearRow(lead, first, last);
}

// How much of a lead the scans see in LeadWorkB: its samples as far as the
// buffer reaches; zeros follow to the end of the row.
int workLength(const WorkArea& wa) {
  return std::clamp(std::max<int>(wa.SampleBufLen, wa.AnalysisSampleCount) + 200, 0, kSampleRows);
}

// The lead's samples into LeadWorkB, in front of the zeros that FindRVertices
// put there once: within it the scans only read LeadWorkB and the length
// stays the same, so the zeros stay.
void copyLeadToWork(WorkArea& wa, int lead) { std::copy_n(wa.EcgSamples.at(lead, 1), workLength(wa), wa.LeadWorkB.at(1)); }

// The three largest values seen; a strictly larger one shifts the others down.
struct TopThree {
  int first = 0, second = 0, third = 0;
  void add(int v) {
    if (v > first) {
      third = second, second = first, first = v;
    } else if (v > second) {
      third = second, second = v;
    } else if (v > third) {
      third = v;
    }
  }
};

std::string vertexTable(const WorkArea& wa, const ColumnLeads& leads, const char* title) {
  std::string text = title;
  text += "\n";
  for (int k = 1; k <= 25; ++k) text += "\t" + std::to_string(k);
  for (int c = 1; c <= leads.count; ++c) {
    const int lead = leads.lead[static_cast<std::size_t>(c)];
    text += "\n" + std::to_string(lead);
    for (int k = 1; k <= std::min<int>(25, wa.QsListCount[lead]); ++k) text += "\t" + std::to_string(wa.R(lead, k));
  }
  return text;
}

bool tracing(const WorkArea& wa) { return wa.StageTraceLevels[1] > 0; }

void trace(const WorkArea& wa, const std::string& text) {
  if (tracing(wa)) DebugLog(wa, text);
}

// One-channel records: the reference swing is the smallest swing among the
// learned vertices that look like real complexes (sharp or large, on a level
// isoline, not buried in noise, at the regular rhythm); `regular` gets the
// regular interval between them.
void oneChannelReference(WorkArea& wa, int lead, int n, int& regular) {
  regular = 0;
  auto x = [&](int i) -> int { return wa.LeadWorkB[std::clamp(i, 1, kWorkRowLength)]; };
  auto d = [&](int i) -> int { return i == 1 ? wa.R(lead, 1) : wa.R(lead, i) - wa.R(lead, i - 1); };
  auto similar = [](int a, int b) { return b != 0 && 0.8 < static_cast<double>(a) / b && static_cast<double>(a) / b < 1.2; };
  auto bend = [&](int k) { return k < 6 || k >= wa.SearchEnd - 5 ? 0 : x(k - 5) + x(k + 5) - 2 * x(k); };
  auto slope = [](int rise, int span) { return span > 0 ? static_cast<double>(rise) / span : 0.0; };

  long sum = 0;
  int cnt = 0;
  for (int i = 2; i <= n; ++i)
    if (similar(d(i - 1), d(i))) sum += d(i - 1), ++cnt;
  const int m1 = cnt > 0 ? static_cast<int>(roundHalfEven(static_cast<double>(sum) / cnt)) : 0;
  const int limit = 0.95 * m1 >= 90 ? 90 : static_cast<int>(roundHalfEven(0.95 * m1));

  int smallest = 1000;
  sum = 0;
  cnt = 0;
  for (int i = 1; i <= n - 1; ++i) {
    if (d(i) <= limit || d(i + 1) <= limit) continue;
    const int hr = wa.CycleHR(lead, i), hs = wa.CycleHS(lead, i), dw = wa.CycleDW(lead, i);
    if (hr <= 14 && hs <= 14) continue;
    const int r = wa.R(lead, i), s0 = wa.S0(lead, i), q0 = wa.Q0(lead, i), st = wa.ST(lead, i);
    double s1, s2;
    int c1, c2;
    if (hr > hs) {
      s1 = slope(hr, r - q0), s2 = slope(dw, s0 - r), c1 = bend(q0), c2 = bend(s0);
    } else {
      s1 = slope(dw, s0 - r), s2 = slope(hs, st - s0), c1 = bend(r), c2 = bend(st);
    }
    const double before = i >= 2 ? slope(x(wa.Q0(lead, i - 1)) - x(q0), q0 - wa.Q0(lead, i - 1)) : 0.0;
    const double after = slope(x(wa.Q0(lead, i + 1)) - x(q0), wa.Q0(lead, i + 1) - q0);
    const bool sharp = s1 >= 2.3 || s2 >= 2.3 || dw > 39 || std::abs(c1) > 7 || std::abs(c2) > 7;
    const bool closed = std::abs(x(q0) - x(st)) <= 0.8 * dw || dw > 39;
    const bool levelIsoline = std::abs(before) <= 1.0 && std::abs(after) <= 1.0;
    const bool quiet = wa.CycleNoise[i] <= 3 * dw;
    const bool regularPlace = i < 2 || m1 == 0 || d(i) + d(i + 1) >= 1.2 * m1 || dw > 49 ||
                              wa.CycleDW(lead, i - 1) <= dw || wa.CycleDW(lead, i + 1) <= dw || st - q0 > 17;
    if (!(sharp && closed && levelIsoline && quiet && regularPlace)) continue;
    smallest = std::min(smallest, dw);
    if (i > 1 && similar(d(i), d(i + 1))) sum += d(i), ++cnt;
  }
  regular = cnt > 0 ? static_cast<int>(roundHalfEven(static_cast<double>(sum) / cnt)) : 0;
  if (smallest < 1000) wa.VertexRefSwing[lead] = smallest;
  if (wa.VertexRefSwing[lead] > wa.DW0[lead]) wa.VertexRefSwing[lead] = wa.DW0[lead];
}

// Vertex k of a lead that may join the column cycle at `candidate`: not yet
// in a cycle, within VertexAgreement of the candidate, nearer to it than to
// the candidate's successor, and the candidate nearer to it than to the lead's
// next vertex.
// `position` holds the VertexPosition of the lead's vertices (entry k for vertex k).
// Runs from one place only, inlined there.
[[gnu::always_inline]] inline int agreeingVertex(const WorkArea& wa, int lead, const std::int16_t* position, int candidate,
                                                 int successor) {
  const int count = wa.QsListCount[lead];
  for (int k = 1; k <= count; ++k) {
    if (wa.VertexCycle(lead, k) != 0) continue;
    const int pk = position[k];
    const int dist = std::abs(pk - candidate);
    if (dist >= WorkArea::VertexAgreement) continue;
    if (successor > 0 && !(dist < std::abs(pk - successor))) continue;
    if (k < count && !(dist < std::abs(candidate - position[k + 1]))) continue;
    return k;
  }
  return 0;
}

// Column cycles where the master and the second lead lead the walk and
// enough of the other leads agree.
void buildColumnCycles(WorkArea& wa, int istl, const ColumnLeads& leads, int master, int second) {
  const int limit = wa.DetectionPresets.ExclusionLimit;
  const int countM = wa.QsListCount[master], countS = wa.QsListCount[second];
  // The walk writes only VertexCycle and the column's cycles: every vertex
  // keeps its position, which is read many times over, so it is taken once.
  std::array<std::array<std::int16_t, kMaxCycles + 1>, kLeads + 1> positions;
  for (int c = 1; c <= leads.count; ++c) {
    const int lead = leads.lead[static_cast<std::size_t>(c)];
    for (int k = 1; k <= std::min<int>(wa.QsListCount[lead], kMaxCycles); ++k)
      positions[static_cast<std::size_t>(lead)][static_cast<std::size_t>(k)] =
          static_cast<std::int16_t>(VertexPosition(wa, lead, k));
  }
  auto agreeing = [&](int lead, int candidate, int successor) {
    return agreeingVertex(wa, lead, positions[static_cast<std::size_t>(lead)].data(), candidate, successor);
  };
  int i = 1, j = 1;
  while (i <= countM && j <= countS && wa.Cikl[istl] < kMaxCycles) {
    const int pm = VertexPosition(wa, master, i), ps = VertexPosition(wa, second, j);
    const bool agree = std::abs(ps - pm) < WorkArea::VertexAgreement;
    int candidate, successor, own;
    if (ps < pm) {
      candidate = ps, own = second;
      successor = j < countS ? VertexPosition(wa, second, j + 1) : 0;
      if (agree) ++i;
      ++j;
    } else {
      candidate = pm, own = master;
      successor = i < countM ? VertexPosition(wa, master, i + 1) : 0;
      if (agree) ++j;
      ++i;
    }
    // The agreeing vertex of every voting lead (-1: not looked up) is kept
    // for the assignment: agreeingVertex reads only the lead's own rows, and
    // the assignment writes only VertexCycle of the lead it stands at, so a
    // vertex found here still holds until its lead has been written.
    std::array<int, kLeads + 1> found{};
    int votes = 0;
    for (int c = 1; c <= leads.count; ++c) {
      const int lead = leads.lead[static_cast<std::size_t>(c)];
      auto& k = found[static_cast<std::size_t>(c)];
      k = lead == own && leads.count > 1 ? -1 : agreeing(lead, candidate, successor);
      if (k > 0) ++votes;
    }
    if (votes < limit) continue;
    const int cycle = ++wa.Cikl[istl];
    wa.ColumnVertexPos[cycle] = static_cast<std::int16_t>(candidate);
    std::array<bool, kLeads + 1> written{};  // by lead (a broken layout may name one twice)
    for (int c = 1; c <= leads.count; ++c) {
      const int lead = leads.lead[static_cast<std::size_t>(c)];
      int k = found[static_cast<std::size_t>(c)];
      if (k < 0 || written[static_cast<std::size_t>(lead)]) k = agreeing(lead, candidate, successor);
      if (k > 0) {
        wa.VertexCycle(lead, k) = static_cast<std::int16_t>(cycle);
        written[static_cast<std::size_t>(lead)] = true;
      }
    }
  }
}

// Records of several channels: vertices of the largest leads that the walk
// left out become cycles when enough other leads have one there, or when the
// master lead has one in a gap well above the mean interval.
void addMissedCycles(WorkArea& wa, int istl, const ColumnLeads& leads, int master) {
  const int cycles = wa.Cikl[istl];
  std::array<int, kMaxCycles + 1> interval;  // after cycle c (1 .. cycles - 1), as measured before any addition
  for (int c = 1; c < cycles; ++c) interval[static_cast<std::size_t>(c)] = wa.ColumnVertexPos[c + 1] - wa.ColumnVertexPos[c];
  const int limit = wa.DetectionPresets.ExclusionLimit;
  const int ranked = std::min<int>(wa.DetectionPresets.Preset8, leads.count);

  for (int k = 1; k <= ranked; ++k) {
    const int lead = wa.VertexLeadOrder(istl, k);
    if (lead < 1 || lead > kLeads) continue;
    for (int idx = 1; idx <= wa.QsListCount[lead]; ++idx) {
      if (wa.VertexCycle(lead, idx) != 0) continue;
      if (wa.Cikl[istl] >= kMaxCycles) return;
      const int pos = VertexPosition(wa, lead, idx);
      int votes = 0;
      for (int c = 1; c <= leads.count; ++c) {
        const int other = leads.lead[static_cast<std::size_t>(c)];
        if (other == lead) continue;
        for (int m = 1; m <= wa.QsListCount[other]; ++m)
          if (wa.VertexCycle(other, m) == 0 && std::abs(wa.R(other, m) - pos) < WorkArea::VertexAgreement) ++votes;
      }
      bool add = votes > limit;
      if (!add && ((lead == master && (votes > 0 || wa.LeadCountCopy < 12)) || votes == limit)) {
        int before = 0;  // last column cycle before the vertex's R
        for (int c = 1; c <= wa.Cikl[istl]; ++c)
          if (wa.ColumnVertexPos[c] < wa.R(lead, idx)) before = c;
        add = before >= 1 && before < cycles && interval[static_cast<std::size_t>(before)] > 1.7 * wa.R_R;
      }
      if (!add) continue;

      // The new cycle takes its place in position order.
      int at = 1;
      while (at <= wa.Cikl[istl] && wa.ColumnVertexPos[at] <= pos) ++at;
      for (int c = wa.Cikl[istl]; c >= at; --c) wa.ColumnVertexPos[c + 1] = wa.ColumnVertexPos[c];
      ++wa.Cikl[istl];
      wa.ColumnVertexPos[at] = static_cast<std::int16_t>(pos);
      for (int c = 1; c <= leads.count; ++c) {
        const int other = leads.lead[static_cast<std::size_t>(c)];
        for (int m = 1; m <= wa.QsListCount[other]; ++m) {
          auto& cycle = wa.VertexCycle(other, m);
          if (cycle >= at) ++cycle;
          else if (cycle == 0 && std::abs(wa.R(other, m) - pos) < WorkArea::VertexAgreement)
            cycle = static_cast<std::int16_t>(at);
        }
      }
    }
  }
}

// Entry n of every lead becomes the lead's vertex of column cycle n; a lead
// that lacks a cycle is searched again there with no size rejection.
// `stored` is how far the lead's entries may hold anything (see FindRVertices):
// past it and past the cycles the entries are 0 and stay 0, so only the
// entries up to the farther of the two are written.
void alignToColumnCycles(WorkArea& wa, int istl, const ColumnLeads& leads, const LeadExtents& stored, int regular,
                         int mode) {
  const int cycles = wa.Cikl[istl];
  const int n = wa.AnalysisSampleCount;
  std::array<std::array<std::int16_t, kMaxCycles + 1>, kVertexTableCount> moved;
  std::array<std::uint8_t, kMaxCycles + 1> movedIsk;
  std::array<std::int16_t, kMaxCycles + 1> movedNoise;
  std::array<bool, kMaxCycles + 1> missing;

  std::array<int, kMaxCycles + 1> fromOf;  // the first vertex of each cycle, 0 for none
  for (int c = 1; c <= leads.count; ++c) {
    const int lead = leads.lead[static_cast<std::size_t>(c)];
    const int reach = std::clamp(std::max(cycles, stored[static_cast<std::size_t>(lead)]), 0, kMaxCycles);
    // Cycle ci takes the first vertex k (1 .. QsListCount) marked ci: the
    // vertices are visited once, in order, and each cycle keeps the first.
    std::fill_n(fromOf.begin(), reach + 1, 0);
    for (int k = 1; k <= wa.QsListCount[lead]; ++k) {
      const int ci = wa.VertexCycle(lead, k);
      if (ci >= 1 && ci <= std::min(cycles, reach) && fromOf[static_cast<std::size_t>(ci)] == 0)
        fromOf[static_cast<std::size_t>(ci)] = k;
    }
    // When every entry 1 .. reach is already the first vertex of its own
    // cycle, each entry (and its isk and noise) would be moved onto itself
    // and no cycle is missing, so there is nothing to search again: the rows
    // stay as they are.
    bool inPlace = true;
    for (int ci = 1; ci <= reach && inPlace; ++ci) inPlace = fromOf[static_cast<std::size_t>(ci)] == ci;
    if (inPlace) {
      wa.QsListCount[lead] = static_cast<std::int16_t>(cycles);
      continue;
    }
    for (int ci = 1; ci <= reach; ++ci) {
      const auto at = static_cast<std::size_t>(ci);
      const int from = fromOf[at];
      missing[at] = ci <= cycles && from == 0;
      if (from > 0) {
        for (int t = 0; t < kVertexTableCount; ++t) moved[static_cast<std::size_t>(t)][at] = (wa.*kVertexTables[t])(lead, from);
        movedIsk[at] = wa.isk(lead, from);
        movedNoise[at] = wa.CycleNoise[from];
      } else {
        for (auto& row : moved) row[at] = 0;
        movedIsk[at] = 0;
        movedNoise[at] = 0;
        if (missing[at]) moved[kVertexTableCount - 1][at] = static_cast<std::int16_t>(ci);  // VertexCycle
      }
    }
    for (int t = 0; t < kVertexTableCount; ++t)
      std::copy_n(moved[static_cast<std::size_t>(t)].begin() + 1, reach, (wa.*kVertexTables[t]).at(lead, 1));
    std::copy_n(movedIsk.begin() + 1, reach, wa.isk.at(lead, 1));
    if (leads.count == 1) std::copy_n(movedNoise.begin() + 1, reach, wa.CycleNoise.at(1));
    wa.QsListCount[lead] = static_cast<std::int16_t>(cycles);

    bool copied = false;
    for (int ci = 1; ci <= cycles; ++ci) {
      if (!missing[static_cast<std::size_t>(ci)]) continue;
      int start = std::max(wa.ColumnVertexPos[ci] - 25, 7);
      for (int k = ci - 1; k >= 1; --k)
        if (wa.R(lead, k) > 0) {
          start = std::max(start, wa.R(lead, k) + 40);
          break;
        }
      int end = std::min(wa.ColumnVertexPos[ci] + 40 + 20, n - 4);
      for (int k = ci + 1; k <= cycles; ++k)
        if (!missing[static_cast<std::size_t>(k)] && wa.R(lead, k) > 0) {
          end = std::min(end, wa.R(lead, k) - 40);
          break;
        }
      wa.SearchEnd = end;
      wa.VertexRefSwing[lead] = 0;
      if (start >= end) continue;
      if (!copied) copyLeadToWork(wa, lead), copied = true;
      VertexScanContext ctx;
      ctx.lead = lead;
      ctx.mode = mode;  // the search-back keeps the caller's rules (the earlier r of stage 1)
      ctx.regularInterval = regular;
      ctx.start = start;
      ctx.entry = ci;
      ctx.cycle = ci;
      AcceptRVertices(wa, ctx, kSearchBack);
    }
  }
}

}  // namespace

int VertexPosition(const WorkArea& wa, int lead, int n) {
  return wa.CycleHS(lead, n) < wa.CycleHR(lead, n) ? wa.R(lead, n) : wa.S0(lead, n);
}

void FindRVertices(WorkArea& wa, int mode, int istl) {
  if (istl < 1 || istl > 2) return;
  const ColumnLeads leads = columnLeads(wa, istl);
  const int n = wa.AnalysisSampleCount;

  for (int c = 1; c <= leads.count; ++c) {
    const int lead = leads.lead[static_cast<std::size_t>(c)];
    wa.QsListCount[lead] = 0;
    clearVertexEntries(wa, lead, 0, kMaxCycles);
  }
  wa.CycleNoise.fill(0);
  wa.SearchEnd = n - 4;

  int regular = 0;  // one-channel regular interval
  // The zeros after every lead's samples in LeadWorkB (written only when a
  // lead is to be copied there), in plain 16-byte stores (see zeroBytes):
  // the same zeros as a fill of the entries.
  if (leads.count > 0) {
    const int length = workLength(wa);
    detail::zeroBytes(wa.LeadWorkB.data() + length, sizeof(std::int16_t) * static_cast<std::size_t>(kWorkRowLength - length));
  }
  CandidateTraces traces;  // of the lead's learning pass, for its full pass
  // The entries each lead's passes filled: 1 .. 15 by the learning pass,
  // cleared again, and 1 .. count by the full pass (a lead named twice in a
  // broken layout keeps the farther reach). All others stay as cleared above.
  LeadExtents stored{};
  for (int c = 1; c <= leads.count; ++c) {
    const int lead = leads.lead[static_cast<std::size_t>(c)];
    copyLeadToWork(wa, lead);
    wa.VertexRefSwing[lead] = 0;

    // Learning pass: the reference swings from the first 15 vertices.
    VertexScanContext ctx;
    ctx.lead = lead;
    ctx.mode = mode;
    traces.reset();
    ctx.traces = &traces;
    AcceptRVertices(wa, ctx, kLearningScan);
    TopThree swings;
    for (int k = 1; k <= ctx.count; ++k) swings.add(wa.CycleDW(lead, k));
    wa.DW0[lead] = swings.second;
    wa.VertexRefSwing[lead] =
        swings.third < 30 && 5 * swings.third < swings.second ? swings.second : swings.third;
    if (wa.ChannelCount == 1) oneChannelReference(wa, lead, ctx.count, regular);

    clearVertexEntries(wa, lead, 1, 15);
    for (int k = 1; k <= 15; ++k) wa.CycleNoise[k] = 0;
    ctx.count = 0;
    ctx.regularInterval = regular;
    AcceptRVertices(wa, ctx, kFullScan);
    wa.QsListCount[lead] = static_cast<std::int16_t>(ctx.count);
    stored[static_cast<std::size_t>(lead)] = std::max(stored[static_cast<std::size_t>(lead)], ctx.count);

    TopThree heights, depths;
    for (int k = 1; k <= ctx.count; ++k)
      if (wa.R(lead, k) < 2500) heights.add(wa.CycleHR(lead, k)), depths.add(wa.CycleHS(lead, k));
    wa.HR0[lead] = heights.third;
    wa.HS0[lead] = depths.third;
  }
  // The tables are built only for a trace that is written.
  if (tracing(wa)) trace(wa, vertexTable(wa, leads, "вершины  R "));

  // Leads by decreasing size of their complexes; on equal size the later lead.
  std::array<bool, kLeads + 1> ranked{};
  std::string rankTrace;
  for (int k = 1; k <= kLeads; ++k) wa.VertexLeadOrder(istl, k) = 0;
  for (int k = 1; k <= leads.count; ++k) {
    int best = 0;
    long bestSize = -1;
    for (int c = 1; c <= leads.count; ++c) {
      const int lead = leads.lead[static_cast<std::size_t>(c)];
      if (ranked[static_cast<std::size_t>(lead)]) continue;
      const long size = std::max(wa.HR0[lead], wa.HS0[lead]);
      if (size >= bestSize) best = lead, bestSize = size;
    }
    ranked[static_cast<std::size_t>(best)] = true;
    wa.VertexLeadOrder(istl, k) = static_cast<std::uint8_t>(best);
    if (tracing(wa))
      rankTrace += std::to_string(k) + "=" + std::to_string(best) + ":" + std::to_string(wa.HR0[best]) + ":" +
                 std::to_string(wa.HS0[best]) + "   ";
  }
  trace(wa, "Макс.строки  (n:HR0:HS0)");
  trace(wa, rankTrace);

  int considered = std::min(leads.count, 3);
  while (considered > 0) {
    const int lead = wa.VertexLeadOrder(istl, considered);
    if (wa.HR0[lead] != 0 || wa.HS0[lead] != 0) break;
    --considered;
  }
  wa.Cikl[istl] = 0;
  wa.ColumnVertexPos.fill(0);
  if (considered == 0) {
    // No lead with a measurable complex: the column is refused.
    wa.AnalysisFailed = 1;
  } else {
    const int first = wa.VertexLeadOrder(istl, 1);
    const double largest = std::max(wa.HR0[first], wa.HS0[first]);
    int master = 0, second = 0;
    for (int k = 1; k <= considered; ++k) {
      const int lead = wa.VertexLeadOrder(istl, k);
      if (!(wa.HR0[lead] > 0.45 * largest || wa.HS0[lead] > 0.45 * largest)) continue;
      if (master == 0 || wa.QsListCount[lead] > wa.QsListCount[master]) {
        second = master;
        master = lead;
      } else if (second == 0 || wa.QsListCount[lead] > wa.QsListCount[second]) {
        second = lead;
      }
    }
    if (second == 0) second = master;

    buildColumnCycles(wa, istl, leads, master, second);
    trace(wa, "Cikl[istl]=" + std::to_string(wa.Cikl[istl]));

    const int cycles = wa.Cikl[istl];
    long sum = 0;
    for (int c = 1; c < cycles; ++c) sum += wa.ColumnVertexPos[c + 1] - wa.ColumnVertexPos[c];
    wa.R_R = cycles >= 2 ? roundToSmallInt(static_cast<double>(sum) / (cycles - 1)) : std::int16_t{0};

    if (leads.count > 1) {
      addMissedCycles(wa, istl, leads, master);
      trace(wa, "Cikl[istl]=" + std::to_string(wa.Cikl[istl]));
    }
  }
  alignToColumnCycles(wa, istl, leads, stored, regular, mode);
  if (tracing(wa)) trace(wa, vertexTable(wa, leads, "вершины  R по окончании "));
}

void ReportRVertexRefusal(WorkArea& wa) { RefuseAnalysis(wa, analysisMessage(1)); }

}  // namespace talvesk::analysis
