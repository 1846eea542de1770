#pragma once
// The analysis work area: every table the measurement stages share, in one
// struct. A measurement runs as plain routines over one WorkArea, one record at
// a time: loading fills the record part and the signals, the stages fill the
// cycle, point and result tables in turn, the conclusion and the windows read
// the results. Several work areas may exist (batch runs, tests); nothing is
// global, every routine takes the WorkArea it works on.
//
// Conventions (stages written into this struct rely on them):
//
// * Tables keep their 1-based index ranges: Table<T, 1, 12> is indexed 1..12,
//   Table2<..., 1, 12, 0, 240> by [1..12, 0..240]; 1-D tables use t[i], 2-D and
//   3-D tables t(i, j) and t(i, j, k). Debug and sanitizer builds check every
//   index (TALVESK_BOUNDS_CHECK).
// * Leads are numbered 1..12: I, II, III, aVR, aVL, aVF, V1..V6 (the order of
//   the record's samples). Per-lead tables are indexed by this lead number,
//   never by a processing position; LeadOrder maps positions to leads: position
//   k of column c is LeadOrder[(c - 1) * ChannelCount + k].
// * Columns c = 1..ColumnCount (1 or 2) are groups of leads recorded at the same
//   time; cycles are numbered 1..240 per column. Per-lead per-cycle tables with
//   a cycle 0 use it for the lead's averaged complex.
// * Sample positions are 1-based sample numbers at 250 samples per second
//   (4 ms a sample); N = AnalysisSampleCount <= 15000. Amplitudes are raw
//   sample units (10 uV).
// * Empty values: -32000 in sample arrays (kNoSample), 0 in position tables (no
//   such point), -100.0 in uiz (kNoDrift).
// * SmallInt = int16_t, Integer = int32_t, Byte = uint8_t, Single = float.
//   Every rounding is half to even (Numeric.h: roundHalfEven); 16-bit sums that
//   wrap are wrapped explicitly (wrap16).
// * Nothing clears a table between records except its writer: a table that a
//   stage fills only for some cycles keeps older values elsewhere, so readers
//   test the cycle's conditions (Eks, R set, Cikl) before they read. A reader
//   may rely on a table only after its writer ran in the current measurement.
// * A stage refuses a record by writing one reason line to ZaklFile and setting
//   AnalysisFailed to 1 (RefuseAnalysis below); it never throws for a record it
//   cannot measure. The driver runs no further stage once AnalysisFailed is set.
//   Trace lines go through DebugLog(wa, text).
// * Stages are plain functions void(WorkArea&) (the column preparation takes the
//   column as well); a finished stage is wired into defaultStages() in
//   Stages.cpp, and tests pass their own AnalysisStages to the driver.
// * A fresh work area is all zero (uiz too); -100.0 and -32000 appear only
//   where a stage writes them.
// * No stage allocates: every table is fixed-size. A WorkArea is about 2 MB, so
//   create it on the heap (makeWorkArea()).
// * Tables used by one stage alone belong to that stage; where several routines
//   of one stage share state across calls, add it here in that stage's group.
// * Some tables are known by a second name in the later stages; that name is
//   noted beside the table (the name used here is the one in the code).
// * Stage 4 keeps its tables in the last group: written by its routines,
//   read by the later ones of the same run; the stage-4 driver clears Ar,
//   Epiz, SvGrade and CyclePCount at its start, every other table is written
//   by its writer before it is read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/AnalysisTextFile.h"
#include "analysis/Table.h"

