#pragma once
// The work area of the monitor's live analysis: every table the feeding, the
// stages and the tracking share, in one struct. One work area belongs to one
// monitor and is allocated once (it holds about 5 MB); nothing is allocated
// while a window is analysed, and no routine keeps state anywhere else.
//
// Conventions:
// * 200 samples per second: durations are sample counts, a heart rate per
//   minute and an RR interval in samples convert as 12000 / x.
// * Tables are 1-based as the routines are written (Table<T, 1, 12> is indexed
//   1..12); leads are rows 1..AnalysisLeadCount in the converter's order of the
//   analysed leads, window samples 1..800, ring positions 1..22500, window
//   cycles 1..3. 0 means "nothing found", -32000 a missing sample.
// * Every rounding to an integer is to nearest with halves to even
//   (roundHalfEven); ratio tests between integers are made in floating point.
//   Tables the analysis keeps in single precision are float.
// * A window the analysis gives up only sets MonitorAnalysisFailed: nothing is
//   thrown, shown or logged, and every later step runs only while it is 0.

#include <array>
#include <cstdint>

#include "analysis/Numeric.h"
#include "analysis/Table.h"

namespace talvesk::monitor {

using analysis::Table;
using analysis::Table2;
using analysis::Table3;

constexpr int kMonitorRingLength = 22500;   // 112.5 s at 200 per second
constexpr int kMonitorWindowLength = 800;   // 4 s
constexpr int kMonitorRingWindows = 28;     // windows 0..27 of 800 fit in the ring
constexpr int kMonitorBeatTableLength = 259200;
constexpr std::int16_t kMissingSample = -32000;
constexpr float kNoSlope = -100.0f;

inline long roundHalfEven(double x) { return analysis::roundHalfEven(x); }
inline std::int16_t round16(double x) { return static_cast<std::int16_t>(analysis::roundHalfEven(x)); }

struct MonitorWorkArea {
  // --- Ring and window -----------------------------------------------------
  Table2<std::int16_t, 1, 12, 1, kMonitorRingLength> LeadRing;
  std::int32_t RingWriteCount = 0;
  std::int32_t RingPos = 0;
  std::uint8_t WindowIndex = 0;
  Table2<std::int16_t, 1, 12, 1, 800> AnalysisWindow;
  std::int16_t WindowLength = 0;
  std::int16_t FullWindowLength = 800;
  Table<std::int16_t, 1, 800> SmoothBuffer;

  // --- Control values ------------------------------------------------------
  std::int32_t CallerLeadCount = 0;
  std::uint8_t AnalysisLeadCount = 0;
  Table<std::uint8_t, 1, 12> MonitorLeadOrder;
  std::uint8_t MonitorAnalysisFailed = 0;
  std::uint8_t AnalysisMode = 0;
  std::uint8_t QrsStepEnabled = 0;
  std::uint8_t WindowAnalysed = 0;
  std::int32_t ConverterSampleCount = 0;
  std::int16_t LeadQuorum1 = 0, LeadQuorum2 = 0, LeadQuorum3 = 0, LeadQuorum4 = 0, LeadQuorum5 = 0;

  // --- Stage 1: R vertices, cycle list, window cycles ----------------------
  std::int16_t EdgeMargin = 20;
  std::int16_t MatchTolerance = 40;
  Table<std::int16_t, 1, 800> LeadSignal;
  Table2<std::int16_t, 1, 12, 1, 15> VertexTop, VertexTrough, VertexEnd, VertexWidth, VertexDrop, VertexRise,
      VertexRecovery;
  Table2<std::uint8_t, 1, 12, 1, 15> VertexOffBaseline;
  Table<std::int16_t, 1, 12> LeadVertexCount, LeadTopDrop1, LeadTopDrop2, LeadTopDrop3, LeadMeanDrop, LeadMeanRise,
      LeadMeanRecovery, LeadMeanWidth;
  Table<std::uint8_t, 1, 12> LeadRanking;
  Table<std::uint8_t, 1, 15> CycleList;
  std::int16_t CycleCount = 0;
  Table<std::int16_t, 0, 15> CycleRR, CycleRRBefore;
  Table<std::uint8_t, 1, 15> CycleClass;
  Table<std::int16_t, 1, 15> CycleMark, CycleR, CycleTrough;
  Table2<std::int16_t, 1, 12, 1, 15> CycleBaseStart;
  Table2<float, 1, 12, 1, 15> CycleBaseSlope;
  Table<std::uint8_t, 1, 3> ChosenCycles;
  std::uint8_t SecondPass = 0, RefLead = 0, AltLead = 0, EctopicMark = 0, DeviationFound = 0;
  std::uint8_t DropDeviation = 0, ShapeDeviation = 0, WidthDeviation = 0, RRDeviation = 0, MeasuredPass = 0;

