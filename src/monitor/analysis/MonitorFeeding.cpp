/*
 * Collects samples in a ring and, once enough have arrived, copies the newest ones into a window,
 * smooths them in place and has them analysed. All state lives in the MonitorWorkArea that every
 * step shares. QrsStepEnabled and ConverterSampleCount together decide when a window is due:
 * success sets the flag and ends the window tries, failure restarts the count. After each analysis
 * the tracking is reset first and its start positions are then moved from window to run counting,
 * an order that must be kept.
 */
#include "monitor/analysis/MonitorFeeding.h"

#include <algorithm>
#include <cstdlib>

#include "monitor/analysis/MonitorStages.h"

namespace talvesk::monitor {

namespace {

std::int16_t clamp16(long v) { return analysis::clampToSmallInt(v); }

// Maps any count to 1..kMonitorRingLength. The remainder of a negative number is negative or zero
// in C++, so 0 becomes the last position and -5 the one five before it; CopyMonitorWindow relies
// on this when the window spans the ring's end.
int ringIndex(long p) {
  long r = p % kMonitorRingLength;
  if (r <= 0) r += kMonitorRingLength;
  return static_cast<int>(r);
}

}  // namespace

void PutMonitorSelection(MonitorWorkArea& a, std::span<const std::int16_t> samples) {
  ++a.RingWriteCount;
  a.RingPos = ringIndex(a.RingWriteCount);
  // With fewer than 12 samples the remaining rows are not written and keep what an earlier lap
  // left at this position.
  const int rows = static_cast<int>(std::min<std::size_t>(samples.size(), 12));
  for (int r = 1; r <= rows; ++r) a.LeadRing(r, a.RingPos) = samples[static_cast<std::size_t>(r - 1)];
  ++a.ConverterSampleCount;
}

bool MonitorWindowDue(const MonitorWorkArea& a) {
  return a.QrsStepEnabled == 0 && a.ConverterSampleCount >= kMonitorWindowLength;
}

bool FeedMonitorSelection(MonitorWorkArea& a, std::span<const std::int16_t> samples) {
  PutMonitorSelection(a, samples);
  if (!MonitorWindowDue(a)) return false;
  AnalyzeWindow(a);
  return true;
}

void AnalyzeWindow(MonitorWorkArea& a) {
  for (int i = 1; i <= 12; ++i) a.MonitorLeadOrder[i] = static_cast<std::uint8_t>(i);
  a.MonitorAnalysisFailed = 0;
  a.AnalysisMode = 3;
  a.WindowLength = kMonitorWindowLength;
  // A lead count beyond the ring's 12 rows is no recording the analysis
  // knows; it analyses the rows it has.
  a.AnalysisLeadCount = std::min<std::uint8_t>(static_cast<std::uint8_t>(a.CallerLeadCount & 0xFF), 12);

  CopyMonitorWindow(a);
  SmoothMonitorWindow(a);

  a.MonitorAnalysisFailed = 0;
  a.QrsStepEnabled = 0;
  AnalyzeMonitorWindow(a);

  // The window number moves on after a failed window as well.
  a.WindowIndex = static_cast<std::uint8_t>((a.WindowIndex + 1) % kMonitorRingWindows);
  a.WindowAnalysed = 1;
  // A failure makes the next try wait for a full window of new samples. After a success the count
  // stays high, and only QrsStepEnabled keeps MonitorWindowDue false.
  if (a.MonitorAnalysisFailed != 0)
    a.ConverterSampleCount = 0;
  else
    a.QrsStepEnabled = 1;

  a.STTrend.fill(-200);
  a.TrendSecond = 1;
  ResetMonitorCycleTables(a);
  a.BeatPosition.clear();
  a.BeatStart.clear();
  a.BeatEnd.clear();
  a.BeatRR.clear();
  ResetMonitorLeadBuffers(a);
  // The tracking counts positions from the first selection of the run; its
  // start values are window samples, so they move to the window analysed
  // (which need not be the run's first one when earlier windows failed).
  const std::int32_t windowStart = std::max<std::int32_t>(0, a.RingWriteCount - kMonitorWindowLength);
  // Must follow ResetMonitorLeadBuffers, which sets both values afresh. With 1600 selections
  // written the window starts at 800, so a SearchFloor of 5 becomes 805; after the first 800
  // nothing moves.
  a.TrackPos += windowStart;
  a.SearchFloor += windowStart;
}

void CopyMonitorWindow(MonitorWorkArea& a) {
  // The window is the newest 800 samples, ending at the converter's write
  // position. Fixed ring windows would slide 100 samples a lap against the
  // write position and in time take half old and half unwritten samples; a
  // private cursor leaves RingPos to the converter.
  for (int l = 1; l <= a.AnalysisLeadCount; ++l)
    for (int k = 1; k <= kMonitorWindowLength; ++k)
      a.AnalysisWindow(l, k) = a.LeadRing(l, ringIndex(static_cast<long>(a.RingPos) - kMonitorWindowLength + k));
}

void SmoothMonitorWindow(MonitorWorkArea& a) {
  constexpr int N = kMonitorWindowLength;
  a.WindowLength = N;
  auto& T = a.SmoothBuffer;
  for (int l = 1; l <= a.AnalysisLeadCount; ++l) {
    std::int16_t* row = a.AnalysisWindow.at(l, 1);
    auto W = [row](int i) -> std::int16_t& { return row[i - 1]; };

    // The weights 0.5, 1, 1, 1, 0.5 add up to 4, so the factor 0.25 keeps a constant level
    // unchanged, while a lone 40 among zeros shrinks to 10.
    for (int i = 3; i <= N - 2; ++i)
      T[i] = clamp16(roundHalfEven((W(i - 2) * 0.5 + W(i - 1) + W(i) + W(i + 1) + W(i + 2) * 0.5) * 0.25));
    T[1] = T[2] = T[3];
    T[N - 1] = T[N] = T[N - 2];

    // Residuals of the 4 phases, 5 taps every 4 samples; a tap at a sharp
    // bend takes the phase's mean instead.
    Table2<long, 1, 4, -2, 2> D;
    // Must read the raw samples before the first eight are overwritten below. Phase 1 uses
    // positions 1, 5, 9, 13 and 17.
    for (int m = 1; m <= 4; ++m) {
      long sum = 0;
      for (int j = -2; j <= 2; ++j) {
        const int x = m + 8 + 4 * j;
        D(m, j) = W(x) - T[x];
        sum += D(m, j);
      }
      const long mean = roundHalfEven(sum / 5.0);
      // Starts at -1 because the outermost tap has no sample four places before it.
      for (int j = -1; j <= 2; ++j) {
        const int x = m + 8 + 4 * j;
        if (std::labs(static_cast<long>(W(x - 4)) + W(x + 4) - 2L * W(x)) >= 16) D(m, j) = mean;
      }
    }

    for (int i = 1; i <= 8; ++i) W(i) = T[i];

    const int Q = static_cast<int>(roundHalfEven(N / 4.0));
    int Z = 0;
    // Covers positions 9 to 784 of 800; the look-ahead of 16 then ends exactly at 800, and the
    // edges take the plain smoothed values.
    for (int b = 3; b <= Q - 4; ++b) {
      for (int m = 1; m <= 4; ++m) {
        const int x = 4 * (b - 1) + m;
        const long e = roundHalfEven((D(m, -2) * 0.5 + D(m, -1) + D(m, 0) + D(m, 1) + D(m, 2) * 0.5) * 0.25);
        const long C2 = std::labs(static_cast<long>(T[x - 2]) + T[x + 2] - 2L * T[x]);
        const long C4 = std::labs(static_cast<long>(T[x - 4]) + T[x + 4] - 2L * T[x]);
        const bool sharp = (C2 > 11 && C4 > 9) || C4 > 15;
        // Z is the end of the current sharp part. A bend at 100 gives Z = 108, so 101 to 107 keep
        // the raw signal minus the residual; another bend at 107 extends this to 108.
        if (x < Z) {
          W(x) = clamp16(W(x) - e);
          if (x > Z - 3 && sharp) Z = x + 2;
        } else {
          W(x) = T[x];
          if (sharp) Z = x + 8;
        }
        // Moves the phase on by one tap. The new tap at x + 12 is still raw, since output has only
        // reached x; at a sharp bend the average residual stands in for it.
        for (int j = -2; j <= 1; ++j) D(m, j) = D(m, j + 1);
        if (std::labs(static_cast<long>(W(x + 8)) + W(x + 16) - 2L * W(x + 12)) >= 16)
          D(m, 2) = e;
        else
          D(m, 2) = W(x + 12) - T[x + 12];
      }
    }

    for (int i = N - 15; i <= N; ++i) W(i) = T[i];
  }
  RepairMonitorSpikes(a);
}

void RepairMonitorSpikes(MonitorWorkArea& a) {
  const int N = a.WindowLength;
  if (N < 10) return;
  auto sign = [](long v) { return (v > 0) - (v < 0); };
  for (int l = 1; l <= a.AnalysisLeadCount; ++l) {
    std::int16_t* row = a.AnalysisWindow.at(l, 1);
    auto W = [row](int i) -> std::int16_t& { return row[i - 1]; };
    long sa = W(4) - W(3), sb = W(5) - W(4), sc = W(6) - W(5);
    for (int i = 5; i <= N - 5; ++i) {
      W(i) = static_cast<std::int16_t>(std::clamp<int>(W(i), -32000, 32000));
      // The four slopes run p, sa, sb, sc: sa leads into W(i) and sb leads out of it.
      const long p = sa;
      sa = sb;
      sb = sc;
      sc = static_cast<long>(W(i + 2)) - W(i + 1);
      bool spike = sign(sa) * sign(sb) < 0 && std::labs(sa) >= 20 && std::labs(sb) >= 20;
      // A neighbouring slope in the same direction marks a real peak. For sa = 50, p = 10 gives a
      // ratio of 5 and keeps the sample, while p = 5 gives 10 and leaves it a spike.
      if (spike && sign(p) == sign(sa) && std::labs(p) > 2 && static_cast<double>(sa) / p < 6.0) spike = false;
      if (spike && sign(sc) == sign(sb) && std::labs(sc) > 2 && static_cast<double>(sb) / sc < 6.0) spike = false;
      if (spike) {
        W(i) = clamp16(roundHalfEven((static_cast<long>(W(i - 1)) + W(i + 1)) / 2.0));
        // The slopes are taken again from the repaired value, because the next position uses them
        // as its p and sa.
        sa = static_cast<long>(W(i)) - W(i - 1);
        sb = static_cast<long>(W(i + 1)) - W(i);
      }
    }
  }
}

void MonitorStageDriver(MonitorWorkArea& a) {
  a.MonitorAnalysisFailed = 0;
  DetectMonitorCycles(a);
  // Each later stage is skipped after a failure, and the flag stays set for the caller to read.
  if (a.MonitorAnalysisFailed == 0) PrepareMonitorComplexes(a);
  if (a.MonitorAnalysisFailed == 0) ApproximateMonitorComplexes(a);
  if (a.MonitorAnalysisFailed == 0) AnalyseMonitorRhythm(a);
}

void StopMonitorAnalysis(MonitorWorkArea& a) {
  a.LeadRing.clear();
  a.RingWriteCount = 0;
  a.RingPos = 0;
  a.ConverterSampleCount = 0;
  a.WindowIndex = 0;
  // The tracking of the last run must not carry its positions and
  // references into the next one.
  a.QrsStepEnabled = 0;
  ResetMonitorCycleTables(a);
  ResetMonitorLeadBuffers(a);
}

// Only the count is reset here; AnalyzeWindow clears the beat tables itself.
void ResetMonitorCycleTables(MonitorWorkArea& a) { a.BeatCount = 0; }

void ResetMonitorLeadBuffers(MonitorWorkArea& a) {
  // Rows beyond the analysed leads keep their old contents.
  const int n = std::min<int>(a.AnalysisLeadCount, 12);
  a.VentricularCount = a.SupraventricularCount = a.IrregularCount = 0;
  a.VentricularBeats.clear();
  a.SupraventricularBeats.clear();
  a.IrregularBeats.clear();
  a.RhythmStatementMade = false;
  for (int l = 1; l <= n; ++l) a.LeadRPos[l] = 0;
  a.LastR = a.PrevR = 0;
  for (int l = 1; l <= n; ++l) {
    for (int m = 0; m <= 5; ++m)
      for (int k = 1; k <= 180; ++k) a.TemplateSlots(m, l, k) = 0;
    a.RefComplexCount[l] = 0;
    for (int m = 1; m <= 5; ++m) a.TemplateSlotFlags(m, l) = 0;
  }
  a.TemplateSlot = 0;
  a.ComplexStartOffset = -a.ComplexMarks[0];
  a.TrendPos = 0;
  a.DynamicsPos = 0;
  a.RR3 = a.RR2 = a.RR1 = a.RR0 = 0;
  // The start values depend on ComplexMarks, so the marks must be in place before this call. The
  // position is relative to the window until AnalyzeWindow adds the window's start.
  a.TrackPos = 20 - a.ComplexMarks[1];
  a.ScanSpan = a.ComplexMarks[4];
  a.BlankSpan = a.ComplexMarks[5];
  a.LastEctopic = 0;
  a.SearchFloor = 5;
  for (int l = 1; l <= n; ++l) a.LeadState[l] = a.AcceptedState[l] = a.AcceptedState2[l] = 0;
  a.MinSTComplexes = 2;
  a.TemplateTolerance = 20;
}

}  // namespace talvesk::monitor
