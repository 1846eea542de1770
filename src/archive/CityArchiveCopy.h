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

namespace talvesk {
class IniFile;
namespace db {
class Connection;
}
}  // namespace talvesk

namespace talvesk::archive {

struct CityCopySettings {
  QString workstationId;  // adapter address, a colon and the work database's name
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

struct CityCopyResult {
  int archiveStudyId = 0;   // 0 when nothing was inserted
  int archivePatientId = 0;
  bool duplicate = false;   // the archive already held this study
  int sendingN = 0;         // batch number the source study was marked with
};

// Copies study `studyId` of `work` into `archive` and marks it as sent.
// A study the archive already holds (same patient, same registration time,
// same main ECG) is not copied again but is still marked. False with the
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

}  // namespace talvesk::archive