namespace talvesk::analysis {

constexpr int kLeads = 12;
constexpr int kMaxCycles = 240;
constexpr int kMaxSamples = 15000;      // N at most: 60 s at 250 samples per second
constexpr int kSampleRows = 15200;      // length of every sample row
constexpr int kWorkRowLength = 16500;   // LeadWorkA, LeadWorkB
constexpr int kSamplesPerSecond = 250;
constexpr std::int16_t kNoSample = -32000;
constexpr float kNoDrift = -100.0f;
constexpr int kHeaderSize = 616;
constexpr int kPacingDiagnosisCode = 21;

using SampleTable = Table2<std::int16_t, 1, kLeads, 1, kSampleRows>;
using LeadCycleTable = Table2<std::int16_t, 1, kLeads, 0, kMaxCycles>;      // [lead, 0..240]
using LeadCycleTable1 = Table2<std::int16_t, 1, kLeads, 1, kMaxCycles>;     // [lead, 1..240]
using ColumnCycleTable = Table2<std::int16_t, 1, 2, 1, kMaxCycles>;         // [column, 1..240]
using ColumnCycleTable0 = Table2<std::int16_t, 1, 2, 0, kMaxCycles>;        // [column, 0..240]
using ColumnCycleBytes = Table2<std::uint8_t, 1, 2, 1, kMaxCycles>;
using LeadCycleBytes = Table2<std::uint8_t, 1, kLeads, 0, kMaxCycles>;

// The 616-byte header block of the record (the patient record's HeaderCopy).
using RecordHeaderBlock = std::array<std::uint8_t, kHeaderSize>;

// Byte offsets of the header fields the measurement reads or adjusts.
namespace header {
constexpr int DaysAfterInfarct = 0;   // SmallInt
constexpr int FullName = 2;           // string[90]: length byte + Windows-1251 text
constexpr int BirthYear = 93;         // SmallInt, two or four digits
constexpr int SexLetter = 95;         // string[1]: "М" or "Ж" (DOS or Windows code page)
constexpr int SystolicPressure = 97;  // SmallInt
constexpr int DiastolicPressure = 99; // SmallInt
constexpr int DiagnosCode1 = 396;     // SmallInt, referral diagnosis code (21 = paced)
constexpr int DiagnosCode2 = 398;     // SmallInt
constexpr int Comment = 400;          // string[100]
constexpr int Constitution = 608;     // SmallInt 0..2
constexpr int Medication = 610;       // SmallInt
}  // namespace header

std::int16_t headerWord(const RecordHeaderBlock& h, int offset);
void setHeaderWord(RecordHeaderBlock& h, int offset, std::int16_t value);
// A length-prefixed string field of the header (raw bytes, at most `capacity`).
std::string headerString(const RecordHeaderBlock& h, int offset, int capacity);
void setHeaderString(RecordHeaderBlock& h, int offset, int capacity, std::string_view bytes);

// The thirteen detection presets, chosen by the channel count.
// Later stages call several of them by a second name, noted per word.
struct DetectionPresetBlock {
  std::int16_t MorphVoteLimit = 0;  // also ThirdLeads
  std::int16_t Preset2 = 0;         // also MinorityLeads
  std::int16_t SparePositions = 0;  // also TwoLeadPreset
  std::int16_t ExclusionLimit = 0;  // also QuarterLeads
  std::int16_t Preset5 = 0;         // also ConductionLeadMin
  std::int16_t AnchorLeads = 0;     // also HalfLeads
  std::int16_t Preset7 = 0;
  std::int16_t Preset8 = 0;
  float Preset9 = 0;                // also ShapeGradeMin
  float Preset10 = 0;               // also PAmpPreset
  std::int16_t Preset11 = 0;        // also TrepetLow
  std::int16_t Preset12 = 0;        // also TrepetMid
  std::int16_t Preset13 = 0;        // also TrepetHigh
  bool operator==(const DetectionPresetBlock&) const = default;
};

// Column-wide positions of characteristic points per column and cycle. The
// stage-3 driver also keeps point 5 (ColumnPoint5).
struct ColumnPointTables {
  ColumnCycleTable Point1, Point5, Point6, Point13, Point15, Point18, Point20;
  // The table of point 1, 5, 6, 13, 15, 18 or 20; nullptr for another point.
  ColumnCycleTable* of(int point);
  const ColumnCycleTable* of(int point) const;
};

// The approximation working record: one lead-cycle of stage 3 (and of the
// stage-4 re-measurement of the averaged complex) at a time. Later stages call
// CycleParams, CycleFlags and Points ApproxParams, ApproxForms, ApproxPoints.
struct ApproxRecord {
  // 1. Broken line of one side. 50 nodes; the rules look up to three nodes
  //    ahead of the last, so three zero entries follow.
  static constexpr int kMaxNodes = 50;
  Table<std::int16_t, 1, kMaxNodes + 3> B, Biz, Bwer, A, EndAngle, D, H;
  std::int16_t NodeCount = 0;
  // 2. Window and tremor-check scratch.
  std::int16_t D1 = 0, D2 = 0;
  float StepAngle = 0, SegAngle = 0, AngleDiff = 0, RefAngle = 0;
  std::int16_t SegStart = 0, ExtremeVal = 0;
  // 3. Isoline: iso(x) = BaseSlope * (x - BaseX0) + BaseY0.
  float BaseSlope = 0, B0 = 0;
  std::int16_t BaseYD1 = 0, BaseYD2 = 0, BaseY0 = 0, BaseX0 = 0;
  // 4. P-onset bookkeeping.
  std::int16_t POnsetAnchored = 0, OnsetCandidate = 0, OnsetCandidateScore = 0, POnsetMadeUp = 0;
  // 5. Results of the lead-cycle in work.
  Table<float, 1, 30> CycleParams;
  Table<std::int16_t, 1, 15> CycleFlags;
  std::int16_t TNodeHigh = 0, TNodeLow = 0, THeightHigh = 0, THeightLow = 0;
  std::int16_t TFirstNode = 0, TSecondNode = 0;
  std::int16_t PDiff1 = 0, PDiff2 = 0, PDiff3 = 0, PDiff4 = 0;
  std::int16_t D1Start = 0;
  Table<std::int16_t, 1, 20> PointHeights;  // not cleared per lead-cycle
  std::int16_t PqElevation = 0;
  Table<std::int16_t, 1, 20> Points;
  // 6. Column references and the per-lead onset mark.
  std::int16_t QrsOnsetRef = 0;
  Table<std::int16_t, 1, kLeads> OnsetAdjusted;
  std::int16_t RefPoint1 = 0, RefPoint5 = 0, RefPoint13 = 0, RefPoint15 = 0, RefPoint18 = 0, RefPoint20 = 0;
  // 7. Further results of the lead-cycle, and the driver's pass.
  std::int16_t Point19Height = 0;
  float ExtraPMeanAmp = 0;
  std::int16_t TWavePPos = 0, TWavePOnset = 0, TWavePAmp = 0;
  std::uint8_t TWavePSpike = 0;
  std::int16_t ExtraPPos = 0, ExtraPAmp = 0;
  std::int16_t POnsetCurvature = 0;
  std::uint8_t ApproxPass = 0;       // not cleared per lead-cycle
  std::int16_t TPolarityMark = 0;
  std::uint8_t SpikeKind = 0;
  Table<std::int16_t, 1, 6> SpikeAmp;
  Table<std::int16_t, 1, 2> SpikeDistance;
  std::uint8_t RemeasureMode = 0;    // 1 while stage 4 re-measures an averaged complex
  // 8. The boundary searches' smallest wave height of the lead-cycle.
  std::int16_t MinWaveHeight = 0;
};

struct WorkArea {
  // ---- Record and layout -------------------------------------------------
  RecordHeaderBlock RecordHeader{};
  // Copy of the record's 32-byte lead list: word 0 the number of recorded leads,
  // words 1..14 lead numbers, word 15 the source-device code (also RecordLeadBlock).
  std::array<std::int16_t, 16> RecordLeadList{};
  std::uint8_t ChannelCount = 0;     // leads per column, 1..12
  std::uint8_t LeadCount = 0;        // leads analysed
  std::int16_t ColumnCount = 0;      // 1 or 2
  Table<std::string, 1, kLeads> LeadNames;
  Table<std::int16_t, 1, kLeads> LeadOrder;
  Table2<std::uint8_t, 1, 2, 1, kLeads> Porad;            // processing order per column
  Table2<std::uint8_t, 1, 2, 1, kLeads> VertexLeadOrder;  // leads by decreasing R/S size
  std::int32_t AnalysisSampleCount = 0;  // N
  std::int16_t SampleBufLen = 0;         // max(N, 2500)
  std::int16_t SampleBufEnd = 0;         // the word after SampleBufLen: SampleBufLen + 200
  float WindowCount = 0;                 // N / 2500
  std::int16_t PatientAge = 0;
  std::uint8_t RecordKind = 0;           // 0 an ordinary ECG; also RecordLeadLayout (4: no lead-quality refusal in stage 4)
  std::int32_t ComparisonNumber = 0;     // also ReferenceNumber
  double ComparisonDate = 0;             // days since 1899-12-30; also ReferenceDate
  // Our own: 0 when the channel count or a lead number of the loaded record is
  // outside 1..12; the driver refuses such a record instead of measuring it.
  std::uint8_t LeadLayoutValid = 0;