  std::uint8_t WindowCycleCount = 0;
  Table<std::int16_t, 1, 3> WindowCycleR, WindowCycleTrough, WindowCycleMark, WindowCycleRRBefore, WindowCycleRRAfter;
  Table<std::uint8_t, 1, 3> WindowCycleClass;
  Table2<float, 1, 12, 1, 3> WindowCycleSlope;
  Table2<std::int16_t, 1, 12, 1, 3> WindowCycleBaseStart;
  std::int16_t ReferenceLead = 0, MeanRR = 0, NormalRR = 0, HeartRate = 0;
  std::uint8_t RRJumpFlag = 0, EctopicFound = 0, LongPauseFlag = 0;

  // --- Complex extrema scan ------------------------------------------------
  std::int16_t ScanQn = 0, ScanQ = 0, ScanR3 = 0, ScanQ3 = 0, ScanR0 = 0, ScanS0 = 0, ScanR2 = 0, ScanS2 = 0,
               ScanSt = 0;
  float ScanBaseLevel = 0;

  // --- Stage 2: QRS points and the prepared window -------------------------
  float QtNorm = 0;
  Table2<std::int16_t, 1, 12, 1, 800> PreparedWindow;
  Table2<std::int16_t, 1, 12, 1, 3> CycleQn, CycleR0, CycleS0;
  Table<std::uint8_t, 1, 12> AmplitudeLeadOrder;
  Table<std::int16_t, 1, 3> CycleSpanLeft, CycleSpanRight;
  Table2<float, 1, 12, 1, 3> IsolineSlope;
  Table2<std::int16_t, 1, 12, 1, 3> IsolinePos;
  Table<std::int16_t, 1, 12> LeadTremorAmplitude, InterferenceAmplitude;
  Table<float, 1, 12> InterferenceRatio;
  std::int16_t InterferenceFlag = 0;
  Table2<std::uint8_t, 1, 12, 1, 3> CycleInterference;
  std::int16_t WorkRangeFrom = 0, WorkRangeTo = 0;
  Table2<std::int16_t, 1, 12, 1, 3> QrsQn, QrsQ, QrsR3, QrsQ3, QrsR2, QrsS2, QrsSt, PointRangeFrom, PointRangeTo;
  std::int16_t InterQrsInterval = 0, TurnSign = 0, WorkLeftLimit = 0, WorkRightLimit = 0;

  // --- Stage 3: pieces of a side and the points of a lead complex ----------
  // The searches look up to three pieces past the one they stand on, so the
  // piece tables run to row 23 and the point heights to 21; rows past the
  // written ones stay 0 and read as 0.
  Table<std::int16_t, 1, 23> ApproxVertex, ApproxBend, ApproxPeak, ApproxLength, ApproxHeight;
  Table<float, 1, 23> ApproxAngle, ApproxEndAngle;
  std::int16_t ApproxCount = 0;
  std::int16_t AngleLimit1 = 0, AngleLimit2 = 0, AngleLimit3 = 0;
  Table<std::int16_t, 1, 19> ComplexPoints;
  Table<std::int16_t, 1, 21> ComplexPointHeights;
  Table<float, 1, 30> ComplexParams;
  Table<std::int16_t, 1, 15> ComplexCodes;
  std::int16_t RPeakPos = 0, QrsOnset = 0, QrsEnd = 0, SpanLeft = 0, SpanRight = 0, SpanLeftStart = 0,
               SpanLeftValue = 0, SpanRightValue = 0, BaselinePos = 0, BaselineValue = 0;
  float BaselineSlope = 0, BaseAngle = 0;
  std::int16_t RefPOnset = 0, RefTOnset = 0, RefTEnd = 0, PHumpLimit = 15;
  float RefPAmplitude = 0, RefTAmplitude = 0;
  std::int16_t RefPOnsetOffset = 0, RefTOnsetOffset = 0, RefTEndOffset = 0;
  std::uint8_t SideFlag = 0;
  Table<std::int16_t, 1, 12> LeadPoint4, LeadPoint6, LeadPoint7, LeadPoint9, LeadPoint13, LeadTEnd;
  // Side 1 is the left one, side 2 the right one: 0 measured, 1 given up, 2
  // no complex in that lead and cycle.
  Table3<std::uint8_t, 1, 12, 1, 2, 1, 3> ApproxFailed;
  Table3<float, 1, 3, 1, 12, 1, 30> CycleParams;
  Table3<std::uint8_t, 1, 3, 1, 12, 1, 15> CycleCodes;
  Table2<float, 0, 12, 1, 38> LeadParams;
  Table2<std::int16_t, 1, 12, 1, 15> LeadCodes;

