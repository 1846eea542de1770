// Stage 3, first step of a side: the side of one lead's complex cut into
// straight pieces where the slope turns, and the small geometric routines the
// boundary searches share.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

constexpr double kDegrees = 57.29577951308232;

int signOf(double x) { return (x > 0) - (x < 0); }

// A sample of the prepared row; outside the window it counts as missing.
std::int16_t preparedAt(const MonitorWorkArea& a, int L, int i) {
  if (i < 1 || i > kMonitorWindowLength) return kMissingSample;
  return a.PreparedWindow(L, i);
}

// One entry of the run of a turn: where it starts, its chord angle and how
// much that angle changed against the entry before.
struct RunEntry {
  int pos = 0;
  double angle = 0;
  double change = 0;
};

// Walks outward from R0 as a state machine. Follow accepts points while the slope holds, Turn
// looks ahead to tell a lasting turn from a wobble, Run collects the bend, Evaluate picks its
// corner, and Close stores the finished piece and seeds the next. An object serves a single run(),
// because steps and exhausted are never reset.
class SideWalk {
 public:
  SideWalk(MonitorWorkArea& a, int L, int C, int Dir) : a(a), L(L), C(C), Dir(Dir) {}

  void run();

 private:
  bool isPoint(int i) const { return preparedAt(a, L, i) != kMissingSample; }
  double P(int i) const { return preparedAt(a, L, i); }
  // Chord angle from a to b, the left side mirrored so that both read as if
  // walked to the right. A chord of no width stands up or lies flat.
  double angle(int from, int to) const {
    // With Dir = 1, a rise of 10 over 4 samples gives 10 / (4 * 2.5), so 45 degrees; with Dir = -1
    // the same rise over 4 samples to the left also gives 45.
    const double dy = P(to) - P(from);
    const double dx = static_cast<double>(to - from) * 2.5 * Dir;
    if (dx == 0) return dy > 0 ? 90.0 : (dy < 0 ? -90.0 : 0.0);
    return std::atan(dy / dx) * kDegrees;
  }
  // Moves Pos to the next point; false when the walk left the span (Cand is
  // then the span limit) or used up its step budget.
  bool step() {
    for (;;) {
      Pos += Dir;
      // The budget covers the whole side, and skipped missing samples count too. Turn and Run set
      // Pos back and walk points again, so this count guarantees that the loop in run() ends.
      if (Pos < a.SpanLeft || Pos > a.SpanRight || ++steps > kWalkLimit) {
        Cand = Dir < 0 ? a.SpanLeft : a.SpanRight;
        if (steps > kWalkLimit) exhausted = true;
        return false;
      }
      if (isPoint(Pos)) return true;
    }
  }
  // Half the weight goes to the newest chord from the piece start, so older slopes fade: a
  // reference of 20 and a chord of 30 give 25.
  void updateReference() { RefAngle = (angle(PieceStart, Pos) + RefAngle) / 2; }
  void setLimits() {
    // Chosen once per piece, at Start; later drift of RefAngle does not change the limits until
    // the next piece.
    if (std::fabs(RefAngle) > 45) {
      a.AngleLimit1 = 11;
      a.AngleLimit2 = 18;
    } else {
      a.AngleLimit1 = 6;
      a.AngleLimit2 = 13;
    }
    a.AngleLimit3 = 30;
  }
  void fail() { a.ApproxFailed(L, Dir < 0 ? 1 : 2, C) = 1; }

  MonitorWorkArea& a;
  const int L, C, Dir;
  // Cand is where the current piece ends. LastPos is the last point accepted into the run, which
  // can lie behind Pos after a look ahead.
  int Pos = 0, Prev = 0, PieceStart = 0, Cand = 0, LastPos = 0, Best = 1, k = 0, steps = 0;
  double RefAngle = 0, Angle = 0, Change = 0, MaxChange = 0;
  int Bend = 0, Peak = 0;
  bool stop = false, exhausted = false;
  // Filled from index 1. Run stops once k exceeds 9, before it is incremented again, so index 10
  // is the last one written.
  RunEntry run_[11];
};

