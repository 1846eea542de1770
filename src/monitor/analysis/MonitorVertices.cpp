// R-vertex search in one lead: falls of 12 or more over 4 samples, the top
// before and the trough after them, the foot and the return of the signal,
// and the comparison with the vertex found before.

#include <algorithm>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

// Scans lead L from left to right for steep falls and stores each accepted one as a vertex,
// returning how many are held. Every candidate passes the same chain: settle top p and trough q,
// walk left to foot h and right to end f, measure drop D, then test D against the lead's
// third-largest drop and against the vertex before it. The LeadTopDrop values are raised here but
// not reset, so what they hold on entry already affects the first candidate.
int FindLeadVertices(MonitorWorkArea& a, int L) {
  const int n = a.WindowLength;
  // Reads outside the window (which only a hostile signal drives a walk to)
  // see the nearest window sample.
  auto S = [&a, n](int i) -> int { return a.LeadSignal[std::clamp(i, 1, std::max(1, std::min(n, 800)))]; };
  const int E = n - 3;
  int count = 0;
  int p = a.EdgeMargin;
  // Each round starts with ++p and the round's last line never sets p below the candidate's start,
  // so the scan advances even when the trough stepped back to the left.
  for (int outer = 0; p < E - 2 * a.EdgeMargin && outer < kWalkLimit; ++outer) {
    ++p;
    const int d = S(p) - S(p + 4);
    if (d < 12) continue;
    // A fall of more than 650 over 4 samples is not examined as a vertex; with the ++p above, the
    // scan resumes 11 samples on.
    if (d > 650) {
      p += 10;
      continue;
    }
    const int candidateStart = p;
    int q = p + 4;
    int h = 0, f = 0, T = 0;
    bool reject = false;
    bool restart = true;
    // A restart means the trough walk met a sample above T. Top, foot and trough are then all
    // worked out again from the new p and the advanced q, since the old h belonged to the lower
    // top.
    for (int restarts = 0; restart && !reject && restarts < kWalkLimit; ++restarts) {
      restart = false;
      // Climb to the top, step the trough back.
      for (int g = 0; g < kWalkLimit; ++g) {
        if (p + 1 <= n && S(p + 1) >= S(p)) ++p;
        else if (p + 2 <= q && S(p + 2) >= S(p)) p += 2;
        else break;
      }
      for (int g = 0; g < kWalkLimit; ++g) {
        if (q - 1 >= 1 && S(q - 1) <= S(q)) --q;
        else if (q - 2 >= p && S(q - 2) <= S(q)) q -= 2;
        else break;
      }
      // Refine the top to the left.
      for (int g = 0; g < kWalkLimit; ++g) {
        // The looks to the left reach 3 samples back, so a top nearer than that to the window
        // start cannot be confirmed and the candidate is given up.
        if (p < 4) {
          reject = true;
          break;
        }
        if (S(p - 1) > S(p)) --p;
        else if (S(p - 2) > S(p) + 1) p -= 2;
        else if (S(p - 3) > S(p) + 5) p -= 3;
        else break;
      }
      if (reject) break;
      T = S(p);
      // Foot walk.
      h = p;
      // The foot is where the signal stops falling to the left. Longer looks demand larger falls,
      // so a flat or notched stretch is crossed only if the slope clearly continues behind it;
      // they advance by less than they look, 4 for a look of 8 and 8 for one of 12, so the ground
      // just crossed is examined again.
      for (int g = 0; g < kWalkLimit; ++g) {
        if (h < 3) break;
        if (S(h - 1) < S(h) - 2) { h -= 1; continue; }
        if (S(h - 2) < S(h) - 3) { h -= 2; continue; }
        if (h < 5) break;
        if (S(h - 3) < S(h) - 6) { h -= 3; continue; }
        if (S(h - 4) < S(h) - 7) { h -= 4; continue; }
        if (h < 13) break;
        if (S(h - 8) < S(h) - 10 && S(h - 8) < S(h - 4) - 7) { h -= 4; continue; }
        const int G = S(h - 12);
        if (G < S(h) - 15 && (G < S(h - 8) - 10 || G < S(h - 4) - 20)) { h -= 8; continue; }
        if (G < S(h) - 5 && (G < S(h - 8) - 20 || G < S(h - 4) - 12)) { h -= 8; continue; }
        break;
      }
      // Trough walk: ends in the drop measure (f set), the end walk, a
      // restart on a higher top, or a rejection.
      bool toDrop = false;
      // Guards the look-ahead near the window end. A trough at least 4 samples after the top is
      // kept with f = q, which skips the end walk and gives a recovery of 0; a closer one is
      // rejected.
      auto nearEnd = [&](int limit) {
        if (q <= limit) return false;
        if (q - p < 4) reject = true;
        else {
          f = q;
          toDrop = true;
        }
        return true;
      };
      // Before the walk jumps 8 or 12 samples ahead, the samples in between are searched for one
      // above T, which would otherwise be passed over; p moves to the first such sample.
      auto higherTop = [&](int span) {
        for (int c = q; c <= q + span - 1; ++c)
          if (S(c) > T) {
            p = c;
            return true;
          }
        return false;
      };
      bool endWalk = false;
      for (int g = 0; g < kWalkLimit && !endWalk && !restart; ++g) {
        if (nearEnd(E - 4)) break;
        if (S(q + 1) < S(q)) { q += 1; continue; }
        if (S(q + 2) < S(q) - 1) { q += 2; continue; }
        if (S(q + 3) < S(q) - 5) { q += 3; continue; }
        if (nearEnd(E - 6)) break;
        if (S(q + 4) < S(q) - 6) { q += 4; continue; }
        if (S(q + 5) < S(q) - 8) { q += 5; continue; }
        if (nearEnd(E - 9)) break;
        if (S(q + 4) > T) { endWalk = true; break; }
        if (S(q + 8) < S(q) - 10 && S(q + 8) < S(q + 4) - 7) {
          if (higherTop(8)) {
            q += 8;
            restart = true;
            break;
          }
          q += 4;
          continue;
        }
        if (nearEnd(E - 13)) break;
        if (S(q + 8) > T) { endWalk = true; break; }
        const int H = S(q + 12);
        if ((H < S(q) - 15 && (H < S(q + 8) - 10 || H < S(q + 4) - 20)) || (H < S(q) - 5 && H < S(q + 8) - 20)) {
          if (higherTop(12)) {
            q += 12;
            restart = true;
            break;
          }
          q += 8;
          continue;
        }
        endWalk = true;
      }
      if (restart || reject) continue;
      if (!toDrop) {
        // End walk.
        f = q;
        // Follows the recovery from the trough until it stands more than 10 above the foot level
        // or stops rising; the thresholds mirror those of the foot walk.
        for (int g = 0; g < kWalkLimit; ++g) {
          if (f > E - 4 || S(f) > S(h) + 10) break;
          if (S(f + 1) > S(f) + 2) { f += 1; continue; }
          if (S(f + 2) > S(f) + 3) { f += 2; continue; }
          if (S(f + 3) > S(f) + 5) { f += 3; continue; }
          if (f > E - 5 || S(f + 4) > S(h) + 10) break;
          if (S(f + 4) > S(f) + 6) { f += 4; continue; }
          if (f > E - 13 || S(f + 8) > S(h)) break;
          if (S(f + 8) > S(f) + 10 && S(f + 8) > S(f + 4) + 7) { f += 4; continue; }
          if (S(f + 12) > S(h)) break;
          const int P = S(f + 12);
          if (P > S(f) + 15 && (P > S(f + 8) + 10 || P > S(f + 4) + 20)) { f += 8; continue; }
          if (P > S(f) + 5 && (P > S(f + 8) + 20 || P > S(f + 4) + 12)) { f += 8; continue; }
          break;
        }
      }
    }
    if (restart) reject = true;  // only when the restarts ran out

    if (!reject) {
      // Drop: the steepest fall over 5 to 8 samples between top and trough.
      int D = 0;
      // Taking the largest fall over 5 to 8 samples keeps a long, slow descent from counting as a
      // deep one. With 8 samples or fewer between top and trough, the whole height is used.
      if (q - p > 8) {
        D = S(p) - S(p + 5);
        for (int k = p; k <= q - 8; ++k)
          for (int m = k + 5; m <= k + 8; ++m) D = std::max(D, S(k) - S(m));
      } else {
        D = S(p) - S(q);
      }
      // A fall only one or two samples long stays if at least one side is calm, meaning that the
      // fall there is no more than half of D. For p below 5 only the right side can vouch for it.
      if (q - p < 3) {
        const bool keep = (p >= 5 && S(p - 4) - S(p - 2) <= D / 2.0) || S(p + 4) - S(p + 6) <= D / 2.0;
        if (!keep) reject = true;
      }
      const double M3 = a.LeadTopDrop3[L];
      // Weak falls are measured against the third-largest drop. With M3 = 80 a D of 43 is rejected
      // (below 43.2 and below 50), while 45 stays, being under 80 / 1.6 but not under 26.
      if (!reject && ((D < M3 / 1.6 && D < 26) || (D < M3 / 1.85 && D < 50))) reject = true;

      if (!reject && count > 0) {
        const int prev = count;
        const int dEnd = h - a.VertexEnd(L, prev), dTop = p - a.VertexTop(L, prev), w = q - h;
        const double Dp = a.VertexDrop(L, prev), Wp = a.VertexWidth(L, prev);
        // Too close to be a separate vertex, so only one of the two survives. With Dp = 100 a D of
        // 110 is rejected, while 120 lowers count and is written over the earlier entry.
        if (dEnd < 28 && dTop < 40) {
          if (D <= 1.13 * Dp) reject = true;
          else --count;
        } else {
          // A much wider and weaker fall soon after a vertex is not counted as a new one. With Wp
          // = 20 and dTop = 70, a width of 35 and a D of 150 are rejected.
          if (dTop < 80 && w > 1.5 * Wp && ((w > 30 && D < 200) || (w > 20 && D < Dp / 1.3))) reject = true;
          if (!reject) {
            if (dEnd < 45 || dTop < 65) {
              if (D < Dp / 1.3 || (w > 30 && D < 200)) reject = true;
              else if (w >= 1.5 * Wp && D <= 160) --count;
            } else if (dTop < 100 && w > 2 * Wp && w > 40 && D < 100 && D < Dp / 1.3) {
              reject = true;
            }
          }
        }
      }
      // At most 15 vertices are kept. A candidate that replaces its predecessor still fits then,
      // because count was lowered first.
      if (!reject && count < 15) {
        ++count;
        a.VertexDrop(L, count) = analysis::clampToSmallInt(D);
        a.VertexTop(L, count) = static_cast<std::int16_t>(p);
        a.VertexTrough(L, count) = static_cast<std::int16_t>(q);
        a.VertexEnd(L, count) = static_cast<std::int16_t>(f);
        a.VertexWidth(L, count) = static_cast<std::int16_t>(f - h);
        a.VertexRise(L, count) = analysis::clampToSmallInt(S(p) - S(h));
        a.VertexRecovery(L, count) = analysis::clampToSmallInt(S(f) - S(q));
        // Inserts D into the descending top three: 90, 70, 50 with a D of 80 become 90, 80, 70.
        if (D > a.LeadTopDrop1[L]) {
          a.LeadTopDrop3[L] = a.LeadTopDrop2[L];
          a.LeadTopDrop2[L] = a.LeadTopDrop1[L];
          a.LeadTopDrop1[L] = analysis::clampToSmallInt(D);
        } else if (D > a.LeadTopDrop2[L]) {
          a.LeadTopDrop3[L] = a.LeadTopDrop2[L];
          a.LeadTopDrop2[L] = analysis::clampToSmallInt(D);
        } else if (D > a.LeadTopDrop3[L]) {
          a.LeadTopDrop3[L] = analysis::clampToSmallInt(D);
        }
      }
    }
    // The search goes on after the trough, and never back before the
    // candidate's own start.
    p = std::max(q + 1, candidateStart);
  }
  return count;
}

}  // namespace talvesk::monitor
