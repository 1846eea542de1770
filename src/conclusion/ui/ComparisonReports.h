#pragma once
// The two conclusion comparison reports of the patients window, without a
// screen: the tactic and single-ECG comparison over a range of patients, and
// the differences between the doctor's codes (code.dta) and the program's
// tactic grade of the last batch processing. Each gives the report's lines.
//
// code.dta: 8-byte records sorted by ECG id: id (int32), the doctor's first
// and second code (int16 each), little-endian; a code above 2 is on the
// stored tactic scale and is reduced by 8 on reading.
// The batch result file (conclusion/BatchResultFile.h) is read with its one
// reader, which refuses a file that does not hold together.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "conclusion/BatchResultFile.h"
#include "conclusion/ui/FindingFilter.h"
#include "shell/AppMessages.h"

namespace talvesk::db {
class Connection;
}

namespace talvesk::conclusionui {

// ---- tactic and single-ECG comparison ----

// The tactic values of the ticked entries 0..7 (0, 1, 2, 11 .. 15).
std::vector<int> tacticValues(const std::array<bool, 8>& ticked);

struct CompareTaktQuery {
  int from = 0, to = 0;                  // patient ids
  std::array<bool, 8> tactics{};         // CGTaktika
  std::array<bool, 6> grades{};          // CGCito
  AnswerSet dynamicsFilter, singleFilter;
};

// The showing: the smallest and the largest patient id (0 and 0 without patients).
std::optional<std::pair<int, int>> patientIdRange(db::Connection& c, QString* error);
// The warning that stops "OK", if any.
std::optional<std::string> compareTaktWarning(const CompareTaktQuery& q);
// The report; nothing (and the reason) on a database failure.
std::optional<std::vector<QString>> compareTaktReport(db::Connection& c, const CompareTaktQuery& q,
                                                      const QDateTime& now, QString* error);

// ---- differences with the doctor ----

struct DoctorCodeRecord {
  std::int32_t id = 0;
  int first = 0, second = 0;  // reduced to the tactic grade scale; second -1: not determined
};
std::vector<DoctorCodeRecord> readDoctorCodeFile(const std::filesystem::path& file);

// "DD.MM.YY  HH:NN  " of a processing time.
QString batchTimeText(double days);

struct DiffEntry {
  int patient = 0;  // 0 once dropped or printed
  std::int32_t ecg = 0;
  int first = 0, second = 0, grade = 0;
  std::array<std::uint8_t, 11> dynamics{}, single{};
};

// Whether an ECG's doctor codes and the program's grade differ enough to be listed.
bool differsFromDoctor(int first, int second, int grade);
// One entry per ECG id of [from, to] found in both files, in id order.
std::vector<DiffEntry> collectDiffEntries(const std::vector<DoctorCodeRecord>& codes, const conclusion::BatchResultFile& batch,
                                          std::int32_t from, std::int32_t to,
                                          const std::function<int(std::int32_t ecg)>& patientOf);

enum class DiffDirection { All, ProgramStronger, ProgramWeaker };
struct DiffFilter {
  DiffDirection direction = DiffDirection::All;
  bool dynamics = true;  // the filter looks at the dynamics codes, else the single-ECG codes
  AnswerSet answers;
};
// The report lines after its two header lines, grouped by patient.
std::vector<QString> diffReportLines(std::vector<DiffEntry> entries, const DiffFilter& filter,
                                     const std::function<QString(int patient)>& nameOf);

// The window "Различия с врачом" without a screen: the last processing read
// at the showing, the interval checked by "Продолжить", the report built.
class DiffShowDocModel {
 public:
  // `dataDir` holds code.dta and the batch result file `batchFile`.
  DiffShowDocModel(std::filesystem::path dataDir, std::filesystem::path batchFile, app::IMessages& messages);
  // The showing; false (and the doctor told) when the batch file cannot be read.
  bool show();
  // "DD.MM.YY  HH:NN  с  first  по  last" of the label.
  const QString& lastRunLabel() const { return m_label; }
  std::int32_t lowerBound() const { return m_lower; }
  std::int32_t upperBound() const { return m_upper; }
  // "Продолжить": false (and the message) when the interval cannot be compared;
  // otherwise the bounds become the interval.
  bool proceed(std::int32_t from, std::int32_t to);
  // The report of the accepted interval; nothing (and the reason) on a database failure.
  std::optional<std::vector<QString>> report(db::Connection& c, const DiffFilter& filter, QString* error) const;

 private:
  std::filesystem::path m_dataDir, m_batchFile;
  app::IMessages& m_messages;
  QString m_time, m_label;
  std::int32_t m_lower = 1, m_upper = 1;
};

}  // namespace talvesk::conclusionui