void SideWalk::run() {
  const int R0 = a.CycleR0(L, C);
  for (int n = 1; n <= 20; ++n) {
    a.ApproxVertex[n] = a.ApproxBend[n] = a.ApproxPeak[n] = a.ApproxLength[n] = 0;
    a.ApproxAngle[n] = a.ApproxEndAngle[n] = 0;
  }
  a.ApproxCount = 1;

  int S = Dir > 0 ? a.CycleQn(L, C) : a.CycleS0(L, C);
  // Without a mark, or with one on R0 itself, there is no chord to take a slope from, so the
  // nearest defined sample beside R0 stands in.
  if (S == 0 || S == R0) {
    if (Dir > 0) {
      S = R0 - 1;
      while (!isPoint(S) && S >= a.SpanLeft) --S;
    } else {
      S = R0 + 1;
      while (!isPoint(S) && S <= a.SpanRight) ++S;
    }
  }
  // S lies on the far side of R0, against the walking direction. Piece 1 is therefore the flank
  // leading up to R0, and its slope is the reference for the first step beyond.
  RefAngle = angle(S, R0);
  a.ApproxVertex[1] = static_cast<std::int16_t>(S);
  PieceStart = S;
  Pos = R0;
  Angle = RefAngle;

  enum class Step { Start, Follow, Turn, Run, Evaluate, Close };
  Step next = Step::Start;
  for (;;) {
    switch (next) {
      case Step::Start:  // 4
        k = 0;
        setLimits();
        next = Step::Follow;
        break;

      case Step::Follow:  // 5
        Prev = Pos;
        if (!step()) {
          stop = true;
          next = Step::Close;
          break;
        }
        Angle = angle(Prev, Pos);
        Change = Angle - RefAngle;
        if (std::fabs(Change) <= a.AngleLimit1) {
          updateReference();
        } else {
          next = Step::Turn;
        }
        break;

      case Step::Turn: {  // 6
        a.TurnSign = static_cast<std::int16_t>(signOf(Change));
        run_[1] = {Prev, Angle, Change};
        k = 1;
        LastPos = Pos;
        // Piece 1 ends at its first turn without a second look. The same holds for a change above
        // 50 degrees across at least two samples, which is too large to be taken for a wobble.
        if (a.ApproxCount == 1 || (std::fabs(Change) > 50 && std::abs(Pos - Prev) >= 2)) {
          next = Step::Evaluate;
          break;
        }
        const int saved = Prev;
        Prev = Pos;
        if (!step()) {
          stop = true;
          next = Step::Close;
          break;
        }
        // Measured from the turn point across two steps, so one stray sample weighs less. With a
        // limit of 6 and a first change of +8, a second change of +5 starts a run, +3 returns to
        // Follow, -9 is a new turn the other way, and -2 needs a third point.
        Angle = angle(saved, Pos);
        Change = Angle - RefAngle;
        if (a.TurnSign * Change > a.AngleLimit1 - 2) {
          next = Step::Run;
        } else if (a.TurnSign * Change >= 0) {
          updateReference();
          next = Step::Follow;
        } else if (std::fabs(Change) > a.AngleLimit1) {
          next = Step::Turn;
        } else {
          const int savedPos = Pos;
          const double savedAngle = Angle;
          if (!step()) {
            stop = true;
            next = Step::Close;
            break;
          }
          Angle = angle(savedPos, Pos);
          Change = Angle - savedAngle;
          // If the third point bends back in the direction of the turn, the walk resumes at the
          // second point, otherwise one point earlier. Either way the points after it are walked
          // again.
          Pos = a.TurnSign * Change >= 0 ? savedPos : Prev;
          updateReference();
          next = Step::Follow;
        }
        break;
      }

      case Step::Run:  // 7
        k = 1;
        // Turn has already looked one point further; going back to LastPos lets that point enter
        // the run as its own chord.
        Pos = LastPos;
        Angle = run_[1].angle;
        for (;;) {
          Prev = Pos;
          const double savedAngle = Angle;
          if (!step()) break;
          Angle = angle(Prev, Pos);
          Change = Angle - savedAngle;
          const double turn = a.TurnSign * Change;
          // The run ends when the slope turns back, when it gains under 5 degrees more than 2
          // samples from the start, when a chord of exactly 4 samples gains less than half the
          // first change, or when the run is full. The point that ended it is not stored, and
          // LastPos stays before it.
          if (turn < 0 || (turn < 5 && std::abs(Pos - run_[1].pos) > 2) ||
              (std::abs(Pos - Prev) == 4 && turn < a.TurnSign * run_[1].change / 2) || k > 9)
            break;
          ++k;
          run_[k] = {Prev, Angle, Angle - run_[k - 1].angle};
          LastPos = Pos;
        }
        // Reaching the span limit here still leaves a usable run, so it is evaluated; only a spent
        // budget ends the side at once.
        next = exhausted ? Step::Close : Step::Evaluate;
        if (exhausted) stop = true;
        break;

      case Step::Evaluate: {  // 8
        a.TurnSign = static_cast<std::int16_t>(signOf(run_[1].change));
        MaxChange = 0;
        Best = 1;
        Cand = run_[1].pos;
        for (int m = 1; m <= k; ++m)
          if (a.TurnSign * run_[m].change > std::fabs(MaxChange)) {
            MaxChange = run_[m].change;
            Best = m;
            Cand = run_[m].pos;
          }
        Bend = 0;
        // Flattening towards the base angle: searched backwards for the first entry of the flat
        // tail. Offsets of 40, 5 and 2 from BaseAngle put Bend at entry 2. If the last offset is
        // 6.5 or more, Bend stays 0.
        if (std::fabs(run_[k].angle - a.BaseAngle) <= 13) {
          for (int m = k; m >= 1 && std::fabs(run_[m].angle - a.BaseAngle) < 6.5; --m) Bend = run_[m].pos;
        } else if (std::fabs(RefAngle - a.BaseAngle) <= 13) {
          Bend = run_[1].pos;
          for (int m = 1; m <= k && std::fabs(run_[m].angle - a.BaseAngle) < 6.5; ++m) Bend = run_[m].pos;
        }
        Peak = 0;
        // Opposite signs mean the slope went over a top or through a bottom inside the run. A
        // bottom is found only among samples below 1000; otherwise Peak stays 0.
        if (run_[k].angle * RefAngle < 0) {
          double best = RefAngle > 0 ? -32000.0 : 1000.0;
          for (int m = 1; m <= k; ++m) {
            const double v = P(run_[m].pos);
            if (RefAngle > 0 ? v > best : v < best) {
              best = v;
              Peak = run_[m].pos;
            }
          }
        }
        // In a rounded turn the extreme sample is the better corner; above 40 degrees the sharpest
        // change keeps its place.
        if (Peak > 0 && std::fabs(MaxChange) <= 40) Cand = Peak;
        next = Step::Close;
        break;
      }

      case Step::Close: {  // 9
        const int n = a.ApproxCount;
        const int From = a.ApproxPeak[n] > 0 ? a.ApproxPeak[n] : a.ApproxVertex[n];
        a.ApproxLength[n] = static_cast<std::int16_t>(std::abs(Cand - From));
        a.ApproxAngle[n] = From == Cand ? 0.0f : static_cast<float>(angle(From, Cand) - a.BaseAngle);
        const int v = a.ApproxVertex[n];
        long h;
        if (a.IsolineSlope(L, C) != kNoSlope) {
          const int I = a.IsolinePos(L, C);
          h = static_cast<long>(P(v)) - (roundHalfEven((v - I) * static_cast<double>(a.IsolineSlope(L, C))) + static_cast<long>(P(I)));
          h = std::clamp(h, -32000L, 32000L);
        } else {
          h = static_cast<long>(P(v)) - roundHalfEven((v - a.BaselinePos) * static_cast<double>(a.BaselineSlope) + a.BaselineValue);
          h = std::clamp(h, -32000L, 32000L);
        }
        a.ApproxHeight[n] = static_cast<std::int16_t>(h);
        if (exhausted) {
          fail();
          return;
        }
        // The regular end of a side: the piece just stored is the last one and is included in
        // ApproxCount.
        if (stop) return;
        a.ApproxCount = static_cast<std::int16_t>(n + 1);
        if (a.ApproxCount > 20) {
          fail();
          return;
        }
        // The corner that ends piece n is the start of piece n + 1, so bend, peak and end angle of
        // a turn are stored with the piece that follows it.
        a.ApproxVertex[n + 1] = static_cast<std::int16_t>(Cand);
        a.ApproxBend[n + 1] = static_cast<std::int16_t>(Bend);
        a.ApproxPeak[n + 1] = static_cast<std::int16_t>(Peak);
        a.ApproxEndAngle[n + 1] = static_cast<float>(run_[k].angle - a.BaseAngle);

        // 10: where the next piece starts.
        if (std::fabs(MaxChange) > 40 && (run_[Best].pos - a.ApproxVertex[n + 1]) * Dir > 0) {
          Angle = RefAngle = run_[Best].angle;
          Pos = PieceStart = run_[Best].pos;
          if (a.ApproxBend[n + 1] > 0 && (a.ApproxBend[n + 1] - Pos) * Dir > 0) a.ApproxBend[n + 1] = 0;
          if (a.ApproxPeak[n + 1] > 0 && (a.ApproxPeak[n + 1] - Pos) * Dir > 0) a.ApproxPeak[n + 1] = 0;
          if (!step()) {
            if (exhausted) fail();
            return;
          }
        } else {
          // The next piece is followed from the last chord of the run, not from its vertex, so the
          // curved part does not pull the new reference. Pos returns to LastPos because Run may
          // have stepped past it.
          Angle = RefAngle = run_[k].angle;
          Pos = LastPos;
          PieceStart = run_[k].pos;
        }
        if (std::abs(Pos - PieceStart) < 2) {
          // A chord of one sample is too short for a reference, so it is extended by a point. If
          // none is left, the new piece stays counted with its length and angle at zero.
          if (!step()) {
            if (exhausted) fail();
            return;
          }
          Angle = RefAngle = angle(PieceStart, Pos);
        }
        next = Step::Start;
        break;
      }
    }
  }
}

}  // namespace

