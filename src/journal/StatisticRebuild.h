#pragma once
// Rebuilding the statistics rows from the stored studies: all of them, those
// of one year or of a period. The rows of the scope are deleted and one row is
// written per study (studies without a patient row are left out), either from
// the conclusion stored with the study (archive only: no study changes) or
// after measuring every study again, whose results are then stored with it.
//
// The whole run is one transaction: a cancelled or failed run changes
// nothing, so the statistics are never left half rebuilt. The measurement runs
// on worker threads, one work area per thread, in parallel; the database is
// used only on the calling thread, which reports progress between studies.
// A study the measurement refuses (or that throws) is stored as refused
// ("отказ") and the run goes on.

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/RecordLoading.h"
#include "analysis/ResultsRecord.h"
#include "analysis/WorkArea.h"
#include "journal/StatisticRows.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::journal {

inline constexpr const char* kRefusedComment = "отказ";

// What a measurement of one study gives.
struct AnalysisOutcome {
  bool failed = false;
  std::array<std::uint8_t, 11> conclusion{};  // urgency grade, ten answer codes
  std::string comment;                        // the conclusion's comment, UTF-8
  analysis::ResultsBytes results{};           // the study's tpr
};

// Measures one record in the given work area. Called on worker threads at
// the same time, each call with a work area of its own.
class IStudyAnalyser {
 public:
  virtual ~IStudyAnalyser() = default;
  virtual AnalysisOutcome analyse(analysis::WorkArea& wa, analysis::AnalysisRecord& record) = 0;
};

// The program's measurement (AnalyseStudy without a comparison ECG).
class MeasurementAnalyser final : public IStudyAnalyser {
 public:
  AnalysisOutcome analyse(analysis::WorkArea& wa, analysis::AnalysisRecord& record) override;
};

struct RebuildScope {
  RowScope rows;               // the rows deleted first
  bool allStudies = true;      // else the studies with from <= inputdatetime < to
  QDateTime from, to;
  static RebuildScope all();
  static RebuildScope year(int year);
  // The days first..last of `year`, both included.
  static RebuildScope period(const QDate& first, const QDate& last);
};

struct RebuildOptions {
  bool archiveOnly = true;
  QString institution;
  int threads = 0;  // 0: one per processor
};

// Progress of a run: step i (from 1) of n with the progress window's text; the
// answer true cancels the run. Called on the calling thread, also while the
// workers measure, so the caller can keep its window alive.
using RebuildProgress = std::function<bool(int done, int total, const QString& text)>;

struct RebuildResult {
  bool ok = false;
  bool cancelled = false;
  int studies = 0;
  int refused = 0;
  int withoutEcg = 0;  // measured studies whose ECG could not be read: their row keeps the stored codes
  QString error;
};

// "i из n ( p% )" and, once time has passed, " осталось " and the estimate.
QString rebuildProgressText(int done, int total, double elapsedSeconds);

RebuildResult RebuildStatistics(db::Connection& connection, const RebuildScope& scope, const RebuildOptions& options,
                                IStudyAnalyser& analyser, const RebuildProgress& progress);

}  // namespace talvesk::journal
