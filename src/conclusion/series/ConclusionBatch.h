#pragma once
// The batch comparison of conclusions: every study of an id range is
// concluded again with the current knowledge base, its codes go into a new
// result file, and each study whose answer codes differ from those of an
// earlier result file gets one report line ("id ---  names" for the codes it
// lost, "   +++  names" for the codes it gained). It shows how a change of the
// rules changes the conclusions over an archive.
//
// A comparison run only reads the database: the new conclusions go to the
// result file, never into the studies. Everything the run is given is
// checked before the new file is created; a study that cannot be analysed
// (no stored measurements, a damaged record) keeps a zero record and gets a
// report line, and the run goes on.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/WorkArea.h"
#include "conclusion/BatchResultFile.h"
#include "conclusion/ConclusionEngine.h"
#include "conclusion/series/SerialProcessing.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::conclusion {

// Answer codes a comparison never reports.
bool isIgnoredInComparison(int code);

// Concludes one study again. Leaves the conclusion in the work area's
// ConclusionResult (and AnalysisFailed) and the dynamics codes in `dynamics`;
// false with the reason when the study cannot be analysed at all.
using StudyAnalysis =
    std::function<bool(int studyId, analysis::WorkArea& wa, std::array<std::uint8_t, 11>& dynamics, std::string* error)>;

// The conclusion of a study from its stored measurements (tpr): the rule
// change alone, without measuring the signal again.
StudyAnalysis storedResultsAnalysis(db::Connection& c, ConclusionEngine& engine, const ConclusionInputs& inputs);

// The conclusion of a study measured again from its signal through
// `measure` (the whole measurement), then concluded without a comparison ECG.
StudyAnalysis measuredStudyAnalysis(MeasureStudy measure, ConclusionEngine& engine, const ConclusionInputs& inputs);

// The chooser's four fields, as typed.
struct BatchRequest {
  std::string earlierName;  // earlier result file, without ".dta"
  std::string newName;      // new result file, without ".dta" (20 characters are used)
  std::string firstText, lastText;
};

class ConclusionBatch {
 public:
  // `dbSize` is the highest study id (the study id generator).
  ConclusionBatch(db::Connection& c, const KnowledgeBase& kb, std::filesystem::path dataPath, int dbSize,
                  StudyAnalysis analyse);

  enum class Field { None, Earlier, First, Last };
  struct Outcome {
    bool ran = false;
    std::string message;      // why the run did not start (UTF-8)
    Field focus = Field::None;
  };
  // `now` is the creation time written into the new file (days since 1899-12-30).
  Outcome run(const BatchRequest& request, double now);

  // The report of the last run, one line each (UTF-8).
  const std::vector<std::string>& report() const { return m_report; }
  // The name of the last result file written.
  const std::filesystem::path& lastResultFile() const { return m_lastFile; }
  // Called per study with the percentage done and the id.
  std::function<void(int percent, int studyId)> progress;

 private:
  std::string differences(int studyId, const std::array<std::uint8_t, 11>& now, const std::array<std::uint8_t, 11>& before) const;

  db::Connection& m_c;
  const KnowledgeBase& m_kb;
  std::filesystem::path m_dataPath;
  int m_dbSize;
  StudyAnalysis m_analyse;
  std::vector<std::string> m_report;
  std::filesystem::path m_lastFile;
};

}  // namespace talvesk::conclusion