  // ---- Signals (per lead; positions above N unused) -----------------------
  SampleTable EcgSamples;     // the record's samples, prepared in place
  SampleTable EcgSamplesRaw;  // the leads before smoothing or interference subtraction
  SampleTable LeadsMean5;     // 5-sample block means at block middles, kNoSample elsewhere
  Table<std::int16_t, 1, kWorkRowLength> LeadWorkA;
  Table<std::int16_t, 1, kWorkRowLength> LeadWorkB;
  std::int16_t FilterSampleCount = 0;  // samples per lead AverageLeadSamples4 treats

  // ---- Control and traces --------------------------------------------------
  std::uint8_t AnalysisFailed = 0;
  Table<std::int16_t, 1, 6> StageTraceLevels;
  std::string TraceLine;
  std::filesystem::path DataPath;  // data folder of t_zakl.txt and t_dom.txt
  AnalysisTextFile ZaklFile;       // t_zakl.txt; ZaklFileOpen is ZaklFile.isOpen()
  AnalysisTextFile DomFile;        // t_dom.txt; DomFileOpen is DomFile.isOpen()
  std::int32_t AnalysedStudyNumber = 0;
  std::int32_t TraceStudyNumber = 0;
  std::int16_t RuleTraceSwitch = 0;
  // Where DebugLog lines go; when empty, the program's trace window (silent unless tracing is on).
  std::function<void(std::string_view)> DebugSink;

