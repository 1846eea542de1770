#pragma once
// The window analysis that gives the tracking its references, the per-beat
// tracking of the live complexes, the rhythm and ST statements, the trend
// points and the dynamics comparison. All of it works on the work area alone.

#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/analysis/MonitorWorkArea.h"

namespace talvesk::monitor {

// --- Window checks and references ------------------------------------------
// Runs the stages once and gives the window up (MonitorAnalysisFailed) when
// its marks, heart rate, QRS widths, complete complexes or ST stability do
// not hold.
void MeasureMonitorWindow(MonitorWorkArea& a);
// Walks out from R and S of lead l, cycle c to the ends of the QRS; results in
// QrsWalkLeft, QrsWalkRight, QrsWalkStart, QrsWalkEnd.
void WalkQrsBounds(MonitorWorkArea& a, int l, int c);

// --- Per-beat measures of the tracking -------------------------------------
// The sample of analysed lead l at tracking position p (through the ring).
std::int16_t MonitorTrackSample(const MonitorWorkArea& a, int l, long p);
void WalkBeatBounds(MonitorWorkArea& a, int l);
void CheckBeatShape(MonitorWorkArea& a, int l);
void CountBeatNotches(MonitorWorkArea& a, int l);
void CompareBeatShape(MonitorWorkArea& a);
void UpdateBeatTemplate(MonitorWorkArea& a);

// --- Live complex tracking -------------------------------------------------
void MonitorQrsStep(MonitorWorkArea& a);
void RSearch(MonitorWorkArea& a, int l, int ahead, int cap);
void RefinePeak(MonitorWorkArea& a, int l, int threshold);

// --- Statements, trend points, dynamics ------------------------------------
void ExtrasystoleStatement(MonitorWorkArea& a, int type);
void TachycardiaStatement(MonitorWorkArea& a);
void BigeminyStatement(MonitorWorkArea& a, int type);
// What the tracking does when it has nothing new to follow: a trend point
// every 1000 samples with the ST statements, and the dynamics comparison
// every 6000.
void MonitorTrendWork(MonitorWorkArea& a);
void MonitorSTStatements(MonitorWorkArea& a);
void CompareMonitorDynamics(MonitorWorkArea& a, long start);

// " - в <lead> отв." cut to 13 characters.
std::string MonitorLeadPrefix(const MonitorWorkArea& a, int l);
// Statement line i (1..6) as UTF-8.
std::string_view MonitorStatementLine(const MonitorWorkArea& a, int i);
// The three ways of adding a statement line (the text cut to 70 characters).
void AddCappedStatement(MonitorWorkArea& a, std::string_view text);
void AddCountedStatement(MonitorWorkArea& a, std::string_view text);
void AddSTStatement(MonitorWorkArea& a, std::string_view text);
// Raises StatementCount by one and writes that line (the dynamics lines).
void AddNextStatement(MonitorWorkArea& a, std::string_view text);
// The first n characters of a UTF-8 text.
std::string_view CutCharacters(std::string_view text, int n);

}  // namespace talvesk::monitor
