#include "analysis/ReferenceLead.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/ColumnVotes.h"
#include "analysis/CoreServices.h"
#include "analysis/CycleChoice.h"
#include "analysis/DeviatingCycles.h"
#include "analysis/Numeric.h"

namespace talvesk::analysis {

namespace {

// Writes the refusal line; true when the stage must stop.
bool refuse(WorkArea& wa, const std::string& line) {
  if (wa.VerificationMode == 0) {
    RefuseAnalysis(wa, line);
    return true;
  }
  WriteZaklLine(wa, line);
  return false;
}

int cp6(const WorkArea& wa, int column, int ci) { return wa.ColumnPoints.Point6(column, ci); }

// The reference forms: a Q (point 7), an S (point 9) or neither (point 6).
struct FormTest {
  const WorkArea& wa;
  int column, lead;
  bool retry;
  double c3(int ci, int p) const { return wa.C3(lead, ci, p); }
  int kp(int ci, int p) const { return wa.KeyPoints(lead, ci, p); }
  bool q(int ci) const { return kp(ci, 7) > cp6(wa, column, ci) && c3(ci, 4) >= 0.4; }
  bool s(int ci) const {
    return kp(ci, 9) > cp6(wa, column, ci) && c3(ci, 5) >= 0.6 &&
           (retry || (kp(ci, 11) == 0 && wa.P3(lead, ci, 6) != 6));
  }
  bool neither(int ci) const { return kp(ci, 6) > cp6(wa, column, ci) - 5 && c3(ci, 4) < 0.4 && c3(ci, 5) < 0.6; }
  // The cycle shows the form of the typical cycle c, with a like amplitude.
  bool like(int kind, int ci, int c) const {
    if (kind == 7) {
      const double d = std::fabs(c3(ci, 4) - c3(c, 4));
      return q(ci) && (d < 1.0 || d < 0.25 * c3(c, 4));
    }
    if (kind == 9) {
      const double d = std::fabs(c3(ci, 5) - c3(c, 5));
      return s(ci) && (d < 2.0 || d < 0.25 * c3(c, 5));
    }
    return neither(ci);
  }
};

// One try at the column's reference lead; its best count.
int referenceTry(WorkArea& wa, int column, bool retry) {
  const int cycles = cycleCount(wa, column);
  wa.ReferenceLead[column] = 0;
  int best = 0;
  double bestA = 0, bestB = 0;
  const double halfRR = 0.5 * wa.NormalRR;
  for (int k = 1; k <= wa.ChannelCount; ++k) {
    const int lead = columnLead(wa, column, k);
    if (lead == 0) continue;
    auto good = [&](int ci) {
      return wa.Eks(column, ci) == 0 && cp6(wa, column, ci) > 0 && wa.RR(column, ci) > halfRR && wa.RR(column, ci - 1) > halfRR &&
             wa.LeadCycleClass(lead, ci) == 0;
    };
    const FormTest form{wa, column, lead, retry};
    // Which cycles are good, for the second look too: nothing in between
    // writes what good() reads (the class of cycle 0 is not among it).
    std::array<bool, kMaxCycles + 1> isGood;
    int g = 0, count7 = 0, count9 = 0, count6 = 0;
    for (int ci = 1; ci <= cycles; ++ci) {
      isGood[static_cast<std::size_t>(ci)] = good(ci);
      if (!isGood[static_cast<std::size_t>(ci)]) continue;
      ++g;
      if (form.q(ci)) ++count7;
      else if (form.s(ci)) ++count9;
      else ++count6;
    }
    wa.LeadCycleClass(lead, 0) = g == 0 ? 1 : 0;
    if (g == 0) continue;
    int kind = 6, ofKind = count6;
    if (count7 >= count9 && count7 >= count6) kind = 7, ofKind = count7;
    else if (count9 >= count7 && count9 >= count6) kind = 9, ofKind = count9;
    if (!(g <= 2 * ofKind || ofKind >= 4 * wa.WindowCount)) continue;
    const int c = ChooseTypicalCycle(wa, column, lead, kind, g, retry);
    if (c == 0) continue;
    int m = 0;
    double a = 0, b = 0;
    for (int ci = 1; ci <= cycles; ++ci) {
      if (!isGood[static_cast<std::size_t>(ci)] || !form.like(kind, ci, c)) continue;
      ++m;
      if (kind == 7) {
        a += form.c3(ci, 4);
        b += form.c3(ci, 5);
      } else if (kind == 9) {
        a += form.c3(ci, 5);
        b += form.c3(ci, 8) > 0 ? form.c3(ci, 8) : form.c3(ci, 9);
      } else {
        a += form.c3(ci, 10);
        b += form.c3(ci, 4) + form.c3(ci, 5);
      }
    }
    if (m <= 1) continue;
    a /= m;
    b /= m;
    const bool better = best == 0 || (best < m && a < bestA + 2.0) || (best + 4 < m && a < bestA + 5.0) ||
                        (m == best && ((a < bestA && b > bestB - 2.0) || (a < bestA + 2.0 && a + b > bestA + bestB))) ||
                        (m > best - 3 && a < bestA - 2.0 && a + b > bestA + bestB + 2.0);
    if (!better) continue;
    best = m;
    bestA = a;
    bestB = b;
    wa.ReferenceLead[column] = static_cast<std::int16_t>(lead);
    wa.ReferencePointKind[column] = static_cast<std::int16_t>(kind);
    wa.ReferenceCycle[column] = static_cast<std::int16_t>(c);
  }
  return best;
}

// Cycle numbers in increasing order.
struct CycleList {
  std::array<int, kMaxCycles> cycle;          // the first `count` entries
  std::array<const float*, kMaxCycles> row;   // their C3 rows: parameter q is row[q - 1]
  int count = 0;
  void add(int ci, const float* c3Row) {
    cycle[static_cast<std::size_t>(count)] = ci;
    row[static_cast<std::size_t>(count++)] = c3Row;
  }
};

// The distance of each candidate to the comparison cycles: the sum over the
// comparison cycles, in their order, of |C3(lead, candidate, q) -
// C3(lead, comparison cycle, q)|. Candidates with equal values have equal
// sums, since every term is the same fabs of the same two numbers (+0 and -0
// compare equal and give equal terms too); the parameters are whole tenths
// or plain counts, so a candidate often has the value of the one before it,
// and then its sum is not taken again. Up to twelve values are summed side
// by side, so each comparison value is read and widened once per block of
// twelve rather than once per four: each keeps its own sum in the same
// order, so every sum is the one a candidate-by-candidate loop gives.
class Distances {
 public:
  Distances(int q, const CycleList& cand, const CycleList& compared) {
    const std::size_t entry = static_cast<std::size_t>(q - 1);
    // A candidate with the value of the one before it shares its sum. The
    // last distinct value is kept at hand (`last`, in slot `slot`, the
    // number of distinct values less one), and the first candidate always
    // opens a slot.
    std::array<float, kMaxCycles + kBlock> distinct;
    int n = 0;
    if (cand.count > 0) {
      float last = cand.row[0][entry];
      distinct[0] = last;
      m_slot[0] = 0;
      int slot = 0;
#pragma GCC unroll 2
      for (int i = 1; i < cand.count; ++i) {
        const float own = cand.row[at(i)][entry];
        if (!(last == own)) {
          distinct[at(++slot)] = own;
          last = own;
        }
        m_slot[at(i)] = static_cast<std::uint8_t>(slot);
      }
      n = slot + 1;
    }
    // Blocks of twelve values while eleven or more are left, then of eight
    // while seven or more are, of four while three or more are, then of two;
    // a block's lanes past the last value (at most one, as every block starts
    // at an even value) read the filled entry and give sums nobody reads.
    if (n % 2 != 0) distinct[at(n)] = 0;
    int j = 0;
    for (; n - j >= 11; j += 12) sum<12>(j, distinct, compared, entry);
    for (; n - j >= 7; j += 8) sum<8>(j, distinct, compared, entry);
    for (; n - j >= 3; j += 4) sum<4>(j, distinct, compared, entry);
    for (; j < n; j += 2) sum<2>(j, distinct, compared, entry);
  }
  // The distance of the i-th candidate.
  double operator[](int i) const { return m_sums[at(m_slot[at(i)])]; }

