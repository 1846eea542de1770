#pragma once
// Rebuilding the statistics rows from the stored studies: all of them, those
// of one year or of a period. The rows of the scope are deleted and one row is
// written per study (studies without a patient row are left out), either from
// the conclusion stored with the study (archive only: no study changes) or
// after measuring every study again as the work place measures it, whose
// results are then stored with it as the work place stores them.
//
// The whole run is one transaction: a cancelled or failed run changes
// nothing, so the statistics are never left half rebuilt. The database is
// used only on the calling thread: it reads each study, stores each result and
// reports progress between them, while worker threads, one work area each,
// measure the studies read before; the results are stored in the order of the
// study numbers. A study the measurement refuses (or that throws) is stored as
// refused and the run goes on; a study without an ECG keeps its stored codes.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "journal/StatisticRows.h"

namespace talvesk::db {
class Connection;
}
namespace talvesk::analysis {
struct WorkArea;
}

namespace talvesk::journal {

// One study read to be measured again.
class IStudyMeasurement {
 public:
  virtual ~IStudyMeasurement() = default;
  // Measures the study in `wa`, a work area of this call alone whose DataPath
  // is a folder of its own. Runs on a worker thread while other studies are
  // measured on others and the calling thread reads and stores.
  virtual void measure(analysis::WorkArea& wa) = 0;
  // The measurement threw: the study is to be stored as refused.
  virtual void refuse() = 0;
  virtual bool refused() const = 0;
  // On the calling thread, inside the run's transaction: stores the results
  // with the study and gives the values of the study's statistics row.
  virtual bool store(db::Connection& c, Examination* exam, QString* error) = 0;
};

// How a recalculating rebuild reads and measures the studies.
class IStudyAnalyser {
 public:
  virtual ~IStudyAnalyser() = default;
  // Reads study `studyId` on the calling thread, inside the run's
  // transaction; the files loading writes go to `folder`. Nothing with an
  // empty error when the study has no ECG to measure (its row keeps the
  // stored codes); nothing with the reason when it cannot be read.
  virtual std::unique_ptr<IStudyMeasurement> load(db::Connection& c, int studyId, const std::filesystem::path& folder,
                                                 QString* error) = 0;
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
  int withoutEcg = 0;  // studies to measure without an ECG: their row keeps the stored codes
  QString error;
};

// "i из n ( p% )" and, once time has passed, " осталось " and the estimate.
QString rebuildProgressText(int done, int total, double elapsedSeconds);

// `analyser` measures the studies unless the run takes the stored codes
// (archiveOnly); a recalculating run without one fails before it changes
// anything.
RebuildResult RebuildStatistics(db::Connection& connection, const RebuildScope& scope, const RebuildOptions& options,
                                IStudyAnalyser* analyser, const RebuildProgress& progress);

}  // namespace talvesk::journal
