#pragma once
// The two copies of the studies the city archive has not had yet (send 0),
// both runs of the one study copy:
//
// - SendUnsentToCityArchive puts them straight into the city archive's
//   database, unattended: every study the archive takes, or already holds,
//   is marked sent in the work database under one batch number, and every
//   study it takes gets its statistics row there, written with the study in
//   one transaction.
// - TransferCopy fills a database in a folder the user names, to be carried
//   to the city archive: the copies are stamped sent with the target's next
//   batch, the sources with the work database's next one.
//
// A study whose copy fails, or whose patient the target refuses, is left
// unsent and reported, so the next run tries it again; nothing marks studies
// that did not reach the target.

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

#include "copy/FolderCopy.h"
#include "copy/StudyCopy.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::copying {

// A whole percentage of `done` out of `total`, halves to the even neighbour.
int roundedPercent(int done, int total);

// The next batch number of a database's sending generator, which is raised to it.
bool nextSendingBatch(db::Connection& c, int* batch, QString* error);

// What a run did with its studies.
struct UnsentRunReport {
  int batch = 0;            // the work database's batch number of the run
  int listed = 0;           // unsent studies found at the start
  int inserted = 0;         // new in the target
  int present = 0;          // held by the target already (skipped or replaced)
  std::vector<int> marked;  // work database studies marked sent
  std::vector<int> failed;  // left unsent: the copy or the mark failed, or the patient was refused
  std::vector<QString> errors;
  bool aborted = false;     // the conflict answer ended the run
};

struct CityArchiveRunSettings {
  std::filesystem::path ecgIni;  // [options] ecgsend is reset in it first
  QString origin;                // the workstation's origin, stored with each archive study
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  std::function<void(int percent)> setProgress;  // with a shown copy window
  std::function<void()> afterStudy;              // lets the window repaint
  std::function<void(const QString&)> log;       // one line per failed study
};

// Copies every unsent study of `work` into `archive` and marks it. False
// with the reason only when the run could not start (the batch number or the
// list of unsent studies); the report says what became of each study.
bool SendUnsentToCityArchive(db::Connection& work, db::Connection& archive, const CityArchiveRunSettings& settings,
                             UnsentRunReport* report, QString* error);

// Whether the work database holds a study not yet in the city archive.
bool HasUnsentStudies(db::Connection& work, QString* error = nullptr);

// The copy of the unsent studies into a folder's database for the city archive.
struct TransferCopyUi {
  FolderCopyUi copy;                                // messages, progress, conflict dialog
  std::function<bool(const QString&)> confirm;      // yes/no question
};

struct TransferCopySettings {
  std::filesystem::path templateFile;  // the empty template database
  QString password;                    // the database administrator's password setting
  QString dataPath;                    // the data folder
  QString workFolder;                  // the work database's own folder when [Common] WorkBase moved it
  QString cityArchiveAddress;          // [Common] Address
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

struct TransferReport : UnsentRunReport {
  bool started = false;     // the checks passed and the target opened
  bool cleared = false;
  int targetBatch = 0;
};

class TransferCopy {
 public:
  TransferCopy(db::Connection& work, TransferCopySettings settings, TransferCopyUi ui);
  // "Копировать для гор. архива последние ЭКГ" into the folder as typed.
  TransferReport run(const QString& folderText);
  bool running() const { return m_running; }

  // Why the folder cannot take the copy (empty when it can): it is the work
  // database's folder or the city archive's, also written in other letters,
  // with a trailing separator or through a symbolic link.
  QString refusal(const QString& folder) const;

 private:
  db::Connection& m_work;
  TransferCopySettings m_settings;
  TransferCopyUi m_ui;
  bool m_running = false;
};

}  // namespace talvesk::copying