 private:
  static constexpr int kBlock = 12;
  // The sums of distinct values j..j + block - 1 side by side.
  template <int block>
  void sum(int j, const std::array<float, kMaxCycles + kBlock>& distinct, const CycleList& compared, std::size_t entry) {
    double own[block], d[block];
    for (int b = 0; b < block; ++b) {
      own[b] = distinct[at(j + b)];
      d[b] = 0;
    }
    // Two comparison cycles a turn: the loop's count and test once per two,
    // each sum still taking its terms one by one in the cycles' order.
#pragma GCC unroll 2
    for (int k = 0; k < compared.count; ++k) {
      const double v = compared.row[at(k)][entry];
      // Unrolled whole, so the block's sums stay in registers.
#pragma GCC unroll 12
      for (int b = 0; b < block; ++b) d[b] += std::fabs(own[b] - v);
    }
    for (int b = 0; b < block; ++b) m_sums[at(j + b)] = d[b];
  }
  static_assert(kMaxCycles < 255);
  static std::size_t at(int i) { return static_cast<std::size_t>(i); }
  std::array<std::uint8_t, kMaxCycles> m_slot;
  std::array<double, kMaxCycles + kBlock> m_sums;
};

// The candidate of the least distance (the first of equals) and the last
// later one with the same: parameter 13 adds the distances of 14 and 12 to
// its own. Parameter 12 keeps its distances in d12 for 13 (they take the same
// lists and nothing between them changes a cycle's row); 13 sums them itself
// when 12 was not summed. winner and twin come in as 0.
void choose(int p, const CycleList& cand, const CycleList& compared, std::array<double, kMaxCycles>& d12, bool& haveD12,
            int& winner, int& twin) {
  const Distances own(p, cand, compared);
  // The first candidate wins whatever its distance, as there is no winner
  // yet (winner comes in as 0); after it the winner is a cycle number, never
  // 0, so the later ones only compare distances.
  auto least = [&](auto distance) {
    if (cand.count == 0) return;
    winner = cand.cycle[0];
    twin = 0;
    double best = distance(0);
    for (int i = 1; i < cand.count; ++i) {
      const int ci = cand.cycle[static_cast<std::size_t>(i)];
      const double di = distance(i);
      if (di < best) {
        winner = ci;
        twin = 0;
        best = di;
      } else if (di == best) {
        twin = ci;
      }
    }
  };
  if (p == 13) {
    if (!haveD12) {
      const Distances d(12, cand, compared);
      for (int i = 0; i < cand.count; ++i) d12[static_cast<std::size_t>(i)] = d[i];
      haveD12 = true;
    }
    const Distances d14(14, cand, compared);
    least([&](int i) { return own[i] + (d14[i] + d12[static_cast<std::size_t>(i)]); });
  } else {
    if (p == 12) {
      for (int i = 0; i < cand.count; ++i) d12[static_cast<std::size_t>(i)] = own[i];
      haveD12 = true;
    }
    least([&](int i) { return own[i]; });
  }
}

bool sameCycles(const CycleList& a, const std::array<std::uint8_t, kMaxCycles>& cycles, int count) {
  if (a.count != count) return false;
  for (int i = 0; i < count; ++i)
    if (a.cycle[static_cast<std::size_t>(i)] != cycles[static_cast<std::size_t>(i)]) return false;
  return true;
}

}  // namespace

// A lead's lists of the last pass, the C3 rows of its comparison cycles (every
// other list is part of that one) and per parameter the cycles chosen.
struct AveragedParameterMemo::Lead {
  struct List {
    std::array<std::uint8_t, kMaxCycles> cycle;
    int count = -1;
    void keep(const CycleList& from) {
      for (int i = 0; i < from.count; ++i) cycle[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(from.cycle[static_cast<std::size_t>(i)]);
      count = from.count;
    }
    bool same(const CycleList& other) const { return sameCycles(other, cycle, count); }
  };
  List candidates, candidatesT, comparedAll, comparedT;
  std::vector<float> rows;  // 30 per cycle of comparedAll
  std::array<bool, 31> known{};
  std::array<std::int16_t, 31> winner{}, twin{};
};

AveragedParameterMemo::AveragedParameterMemo() : m_leads(new Lead[kLeads]) {}
AveragedParameterMemo::~AveragedParameterMemo() = default;
AveragedParameterMemo::Lead& AveragedParameterMemo::of(int lead) { return m_leads[static_cast<std::size_t>(lead - 1)]; }

bool ChooseReferenceLeads(WorkArea& wa) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    bool retry = false;
    int best = referenceTry(wa, column, retry);
    if (best <= 2) {
      retry = true;
      best = referenceTry(wa, column, retry);
      const bool single = best == 1 && (wa.PacedMode != 0 || wa.ConductionClass != 0);
      if (best < 2 && !single && refuse(wa, analysisMessage(1))) return false;
    }
    for (int ci = 1; ci <= kMaxCycles; ++ci) {
      const int p6 = cp6(wa, column, ci), p13 = wa.ColumnPoints.Point13(column, ci);
      wa.ColumnSpan6To13(column, ci) = static_cast<std::int16_t>(p6 >= 1 && p13 >= 1 ? p13 - p6 : 0);
    }
    const int lead = wa.ReferenceLead[column];
    if (lead == 0) continue;
    const int kind = wa.ReferencePointKind[column], c = wa.ReferenceCycle[column];
    const FormTest form{wa, column, lead, retry};
    wa.LikeReferenceCycle.fillRow(column, 1, kMaxCycles, 0);
    for (int ci = 1; ci <= cycleCount(wa, column); ++ci) {
      if (wa.Eks(column, ci) == 0 && cp6(wa, column, ci) > 0 && wa.ColumnSpan6To13(column, ci) > 0 &&
          wa.LeadCycleClass(lead, ci) == 0 && form.like(kind, ci, c))
        wa.LikeReferenceCycle(column, ci) = 1;
    }
    wa.ReferencePointOffset = static_cast<std::int16_t>(wa.KeyPoints(lead, c, kind) - cp6(wa, column, c));
  }
  return true;
}