  // --- Stage 4: rhythm of the window ---------------------------------------
  // LeadParams row 0 is the whole window; rows 1..12 are lead numbers.
  Table<std::int16_t, 1, 33> MonitorSummaryCodes;
  std::int16_t LeftPartsFound = 0;
  float PSmallLimit = 0, PLargeLimit = 0, RSLargeLimit = 0, SmallWaveLimit = 0, LargeWaveLimit = 0;
  Table2<std::int16_t, 1, 12, 1, 3> PChangeMark;
  std::uint8_t PQuality = 0, PChangeCount = 0, PQPattern = 0, ExtrasystoleFlag = 0, PReliable = 0;
  Table<float, 1, 3> CyclePQ, CyclePDuration, CyclePQWeight, CyclePDurationWeight;
  float WindowPQ = 0, WindowPDuration = 0, WindowPQWeight = 0, WindowPDurationWeight = 0;
  Table<std::uint8_t, 0, 13> RhythmFlags;
  std::int16_t ChosenCycleCount = 0, ChosenCycle1 = 0, ChosenCycle2 = 0;

  // --- Window analysis results the tracking starts from --------------------
  Table<std::int16_t, 0, 5> CycleMarksMean, ComplexMarks;
  Table<std::uint8_t, 1, 12> RefComplexCount;

  // --- References of the tracking from the window analysis -----------------
  Table<std::int16_t, 1, 12> RefRSWidth, RefRSAmplitude, RefRAmplitude, RefSAmplitude, RefQrsSpan, RefTPositive,
      LeadROffset;
  Table<float, 1, 12> RefST, TrackST, TrackST2;
  Table2<std::int16_t, 1, 12, 1, 180> RefComplex;
  std::int16_t RefComplexLength = 0, RefHeartRate = 0, RefRR = 0, STSpan = 0;
  std::int32_t QrsWalkLeft = 0, QrsWalkRight = 0, QrsWalkStart = 0, QrsWalkEnd = 0;
  std::uint8_t Code2LeadCount = 0;
  float PAmplitudeSum = 0, PAmplitudeMax = 0;
  Table2<float, 0, 12, 1, 38> RefLeadParams;
  Table2<std::int16_t, 1, 12, 1, 15> RefLeadCodes;
  Table<std::int16_t, 1, 17> RefSummaryCodes;

  // --- Live tracking of the beats ------------------------------------------
  std::int32_t ScanEnd = 0, CandidateStart = 0, NextSearch = 0;
  std::int32_t ConsensusLead = 0;
  // The candidate of each lead: R top, trough, drop, and the measures of its
  // QRS walk; the same of the last accepted beat and of the one before.
  Table<std::int32_t, 1, 12> LeadREnd, LeadRAmp, AcceptedRPos;
  Table<std::int32_t, 1, 12> CandOnset, CandEnd, CandSpan, CandRAmp, CandSAmp;
  Table<std::int32_t, 1, 12> AccSpan, AccDrop, AccRAmp, AccSAmp, PrevSpan, PrevDrop, PrevRAmp, PrevSAmp;
  std::int32_t DiffLeads = 0, SameLeads = 0;
  float DiffScore = 0;
  Table<std::uint8_t, 1, kMonitorBeatTableLength> BeatClass;
  Table2<std::int8_t, 1, kMonitorBeatTableLength, 1, 12> BeatSTValues;

  // --- Statements: six lines of at most 70 characters ----------------------
  // Each line is UTF-8 (up to 70 Cyrillic characters of two bytes), ended by a 0.
  Table<std::array<char, 148>, 1, 6> StatementLines{};
  std::uint8_t StatementCount = 0;

  // --- Tracking state put back by ResetMonitorLeadBuffers ------------------
  std::int32_t BeatCount = 0;
  Table<std::int32_t, 1, kMonitorBeatTableLength> BeatPosition, BeatStart, BeatEnd, BeatRR;
  Table2<std::int16_t, 1, 13, 1, 720> STTrend;
  std::int32_t TrendSecond = 0;
  std::int32_t VentricularCount = 0, SupraventricularCount = 0, IrregularCount = 0;
  Table<std::int32_t, 1, 500> VentricularBeats, SupraventricularBeats, IrregularBeats;
  bool RhythmStatementMade = false;
  Table<std::int32_t, 1, 12> LeadRPos;
  std::int32_t LastR = 0, PrevR = 0;
  Table3<std::int32_t, 0, 5, 1, 12, 1, 180> TemplateSlots;
  Table2<std::uint8_t, 1, 5, 1, 12> TemplateSlotFlags;
  std::int32_t TemplateSlot = 0;
  std::int32_t ComplexStartOffset = 0, TrendPos = 0, DynamicsPos = 0, RR3 = 0, RR2 = 0, RR1 = 0, RR0 = 0, TrackPos = 0,
               ScanSpan = 0, BlankSpan = 0, LastEctopic = 0, SearchFloor = 0;
  Table<std::int32_t, 1, 12> LeadState, AcceptedState, AcceptedState2;
  std::int32_t MinSTComplexes = 0, TemplateTolerance = 0;
};

// Puts BeatCount back to 0: the per-beat tables start again from entry 1.
void ResetMonitorCycleTables(MonitorWorkArea& a);
// Puts the tracking state back to its start values for the window just
// analysed (rows 1..AnalysisLeadCount of the per-lead tables only).
void ResetMonitorLeadBuffers(MonitorWorkArea& a);

}  // namespace talvesk::monitor
