#pragma once
// The archive's operations on one study or on the whole current list:
// deleting a study, moving it to another patient, and running one action
// (reprocessing, printing) over many studies behind a progress window that
// can cancel. A study that fails in a batch is named to the user and the
// batch goes on with the next.

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace talvesk::db {
class Connection;
}

namespace talvesk::archive {

// The five sections of list.ini that keep one key per study id.
inline constexpr const char* kListIniSections[] = {"Undescribed", "Described", "WithOutAnswer", "AnswerLater",
                                                    "Answer"};

// The progress window of a batch.
class IBatchProgress {
 public:
  virtual ~IBatchProgress() = default;
  virtual void start(int count) = 0;
  virtual void setPercent(int percent) = 0;
  // True once the user asked to stop; the batch ends before the next study.
  virtual bool cancelled() = 0;
  virtual void finish() = 0;
};

struct BatchOutcome {
  int done = 0;             // studies the action succeeded on
  std::vector<int> failed;  // studies it failed on, in list order
  bool cancelled = false;
};

// Runs `action` on each study in order. A failure is reported through
// `notify` with the study's number and the reason, and the batch goes on.
// After each study the progress shows round((index × 100 + 100) / count).
BatchOutcome runBatch(const std::vector<int>& studyIds, const std::function<bool(int studyId, QString* error)>& action,
                      IBatchProgress& progress, const std::function<void(const QString&)>& notify);

// What the user sees and answers around the operations.
struct ArchiveOperationsUi {
  std::function<void(const QString&)> notify;       // information box
  std::function<bool(const QString&)> confirm;      // Yes/No or OK/Cancel; true for Yes/OK
  std::function<void(const QString&)> noticeBox;    // the "Печать" notice that closes by itself
};

// Which studies "Печатать отобранные ЭКГ" prints and what it says first.
struct PrintManyPlan {
  std::vector<int> studies;  // in list order
  QString notice;            // shown before printing, empty for none
  QString question;          // asked before printing (Cancel prints nothing), empty for none
};

// `selected` in list order; `listed` the whole list in order; `listMode` the
// list's source (0 all studies); `current` the study selected (0 none).
PrintManyPlan planPrintMany(const std::vector<int>& selected, const std::vector<int>& listed, int listMode,
                            int current);

class ArchiveOperations {
 public:
  ArchiveOperations(db::Connection& work, std::filesystem::path dataFolder, ArchiveOperationsUi ui);

  // "Удалить выбранную ЭКГ": asks, then deletes study `number` (its ECG rows,
  // their attached files and its statistics rows go with it) and removes its
  // keys from list.ini. False when nothing was deleted.
  bool deleteStudy(int number);

  // "Привязать к пациенту": study `studyId` now belongs to `patientId`;
  // nothing happens for a patient id of 0 or less (the search was cancelled).
  bool attachStudy(int studyId, int patientId);

  // The patient of a study; 0 when the study has none or does not exist.
  int patientOf(int studyId, QString* error);

  // "Обработать отобранные ЭКГ": `process` runs for each listed study that
  // has a patient; studies without one are passed over.
  BatchOutcome reprocess(const std::vector<int>& studyIds,
                         const std::function<bool(int studyId, int patientId, QString* error)>& process,
                         IBatchProgress& progress);

  // "Печатать отобранные ЭКГ": the plan's question and notice, then `print`
  // for each planned study. False when the user cancelled at the question.
  bool printMany(const PrintManyPlan& plan, const std::function<bool(int studyId, QString* error)>& print,
                 IBatchProgress& progress, BatchOutcome* outcome = nullptr);

 private:
  bool fail(const QString& message);

  db::Connection& m_work;
  std::filesystem::path m_dataFolder;
  ArchiveOperationsUi m_ui;
};

}  // namespace talvesk::archive