// The Approx results carry no lead or side index and are overwritten by the next call, so they
// must be used before another side is cut.
void SegmentMonitorSide(MonitorWorkArea& a, int L, int C, int Dir) { SideWalk(a, L, C, Dir).run(); }

int MonitorAngleSign(double x) { return signOf(x); }

void TakeMonitorSegmentPeak(MonitorWorkArea& a, int n, int k) {
  if (k < 1 || k > 23) {
    // Zero marks an absent point; FindMonitorBaselineCrossing returns 0 when it meets one.
    a.ComplexPoints[n] = 0;
    return;
  }
  a.ComplexPoints[n] = a.ApproxPeak[k] != 0 ? a.ApproxPeak[k] : a.ApproxVertex[k];
}

void TakeMonitorSegmentBend(MonitorWorkArea& a, int n, int k) {
  if (k < 1 || k > 23) {
    a.ComplexPoints[n] = 0;
    return;
  }
  a.ComplexPoints[n] = a.ApproxBend[k] != 0 ? a.ApproxBend[k] : a.ApproxVertex[k];
}

int NearestDefinedMonitorSample(const MonitorWorkArea& a, int lead, int x) {
  const int hi = std::max(1, a.WindowLength - 1);
  auto defined = [&](int i) { return a.PreparedWindow(lead, std::clamp(i, 1, hi)) != kMissingSample; };
  if (defined(x)) return std::clamp(x, 1, hi);
  // Every sample of the range is reached within this distance from any x the
  // window can hold; past it there is no defined sample at all.
  const int reach = hi + std::abs(x) + 1;
  for (int d = 1; d <= reach; ++d) {
    // The left side is tried first and wins ties: for x = 50 with 48 and 52 equally near, the
    // result is 48.
    if (defined(x - d)) return std::clamp(x - d, 1, hi);
    if (defined(x + d)) return std::clamp(x + d, 1, hi);
  }
  return 0;
}

