/*
 * Runs one stored study through the serial processor and hands back its conclusion and summary.
 * ProcessSerialStudy finds the patient, loads the series around the study and gives the processor
 * a callable from storedStudyMeasurement with which stored studies are measured by number. The
 * processor keeps its findings in its work area, from which the caller's result is filled after
 * processing succeeds. ProcessListedStudy is the same path with the settings taken from the
 * workstation state.
 */
#include "workplace/SerialAnalysis.h"

#include <exception>
#include <memory>

#include "analysis/MeasurementDriver.h"
#include "archive/KatalogState.h"
#include "archive/StudyLoader.h"
#include "conclusion/Conclusion.h"
#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"
#include "database/store/StudyColumns.h"
#include "shell/WorkstationState.h"
#include "workplace/AnalysisRun.h"

namespace talvesk::workplace {

// The callable keeps a reference to `c` but its own copy of `dataPath`, so the connection must
// outlive every copy of the callable.
conclusion::MeasureStudy storedStudyMeasurement(db::Connection& c, std::filesystem::path dataPath) {
  return [&c, dataPath = std::move(dataPath)](int studyId, analysis::WorkArea& wa, conclusion::RhythmFlags& flags,
                                              std::string* error) {
    // Cleared first, so a failed load or a throw during measurement leaves default flags instead
    // of those of an earlier study.
    flags = {};
    auto record = std::make_unique<TPacientInfo>();
    auto ecg = std::make_unique<TW12ECGObj>();
    // A loader of its own: the archive's current study stays what it is.
    archive::KatalogState state;
    state.KatalogReady = true;
    archive::StudyLoader loader(state, *record, dataPath);
    QString why;
    if (!loader.LoadStudy(c, *record, studyId, *ecg, &why)) {
      if (error) *error = why.isEmpty() ? "ЭКГ " + std::to_string(studyId) + " не загружена" : why.toStdString();
      return false;
    }
    analysis::AnalysisRecord in = analysisRecordOf(*record);
    try {
      analysis::LoadAnalysisRecord(wa, in, true, false);
      analysis::RunMeasurement(wa);
      flags.RhythmFlag1 = wa.RhythmFlag1;
      flags.RhythmFlag2 = wa.RhythmFlag2;
    } catch (const std::exception& e) {
      // A throw becomes a refused record: it is logged, the two text files are closed if they were
      // left open, and AnalysisFailed is set. The callable still returns true, because false is
      // kept for a study that could not be loaded.
      MyExceptionLog().Add("(ProcessSerialECG " + std::to_string(studyId) + ") " + e.what());
      if (wa.ZaklFile.isOpen()) wa.ZaklFile.close();
      if (wa.DomFile.isOpen()) wa.DomFile.close();
      wa.AnalysisFailed = 1;
    }
    return true;
  };
}

bool ProcessSerialStudy(db::Connection& c, const conclusion::KnowledgeBase& kb,
                        int serialMode, const std::filesystem::path& dataPath, int studyId, SerialStudyResult* result,
                        QString* error) {
  if (result) *result = {};
  const auto patient = store::GetStudyPacientID(c, studyId, error);
  if (!patient) return false;
  store::PacientStudies series;
  if (!series.LoadPacientStudies(c, *patient, studyId, std::nullopt, {}, error)) return false;
  const int index = series.IndexOfStudy(studyId);
  // A study outside the series is no error: the call returns true and `processed` stays false from
  // the reset above.
  if (index < 0) return true;
  conclusion::ConclusionEngine engine(kb);
  conclusion::ConclusionInputs inputs;
  inputs.SerialMode = serialMode;
  conclusion::SerialProcessor processor(c, engine, inputs, dataPath, storedStudyMeasurement(c, dataPath));
  processor.setSeries(series, *patient);
  std::string why;
  if (!processor.ProcessSerialECG(index, &why)) {
    if (error) *error = QString::fromStdString(why);
    return false;
  }
  if (result) {
    const analysis::WorkArea& wa = processor.workArea();
    result->processed = true;
    result->conclusion = wa.ConclusionResult;
    // A refused record gets the fixed refusal text in place of a summary built from its work area.
    result->summary = wa.AnalysisFailed != 0 ? std::string(kRefusedSummary) : conclusion::summaryText(wa);
  }
  return true;
}

bool ProcessListedStudy(app::WorkstationState& state, db::Connection& work, int studyId, QString* error) {
  return ProcessSerialStudy(work, state.knowledgeBase<conclusion::KnowledgeBase>(), state.Settings().SerialAnalis,
                            state.config().DataPath, studyId, nullptr, error);
}

}  // namespace talvesk::workplace
