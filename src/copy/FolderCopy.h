#pragma once
// The copy window's work without the window: the target database in a
// folder (made from the empty template when the folder has none) or on a
// server, and the three copies into it — an interval of study numbers, one
// study by its number, and the archive's current list — each one run of the
// one study copy with the window's options, a progress value and a closing
// message.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "copy/StudyCopy.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::copying {

// Copies one whole file and gives the copy the source's last-write time. An
// existing target is overwritten. False with the reason on any failure.
bool copyFileWithDate(const std::filesystem::path& source, const std::filesystem::path& target, QString* error);

// The parts of a database path from the 1-based position `first`: a ':' ends
// a part, which counts only when it is not empty; blanks are dropped. The
// parts when there are exactly three, else none.
std::vector<QString> splitDatabasePath(const QString& text, int first = 1);

// A text that names a folder on a database server, never made or tested
// here: host, colon, drive, colon, folder; or a host, a colon and an absolute
// folder of a Linux server ("host:/path").
bool isRemoteDatabasePath(const QString& text);

// The study database of the copy target: W12.fdb in the folder or server folder.
QString targetDatabaseName(const QString& folderText);

struct FolderCopySettings {
  std::filesystem::path ecgIni;         // the settings file with [options] LastCopyOutFolder
  std::filesystem::path templateFile;   // the empty template database (dta_clear/W12.fdb)
  QString password;                     // the database administrator's password setting
};

// The window's side of a run.
struct FolderCopyUi {
  std::function<void(const QString&)> notify;       // information box
  std::function<void(const QString&)> error;        // error box
  std::function<void(bool visible)> showProgress;
  std::function<void(int percent)> setProgress;
  std::function<void(const QString&)> setCaption;
  IConflictResolver* resolver = nullptr;
  std::function<void()> afterStudy;                 // lets the window repaint
};

// What a run did.
struct FolderCopySummary {
  bool started = false;  // the checks passed and the target opened
  int inserted = 0, replaced = 0, skipped = 0;
  int refused = 0;       // patients the target's check refused
  int longRecordings = 0;
  bool aborted = false;
  QString error;         // the database error that ended the run
};

class FolderCopy {
 public:
  FolderCopy(db::Connection& work, FolderCopySettings settings, FolderCopyUi ui);

  // Opens the target for `folderText` as typed: a message and nullptr when
  // the text is empty, the folder cannot be made, or its database is missing;
  // the text is remembered as LastCopyOutFolder.
  std::unique_ptr<db::Connection> openTarget(const QString& folderText, QString* error);

  // "Копировать ЭКГ по номерам": the studies numbered `first` to `last`,
  // ascending, read in blocks of 1000 numbers.
  FolderCopySummary copyByNumbers(const QString& folderText, int first, int last, bool keepNumbers);
  // "Копировать выбранную ЭКГ": the study numbered `number`.
  FolderCopySummary copySingle(const QString& folderText, int number, bool keepNumbers);
  // "Копировать отобранные ЭКГ": the listed studies in list order.
  FolderCopySummary copyListed(const QString& folderText, const std::vector<int>& studies, bool keepNumbers);

  bool running() const { return m_running; }

  // Options of the members.
  static StudyCopyOptions numbersOptions(bool keepNumbers);
  static StudyCopyOptions listedOptions(bool keepNumbers);

 private:
  template <class Body>
  FolderCopySummary run(const QString& folderText, bool keepNumbers, bool closingOnlyWhenConnected, Body&& body);
  // False when the run must end.
  bool copyOne(db::Connection& target, int studyId, const StudyCopyOptions& o, StudyCopyRun& run,
               FolderCopySummary& s);

  db::Connection& m_work;
  FolderCopySettings m_settings;
  FolderCopyUi m_ui;
  bool m_running = false;
};

// The target's study generator set to its highest study number.
bool setStudyGeneratorToHighest(db::Connection& target, QString* error);

}  // namespace talvesk::copying
