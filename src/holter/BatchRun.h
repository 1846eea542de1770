#pragma once
// Batch reprocessing of stored studies: the measurement and the conclusion run
// again over the studies of the current patient, or of every patient of an id
// range, and each study's new results go into a processing-run file of the
// data folder.
//
// Run file: "z" + YYMMDDhhmm (two digits each) + ".dta", little-endian: the
// run's start as a date-time double (days since 30.12.1899), the first and the
// last study id of the run (int32), then per study in processing order 26
// bytes: the study id (int32), the urgency grade with the ten answer numbers,
// and the dynamics kind with the ten dynamics answer numbers. A run started in
// the same minute as an earlier one whose file is still there gets "_2",
// "_3" ... before ".dta" instead of replacing it.
//
// The run state (BatchProcessing, the doctor-code overwrite) is set by a
// guard for the run and put back however the run ends, the run file closed;
// a failed study ends the run with its reason and the file keeps the records
// written before it.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::db {
class Connection;
}

namespace talvesk::holter {

// The program-wide state of the batch tools.
struct BatchState {
  bool BatchProcessing = false;
  bool OverwriteDoctorCodes = false;
  QString LastRunFile;  // the file name of the last run, without folder
  QString PredzFile;    // the run chosen as the previous one
};

using CodeRecord = std::array<std::uint8_t, 11>;

struct RunRecord {
  std::int32_t studyId = 0;
  CodeRecord conclusion{};  // urgency grade, answers 1..10
  CodeRecord dynamics{};    // dynamics kind 0..7, dynamics answers 1..10
};

struct RunFileContents {
  double start = 0.0;
  std::int32_t firstId = 0, lastId = 0;
  std::vector<RunRecord> records;
};

inline constexpr std::size_t kRunHeaderBytes = 16, kRunRecordBytes = 26;

// "z0903071405.dta" for 7 March 2009, 14:05.
std::string RunFileName(const QDateTime& start);
// The file of a run started at `start` in `dataPath` that replaces no other.
std::filesystem::path FreeRunFile(const std::filesystem::path& dataPath, const QDateTime& start);
// Days since 30.12.1899 with the time of day as the fraction.
double RunDateTime(const QDateTime& t);
// The file read back; nothing when it is missing or not whole.
std::optional<RunFileContents> ReadRunFile(const std::filesystem::path& file);

// The run files of the data folder ("z*.dta" whole enough to read), oldest
// run first: what "Предыд. обработки" lists.
struct RunFileEntry {
  std::string name;  // without folder
  QDateTime start;
  std::int32_t firstId = 0, lastId = 0;
};
std::vector<RunFileEntry> ListRunFiles(const std::filesystem::path& dataPath);

// The elapsed-time message of a group run: "<h> hour <m> min <s> sec <ms> msec "
// of the parts that are not zero (whole days are left out).
QString ElapsedText(std::int64_t milliseconds);

struct BatchHooks {
  // Reprocesses one stored study (measurement, conclusion, dynamics stored
  // with it). False with the reason.
  std::function<bool(int studyId, QString* error)> processStudy;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  std::function<std::int64_t()> clockMs;  // a steady clock for the elapsed time; default: QElapsedTimer
  std::function<void(int studyId)> showNumber;
  std::function<void(int percent)> studyProgress;
  std::function<void(int percent)> patientProgress;
};

class BatchReprocessing {
 public:
  BatchReprocessing(db::Connection& work, std::filesystem::path dataPath, BatchState& state, BatchHooks hooks);

  // "Обработка всех ЭКГ пациента": every listed study of the patient. A
  // patient without studies writes a header with ids 0 and 0.
  bool runPatient(int patientId, QString* error);

  // "Обработка группы пациентов" over patient ids from..to (a bound below 1
  // is open). `overwriteDoctorCodes` also writes each study's tactic code
  // into its doctor code. `elapsed` receives the message to show, none when
  // the range holds no patient.
  bool runGroup(int from, int to, bool overwriteDoctorCodes, std::optional<QString>* elapsed, QString* error);

  // The studies a patient's run takes, in order.
  bool patientStudies(int patientId, std::vector<int>* ids, QString* error);

 private:
  class Run;
  bool processSeries(Run& run, const std::vector<int>& ids, QString* error);

  db::Connection& m_work;
  std::filesystem::path m_dataPath;
  BatchState& m_state;
  BatchHooks m_hooks;
};

}  // namespace talvesk::holter
