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

}  // namespace talvesk::monitor