  // ---- Modes and switches set around the measurement -----------------------
  std::uint8_t VerificationMode = 0;
  std::int16_t CallerContext = 0;
  std::int16_t ConclusionSwitch = 0;
  std::int16_t ComparisonPass = 0;   // 1 comparison ECG, 2 current after it, 0 none; also ComparisonMode
  std::uint8_t PacedMode = 0;        // also SpecialDeviceMode
  std::uint8_t ApmRecord = 0, PaceClass = 0;
  Table<std::int16_t, 1, 4> PacingWindow;
  Table<std::int32_t, 1, 20> StimulusPositions;
  Table3<std::int16_t, 1, 20, 1, 3, 1, 3> StimulusAmplitudes;
  std::uint8_t FlutterTestMode = 0;
  // Two group codes the work place sets from the patient's data before the
  // measurement (6, 7 and 12 among them); the QRS measures read them.
  std::int16_t AnalysisGroup1 = 0, AnalysisGroup2 = 0;

  // ---- Cycles, rhythm and column marks -------------------------------------
  Table<std::uint8_t, 1, 2> Cikl;
  ColumnCycleTable0 RR;
  std::int16_t R_R = 0;
  Table<std::int16_t, 1, 2> RR_;
  std::int16_t NormalRR = 0;  // also MeanNormalRR
  std::int16_t Css = 0, micss = 0, macss = 0;
  ColumnCycleBytes Arit;
  ColumnCycleBytes Eks;
  ColumnCycleBytes Pre;
  std::int16_t Ekstr = 0;
  std::uint8_t Ar_w = 0;
  std::int16_t trepet = 0;
  LeadCycleBytes isk;
  LeadCycleBytes LeadCycleClass;
  ColumnCycleTable X6;
  ColumnCycleTable X13;
  ColumnCycleTable0 Xt;
  ColumnCycleTable CycleQT;
  std::int16_t TypicalQT = 0;  // also StageTwoTSpan
  float QTNorm = 0;  // seconds
  std::int16_t QTNormSamples = 0;  // also RefTSpan, the T span stage 3 expects after the QRS

