#pragma once
// The registration journal window's behaviour without a screen: the two
// dates, the sort choice and the column switches (kept in ecg.ini), the
// journal text, its print and its workbook.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "journal/Journal.h"

class QPagedPaintDevice;
class QPrinter;

namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::journal {

// The version title of print headers, and the long one of the statistics workbook.
QString versionTitle();
QString versionTitleLong();
// The built-in referral diagnosis `code` (1..22) as the database object holds it.
QString builtInDiagnosis(app::WorkstationState& state, int code);

// The office print of the journal windows: `printer` pointed at the office
// printer (by `pointAtPrinter`, the workstation's chosen one by default) or,
// with none installed, at a new PDF <pdfBase>_<time>.pdf in <program>/PDF;
// one grey copy titled `title`. The PDF file, empty for a printer; nothing
// when the PDF folder cannot be made (the user is told).
std::optional<std::filesystem::path> prepareOfficePrint(QPrinter& printer, app::WorkstationState& state,
                                                        const QString& title, const std::string& pdfBase,
                                                        const std::function<bool(QPrinter&)>& pointAtPrinter,
                                                        const QDateTime& now);

// Paints the journal on landscape pages with 5 mm margins, the header lines
// at the top of every page; the page count.
int printJournal(const JournalText& text, QPagedPaintDevice& device);

class JournalModel {
 public:
  using ConnectionSource = std::function<db::Connection*(QString* error)>;
  explicit JournalModel(app::WorkstationState& state, ConnectionSource connection = {});

  // FormCreate: the switches from ecg.ini, both dates the date of the day's running number.
  void load();

  QDate startDate() const { return m_start; }
  QDate endDate() const { return m_end; }
  JournalSort sort() const { return m_sort; }
  bool showAddress() const { return m_layout.address; }
  bool showDiagnosis() const { return m_layout.diagnosis; }
  JournalLayout layout() const;  // with POLICYNUM as the settings record has it now

  void setDates(const QDate& start, const QDate& end);
  // Each writes its ecg.ini key (a failure is ignored) and rebuilds.
  void setSort(JournalSort sort);
  void setShowAddress(bool on);
  void setShowDiagnosis(bool on);

  // BuildJournal; false (and the reason in error()) on a database failure.
  bool build();
  const JournalText& text() const { return m_text; }
  const QString& error() const { return m_error; }

  // The workbook of the current dates and switches in <program>/xls; the file,
  // or an empty path with the reason in error().
  std::filesystem::path exportWorkbook(const QDateTime& now = QDateTime::currentDateTime());

  // "Печать (F1)": the journal on the office printer ("Журнал регистрации",
  // one copy). With no printer installed it is written as PDF into
  // <program>/PDF instead and the user is told where; that file, empty when
  // the journal went to a printer. `pointAtPrinter` points a printer at the
  // workstation's chosen one (false when there is none).
  std::filesystem::path printOffice(const std::function<bool(QPrinter&)>& pointAtPrinter = {},
                                    const QDateTime& now = QDateTime::currentDateTime());

 private:
  bool loadRows(bool withTpr, std::vector<JournalRow>* rows, std::vector<QString>* diagnoses);
  void writeKey(const char* key, int value);

  app::WorkstationState& m_state;
  ConnectionSource m_connection;
  QDate m_start, m_end;
  JournalSort m_sort = JournalSort::ByName;
  JournalLayout m_layout;
  JournalText m_text;
  QString m_error;
};

}  // namespace talvesk::journal
