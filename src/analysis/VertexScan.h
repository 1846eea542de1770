#pragma once
// The vertex scan of one lead: finds the QRS complexes of a lead copied into
// LeadWorkB, with their apex, trough, onset and end, grades and accepts them and
// stores them in the lead's vertex tables (R, S0, Q0, ST, CycleDW, CycleHR,
// CycleHS, CycleQS, CycleVVo, isk, CycleNoise). Part of the R-vertex search.

#include "analysis/WorkArea.h"

namespace talvesk::analysis {

// Kinds of scan pass.
enum VertexScanKind : int {
  kFullScan = 0,      // the whole lead, from StartMargin to SearchEnd - 20
  kLearningScan = 1,  // the first 15 vertices, for the reference swings
  kSearchBack = 2,    // one missing vertex of a column cycle, in a narrow window
};

// The traced candidates of a lead's learning pass, for its full pass. A
// candidate's trace (its points before acceptance) depends on the lead's row,
// the search end, the trigger, the apex walk's limit, the search mode and the
// previous vertex's R and end; the full pass takes a recorded trace when all of
// these are the same (the row and the search end do not change between the
// two passes of a lead). Where the scan for the trigger started is kept as
// well: the scan from there reads only the row and the search end and tests
// the same fall in both passes, and the learning pass's scans stop earlier
// (100 samples before the search end, the full pass's 20), so the full pass
// reaches the same trigger from the same start.
struct CandidateTrace {
  // Where the scan that found the trigger started.
  int from = 0;
  // What the trace reads.
  int trigger = 0, limit = 0, mode = 0;
  bool hasPrev = false;
  int prevR = 0, prevST = 0;
  // What it gives.
  bool found = false;
  int p = 0, t = 0, v = 0, e = 0, a2 = 0, t0 = 0, a3 = 0, t1 = 0, revisions = 0;
};
struct CandidateTraces {
  static constexpr int kCapacity = 64;  // the learning pass stops after 15 vertices
  CandidateTrace entry[kCapacity];
  int count = 0;
  int next = 0;  // the full pass's place in them (triggers only grow in a pass)
  int nextScan = 0;  // the same for the scan starts (they grow as well)
  void reset() { count = next = nextScan = 0; }
};

// State the scan shares with the R-vertex search.
struct VertexScanContext {
  int lead = 0;             // lead number 1..12 (its samples are in LeadWorkB)
  int mode = 0;             // search mode: 1 also accepts an earlier r before a dominant S
  int regularInterval = 0;  // M: regular vertex interval of a one-channel record (0 = none)
  int count = 0;            // n: vertices of the lead so far (kinds 0 and 1; updated)
  // Search-back only: where the scan starts, the entry it fills and the column
  // cycle whose vertex it looks for.
  int start = 0;
  int entry = 0;
  int cycle = 0;
  // Kinds 0 and 1: the traces the learning pass records and the full pass
  // takes up (none: every candidate is traced).
  CandidateTraces* traces = nullptr;
};

// The last position of the highest sample of from .. to, and the first of the
// lowest, in row (entry i - 1 is sample i; from <= to, every one of them in the
// row): what a walk from `from` keeping a sample that is >= (resp. <) the best
// so far ends with. Only samples from .. to are read.
int LastHighestSample(const std::int16_t* row, int from, int to);
int FirstLowestSample(const std::int16_t* row, int from, int to);

// Scans LeadWorkB up to wa.SearchEnd and stores the accepted vertices of
// ctx.lead. Kinds 0 and 1 start at StartMargin with ctx.count vertices and
// append (kind 1 stops after 15); kind 2 fills entry ctx.entry only. At most
// 240 vertices are kept. Hostile signals end in bounded time: every walk is
// bounded by SearchEnd and every revision of a candidate is counted.
void AcceptRVertices(WorkArea& wa, VertexScanContext& ctx, int kind);

}  // namespace talvesk::analysis