  // ---- Per-lead per-cycle QRS and isoline tables [lead, 0..240] ------------
  LeadCycleTable Qn, Q0, R1, S1, R, S0, R2, S2, ST;
  LeadCycleTable izl, diz;
  Table2<float, 1, kLeads, 0, kMaxCycles> uiz;  // kNoDrift = none
  LeadCycleTable CycleDW, CycleHR, CycleHS, CycleQS, CycleVVo;
  // Reference-cycle values of each lead and the column's QRS duration.
  Table<std::int32_t, 1, kLeads> DW0, QS0, HR0, HS0, VVo0;  // HR0, HS0 = kNoSample without a reference
  std::int16_t Qs00 = 0;  // also DurationBaseSpan
  // QS0 is also StageOneLeadSpan, the lead's QRS span of its reference cycle.

  // ---- Stage-2 tables --------------------------------------------------------
  Table<std::int16_t, 1, kLeads> Trem;
  Table<std::int16_t, 1, kLeads> Asin;
  LeadCycleTable1 TPSegmentLength, TPSegmentExtrema;
  Table<std::int16_t, 1, kLeads> FlutterAmplitude;  // also LeadTrepet
  std::int16_t FlutterAmplitudeMax = 0;             // also Stage2WaveLevel
  std::int16_t FlutterRate = 0;                     // also FlutterWaveRate

  // ---- Stage-3 outputs ----------------------------------------------------
  Table3<std::int16_t, 1, kLeads, 1, kMaxCycles, 1, 20> KeyPoints;
  ColumnPointTables ColumnPoints;
  std::int16_t Op1 = 0, Op13 = 0, Op15 = 0, Op18 = 0, Op20 = 0;
  Table3<float, 1, kLeads, 0, kMaxCycles, 1, 30> C3;
  Table3<std::uint8_t, 1, kLeads, 1, kMaxCycles, 1, 15> P3;
  LeadCycleTable1 PAmplitudeTP, PAmplitudeBL;
  Table2<float, 1, 2, 1, kLeads> Har;  // Har(k, lead), k = 1, 2

  // ---- Results record (stored with each study, see ResultsRecord.h) --------
  std::int32_t ResultStudyNumber = 0;                     // the leading Integer
  Table2<float, 0, kLeads, 1, 46> TC;                     // row 0 the whole ECG
  Table2<std::int16_t, 1, kLeads, 1, 15> LeadComplexFlags;  // also LeadFormCodes
  Table<std::int16_t, 1, 34> SummaryCodes;
  struct Reference {  // TP: the comparison ECG's results, same layout
    std::int32_t StudyNumber = 0;
    Table2<float, 0, kLeads, 1, 46> TC;
    Table2<std::int16_t, 1, kLeads, 1, 15> LeadComplexFlags;
    Table<std::int16_t, 1, 34> SummaryCodes;
  } TP;
  std::array<std::uint8_t, 11> ConclusionResult{};  // [0] urgency grade, [1..10] answer codes
  Table<std::uint8_t, 1, 16> FindingGrades;          // also SectionGrades

  // ---- Shared scratch words (valid inside the step that sets them) ---------
  float WorkSum = 0, StepDelta = 0, IsolineLevel = 0, SmoothWeight = 0;
  std::int16_t StepSign = 0, WorkDelta = 0;
  std::int16_t SegmentSwingMean = 0;  // also SegmentExtremaLevel
  Table<std::int16_t, 1, 3> SearchThresholds;
  std::int16_t SearchThresholdNext = 0;  // the word after SearchThresholds (T5 of the extremum scan); also SpareThreshold

