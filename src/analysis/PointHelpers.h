#pragma once
// Small routines shared by the T-end search, the flutter search and the
// boundary searches of the lead complexes: safe reads of the signals, the
// nearest defined five-sample mean, copying broken-line nodes into
// characteristic points, the isoline crossing between two points, apex shape
// measures and the sign of an angle.
//
// Every routine works on one lead (1..12) of the work area and, where it says
// so, on the approximation working record wa.Approx. Positions are 1-based
// sample numbers; a position of 0 means "not set".

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/StretchMemo.h"
#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// kNoSample into entries 0 .. count - 1 of a row (none for a count of 0 or
// less), eight at a time where the machine has the lanes.
inline void FillNoSample(std::int16_t* entries, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i empty = _mm_set1_epi16(kNoSample);
  // A lead's whole row: four stores a turn, the count and test once per four.
#pragma GCC unroll 4
  for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + i), empty);
#endif
  for (; i < count; ++i) entries[i] = kNoSample;
}

// One sample counts as two amplitude units in every angle of the measurement.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Samples per lead that the measurement reads: AnalysisSampleCount, never more
// than the sample rows hold.
// These three are read per sample by every walk of stage 3, so they are inline.
inline int MeasuredSampleCount(const WorkArea& wa) {
  return wa.AnalysisSampleCount < 0 ? 0 : wa.AnalysisSampleCount > kMaxSamples ? kMaxSamples : wa.AnalysisSampleCount;
}

// Whether lead lies in 1..12 and x in 1..N. This is x <= MeasuredSampleCount
// written as three plain compares (the unsigned ones also reject anything
// below 1): it runs for every sample any search of stage 3 reads.
inline bool OnRecord(const WorkArea& wa, int lead, int x) {
  return static_cast<unsigned>(lead) - 1u < static_cast<unsigned>(kLeads) &&
         static_cast<unsigned>(x) - 1u < static_cast<unsigned>(kMaxSamples) && x <= wa.AnalysisSampleCount;
}

// LeadsMean5[lead, x], or kNoSample when x lies outside 1..N or the lead
// outside 1..12: a position off the record has no value.
inline std::int16_t MeanAt(const WorkArea& wa, int lead, int x) {
  if (!OnRecord(wa, lead, x)) return kNoSample;
  return wa.LeadsMean5(lead, x);
}
// EcgSamples[lead, x], or kNoSample outside 1..N or for a lead outside 1..12.
inline std::int16_t SampleAt(const WorkArea& wa, int lead, int x) {
  if (!OnRecord(wa, lead, x)) return kNoSample;
  return wa.EcgSamples(lead, x);
}

// MeanAt or SampleAt of one lead, for a search that reads that lead sample by
// sample: the lead and N are checked once, when the search starts (neither
// changes while it runs), and each read is one compare.
class LeadRow {
 public:
  // No lead yet: every read is kNoSample, as for a number that is no lead.
  LeadRow() = default;
  LeadRow(const WorkArea& wa, const SampleTable& table, int lead)
      : m_row(isLead(lead) ? table.at(lead, 1) : nullptr), m_n(isLead(lead) ? MeasuredSampleCount(wa) : 0) {}
  std::int16_t operator()(int x) const {
    return static_cast<unsigned>(x) - 1u < static_cast<unsigned>(m_n) ? m_row[x - 1] : kNoSample;
  }
  // The row's entries from..to, as the entry of sample from, where all of
  // them lie on the record; else none. Of the EcgSamples row this is
  // LeadStretch of the lead (no lead has no entry on the record).
  const std::int16_t* stretch(int from, int to) const {
    return 1 <= from && from <= to && to <= m_n ? m_row + (from - 1) : nullptr;
  }

 private:
  const std::int16_t* m_row = nullptr;  // entry x - 1 is sample x
  int m_n = 0;                          // 0 for no lead: every read is kNoSample
};

// The nearest position to `want` whose LeadsMean5 value is defined: probes want,
// want - 1, want + 1, want - 2, want + 2, ..., each clamped into 1..N - 1.
// Returns 0 when the lead has no defined mean at all; the caller then treats
// the lead-cycle as not measurable instead of searching forever.
// Inline: most asks land on a defined mean at once; the walk is out of line.
std::int16_t NearestDefinedSampleWalk(const WorkArea& wa, int lead, int want);
// The first probe's test, want in 1 .. N - 1, is written as two plain compares
// (the unsigned one also rejects anything below 1), as in OnRecord.
inline std::int16_t NearestDefinedSample(const WorkArea& wa, int lead, int want) {
  if (static_cast<unsigned>(want) - 1u < static_cast<unsigned>(kMaxSamples - 1) && want < wa.AnalysisSampleCount &&
      isLead(lead) && wa.LeadsMean5(lead, want) != kNoSample)
    return static_cast<std::int16_t>(want);
  return NearestDefinedSampleWalk(wa, lead, want);
}

