#include "analysis/MeasurementDriver.h"

#include <exception>
#include <string>

#include "analysis/CoreServices.h"
#include "analysis/ResultsRecord.h"

namespace talvesk::analysis {

const char* const kInvalidLeadSetReason = " Неверный состав отведений, ЭКГ не подлежит анализу ";

namespace {

void clearResultTables(WorkArea& wa) {
  wa.TC.fill(0.0f);
  wa.LeadComplexFlags.fill(0);
  for (int k = 1; k <= 6; ++k) wa.SummaryCodes[k] = 0;
  for (int k = 7; k <= 34; ++k) wa.SummaryCodes[k] = 1;
  wa.SummaryCodes[10] = wa.SummaryCodes[15] = wa.SummaryCodes[16] = 0;
  for (int k = 1; k <= 10; ++k) wa.ConclusionResult[static_cast<std::size_t>(k)] = 0;
  wa.ConclusionResult[0] = 0;
  wa.FindingGrades.fill(0);
}

// Runs a step of the measurement; one that throws is logged under `caller`
// and gives false instead of taking the program down.
template <class Step>
bool runLogged(const char* caller, const char* name, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    logAnalysisError(caller, std::string(name) + ": " + e.what());
  } catch (...) {
    logAnalysisError(caller, std::string(name) + ": unknown failure");
  }
  return false;
}

// Runs one stage. A stage that refuses without giving a reason still leaves a
// reason line, and one that throws refuses the record.
void runStage(WorkArea& wa, const char* name, const StageRoutine& stage) {
  if (!stage || wa.AnalysisFailed != 0) return;
  const int linesBefore = wa.ZaklFile.linesWritten();
  if (!runLogged("RunMeasurement", name, [&] { stage(wa); })) wa.AnalysisFailed = 1;
  if (wa.AnalysisFailed != 0 && wa.ZaklFile.linesWritten() == linesBefore) WriteZaklLine(wa, analysisMessage(1));
}

// The end of a refused record's t_zakl.txt; both files are closed.
void finishRefusal(WorkArea& wa) {
  WriteZaklLine(wa, "2");
  WriteZaklLine(wa, analysisMessage(0));
  wa.ConclusionResult[0] = 0;
  wa.ZaklFile.close();
  wa.DomFile.close();
}

}  // namespace

void RunMeasurement(WorkArea& wa, const AnalysisStages& stages) {
  wa.ZaklFile.close();
  wa.DomFile.close();

  std::string fileError;
  if (wa.ZaklFile.rewrite(wa.DataPath / "t_zakl.txt", &fileError)) ZaklWriteOne(wa);
  if (fileError.empty()) wa.DomFile.rewrite(wa.DataPath / "t_dom.txt", &fileError);

  if (wa.VerificationMode == 1) {
    setHeaderWord(wa.RecordHeader, header::DiagnosCode1, 0);
    setHeaderWord(wa.RecordHeader, header::DiagnosCode2, 0);
  }
  wa.AnalysisFailed = 0;
  wa.TraceStudyNumber = wa.AnalysedStudyNumber;
  const auto& t = wa.StageTraceLevels;
  if (t[1] > 0 || t[2] > 0 || t[4] > 0 || t[5] > 0 || t[6] > 0)
    DebugLog(wa, std::to_string(wa.TraceStudyNumber) + " " + std::string(86, '-'));
  clearResultTables(wa);

  if (!fileError.empty()) {
    // Without its text files the conclusion would be lost silently.
    logAnalysisError("RunMeasurement", fileError);
    wa.AnalysisFailed = 1;
  } else if (!wa.LeadLayoutValid) {
    RefuseAnalysis(wa, kInvalidLeadSetReason);
  } else {
    runStage(wa, "DetectCycles", stages.DetectCycles);
    runStage(wa, "MeasureCycleWaves", stages.MeasureCycleWaves);
    runStage(wa, "ApproximateLeadComplexes", stages.ApproximateLeadComplexes);
    runStage(wa, "AnalyseRhythm", stages.AnalyseRhythm);
  }
  if (wa.AnalysisFailed != 0) finishRefusal(wa);
}

void AnalyseStudy(WorkArea& wa, AnalysisRecord& current, AnalysisRecord* comparison, const AnalysisStages& stages) {
  // Nothing a stage throws leaves here: a failed preparation or conclusion
  // refuses the record like a failed stage.
  auto measure = [&](AnalysisRecord& record, bool isComparison) {
    AnalysisStages run = stages;
    if (!runLogged("AnalyseStudy", "LoadAnalysisRecord",
                   [&] { LoadAnalysisRecord(wa, record, true, isComparison, stages); }))
      run.DetectCycles = [](WorkArea& w) { w.AnalysisFailed = 1; };
    RunMeasurement(wa, run);
    if (wa.AnalysisFailed != 0 || !stages.MakeConclusion) return;
    if (!runLogged("AnalyseStudy", "MakeConclusion", [&] { stages.MakeConclusion(wa); })) {
      wa.AnalysisFailed = 1;
      WriteZaklLine(wa, analysisMessage(1));
      finishRefusal(wa);
    }
  };
  if (comparison) {
    wa.ComparisonPass = 1;
    measure(*comparison, true);
    if (wa.AnalysisFailed == 0) KeepComparisonResults(wa, current.PacientNum);
  }
  wa.ComparisonPass = comparison ? 2 : 0;
  measure(current, false);
  // Stages may use the study number as scratch while they run.
  wa.AnalysedStudyNumber = current.PacientNum;
}

}  // namespace talvesk::analysis
