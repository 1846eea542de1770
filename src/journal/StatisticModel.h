#pragma once
// The statistics window's behaviour without a screen: the year and the
// period within it, the sex and age filters, the report switches, the rows
// and names of the selected year, the report, its print and workbook, and the
// five rebuild commands with their confirmations.

#include <QDateTime>
#include <QString>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "journal/StatisticCounter.h"
#include "journal/StatisticRebuild.h"
#include "journal/StatisticReport.h"

class QPagedPaintDevice;
class QPrinter;

namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::journal {

enum class RebuildCommand { ResetAll, ReloadAll, ResetYear, ReloadYear, ResetPeriod };

class StatisticModel {
 public:
  using ConnectionSource = std::function<db::Connection*(QString* error)>;
  using NodeSource = std::function<std::vector<FindingNode>()>;
  StatisticModel(app::WorkstationState& state, ConnectionSource connection = {}, NodeSource nodes = {});

  // FormCreate / FormShow.
  void create();
  // Reads the years (the newest selected), resets the period and builds the report.
  bool show();

  const std::vector<int>& years() const { return m_years; }
  std::optional<int> year() const { return m_year; }
  bool selectYear(int year);  // the period becomes 1 January .. 31 December

  // The period edits and their rules.
  int startMonth() const { return m_startMonth; }
  int startDay() const { return m_startDay; }
  int endMonth() const { return m_endMonth; }
  int endDay() const { return m_endDay; }
  int startDayLimit() const { return daysIn(m_startMonth); }
  int endDayLimit() const { return daysIn(m_endMonth); }
  void setStartMonth(int month);
  void setEndMonth(int month);
  void setStartDay(int day);
  void setEndDay(int day);

  // The age edits: 0 is shown blank.
  int minAge() const { return m_minAge; }
  int maxAge() const { return m_maxAge; }
  void setMinAge(int age) { m_minAge = age; }
  void setMaxAge(int age);

  SexFilter sex = SexFilter::Any;
  bool consultations = false;  // chConsultStat
  bool doctorTable() const { return m_doctorTable; }
  bool doctorTableEnabled() const { return m_doctorEnabled; }
  bool areaTable() const { return m_areaTable; }
  bool areaTableEnabled() const { return m_areaEnabled; }
  void setDoctorTable(bool on) { m_doctorTable = on && m_doctorEnabled; }
  void setAreaTable(bool on) { m_areaTable = on && m_areaEnabled; }

  // The counts of the inputs; nothing when the year has no rows or the age
  // bounds are crossed (after the warning). An inverted period is told and
  // counts nothing.
  std::optional<StatisticCounts> count();
  // BuildReport into `document`; false when it was left as it was.
  bool buildReport(QTextDocument& document);
  // Builds the report, asks, and prints; the pages printed (0 when not).
  int print(QTextDocument& document, QPagedPaintDevice& device);
  // "Печать (F1)": print() on the office printer ("Талвеск-12. Статистика").
  // With no printer installed the report is written as PDF into
  // <program>/PDF instead and the user is told where; that file, empty when
  // it went to a printer or was not printed.
  std::filesystem::path printOffice(QTextDocument& document, const std::function<bool(QPrinter&)>& pointAtPrinter = {},
                                    const QDateTime& now = QDateTime::currentDateTime());
  // The workbook in <program>/xls and the message "Выгрузка завершена"; an
  // empty path when nothing was written.
  std::filesystem::path exportWorkbook(const QDateTime& now = QDateTime::currentDateTime());
  QString titleLine() const;

  // A rebuild command: the confirmations, the run, and the window's show
  // afterwards. `progress` as for RebuildStatistics.
  std::optional<RebuildResult> rebuild(RebuildCommand command, const RebuildProgress& progress);
  bool running() const { return m_running; }
  // Where the recalculating commands get their measurement of a study, once
  // a run, so each run reads the settings it measures with anew.
  using AnalyserSource = std::function<std::unique_ptr<IStudyAnalyser>()>;
  void setAnalyser(AnalyserSource source) { m_analyser = std::move(source); }

  const QString& error() const { return m_error; }

 private:
  int daysIn(int month) const;
  StatisticQuery query() const;
  bool ensureRows();
  bool confirm(const QString& text);

  app::WorkstationState& m_state;
  ConnectionSource m_connection;
  NodeSource m_nodes;
  std::vector<FindingNode> m_nodeList;
  AnalyserSource m_analyser;
  std::vector<int> m_years;
  std::optional<int> m_year;
  int m_startMonth = 1, m_startDay = 1, m_endMonth = 12, m_endDay = 31;
  int m_minAge = 0, m_maxAge = 0, m_lastMax = 0;
  bool m_doctorTable = false, m_doctorEnabled = false, m_areaTable = false, m_areaEnabled = false;
  bool m_rowsLoaded = false;
  std::vector<StatisticRow> m_rows;
  YearNames m_names;
  bool m_running = false;
  QString m_error;
};

}  // namespace talvesk::journal
