// The live complex tracking: one small step per selection follows the R
// waves of the analysed leads, records the RR series, classes each beat and
// keeps the running normal RR and the heart rate.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorTracking.h"

namespace talvesk::monitor {

namespace {

// Advances TrackPos by one sample per call until a ranked lead shows a steep enough fall, then
// searches the leads for an R peak with RSearch and RefinePeak. The leads are scored into one
// consensus position, leads that disagree are searched again around it, and the beat is accepted,
// merged with the one before or dropped through noBeat. An accepted beat gives the interval that
// classify needs to judge the previous beat, so classing runs one beat behind. commit comes last,
// because it moves the lead measurements into the accepted fields that classify still reads.
// TrackPos, SearchFloor and CandidateStart are shared by the search functions and are moved by
// them.
int x(const MonitorWorkArea& a, int l, long p) { return MonitorTrackSample(a, l, p); }

// Mean change per sample from p to q; equal positions give 0 so that the division is defined.
double slopeOf(const MonitorWorkArea& a, int l, long p, long q) {
  if (p == q) return 0;
  return static_cast<double>(x(a, l, q) - x(a, l, p)) / static_cast<double>(q - p);
}

// A lead without references (no complex in the window) would fire and find
// candidates on a flat line; it takes no part in the search.
bool searchable(const MonitorWorkArea& a, int l) { return a.RefRSAmplitude[l] > 0 && a.RefRSWidth[l] > 0; }

void appendBeat(MonitorWorkArea& a, int type, std::int32_t pos) {
  // The lists keep the newest 500 positions as a ring, so the grouping tests
  // still see the last two of a long run.
  std::int32_t* count = type == 2 ? &a.VentricularCount : type == 3 ? &a.SupraventricularCount : &a.IrregularCount;
  auto& list = type == 2 ? a.VentricularBeats : type == 3 ? a.SupraventricularBeats : a.IrregularBeats;
  if (*count < 65535) ++*count;
  // The count runs on past 500 and so is not the number of stored entries: beat 501 goes to slot 1
  // again.
  list[(*count - 1) % 500 + 1] = pos;
}

void classAs(MonitorWorkArea& a, int type) {
  appendBeat(a, type, a.LastR);
  // The entry at BeatCount was opened for the new R, so its BeatPosition is the new R while its
  // BeatClass describes the beat before, at LastR. LastEctopic changes after the statement call
  // and still holds the earlier beat during it.
  a.BeatClass[a.BeatCount] = static_cast<std::uint8_t>(type);
  ExtrasystoleStatement(a, type);
  a.LastEctopic = a.LastR;
}

// Steps 10.7 and 10.8: the tachycardia follow-up and the running normal RR.
void followUp(MonitorWorkArea& a) {
  const int N = a.BeatCount;
  const int cls = a.BeatClass[N];
  // Needs four earlier intervals under 0.89 of RefRR (below 142.4 for RefRR 160) and no recently
  // marked beat.
  if (N > 4 && (cls == 0 || cls == 3 || cls == 4) && a.LastR - a.LastEctopic > 2.5 * a.RefRR) {
    bool allShort = true;
    for (int j = N - 1; j >= N - 4; --j)
      if (!(a.BeatRR[j] < 0.89 * a.RefRR)) allShort = false;
    if (allShort) TachycardiaStatement(a);
  }
  if (a.RR1 > 53 && a.RR1 <= 400) {
    bool update = true;
    double delta = 0;
    // Far from a marked beat, half the deviation is taken over; nearer to one, an eighth of the
    // deviation of the RR1 and RR2 mean. With RefRR 160 and both intervals 192, the first way
    // gives 176 and the second 164.
    if (a.LastR - a.LastEctopic >= 1.9 * a.RefRR)
      delta = a.RR1 - a.RefRR;
    else if (a.RR2 >= 54 && a.RR2 <= 400)
      delta = roundHalfEven((roundHalfEven((a.RR1 + a.RR2) * 0.5) - a.RefRR) / 4.0);
    else
      update = false;
    if (update) {
      a.RefRR = round16(a.RefRR + 0.5 * delta);
      if (a.RefRR < 1) a.RefRR = 1;
      a.HeartRate = round16(12000.0 / a.RefRR);
      if (a.RefHeartRate > 0) {
        // The spans follow the square root of the RR ratio. RefHeartRate 60 stands for an RR of
        // 200, so RefRR 128 gives a factor of 0.8.
        const double k = std::sqrt(a.RefRR / (12000.0 / a.RefHeartRate));
        a.ScanSpan = static_cast<std::int32_t>(roundHalfEven(k * a.ComplexMarks[4]));
        a.BlankSpan = static_cast<std::int32_t>(roundHalfEven(k * a.ComplexMarks[5]));
      }
    }
  }
}

// Step 10: the beat at LastR, between RR1 before it and RR0 after it.
void classify(MonitorWorkArea& a) {
  const int n = a.AnalysisLeadCount;
  const auto& M = a.ComplexMarks;
  // Held as doubles so that the ratios below do not truncate. The caller comes here with RR0 and
  // RR1 above zero, which the divisions require.
  const double RR0 = a.RR0, RR1 = a.RR1, RR2 = a.RR2, RR3 = a.RR3, Ref = a.RefRR;
  const bool irregularPair = RR0 / RR1 > 1.2 || RR2 / RR1 > 1.3;
  const long N = a.LeadRPos[a.ReferenceLead];

  for (int l = 1; l <= n; ++l) {
    if (a.AcceptedState[l] != 5) continue;
    CountBeatNotches(a, l);
    // CountBeatNotches can lower the state, so it is tested again before the slopes are looked at.
    if (a.AcceptedState[l] != 5) continue;
    if (Ref / RR1 > 1.2 && a.AccRAmp[l] < 50 && slopeOf(a, l, a.LastR + M[1] - 8, a.LastR + M[2] + 8) < -2 &&
        slopeOf(a, l, a.LastR + M[1] - 8, a.LastR + M[2] + 16) < -2)
      a.AcceptedState[l] = 4;
    // Compares the level 8 samples ahead of mark 1 in this beat and in the new one; a drift of
    // more than 2 per sample takes the lead out of state 5.
    if (std::fabs(slopeOf(a, l, a.LastR + M[1] - 8, N + M[1] - 8)) > 2) a.AcceptedState[l] = 4;
  }
  int clean = 0, lost = 0;
  for (int l = 1; l <= n; ++l) {
    if (a.AcceptedState[l] == 5) ++clean;
    // Counts leads that are not in state 5 for this beat but were for the beat before it or are
    // for the one after it.
    if (a.AcceptedState[l] < 5 && (a.AcceptedState2[l] == 5 || a.LeadState[l] == 5)) ++lost;
  }
  // A lead count "LeadQuorum3 or more" is at least one lead: with one analysed
  // lead the quorum is 0, and no lead at all must not decide.
  const int quorum3 = std::max<int>(a.LeadQuorum3, 1);
  if (clean <= a.LeadQuorum2 || lost >= quorum3) {
    a.BeatClass[a.BeatCount] = 1;
    // Moving LastEctopic also keeps followUp from its fast RR update for the next 1.9 RefRR.
    a.LastEctopic = a.LastR;
    return;
  }
  // RR1 begins at a beat that could not be judged, so this beat keeps class 0 and the running RR
  // is left alone.
  if (a.BeatCount > 1 && a.BeatClass[a.BeatCount - 1] == 1) return;

  CompareBeatShape(a);
  const bool same = a.DiffLeads < 2 || a.DiffScore <= a.LeadQuorum4;
  if (same) {
    if (a.PrevR > 0) UpdateBeatTemplate(a);
    const double r1 = RR1 / RR0, r2 = RR1 / Ref, r3 = (RR0 + RR1) / Ref, r4 = RR0 / Ref;
    // An early beat needs RR1 below 0.93 of RefRR and one of four supporting patterns. With RefRR
    // 160, RR1 120 and RR0 200, r3 is 2.0, r1 is 0.6 and r4 is 1.25, which meets the third.
    bool premature =
        r2 < 0.93 && (r3 < 1.15 ||
                      (r2 < 0.65 && RR1 < 100 && a.BeatCount > 2 && a.BeatClass[a.BeatCount - 1] != 1) ||
                      (1.5 < r3 && r3 < 3 && r1 < 0.8 && r4 > 1.04) || (r1 < 0.89 && r4 > 1.1));
    // A slighter prematurity still counts after a steady rhythm. RR3 and RR2 of 160, RR1 147 and
    // RR0 172 with RefRR 160 fail the first test but pass here, as 147 / 160 is 0.919 and 172
    // exceeds 171.2.
    if (!premature && RR2 > 0 && RR3 > 0)
      premature = 0.96 * RR3 < RR2 && RR2 < RR3 / 0.96 && 0.93 * Ref < RR2 && RR2 < Ref / 0.93 && r1 < 0.9 &&
                  RR1 / RR2 < 0.93 && RR0 > 1.07 * RR2;
    if (premature) {
      int wide = 0;
      for (int l = 1; l <= n; ++l)
        if (a.AccSpan[l] > 1.5 * a.RefQrsSpan[l] && a.AccSpan[l] > a.RefQrsSpan[l] + 8) ++wide;
      classAs(a, wide >= quorum3 ? 2 : 3);
      // With similar neighbouring intervals the beat goes on to followUp despite its class.
      // classAs has just set LastEctopic to LastR, so followUp can then use only the slower RR
      // update.
      const bool steady = RR1 / RR0 > 0.7 && RR1 / RR0 < 1.3 && RR2 / RR0 > 0.7 && RR2 / RR0 < 1.3;
      if (!steady) return;
    } else if (RR2 > 0 && a.LastR - a.LastEctopic > 2.5 * Ref && (r1 < 0.8 || (RR1 / RR2 > 1.2 && RR1 > 1.1 * Ref))) {
      classAs(a, 4);
    }
  } else {
    int below = 0;
    for (int l = 1; l <= n; ++l)
      if (a.AcceptedState[l] < 5) ++below;
    if (irregularPair || below + a.SameLeads < quorum3) {
      // RR1 becomes RR2 at the next beat; zero switches off the tests there that ask for RR2 above
      // zero.
      a.RR1 = 0;
      classAs(a, 2);
      return;
    }
  }
  followUp(a);
}

// Shifts the beat history by one place. The Prev values must be copied before the Acc values are
// overwritten, and a lead with state 0 keeps the measurements of its last measured beat.
void commit(MonitorWorkArea& a) {
  const int n = a.AnalysisLeadCount;
  const auto& M = a.ComplexMarks;
  const long rc = a.LeadRPos[a.ConsensusLead];
  a.PrevR = a.LastR;
  a.LastR = a.LeadRPos[a.ReferenceLead];
  // The search floor comes from the consensus lead, while LastR comes from the reference lead so
  // that intervals are measured in one and the same lead.
  a.NextSearch = static_cast<std::int32_t>(rc + M[2]);
  for (int l = 1; l <= n; ++l) {
    const int state = a.LeadState[l];
    a.AcceptedRPos[l] = a.LeadRPos[l];
    a.AcceptedState2[l] = a.AcceptedState[l];
    a.AcceptedState[l] = state;
    a.LeadState[l] = 0;
    if (state > 0) {
      a.PrevSpan[l] = a.AccSpan[l];
      a.PrevDrop[l] = a.AccDrop[l];
      a.PrevRAmp[l] = a.AccRAmp[l];
      a.PrevSAmp[l] = a.AccSAmp[l];
      a.AccSpan[l] = a.CandSpan[l];
      a.AccDrop[l] = a.LeadRAmp[l];
      a.AccRAmp[l] = a.CandRAmp[l];
      a.AccSAmp[l] = a.CandSAmp[l];
    }
    // A lead in state 5 can push the next search later, but not as far as mark 3.
    if (state == 5 && a.CandEnd[l] > a.NextSearch && a.CandEnd[l] < rc + M[3]) a.NextSearch = a.CandEnd[l];
  }
  a.SearchFloor = a.NextSearch + 10;
  a.TrackPos = a.SearchFloor;
}

void noBeat(MonitorWorkArea& a) {
  // Jumping a full reference width keeps the same slope from firing again, and the raised
  // SearchFloor keeps later walks from going back into it.
  a.TrackPos = a.CandidateStart + a.RefRSWidth[a.ReferenceLead];
  a.SearchFloor = a.TrackPos;
  for (int l = 1; l <= a.AnalysisLeadCount; ++l) a.LeadState[l] = 0;
}

int within(long p, long q) { return static_cast<int>(std::labs(p - q)); }

}  // namespace

void RSearch(MonitorWorkArea& a, int l, int ahead, int cap) {
  if (!searchable(a, l)) return;
  const int w = a.RefRSWidth[l];
  // 40 percent of the reference amplitude, limited by cap: amplitude 150 gives 60, which a cap of
  // 40 lowers to 40.
  const int T = static_cast<int>(std::min<long>(roundHalfEven(0.4 * a.RefRSAmplitude[l]), cap));
  // RefinePeak leaves TrackPos on a trough beyond its starting point, so the loop always moves
  // forward, and a later peak in the window can still replace the stored one.
  while (a.TrackPos < a.ScanEnd - 4 - w && a.TrackPos < a.CandidateStart + ahead) {
    ++a.TrackPos;
    const long p = a.TrackPos;
    const int v = x(a, l, p);
    if (v - x(a, l, p + w) >= T || v - x(a, l, p + 4) >= T || v - x(a, l, p + 6) >= T || v - x(a, l, p + 8) >= 50)
      RefinePeak(a, l, T);
  }
}

void RefinePeak(MonitorWorkArea& a, int l, int T) {
  const int w = a.RefRSWidth[l];
  long top = a.TrackPos;
  for (long p = a.TrackPos + 1; p <= a.TrackPos + w + 3; ++p)
    if (x(a, l, p) > x(a, l, top)) top = p;
  long trough = top + 1;
  for (long p = top + 1; p <= top + w; ++p)
    if (x(a, l, p) <= x(a, l, trough)) trough = p;
  auto endEarly = [&] { a.TrackPos = static_cast<std::int32_t>(trough); };

  // Climbs to a higher point up to three samples back, asking for more than 4 units per sample, so
  // that small notches do not stop the walk.
  while (top > a.SearchFloor) {
    if (x(a, l, top - 1) > x(a, l, top) + 4)
      top -= 1;
    else if (x(a, l, top - 2) > x(a, l, top) + 8)
      top -= 2;
    else if (x(a, l, top - 3) > x(a, l, top) + 12)
      top -= 3;
    else
      break;
  }
  // A peak that runs into SearchFloor belongs to the stretch already dealt with and is not a new
  // candidate.
  if (top <= a.SearchFloor) return endEarly();

  while (trough <= a.ScanEnd - 5) {
    if (x(a, l, trough + 1) < x(a, l, trough) - 4)
      trough += 1;
    else if (x(a, l, trough + 2) < x(a, l, trough) - 8)
      trough += 2;
    else if (x(a, l, trough + 3) < x(a, l, trough) - 12)
      trough += 3;
    else
      break;
  }
  if (trough > a.ScanEnd - 5 && trough - top < 4) return endEarly();

  const int D = x(a, l, top) - x(a, l, trough);
  if (D < T) return endEarly();

  // Follows the upstroke down to its foot in front of the peak. If it reaches SearchFloor, the
  // rise has no start inside the search range and the peak is refused.
  long cursor = top - 1;
  while (cursor > a.SearchFloor) {
    const int v = x(a, l, cursor);
    if (x(a, l, cursor - 1) < v - 8)
      cursor -= 1;
    else if (x(a, l, cursor - 2) < v - 12)
      cursor -= 2;
    else if (x(a, l, cursor - 3) < x(a, l, cursor - 1) - 12 && x(a, l, cursor - 3) < v - 8)
      cursor -= 3;
    else if (x(a, l, cursor - 4) < x(a, l, cursor - 2) - 12 && x(a, l, cursor - 4) < v - 8)
      cursor -= 4;
    else
      break;
  }
  if (cursor <= a.SearchFloor) return endEarly();

  bool take = true;
  // LeadRPos can still hold the peak of the last beat, since commit clears LeadState but not the
  // position. Both a rival in this search and that old peak are therefore weighed here.
  if (a.LeadRPos[l] > 0) {
    const long c = a.LeadRPos[l];
    const double r = a.LeadRAmp[l];
    const int state = a.LeadState[l];
    if (top < c + 30 && D > r)
      take = true;
    else if (state >= 1 && state <= 4)
      take = !(top < a.LastR + a.BlankSpan + 12 && r > 1.5 * D);
    else if (top < c + 30 && r > D)
      take = false;
    else if (top < c + a.BlankSpan + 12 || top < a.NextSearch + 38 || cursor < c + a.BlankSpan ||
             cursor < a.NextSearch + 30)
      take = !(r > 1.5 * D || (D <= 2 * r && ((D <= r && D <= 160) || (trough - top >= w + 4 && trough - top >= 8))));
  }
  if (take) {
    a.LeadState[l] = 5;
    a.LeadRPos[l] = static_cast<std::int32_t>(top);
    a.LeadREnd[l] = static_cast<std::int32_t>(trough);
    a.LeadRAmp[l] = D;
  }
  a.TrackPos = static_cast<std::int32_t>(trough);
}

void MonitorQrsStep(MonitorWorkArea& a) {
  const int n = a.AnalysisLeadCount;
  if (n < 1 || a.ReferenceLead < 1 || a.ReferenceLead > n) return;
  a.ScanEnd = a.ScanSpan + a.TrackPos + 8;
  // Waits until the ring holds the whole look-ahead, and uses the call for trend work meanwhile.
  if (a.ScanEnd >= a.RingWriteCount) return MonitorTrendWork(a);

  ++a.TrackPos;
  bool fired = false;
  for (int i = 1; i <= n && !fired; ++i) {
    const int l = a.LeadRanking[i];
    if (l < 1 || l > n || !searchable(a, l)) continue;
    const double thr = 0.45 * a.RefRSAmplitude[l];
    const long p = a.TrackPos;
    const int w = a.RefRSWidth[l];
    const int v = x(a, l, p);
    fired = v - x(a, l, p + w) >= thr || v - x(a, l, p + w - 1) >= thr || v - x(a, l, p + w + 4) >= thr;
  }
  if (!fired) return MonitorTrendWork(a);

  a.CandidateStart = a.TrackPos;
  int candidates = 0;
  for (int l = 1; l <= n; ++l) {
    // RSearch moves TrackPos, so it is set back for each lead to 12 samples before the trigger,
    // though not below SearchFloor.
    a.TrackPos = std::max(a.CandidateStart - 12, a.SearchFloor);
    RSearch(a, l, 33, 40);
    if (a.LeadState[l] > 0 && a.LeadRPos[l] <= a.LastR) a.LeadState[l] = 0;
    if (a.LeadState[l] > 0) ++candidates;
  }
  if (candidates <= a.LeadQuorum2) {
    // The search may have overwritten the positions, so those of the last accepted beat are put
    // back.
    for (int l = 1; l <= n; ++l) a.LeadRPos[l] = a.AcceptedRPos[l];
    return noBeat(a);
  }
  for (int l = 1; l <= n; ++l)
    if (a.LeadState[l] > 0) {
      WalkBeatBounds(a, l);
      CheckBeatShape(a, l);
    }

  // Score: the lead whose R the others agree with, near the expected R.
  const long expected = a.LastR + a.RefRR;
  Table<double, 1, 12> score, weighted;
  for (int l = 1; l <= n; ++l) {
    score[l] = 0;
    if (a.LeadState[l] == 0) continue;
    double amp = std::min<int>(a.LeadRAmp[l], a.RefRSAmplitude[l]);
    // Amplitude above 50 counts a quarter: 90 becomes 60. In state 5 that scores 300, in state 4
    // it scores 120 and in state 2 it scores 30.
    if (amp > 50) amp = (amp - 50) * 0.25 + 50;
    double s = a.LeadState[l] * amp;
    if (a.LeadState[l] == 1 || a.LeadState[l] == 3 || a.LeadState[l] == 4) s *= 0.5;
    if (a.LeadState[l] == 2) s *= 0.25;
    score[l] = s;
  }
  a.ConsensusLead = 0;
  double best = 0;
  for (int l = 1; l <= n; ++l) {
    weighted[l] = 0;
    if (a.LeadState[l] == 0) continue;
    double v = score[l];
    for (int m = 1; m <= n; ++m) {
      if (m == l || a.LeadState[m] == 0) continue;
      const int d = within(a.LeadRPos[m], a.LeadRPos[l]);
      // Leads within 20 samples support this one, at half their score when 11 samples away.
      if (d <= 20) v += (1 - d / 22.0) * score[m];
    }
    const int e = within(a.LeadRPos[l], expected);
    // Distance from the expected R costs 2.5 percent per sample beyond 5, so 25 samples halve the
    // value; the factor stops at 0.2.
    if (e > 5) v *= std::max(0.2, 1 - (e - 5) * 0.025);
    weighted[l] = v;
    if (v > best) {
      best = v;
      a.ConsensusLead = l;
    }
  }
  if (a.ConsensusLead == 0) {
    for (int l = 1; l <= n; ++l) a.LeadRPos[l] = 0;
    return noBeat(a);
  }

  const long rc = a.LeadRPos[a.ConsensusLead];
  for (int l = 1; l <= n; ++l) {
    if (a.LeadState[l] != 0 && within(a.LeadRPos[l], rc) <= 15) continue;
    a.LeadState[l] = 0;
    // The stale peak is cleared first, or RefinePeak would weigh the new one against it.
    a.LeadRPos[l] = a.LeadREnd[l] = a.LeadRAmp[l] = 0;
    a.TrackPos = static_cast<std::int32_t>(rc - 12);
    if (a.CandidateStart < a.TrackPos) a.CandidateStart = a.TrackPos;
    RSearch(a, l, a.ComplexMarks[3] + 22, 24);
    if (a.LeadState[l] > 0) {
      WalkBeatBounds(a, l);
      CheckBeatShape(a, l);
    }
  }
  const int ref = a.ReferenceLead;
  if (a.LeadState[ref] == 0) {
    // Intervals are taken in the reference lead, so it needs a position even without a peak of its
    // own. Its state stays 0.
    a.LeadRPos[ref] = static_cast<std::int32_t>(rc + a.LeadROffset[a.ConsensusLead]);
    a.LeadREnd[ref] = a.LeadREnd[a.ConsensusLead];
    a.LeadRAmp[ref] = 0;
  }

  const long newR = a.LeadRPos[ref];
  const long u = newR - a.LastR;
  int clean = 0;
  for (int l = 1; l <= n; ++l)
    if (a.LeadState[l] == 5 && within(a.LeadRPos[l], rc) <= 20) ++clean;
  const bool accepted = clean > a.LeadQuorum2 ||
                        (a.LastR > 0 && (u > a.RefRR - 0.5 * a.ScanSpan || a.RR0 + u < a.RefRR + 0.5 * a.ScanSpan));
  if (!accepted) {
    for (int l = 1; l <= n; ++l) a.LeadRPos[l] = 0;
    return noBeat(a);
  }
  // The beat at LastR may have been a false one: RR0 60 and u 110 make 170, below 1.2 times a
  // RefRR of 160. With too little lead support for that beat, its entry is replaced by one
  // interval of 170.
  if (a.BeatCount > 2 && a.RR0 + u < 1.2 * a.RefRR) {
    int counted = clean;
    if (a.RR0 + u < 0.7 * a.RefRR) counted = 0;
    for (int l = 1; l <= n; ++l)
      if (a.AcceptedState[l] == 0 && (a.LeadState[l] == 5 || a.AcceptedState2[l] == 5)) counted = 0;
    int accepted5 = 0;
    for (int l = 1; l <= n; ++l)
      if (a.AcceptedState[l] == 5) ++accepted5;
    if (counted == 0 || accepted5 <= a.LeadQuorum2) {
      a.RR0 += static_cast<std::int32_t>(u);
      a.BeatRR[a.BeatCount] = a.RR0;
      a.BeatPosition[a.BeatCount] = static_cast<std::int32_t>(newR);
      // commit copies LastR into PrevR, so this keeps the beat before the removed one as the
      // predecessor.
      a.LastR = a.PrevR;
      return commit(a);
    }
  }

  a.RR3 = a.RR2;
  a.RR2 = a.RR1;
  a.RR1 = a.LastR > 0 && a.PrevR > 0 ? a.LastR - a.PrevR : a.RR0;
  if (a.LastR > 0) {
    a.RR0 = static_cast<std::int32_t>(newR - a.LastR);
    if (a.RR0 <= 0) {
      a.RR0 = 0;
    } else {
      // Once the table is full, the last entry is overwritten by each new beat.
      if (a.BeatCount < kMonitorBeatTableLength) ++a.BeatCount;
      if (a.BeatCount < 1) a.BeatCount = 1;
      a.BeatRR[a.BeatCount] = a.RR0;
      a.BeatPosition[a.BeatCount] = static_cast<std::int32_t>(newR);
      a.BeatClass[a.BeatCount] = 0;
      if (a.BeatCount > 2) {
        if (a.RR1 > 0)
          classify(a);
        else
          followUp(a);
      }
    }
  }
  commit(a);
}

}  // namespace talvesk::monitor