  // ---- Tables and words several routines of one stage share ----------------
  DetectionPresetBlock DetectionPresets;
  std::int32_t SearchEnd = 0;
  std::uint8_t LeadCountCopy = 0;
  static constexpr std::int16_t StartMargin = 20;
  static constexpr std::int16_t VertexAgreement = 40;
  static constexpr std::int16_t LeadAgreement = 50;
  LeadCycleTable1 CycleSpike;
  Table<std::int16_t, 1, kMaxCycles> CycleNoise;  // also CycleNoiseLevel
  Table<std::int32_t, 1, kLeads> VertexRefSwing;
  Table<std::int16_t, 1, kMaxCycles> ColumnVertexPos;
  Table<std::int16_t, 1, kLeads> QsListCount;
  Table2<std::uint8_t, 1, kLeads, 1, kMaxCycles> QsList;  // cycle numbers by decreasing QRS duration
  LeadCycleTable VertexCycle;                             // column cycle of each lead's vertex
  LeadCycleBytes IsolineJump;
  Table<std::int16_t, 1, 9> CycleExtrema;  // Qn, Q0, R1, S1, R, S0, R2, S2, ST; also ExtremaScanResult
  std::uint8_t SecondPassDone = 0, DetectionPhase = 0;
  std::int16_t RRRunningTotal = 0;  // 16-bit running total of the stage-1 interval sums
  Table2<std::int16_t, 0, 8, 1, kLeads> MissedQrsPoints;
  std::int16_t MissedQrsRef = 0;
  std::int16_t SearchStart = 0;
  std::string CurrentLeadName;
  std::uint8_t ConductionClass = 0;  // also ConductionFlag
  ColumnCycleBytes AlignedCycleMark;
  LeadCycleTable1 TPolarity;  // also RightSearchAux
  LeadCycleTable1 PonTAmplitude;  // also RightSearchValue
  LeadCycleTable1 PPositionTP, POnsetTP;  // also PWavePos, PWaveOnset: the P found after the T
  Table2<std::uint8_t, 1, kLeads, 1, kMaxCycles> PSpikeTP;
  ColumnCycleBytes ColumnPMark;  // also PrevTMerged

  // ---- Conduction change and the cycles of the averaged complexes (stage 3) --
  ColumnCycleTable ColumnQrsWidth;  // column QRS end minus onset per cycle
  ColumnCycleTable ColumnOnsetRef;  // column QRS onset per cycle; 0 = none
  // Per cycle of a column, the leads CycleDeviates marked at its last test
  // (kept per column, so the two columns of a record never share a count).
  ColumnCycleTable CycleDevCount;
  // Grades of the last CycleDeviates call, per lead.
  Table<std::uint8_t, 1, kLeads> QrsSwingGrade, QrsAmplitudeGrade, ShortPqMark;
  Table2<std::uint8_t, 1, kLeads, 1, kMaxCycles> CycleExcluded;  // 1 = left out of the averaged complex
  Table<std::uint8_t, 1, kMaxCycles> CycleTrial;                  // exclusion marks of one screening round
  static constexpr int kAveragedLength = 200;
  Table2<std::int16_t, 1, kLeads, 1, kAveragedLength> AveragedComplex;
  // The averaging window: each cycle's window starts at point AverageRefPoint
  // of lead AverageRefLead, less AverageShift and AveragePreSamples.
  Table<std::int16_t, 1, 2> AverageRefLead, AverageRefPoint;
  std::int16_t AverageShift = 0, AveragePreSamples = 0;

  // ---- Stage-3 driver: column points, reference lead, averaged parameters ----
  ColumnCycleTable ColumnPoint6Found;  // point 6 of the column's best supported lead
  ColumnCycleBytes LikeReferenceCycle; // 1 = the cycle's reference lead shows the reference form
  ColumnCycleBytes AvgCycleMark;
  // ColumnPMark is also PrevTMerged: the cycle's P begins on the previous T.
  ColumnCycleBytes PrevTMergedSteep;   // ... and the left side must take its slope from the previous R
  ColumnCycleTable ColumnPPos;         // the column's P position after the cycle's T; 0 = none
  ColumnCycleTable ColumnSpan6To13;    // column point 13 minus point 6; 0 = not both
  Table<std::int16_t, 1, 2> ReferenceLead, ReferencePointKind, ReferenceCycle;
  std::int16_t ReferencePointOffset = 0;  // the reference point minus column point 6 (last column's)
  std::int16_t AvgComplexRPos = 0;        // column point 6 inside the 200-sample averaged complex
  std::int32_t TEndOffsetSum = 0, TEndOffsetSumOther = 0;
  Table<std::uint8_t, 1, kLeads> AngleFactor;  // 2 doubles the side-angle limits in the second pass
  std::uint8_t AveragedComplexMode = 0;
  // Further results of each lead-cycle: the extra P before the complex (also
  // PSearchAux) and its mean amplitude (also PSearchAuxWide), and the
  // curvature of the P onset per column cycle.
  LeadCycleTable1 ExtraPPos;
  Table2<float, 1, kLeads, 1, kMaxCycles> ExtraPMeanAmp;
  ColumnCycleTable POnsetCurvature;

