/*
 * Brings a work area through stages 1 and 2 and then drives stage 3 on single lead-cycles or on a
 * whole pass, leaving the measuring to the analysis functions. Everything passes through the
 * WorkArea: the cycles found first give X6, from which the references of a cycle are set, and the
 * leads of that cycle are then worked against them.
 */
#include "LeadCyclePrep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "analysis/CycleDetection.h"
#include "analysis/CycleWaves.h"
#include "analysis/LeadComplexes.h"
#include "analysis/Numeric.h"
#include "analysis/PointHelpers.h"
#include "core/CodePage.h"

namespace talvesk::test {

using namespace analysis;

namespace {

bool firstPass(const WorkArea& wa) { return wa.Approx.ApproxPass <= 1; }

}  // namespace

std::vector<std::string> runStagesOneAndTwo(WorkArea& wa) {
  TempDir dir;
  wa.DataPath = dir.path();
  wa.ZaklFile.rewrite(dir / "t_zakl.txt");
  DetectCycles(wa);
  // Wave measurement is left out when cycle detection has already set AnalysisFailed.
  if (wa.AnalysisFailed == 0) MeasureCycleWaves(wa);
  // Closed before the file is read back below, so that lines still buffered are not missed.
  wa.ZaklFile.close();
  std::vector<std::string> lines;
  std::string line;
  // Splitting byte by byte is sound after the conversion, since no multi-byte UTF-8 character
  // contains the byte of a newline.
  for (const char c : cp::cp1251ToUtf8(readFile(dir / "t_zakl.txt"))) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no newline after it.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::unique_ptr<WorkArea> measuredToStageTwo(AnalysisRecord& record, std::vector<std::string>* zakl) {
  auto wa = makeWorkArea();
  LoadAnalysisRecord(*wa, record, true, false);
  auto lines = runStagesOneAndTwo(*wa);
  if (zakl) *zakl = std::move(lines);
  return wa;
}

void prepareCycleReferences(WorkArea& wa, int column, int cycle) {
  wa.Approx.QrsOnsetRef = firstPass(wa) ? wa.X6(column, cycle) : wa.ColumnPoints.Point6(column, cycle);
  SetCycleExpectations(wa, column, cycle);
}

bool prepareLeadCycle(WorkArea& wa, int column, int lead, int cycle) {
  BeginLeadCycle(wa, column, lead, cycle, wa.Approx.ApproxPass);
  return PrepareLeadCycle(wa, column, lead, cycle, firstPass(wa));
}

bool prepareRightSide(WorkArea& wa, int column, int lead, int cycle) { return PrepareRightSide(wa, column, lead, cycle); }

void storeLeadCycleResults(WorkArea& wa, int column, int lead, int cycle) { StoreLeadCycleResults(wa, column, lead, cycle); }

void runLeadCycle(WorkArea& wa, int column, int lead, int cycle, const LeadCycleSearches& searches) {
  BeginLeadCycle(wa, column, lead, cycle, wa.Approx.ApproxPass);
  ApproximateLeadCycle(wa, column, lead, cycle, searches, firstPass(wa));
}

void runApproximationPass(WorkArea& wa, const LeadCycleSearches& searches) {
  for (int column = 1; column <= columnCount(wa); ++column) {
    for (int cycle = 1; cycle <= cycleCount(wa, column); ++cycle) {
      // A cycle without a positive X6 has no QRS onset to refer to, so its leads get class 2 and
      // no search runs on them.
      if (wa.X6(column, cycle) <= 0) {
        for (int k = 1; k <= wa.ChannelCount; ++k)
          if (const int lead = columnLead(wa, column, k)) wa.LeadCycleClass(lead, cycle) = 2;
        continue;
      }
      // Set once per cycle and before the lead loop, because all leads of the column share these
      // references.
      prepareCycleReferences(wa, column, cycle);
      for (int k = 1; k <= wa.ChannelCount; ++k)
        if (const int lead = columnLead(wa, column, k)) runLeadCycle(wa, column, lead, cycle, searches);
    }
  }
}

}  // namespace talvesk::test