int FindMonitorBaselineCrossing(const MonitorWorkArea& a, int lead, int From, int To) {
  const int PF = a.ComplexPoints[From], PT = a.ComplexPoints[To];
  if (PF == 0 || PT == 0) return 0;
  const int HF = a.ComplexPointHeights[From], HT = a.ComplexPointHeights[To];
  if (HT == HF) return PF;
  // Straight-line estimate of the crossing, used when the samples give none. From 100 at height
  // -20 to 110 at height 30 it is 100 + 10 * 20 / 50 = 104.
  const int E = PF + static_cast<int>(roundHalfEven(static_cast<double>(PT - PF) * -HF / (HT - HF)));
  // The direction follows the order of the indices, so point positions are expected to rise with
  // their index.
  const int d = From < To ? 1 : -1;
  int crossing = 0;
  long height = 0;
  for (int j = PF; j + d != PT && height < 1;) {
    j += d;
    if (j < 1 || j > kMonitorWindowLength) break;
    const int s = a.PreparedWindow(lead, j);
    if (s < -31999) {
      // A gap discards the crossing found so far; only samples after it count.
      crossing = 0;
      continue;
    }
    height = roundHalfEven(s - (a.BaselineValue + (j - a.BaselinePos) * static_cast<double>(a.BaselineSlope)));
    // Keeps the last sample not above the baseline: heights -3, 0 and 2 at 101, 102 and 103 give
    // 102.
    if (height < 1) crossing = j;
  }
  return crossing != 0 ? crossing : E;
}