// 1 when x > 0, -1 when x < 0, 0 when x = 0 (and for NaN). Inline and
// without branches: the side walks ask it at every bend and every node.
inline std::int16_t AngleSign(float x) { return static_cast<std::int16_t>((x > 0) - (x < 0)); }

// Points[point] := Bwer[node], or B[node] where that is 0. For points 3 and 4
// the fallback P-onset candidate (OnsetCandidate, OnsetCandidateScore) is dropped.
// Both inline: the side walks set a point from a node at nearly every node.
// Both nodes' entries are read and one is selected: which one the node holds
// is the signal's business, so a branch on it guesses wrong often (B, Bwer
// and Biz share the node range).
inline void SetPointFromBwer(ApproxRecord& ar, int point, int node) {
  const std::int16_t moved = ar.Bwer[node], plain = ar.B[node];
  ar.Points[point] = moved != 0 ? moved : plain;
  if (point == 3 || point == 4) {
    ar.OnsetCandidate = 0;
    ar.OnsetCandidateScore = 0;
  }
}
// Points[point] := Biz[node], or B[node] where that is 0.
inline void SetPointFromBiz(ApproxRecord& ar, int point, int node) {
  const std::int16_t moved = ar.Biz[node], plain = ar.B[node];
  ar.Points[point] = moved != 0 ? moved : plain;
}

// The sample at which the lead crosses the isoline of wa.Approx between
// characteristic points i and j: the last sample at or below the isoline on
// the walk from point i toward point j, else the defined mean nearest to the
// crossing interpolated from the two point heights (0 when there is none).
std::int16_t PointIsolineCrossing(const WorkArea& wa, int lead, int i, int j);

// CycleParams[21] := fall angle minus rise angle at point b, with a and c the
// points before and after it (on LeadsMean5). Nothing when the positions are
// not set, not strictly increasing, or have no defined mean.
void MeasureSideAngles(WorkArea& wa, int lead, int a, int b, int c);

// CycleParams[23] := width at half amplitude of the R apex at point 9 or 11 (on
// EcgSamples); 0 when neither point is set, or when one of points 6, 8 and 13
// that the width needs is not set.
void MeasureApexHalfWidth(WorkArea& wa, int lead);

// Position of the largest (smallest) EcgSamples value among sample - 3 ..
// sample + 3 inside the record; the first of equal values wins; `sample` itself
// when no value exceeds -1000 (lies below 1000).
std::int16_t LocalMaxPos(const WorkArea& wa, int lead, int sample);
std::int16_t LocalMinPos(const WorkArea& wa, int lead, int sample);

// Turning angle, in degrees, between the two flanks of the apex near `sample`
// (on EcgSamples); 0 when the apex is too close to either end of the record to
// be measured, or `sample` is 0.
float ApexTurnAngle(const WorkArea& wa, int lead, int sample);
// The apex turn angles a lead-cycle keeps, with the ten samples either side
// of the apex.
using KeptApexTurns = KeptScan<1, float, 21>;
// ApexTurnAngle, kept in `kept` with the samples it read: stage 3 asks it
// again for the same P and T apexes over the same samples in its later
// passes.
float KeptApexTurnAngle(const WorkArea& wa, int lead, int sample, KeptApexTurns& kept);

// The lead's samples from..to, as the entry of sample from, where all of them
// lie on the record; else none.
inline const std::int16_t* LeadStretch(const WorkArea& wa, int lead, int from, int to) {
  const bool on = isLead(lead) && 1 <= from && from <= to && to <= MeasuredSampleCount(wa);
  return on ? wa.EcgSamples.at(lead, from) : nullptr;
}

// Calls scan with a reader of a lead's row as LeadRow `checked` reads it, for
// a scan that reads only positions from..to: the row itself when all of
// them lie on the record, where it gives what LeadRow gives, else the checked
// read. Saves the check per read in a scan over a whole wave.
template <class Scan>
void WithLeadRow(const LeadRow& checked, int from, int to, Scan&& scan) {
  if (const std::int16_t* at = checked.stretch(from, to)) {
    const std::int16_t* row = at - (from - 1);  // entry x - 1 is sample x
    scan([row](int x) { return static_cast<int>(row[x - 1]); });
  } else {
    scan([&checked](int x) { return static_cast<int>(checked(x)); });
  }
}

// The same over a row the search does not hold.
template <class Scan>
void WithLeadRow(const WorkArea& wa, const SampleTable& table, int lead, int from, int to, Scan&& scan) {
  WithLeadRow(LeadRow(wa, table, lead), from, to, std::forward<Scan>(scan));
}

// WithLeadRow of the lead's samples (SampleAt).
template <class Scan>
void WithLeadSamples(const WorkArea& wa, int lead, int from, int to, Scan&& scan) {
  WithLeadRow(wa, wa.EcgSamples, lead, from, to, std::forward<Scan>(scan));
}

}  // namespace talvesk::analysis
