#pragma once
// Export of studies to a workbook: each study is selected and analysed as in
// the work place, then written to the first worksheet of one new .xlsx file in
// the folder `xls` of the program folder — a header block with the patient's
// and the study's data, and per cardiocycle of the first column of leads a
// block of 45 measurement rows by the twelve leads.
//
// The export is a plain class: the work place (or a test) hands it a source
// that selects a study and gives its record fields and measurement tables.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace talvesk::analysis {
struct WorkArea;
}

namespace talvesk::workplace {

class WorkplaceModel;

inline constexpr int kExportRowsPerCycle = 45;
inline constexpr int kExportMaxCycles = 240;

// The measurement of the first column of leads the export reads.
struct ExportMeasures {
  int cycles = 0;
  // c3[cycle - 1][lead - 1][i - 1]: the per-lead, per-cycle parameters (durations in seconds).
  std::vector<std::array<std::array<float, 30>, 12>> c3;
  // The first flag byte of each lead and cycle (biphasic P): p3[cycle - 1][lead - 1].
  std::vector<std::array<std::uint8_t, 12>> p3;
  std::array<std::int32_t, kExportMaxCycles + 1> rr{};  // RR intervals 0..240 in samples of 4 ms
};
ExportMeasures exportMeasures(const analysis::WorkArea& wa);

// One study as the export writes it.
struct ExportStudy {
  int studyNumber = 0;
  QDateTime inputDate;
  QDate birthday;
  QString area, fio, sex, card;
  int constitution = 0, medicament = 0;
  int diagnosis1 = 0, diagnosis2 = 0, daysAfterInfarct = 0;
  ExportMeasures measures;
};

class IExportSource {
 public:
  virtual ~IExportSource() = default;
  // Selects and analyses the study as the work place does; throws on failure.
  virtual ExportStudy select(int studyId) = 0;
  // The name of referral diagnosis `code` (above 0); nullopt with the reason
  // when it cannot be read.
  virtual std::optional<QString> diagnosisName(int code, QString* error) = 0;
};

// Row n (1..45) of a cycle block: its label "[n] name unit".
QString exportRowLabel(int n);
// The value of row n for lead `lead` (1..12) of cycle k (1..cycles); nothing
// for an empty cell.
std::optional<double> exportRowValue(const ExportMeasures& m, int lead, int k, int n);
QString constitutionName(int code);
QString medicationName(int code);
// The diagnosis cell of the header block.
std::optional<QString> exportDiagnosisText(const ExportStudy& s, IExportSource& source, QString* error);
// The rows one study's block takes, the empty row after it included.
int exportBlockRows(int cycles);

struct ExportResult {
  bool ok = false;
  QString error;                // the failing step's message
  std::filesystem::path file;   // the saved workbook
};

class WorkbookExport {
 public:
  WorkbookExport(IExportSource& source, std::filesystem::path programDir, std::function<QDateTime()> now = {});
  // The progress window's text while the export runs.
  std::function<void(const QString&)> progress;

  // Writes the studies in their order; nothing for an empty list (ok, no file).
  ExportResult ExportToExcel(const std::vector<int>& studies);

 private:
  IExportSource& m_source;
  std::filesystem::path m_programDir;
  std::function<QDateTime()> m_now;
};

// The work place as the export's source: SelectPacient with the full flag
// off, then the record and the measurement it left.
class WorkplaceExportSource final : public IExportSource {
 public:
  explicit WorkplaceExportSource(WorkplaceModel& model);
  ExportStudy select(int studyId) override;
  std::optional<QString> diagnosisName(int code, QString* error) override;

 private:
  WorkplaceModel& m_model;
};

}  // namespace talvesk::workplace
