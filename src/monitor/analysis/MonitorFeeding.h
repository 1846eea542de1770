#pragma once
// The per-window entry of the live analysis: the ring the converter fills,
// the moment a window is analysed, the copy and smoothing of the window, the
// stage driver, and what a stop of the acquisition puts back.

#include <cstdint>
#include <span>

#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::monitor {

// Writes one selection of the analysed leads (samples[r - 1] into row r) at
// the next ring position, counts it in RingWriteCount and ConverterSampleCount
// and sets RingPos. Extra samples beyond 12 rows are ignored.
void PutMonitorSelection(MonitorWorkArea& a, std::span<const std::int16_t> samples);

// True when a window is to be analysed now: 800 selections have passed since
// the last restart or the last failed window, and no window has succeeded yet
// (once one has, the per-selection tracking takes over). A failed window
// clears ConverterSampleCount, so the next try comes 800 selections later.
bool MonitorWindowDue(const MonitorWorkArea& a);

// PutMonitorSelection, then AnalyzeWindow when a window is due; true when a
// window was analysed.
bool FeedMonitorSelection(MonitorWorkArea& a, std::span<const std::int16_t> samples);

// Analyses the newest 800 samples of every analysed lead: copy, smoothing,
// the window analysis, the flags for the tracking and its reset.
void AnalyzeWindow(MonitorWorkArea& a);

// Copies the newest 800 ring samples of rows 1..AnalysisLeadCount into
// AnalysisWindow (the last at RingPos); RingPos stays as it is.
void CopyMonitorWindow(MonitorWorkArea& a);

// The window analysis: the checking pass, a second run of the stages and the
// references of the tracking; the verdict in MonitorAnalysisFailed.
void AnalyzeMonitorWindow(MonitorWorkArea& a);

// 5-point smoothing outside sharp parts of the signal, raw samples minus a
// 4-phase residual inside them; then RepairMonitorSpikes. Sets WindowLength.
void SmoothMonitorWindow(MonitorWorkArea& a);
// Replaces single-sample spikes by the mean of their neighbours and clamps
// positions 5..N-5 to -32000..32000.
void RepairMonitorSpikes(MonitorWorkArea& a);

// Stages 1 to 4, each while nothing has failed.
void MonitorStageDriver(MonitorWorkArea& a);

// What a stop of the acquisition puts back: the ring and its counters, the
// window number, and the tracking (so that a new start begins with window 0 on
// an empty ring and the tracking does not follow stale positions).
void StopMonitorAnalysis(MonitorWorkArea& a);

}  // namespace talvesk::monitor