void BuildAveragedParameters(WorkArea& wa, AveragedParameterMemo& memo) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    const int cycles = cycleCount(wa, column);
    const int refLead = wa.ReferenceLead[column];
    auto normal = [&](int ci) {
      return wa.Eks(column, ci) == 0 && cp6(wa, column, ci) > 0 && wa.Pre(column, ci) == 0 && wa.ColumnSpan6To13(column, ci) > 0;
    };
    // A next cycle that comes early after this one: its T may be cut short.
    auto calmNext = [&](int ci, bool strictEks) {
      const int arit = wa.Arit(column, ci + 1);
      const bool eksOk = strictEks ? wa.Eks(column, ci + 1) == 0 : wa.Eks(column, ci + 1) != 4;
      return eksOk && arit != 7 && ((arit != 1 && arit != 5) || wa.RR(column, ci) > 149);
    };
    int v = 0;
    for (int ci = 1; ci <= cycles - 1; ++ci) {
      if (normal(ci) && isLead(refLead) && wa.LeadCycleClass(refLead, ci) == 0 && (wa.RR(column, ci) > 200 || calmNext(ci, true))) ++v;
    }
    auto tWaveCycle = [&](int ci, bool few) { return few || ci >= cycles || wa.RR(column, ci) >= 200 || calmNext(ci, false); };
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = columnLead(wa, column, k);
      if (lead == 0) continue;
      auto classOk = [&](int ci) {
        const int cls = wa.LeadCycleClass(lead, ci);
        return cls == 0 || (cls != 1 && wa.ConductionClass != 0);
      };
      // The candidate and comparison cycles of the lead: the same for every
      // parameter but the T-wave ones (12, 13), which leave out cycles whose
      // next cycle may cut their T short.
      CycleList candidates, candidatesT, comparedAll, comparedT;
      for (int ci = 1; ci <= cycles; ++ci) {
        const float* row = wa.C3.at(lead, ci, 1);
        if (normal(ci) && classOk(ci)) {
          candidates.add(ci, row);
          if (tWaveCycle(ci, v <= wa.WindowCount)) candidatesT.add(ci, row);
        }
        if (wa.Eks(column, ci) == 0 && cp6(wa, column, ci) > 0 && classOk(ci)) {
          comparedAll.add(ci, row);
          if (tWaveCycle(ci, v * wa.WindowCount <= 1)) comparedT.add(ci, row);
        }
      }
      // The lists and values of the last pass: a parameter whose lists and
      // values (of every cycle of comparedAll, of which the other lists are
      // parts) are the same bit for bit has the same distances, so the same
      // cycles are chosen.
      AveragedParameterMemo::Lead& kept = memo.of(lead);
      const bool sameRows = kept.comparedAll.same(comparedAll);
      const bool sameLists = sameRows && kept.candidates.same(candidates);
      const bool sameListsT = sameRows && kept.candidatesT.same(candidatesT) && kept.comparedT.same(comparedT);
      std::array<std::uint32_t, 30> changed{};
      if (sameRows) {
        for (int i = 0; i < comparedAll.count; ++i) {
          const float* now = comparedAll.row[static_cast<std::size_t>(i)];
          const float* then = kept.rows.data() + 30 * static_cast<std::size_t>(i);
          // 28 entries four at a time, then the last two.
          for (std::size_t q = 0; q < 28; ++q) changed[q] |= std::bit_cast<std::uint32_t>(now[q]) ^ std::bit_cast<std::uint32_t>(then[q]);
          for (std::size_t q = 28; q < 30; ++q) changed[q] |= std::bit_cast<std::uint32_t>(now[q]) ^ std::bit_cast<std::uint32_t>(then[q]);
        }
      }
      auto unchanged = [&](int q) { return changed[static_cast<std::size_t>(q - 1)] == 0; };
      std::array<double, kMaxCycles> d12;  // see choose()
      bool haveD12 = false;
      for (int p = 1; p <= 30; ++p) {
        if (p == 11 || p == 14) continue;
        if (wa.VerificationMode != 0 && p != 6) {
          kept.known[static_cast<std::size_t>(p)] = false;
          double sum = 0;
          int n = 0;
          for (int ci = 1; ci <= cycles; ++ci) {
            if (!normal(ci) || wa.LeadCycleClass(lead, ci) != 0) continue;
            sum += wa.C3(lead, ci, p);
            ++n;
          }
          wa.C3(lead, 0, p) = n > 0 ? static_cast<float>(sum / n) : 0.0f;
          continue;
        }
        const bool tWave = p >= 12 && p <= 14;
        const CycleList& cand = tWave ? candidatesT : candidates;
        const CycleList& compared = tWave ? comparedT : comparedAll;
        int winner = 0, twin = 0;
        const std::size_t at = static_cast<std::size_t>(p);
        if (kept.known[at] && (tWave ? sameListsT : sameLists) && unchanged(p) &&
            (p != 13 || (unchanged(14) && unchanged(12)))) {
          winner = kept.winner[at];
          twin = kept.twin[at];
        } else {
          choose(p, cand, compared, d12, haveD12, winner, twin);
          kept.known[at] = true;
          kept.winner[at] = static_cast<std::int16_t>(winner);
          kept.twin[at] = static_cast<std::int16_t>(twin);
        }
        if (winner == 0) continue;
        auto take = [&](int q) {
          const double w = wa.C3(lead, winner, q);
          wa.C3(lead, 0, q) = static_cast<float>(twin ? (w + wa.C3(lead, twin, q)) / 2 : w);
        };
        take(p);
        if (p == 13) {
          take(14);
          take(11);
        }
      }
      kept.candidates.keep(candidates);
      kept.candidatesT.keep(candidatesT);
      kept.comparedAll.keep(comparedAll);
      kept.comparedT.keep(comparedT);
      kept.rows.resize(30 * static_cast<std::size_t>(comparedAll.count));
      for (int i = 0; i < comparedAll.count; ++i)
        std::copy_n(comparedAll.row[static_cast<std::size_t>(i)], 30, kept.rows.data() + 30 * static_cast<std::size_t>(i));
    }
  }
}