  // ---- Stage 3 working record ------------------------------------------------
  ApproxRecord Approx;

  // ---- Stage 4: rhythm and conduction ------------------------------------------
  // Display marks of each cycle for the work place (cleared and rebuilt at the
  // end of stage 4).
  ColumnCycleBytes CycleMarks, CycleConductionMarks;
  float RecordQT = 0;  // seconds; 0 = not measurable
  // P waves and PQ per column cycle and per lead.
  ColumnCycleTable WorkCycle;
  Table<std::int16_t, 1, 2> WorkCycleCount;
  Table<float, 1, kLeads> PEnergyAmp1, PEnergyAmp2, PDurRef;
  Table<std::int16_t, 1, kLeads> PEnergySimCount;
  Table<float, 1, kLeads> HarValid;  // 1.0 when Har holds the lead's values
  Table2<float, 1, 2, 1, kMaxCycles> Dpq, Dp, PQWeight;  // seconds, seconds, vote weight
  float PQPrelim = 0, PQPrelimWeight = 0;
  float PQMax = 0, PQMax2 = 0, PQMin = 0, PQMin2 = 0, PMax2 = 0, PMin2 = 0;
  float NarrowPDuration = 0, RecordPDuration = 0;
  ColumnCycleTable PPMark, PPInterval;
  std::int16_t PPMean = 0, PPMin = 0;
  Table<std::int16_t, 1, kLeads> MigrationLeadGrade;
  // Pacemaker migration.
  Table2<std::int32_t, 1, kLeads, 1, kMaxCycles> MigrationCode;
  ColumnCycleTable MigrationMark;
  std::uint8_t MigrationMarkMax = 0;
  Table2<double, 1, 2, 1, kMaxCycles> wes_m;
  std::uint8_t Amig = 0, Amig2 = 0;
  std::uint8_t ConductionState = 0;  // 2 once progressive PQ lengthening was found
  // Findings, grades and episodes.
  Table<std::uint8_t, 0, 15> Ar;
  std::uint8_t Ar_ = 0;
  Table<std::uint8_t, 1, 9> Epiz;
  std::uint8_t SvGrade = 0, AberrantGrade = 0, AberrantReverted = 0;
  ColumnCycleTable VeNormalLike, VeShapeSum, VeShapeDiffLeads, VeShapeSimLeads;
  Table<std::int16_t, 1, kLeads> RefTAmp;
  std::int16_t CycleTAmp = 0;    // last MeasureTAmplitude result; 0 = not measurable
  std::int16_t TAmpScratch = 0;  // last T difference of a shape comparison (also a grading scratch)
  // Grades -3..3 of the last shape comparison per lead: parameter 7, 10, T amplitude, 23.
  Table<std::int16_t, 1, kLeads> ShapeGrade7, ShapeGrade10, ShapeGradeT, ShapeGrade23;
  std::int16_t CyclePPos = 0;
  std::uint8_t CyclePCount = 0;  // Byte: wraps
  std::int16_t StrongPCount = 0;
  ColumnCycleTable ColumnPBLPos;
  Table2<float, 1, 2, 1, kMaxCycles> Span6To13Sec;
  float Span6To13SecMean = 0;
  float P_energ = 0, PAmpSumNoFlutter = 0;
  std::int16_t MeanPPInterval = 0;
  std::int32_t NoiseMean = 0;

