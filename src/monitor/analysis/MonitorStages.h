#pragma once
// The stages of the live window analysis and the routines they share. Each
// works on the work area alone; a stage that gives the window up sets
// MonitorAnalysisFailed.

#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::monitor {

// Upper bound on the steps of any single walk along a window: more than any
// walk over 800 samples can take, so it only ends walks that a hostile
// signal would otherwise keep going.
constexpr int kWalkLimit = 4 * kMonitorWindowLength;

// --- Stage 1: cycles -------------------------------------------------------
void DetectMonitorCycles(MonitorWorkArea& a);
// R vertices of lead L in LeadSignal; returns their count.
int FindLeadVertices(MonitorWorkArea& a, int L);
void FindMonitorCycles(MonitorWorkArea& a);
void ComputeLeadMeans(MonitorWorkArea& a);
void MeasureCycleDeviation(MonitorWorkArea& a, int c, int v);
void ClassifyMonitorCycle(MonitorWorkArea& a, int c, int v);
void RemoveMarkedCycles(MonitorWorkArea& a);
void MeasureCycleBaselines(MonitorWorkArea& a);
void AssignMonitorRhythmClasses(MonitorWorkArea& a);

// The QRS points of the main complex in LeadSignal[From..To], against the
// baseline Slope x (p - BaseStart) + level at BaseStart (Slope <= -100: none).
void ScanComplexExtrema(MonitorWorkArea& a, int L, int From, int To, float Slope, int BaseStart);

// --- Stage 2: QRS points and the prepared window ---------------------------
void PrepareMonitorComplexes(MonitorWorkArea& a);
void PrepareMonitorCycleSignal(MonitorWorkArea& a, int L, int c);
void FindMonitorCycleSpan(MonitorWorkArea& a, int c, int IsoMin, int IsoMax);
void ThinMonitorCyclePoints(MonitorWorkArea& a, int L, int c);
void MergeMonitorQrsDetail(MonitorWorkArea& a, int L, int c);

// --- Stage 3: boundary searches of each lead complex -----------------------
void ApproximateMonitorComplexes(MonitorWorkArea& a);
// The leads of cycle c agree on one QRS onset (LeadPoint6, within 4 samples)
// and one QRS end (LeadPoint13, within 5) when more than half the other leads
// lie that close; sides that contradict the onset are given up.
void AgreeMonitorQrsBounds(MonitorWorkArea& a, int c);
// Cuts side Dir (-1 left of R0, +1 right of it) of lead L in cycle C into at
// most 20 straight pieces; more gives the side up in ApproxFailed.
void SegmentMonitorSide(MonitorWorkArea& a, int L, int C, int Dir);
// The QRS onset, Q and R points of the left side; k is left on the piece
// where the search stopped.
void FindMonitorQrsOnset(MonitorWorkArea& a, int& k, int L, int C);
// The P wave from the piece where the QRS onset search stopped: onset,
// humps, apex and end, the relabelling of an early R or a Q wave that is the
// P wave, and the P measures with the PQ.
void FindMonitorPWave(MonitorWorkArea& a, int& k, int L, int C);
// The right side from the piece after R0: S, a second R, the QRS end, the T
// wave and its end, then the QRS and ST measures of the complex.
void FindMonitorQrsEndAndT(MonitorWorkArea& a, int& k, int L, int C);
// Left of a measured P wave: further waves of atrial size and form code 9
// of the complex (1 a blocked P wave; 2..5 small, large, irregular and
// regular trains).
void FindMonitorAtrialWaves(MonitorWorkArea& a, int L);
// Merges every piece of exactly 4 samples from piece k on into a neighbour.
void MergeMonitorShortPieces(MonitorWorkArea& a, int L, int k);

// --- Stage 4: rhythm of the window -----------------------------------------
void AnalyseMonitorRhythm(MonitorWorkArea& a);
void ClassifyMonitorRhythm(MonitorWorkArea& a);
void CompareMonitorPWaves(MonitorWorkArea& a);
void MeasureMonitorPQ(MonitorWorkArea& a);
void BuildMonitorLeadParams(MonitorWorkArea& a);
// The window's PQ and P duration (LeadParams row 0) from the weighted
// window values: taken over when WindowPQWeight is at least 0.5.
void StoreMonitorWindowPQ(MonitorWorkArea& a);
// The two most alike of the three window cycles of lead position j over the
// parameters of the list (ended by the first 0), into ChosenCycle1/2.
void ChooseClosestCyclePair(MonitorWorkArea& a, int j, int p1, int p2 = 0, int p3 = 0, int p4 = 0);
// LeadParams[n][p] of lead position j (lead number n) from the chosen cycles.
void StoreLeadParam(MonitorWorkArea& a, int j, int p);

void TakeMonitorSegmentPeak(MonitorWorkArea& a, int n, int k);
void TakeMonitorSegmentBend(MonitorWorkArea& a, int n, int k);
// The defined sample of PreparedWindow nearest to x (the left one first at
// equal distance), inside 1..WindowLength-1; 0 when the row has none.
int NearestDefinedMonitorSample(const MonitorWorkArea& a, int lead, int x);
int FindMonitorBaselineCrossing(const MonitorWorkArea& a, int lead, int From, int To);
double MeasureMonitorPeakAngle(const MonitorWorkArea& a, int lead, int j);
int MonitorAngleSign(double x);

}  // namespace talvesk::monitor
