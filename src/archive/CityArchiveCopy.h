#pragma once
// The copy of a freshly registered study into the city archive, a second
// database of the same structure, through the one study copy of
// copy/StudyCopy.h: a study the archive holds already is left as it is, the
// archive's columns are filled and the consultant is the archive's first.
// The whole study is written in one transaction on the archive, so a failure
// at any statement leaves the archive as it was and the study unmarked; only
// after the archive has committed is the source study marked as sent.

#include <QDateTime>
#include <QString>

#include <functional>

#include "copy/UnsentCopy.h"

namespace talvesk {
class IniFile;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

// What to do with a study the archive already holds.
enum class DuplicateAnswer {
  Skip,     // leave the archive's study alone (and still mark the source as sent)
  Replace,  // rewrite the archive study's row from the source; its ECG rows stay
  Abort,    // stop: nothing is written and the source is not marked
};

struct CityCopySettings {
  QString workstationId;  // adapter address, a colon and the work database's name
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  // Asked at a duplicate; without it a duplicate is skipped.
  std::function<DuplicateAnswer()> onDuplicate{};
};

struct CityCopyResult {
  int archiveStudyId = 0;   // 0 when nothing was inserted
  int archivePatientId = 0;
  bool duplicate = false;   // the archive already held this study
  int sendingN = 0;         // batch number the source study was marked with
  bool replaced = false;    // the duplicate's row was rewritten from the source
  bool aborted = false;     // the duplicate's answer stopped the copy: nothing written or marked
};

// Copies study `studyId` of `work` into `archive` and marks it as sent.
// A study the archive already holds (same patient, same registration time,
// same main ECG) is not copied again: `settings.onDuplicate` decides whether
// its row is rewritten, left, or the copy stopped unmarked. False with the
// reason when anything failed; the archive is then unchanged.
bool CopyStudyToCityArchive(db::Connection& work, db::Connection& archive, int studyId,
                            const CityCopySettings& settings, CityCopyResult* result, QString* error);

// What closing the work place does with a fresh registration.
enum class CityArchiveAction {
  Copy,         // the city archive answers: copy now
  MarkPending,  // write [options] ecgsend = 1 for the later batch copy
  Nothing,      // the archive's address is empty: neither copy nor mark
};

// The facts the choice rests on; the callbacks are asked in order, only
// when needed.
struct CityArchiveLink {
  bool viewServer = false;                          // [Options] ViewServer
  bool connected = false;                           // the archive connection is open
  std::function<bool()> answers;                    // a request to the open connection succeeds
  std::function<QString()> rereadAddress;           // [Common] Address read again from ecg.ini
  std::function<bool(const QString& address)> reconnect;  // connect to <Address>/W12.fdb
};

CityArchiveAction chooseCityArchiveAction(const CityArchiveLink& link);

// Writes [options] ecgsend = 1 (the unsent studies wait for the city archive).
bool markCityArchivePending(IniFile& ecgIni);

// What decides the copy of the unsent studies as the archive window opens.
struct StartupCopyFacts {
  QString Address;          // [Common] Address
  int ViewServer = 0;       // [Options] ViewServer (1: the centre's upload keeps the archive)
  int CONNECTION = 0;       // [Options] CONNECTION (1: the archive is opened as the copy target)
  int ViewArchive = 0;      // [Options] ViewArchive (1: the city archive is the work database)
  bool archiveIsCityArchive = false;  // the copy target opened is the city archive, not a fallback
  std::function<bool()> hasUnsent;    // asked last
};
bool shouldCopyUnsentAtStart(const StartupCopyFacts& facts);

class ArchiveConnections;

// The archive window's copy of the unsent studies as it opens, with the
// connections it opened and the settings' ViewServer: when the rule above
// holds, `progress(true)` before the run and `progress(false)` after it.
// What failed goes to `run.log`; nothing stops the window from opening. True
// when the copy ran.
bool CopyUnsentAtStart(ArchiveConnections& connections, const copying::CityArchiveRunSettings& run,
                       const std::function<void(bool shown)>& progress);

}  // namespace talvesk::archive