double MeasureMonitorPeakAngle(const MonitorWorkArea& a, int lead, int j) {
  auto w = [&](int i) -> long { return a.AnalysisWindow(lead, std::clamp(i, 1, kMonitorWindowLength)); };
  // Compared with the mean of its neighbours 4 samples away, j is taken as a top or a bottom; the
  // factor s turns a bottom into a maximum, so one search serves both.
  const int s = w(j) - roundHalfEven((w(j - 4) + w(j + 4)) / 2.0) < 0 ? -1 : 1;
  long best = -32000;
  int f = 0, count = 0;
  for (int i = j - 3; i <= j + 3; ++i) {
    const long v = s * w(i);
    if (v > best) {
      best = v;
      f = i;
      count = 1;
    } else if (v == best && f != 0) {
      ++count;
    }
  }
  if (f == 0) return 0;
  // Moves from the first of equal maxima to the middle of a flat tip: three equal samples shift f
  // by one.
  f += static_cast<int>(roundHalfEven((count - 1) / 2.0));
  long g = s * (w(f - 1) - w(f + 1));
  if (g == 0) g = s * (w(f - 2) - w(f + 2)) > 0 ? 1 : -1;
  // The flanks start outside the two highest samples. With f = 100 and the left neighbour higher,
  // the chords run 94 to 98 and 101 to 105; otherwise 95 to 99 and 102 to 106.
  const int left = g > 0 ? f - 2 : f - 1;
  const int right = g > 0 ? f + 1 : f + 2;
  const double in = std::atan((w(left) - w(left - 4)) / 6.0) * kDegrees;
  const double out = std::atan((w(right + 4) - w(right)) / 6.0) * kDegrees;
  // A rise of 6 and a fall of 6 over the chords give 45 and -45, so 90; a sharper tip gives a
  // larger value.
  return std::fabs(in - out);
}

}  // namespace talvesk::monitor
