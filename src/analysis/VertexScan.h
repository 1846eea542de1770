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
};

// Scans LeadWorkB up to wa.SearchEnd and stores the accepted vertices of
// ctx.lead. Kinds 0 and 1 start at StartMargin with ctx.count vertices and
// append (kind 1 stops after 15); kind 2 fills entry ctx.entry only. At most
// 240 vertices are kept. Hostile signals end in bounded time: every walk is
// bounded by SearchEnd and every revision of a candidate is counted.
void AcceptRVertices(WorkArea& wa, VertexScanContext& ctx, int kind);

}  // namespace talvesk::analysis