  // Own tables of the single stage-4 routines, one group per routine file.
  // -- stage 4 driver (RhythmAnalysis.cpp) --
  // The P wave the leads agree on per column cycle: the baseline P's summed
  // amplitude (position in ColumnPBLPos) and the T-P P's onset and summed
  // amplitude (amplitude sums / 10); the PQ measurement reads them.
  Table2<float, 1, 2, 1, kMaxCycles> ColumnPBLAmp, ColumnPTPAmp;
  ColumnCycleTable ColumnPTPOnset;
  // Two marks counted in the series statistics: 1 a slow rhythm with a weakly
  // supported preliminary PQ; the second is only cleared.
  std::uint8_t RhythmFlag1 = 0, RhythmFlag2 = 0;

  // -- baseline P search, P energy (BaselinePWave.cpp, PEnergy.cpp) --
  float PMax = 0, PMin = 0;                // largest and smallest cycle P duration of the work cycles, seconds
  Table<float, 1, kLeads> PEnergyParam17;  // parameter 17 of the lead's characteristic P (a whole number)

  // -- PQ and P-P (PQMeasure.cpp) --
  // Where each cycle's Dpq came from: 0 a lead's PQ, 2 a long-PQ candidate.
  ColumnCycleTable PQSource;

  // -- pacemaker migration (Migration.cpp) --
  // Agreeing P amplitude of the unchanged leads per column cycle.
  Table2<double, 1, 2, 1, kMaxCycles> wes_a;
  // Per lead: summed P deviation and common P amplitude over the normal
  // cycles, and how many of those cycles show a changed P.
  Table<double, 1, kLeads> w_m, w_a;
  Table<std::int32_t, 1, kLeads> n_m;

  // -- record summary (RecordSummary.cpp) --
  // Per lead and cycle: length (samples) and wave level of the stretch from
  // the previous T to the QRS; 0 where the cycle has no such stretch.
  LeadCycleTable1 TQSegmentLength, TQWaveLevel;
  float RecordDueQT = 0;  // seconds: the due QT of the record (QTNorm), 0 = none

  // -- atrial fibrillation and flutter (Fibrillation.cpp) --
  std::int16_t ci0 = 0;     // normal cycles examined ("ci0=")
  std::uint8_t Amerc = 0;   // leads with a steady P wave ("Amerc=")
  float AmercPSum = 0;      // sum of TC[n, 3] over those leads
  // Totals of the per-cycle fibrillation scoring: the evidence for ("Мерц")
  // and against ("мерцN") fibrillation, the cycles that count for ("Ме") and
  // against ("меN") it, and the cycles with atrial waves ("Волн"). All 0 when
  // the scoring did not run.
  float FibEvidence = 0, FibCounterEvidence = 0;
  std::int16_t FibCycles = 0, FibCounterCycles = 0, FibWaveCycles = 0;

};

// A zeroed work area on the heap.
std::unique_ptr<WorkArea> makeWorkArea();

// Layout helpers every stage reads the columns through.
inline bool isLead(int lead) { return lead >= 1 && lead <= kLeads; }
// The lead at position k (1..ChannelCount) of column `column`; 0 when the
// position lies outside the layout or holds no lead number.
inline int columnLead(const WorkArea& wa, int column, int k) {
  const int index = (column - 1) * wa.ChannelCount + k;
  if (index < 1 || index > kLeads) return 0;
  const int lead = wa.LeadOrder[index];
  return isLead(lead) ? lead : 0;
}
// ColumnCount and Cikl bounded to their tables.
inline int columnCount(const WorkArea& wa) { return wa.ColumnCount < 0 ? 0 : wa.ColumnCount > 2 ? 2 : wa.ColumnCount; }
inline int cycleCount(const WorkArea& wa, int column) {
  return wa.Cikl[column] < kMaxCycles ? wa.Cikl[column] : kMaxCycles;
}

// One trace line to the work area's debug sink (nothing when there is none).
void DebugLog(const WorkArea& wa, std::string_view text);

// Writes one line to t_zakl.txt (nothing when the file is closed).
void WriteZaklLine(WorkArea& wa, std::string_view utf8);
// The marker lines "1" and "0" of the conclusion text.
void ZaklWriteOne(WorkArea& wa);
void ZaklWriteZero(WorkArea& wa);
// A stage's refusal: the reason line to t_zakl.txt, then AnalysisFailed := 1.
void RefuseAnalysis(WorkArea& wa, std::string_view reasonUtf8);

}  // namespace talvesk::analysis