void BuildAveragedParameters(WorkArea& wa) {
  AveragedParameterMemo memo;
  BuildAveragedParameters(wa, memo);
}

void SetReferenceIntervals(WorkArea& wa) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    for (const int p : {1, 13, 15, 18, 20}) {
      const int c = SelectIntervalCycle(wa, column, p);
      if (c <= 0) continue;
      const auto op = static_cast<std::int16_t>(cp6(wa, column, c) - (*wa.ColumnPoints.of(p))(column, c));
      (p == 1 ? wa.Op1 : p == 13 ? wa.Op13 : p == 15 ? wa.Op15 : p == 18 ? wa.Op18 : wa.Op20) = op;
    }
    const int x6 = wa.X6(column, 1);
    if (wa.Op1 > 0 && x6 > 0) {
      int x = x6 - wa.Op1;
      if (x > 10) x -= 10;
      if (x > 0) {
        wa.Xt(column, 0) = static_cast<std::int16_t>(x);
        if (cp6(wa, column, 1) == 0) wa.ColumnPoints.Point6(column, 1) = static_cast<std::int16_t>(x6);
      }
    }
  }
}

bool FinishLeadComplexes(WorkArea& wa) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    wa.TEndOffsetSum = wa.TEndOffsetSumOther = 0;
    int normal = 0, other = 0;
    for (int ci = 1; ci <= cycleCount(wa, column); ++ci) {
      const int r = cp6(wa, column, ci);
      if (r <= 0 || wa.Eks(column, ci) != 0) continue;
      if (wa.Pre(column, ci) == 0) {
        wa.TEndOffsetSum += wa.Xt(column, ci) - r;
        ++normal;
      } else {
        wa.TEndOffsetSumOther += wa.Xt(column, ci) - r;
        ++other;
      }
    }
    long sum = wa.TEndOffsetSum;
    int count = normal;
    if (normal == 0) {
      if (other == 0 && refuse(wa, analysisMessage(1))) return false;
      sum = wa.TEndOffsetSumOther;
      count = other;
    }
    // Without any cycle (verification mode goes on after the refusal) there is no T span to take.
    if (wa.Op18 == 0 && wa.Op20 == 0 && count > 0)
      wa.Op18 = static_cast<std::int16_t>(-roundHalfEven(static_cast<double>(sum) / count));
  }
  for (int column = 1; column <= columnCount(wa); ++column) {
    for (int k = 1; k <= wa.ChannelCount; ++k) {
      const int lead = wa.Porad(column, k);
      if (!isLead(lead) || !(lead == 2 || lead >= 8)) continue;
      int usable = 0;
      for (int ci = 1; ci <= cycleCount(wa, column); ++ci) usable += wa.LeadCycleClass(lead, ci) == 0;
      if (usable < 2 * wa.WindowCount && refuse(wa, analysisMessage(2) + wa.LeadNames[lead])) return false;
    }
  }
  wa.AvgComplexRPos = static_cast<std::int16_t>(wa.Op1 > 0 ? wa.Op1 + 15 : 65);
  if (wa.Op18 < 0 && 200 - wa.AvgComplexRPos < -wa.Op18) wa.AvgComplexRPos = static_cast<std::int16_t>(wa.Op18 + 200);
  for (int column = 1; column <= columnCount(wa); ++column) {
    wa.AverageRefLead[column] = wa.ReferenceLead[column];
    wa.AverageRefPoint[column] = wa.ReferencePointKind[column];
  }
  wa.AverageShift = wa.ReferencePointOffset;
  wa.AveragePreSamples = wa.AvgComplexRPos;
  ChooseLeadCycles(wa);
  if (wa.ConductionClass == 0 && wa.ChannelCount <= 4) MarkDeviatingCycles(wa);
  return true;
}

}  // namespace talvesk::analysis
