#include "journal/StatisticModel.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPrinter>

#include "core/SystemHelpers.h"
#include "journal/JournalModel.h"
#include "journal/Workbook.h"
#include "shell/AppMessages.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/OfficePrinter.h"
#include "settings/OptionFlags.h"
#include "shell/WorkstationState.h"

namespace talvesk::journal {

namespace {
constexpr int kAreaListFlag = 5;    // USEAREALIST
constexpr int kDoctorListFlag = 6;  // USEDOCTORSLIST
constexpr const char* kAgeWarning = "Минимальный возраст не может превышать максимальный!";
constexpr const char* kPeriodWarning = "Начальная дата не может быть больше конечной!";
}  // namespace

StatisticModel::StatisticModel(app::WorkstationState& state, ConnectionSource connection, NodeSource nodes)
    : m_state(state), m_connection(std::move(connection)), m_nodes(std::move(nodes)) {
  if (!m_connection) m_connection = [this](QString* error) { return app::workConnection(m_state, error); };
}

void StatisticModel::create() {
  settings::OptionFlags flags(m_state.Talv_DB().SettingsRecord(), m_state.config().Settings, m_state.config().files);
  m_doctorEnabled = m_doctorTable = flags.read(kDoctorListFlag, settings::SetupWindow::Settings);
  m_areaEnabled = m_areaTable = flags.read(kAreaListFlag, settings::SetupWindow::Settings);
  m_minAge = m_maxAge = m_lastMax = 0;
}

bool StatisticModel::show() {
  consultations = false;
  settings::OptionFlags flags(m_state.Talv_DB().SettingsRecord(), m_state.config().Settings, m_state.config().files);
  if (const bool on = flags.read(kDoctorListFlag, settings::SetupWindow::Settings); on != m_doctorEnabled)
    m_doctorEnabled = m_doctorTable = on;
  if (const bool on = flags.read(kAreaListFlag, settings::SetupWindow::Settings); on != m_areaEnabled)
    m_areaEnabled = m_areaTable = on;
  sex = SexFilter::Any;
  m_rowsLoaded = false;
  m_year.reset();
  db::Connection* c = m_connection(&m_error);
  if (!c) return false;
  std::optional<std::vector<int>> years = LoadYears(*c, &m_error);
  if (!years) return false;
  m_years = std::move(*years);
  if (!m_years.empty()) return selectYear(m_years.back());
  return true;
}

bool StatisticModel::selectYear(int year) {
  m_year = year;
  m_rowsLoaded = false;
  setStartMonth(1);
  setEndMonth(12);
  db::Connection* c = m_connection(&m_error);
  return c && LoadYearNames(*c, year, &m_names, &m_error);
}

int StatisticModel::daysIn(int month) const {
  return QDate(m_year.value_or(QDate::currentDate().year()), std::clamp(month, 1, 12), 1).daysInMonth();
}

void StatisticModel::setStartMonth(int month) {
  m_startMonth = std::clamp(month, 1, 12);
  if (m_endMonth < m_startMonth) setEndMonth(m_startMonth);
  m_startDay = 1;
}

void StatisticModel::setEndMonth(int month) {
  m_endMonth = std::clamp(month, 1, 12);
  if (m_endMonth < m_startMonth) m_startMonth = m_endMonth, m_startDay = 1;
  m_endDay = daysIn(m_endMonth);
}

void StatisticModel::setStartDay(int day) {
  m_startDay = std::clamp(day, 1, daysIn(m_startMonth));
  if (m_startMonth == m_endMonth && m_endDay < m_startDay) m_endDay = m_startDay;
}

void StatisticModel::setEndDay(int day) {
  m_endDay = std::clamp(day, 1, daysIn(m_endMonth));
  if (m_startMonth == m_endMonth && m_endDay < m_startDay) m_startDay = m_endDay;
}

void StatisticModel::setMaxAge(int age) {
  if (age > 0 && m_minAge > 0 && m_lastMax == 0) age = m_minAge;
  m_maxAge = age;
  m_lastMax = age;
}

StatisticQuery StatisticModel::query() const {
  StatisticQuery q;
  q.year = m_year.value_or(0);
  q.startMonth = m_startMonth;
  q.startDay = m_startDay;
  q.endMonth = m_endMonth;
  q.endDay = m_endDay;
  q.sex = sex;
  q.minAge = m_minAge;
  q.maxAge = m_maxAge;
  q.currentYear = QDate::currentDate().year();
  return q;
}

bool StatisticModel::ensureRows() {
  if (!m_year) return false;
  if (!m_rowsLoaded) {
    db::Connection* c = m_connection(&m_error);
    if (!c || !LoadYearRows(*c, *m_year, &m_rows, &m_error)) return false;
    m_rowsLoaded = !m_rows.empty();
  }
  return m_rowsLoaded;
}

std::optional<StatisticCounts> StatisticModel::count() {
  if (!ensureRows()) return std::nullopt;
  if (m_maxAge > 0 && m_maxAge < m_minAge) {
    m_state.messages().warning(kAgeWarning);
    return std::nullopt;
  }
  const StatisticQuery q = query();
  // The counts point into the node list the model keeps.
  m_nodeList = m_nodes ? m_nodes() : std::vector<FindingNode>{};
  StatisticCounts counts = CountStatistics(m_rows, m_names, m_nodeList, q);
  if (!counts.periodValid) m_state.messages().information(kPeriodWarning);
  return counts;
}

bool StatisticModel::buildReport(QTextDocument& document) {
  std::optional<StatisticCounts> counts = count();
  if (!counts) return false;
  StatisticReportInput in;
  // The header of the program's reports: the logo only under the title built at start-up.
  const std::string startup = StartupTitleLine();
  const std::string title = ReportTitleLine(m_state.config().commandLine.firstSwitch, m_state.Settings().BookProtocol,
                                            GetVersionText(), startup);
  in.titleLine = QString::fromStdString(title);
  if (title == startup) in.logo = QString::fromStdString(m_state.Settings().LogotypeFilename);
  in.query = query();
  in.counts = std::move(*counts);
  in.options = {m_areaTable, m_doctorTable, m_state.Settings().VvPalata, QLocale().decimalPoint().front()};
  if (consultations) {
    db::Connection* c = m_connection(&m_error);
    if (!c) return false;
    in.consultations = LoadConsultations(*c, in.counts.start, in.counts.end, &m_error);
    if (!in.consultations) {
      buildStatisticReport(document, {in.titleLine, in.logo, in.query, in.counts, in.options, std::nullopt});
      return false;
    }
  }
  buildStatisticReport(document, in);
  return true;
}

int StatisticModel::print(QTextDocument& document, QPagedPaintDevice& device) {
  if (!buildReport(document)) return 0;
  device.setPageOrientation(QPageLayout::Portrait);
  device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  std::unique_ptr<QTextDocument> laid(document.clone());
  const int pages = layOutPages(*laid, device);
  const std::optional<int> answer = m_state.messages().ask(
      QString::fromUtf8(kPrintQuestion).append(QString::number(pages)).append(QLatin1Char(')')).toStdString(),
      {"Да", "Нет"});
  if (answer != 0) return 0;
  return printDocument(*laid, device);
}

std::filesystem::path StatisticModel::printOffice(QTextDocument& document,
                                                const std::function<bool(QPrinter&)>& pointAtPrinter,
                                                const QDateTime& now) {
  QPrinter printer(QPrinter::HighResolution);
  const auto pdf = prepareOfficePrint(printer, m_state, QString::fromUtf8(kPrintJobTitle), "Статистика", pointAtPrinter, now);
  if (!pdf || print(document, printer) == 0 || pdf->empty()) return {};
  m_state.messages().information(SavedAsPdfText(*pdf));
  return *pdf;
}

QString StatisticModel::titleLine() const {
  const std::string& first = m_state.config().commandLine.firstSwitch;
  // With BookProtocol above 0 the title would carry the maker's notice, which
  // this edition does not have: both kinds read the same.
  const QString title = (first == "-L" || first == "-TV") ? QStringLiteral("ТАЛВЕСК-12 Холтер") : versionTitleLong();
  return QLatin1Char('"') + title + QLatin1Char('"') + QString(16, QLatin1Char(' '));
}

std::filesystem::path StatisticModel::exportWorkbook(const QDateTime& now) {
  std::optional<StatisticCounts> counts = count();
  if (!counts) return {};
  const StatisticLayoutOptions options{m_areaTable, m_doctorTable, m_state.Settings().VvPalata,
                                       QLocale().decimalPoint().front()};
  const std::filesystem::path file = exportFileName(m_state.config().ProgramDir / "xls", "Statistic", now);
  if (!writeStatisticWorkbook(file, titleLine(), query(), *counts, options, &m_error)) {
    m_state.messages().error(m_error.toStdString());
    return {};
  }
  m_state.messages().information(kExportDone);
  return file;
}

bool StatisticModel::confirm(const QString& text) {
  return m_state.messages().ask(text.toStdString(), {"Да", "Нет"}) == 0;
}

std::optional<RebuildResult> StatisticModel::rebuild(RebuildCommand command, const RebuildProgress& progress) {
  const QString a = QStringLiteral(
      "Вы выбрали режим сброса статистики!\rВ этом режиме будут стерта вся накопленная статистика\r"
      "и заново обработаны все ЭКГ хранящиеся в архиве!\rВы уверены что хотите произвести сброс статистики?");
  const QString b = QStringLiteral(
      "ВНИМАНИЕ!\rОбработка всего архива ЭКГ может занять\rдлительное время - до нескольких часов!!!\r"
      "Вы уверены что хотите произвести сброс статистики?");
  const QString year = QString::number(m_year.value_or(0));
  const QString c = QStringLiteral("Вы выбрали режим сброса статистики!\rВ этом режиме будут стерта статистика за ") +
                    year + QStringLiteral(" год\r") + QStringLiteral("и заново обработаны все ЭКГ за этот год!\r") +
                    QStringLiteral("Вы уверены что хотите произвести сброс статистики?");
  const QString d = QStringLiteral(
      "ВНИМАНИЕ!\rОбработка  может занять\rдлительное время - до нескольких часов!!!\r"
      "Вы уверены что хотите произвести сброс статистики?");
  RebuildScope scope;
  RebuildOptions options;
  options.institution = QString::fromStdString(m_state.config().InstitutionName);
  switch (command) {
    case RebuildCommand::ResetAll:
    case RebuildCommand::ReloadAll:
      if (!confirm(a) || !confirm(b)) return std::nullopt;
      scope = RebuildScope::all();
      options.archiveOnly = command == RebuildCommand::ReloadAll;
      break;
    case RebuildCommand::ResetYear:
    case RebuildCommand::ReloadYear:
      if (!m_year || !confirm(c) || !confirm(d)) return std::nullopt;
      scope = RebuildScope::year(*m_year);
      options.archiveOnly = command == RebuildCommand::ReloadYear;
      break;
    case RebuildCommand::ResetPeriod:
      if (!m_year) return std::nullopt;
      scope = RebuildScope::period(ClampMonthDay(*m_year, m_startMonth, m_startDay),
                                   ClampMonthDay(*m_year, m_endMonth, m_endDay));
      options.archiveOnly = false;
      break;
  }
  db::Connection* conn = m_connection(&m_error);
  if (!conn) return std::nullopt;
  const std::unique_ptr<IStudyAnalyser> analyser =
      options.archiveOnly || !m_analyser ? nullptr : m_analyser();
  m_running = true;
  RebuildResult result = RebuildStatistics(*conn, scope, options, analyser.get(), progress);
  m_running = false;
  if (!result.ok && !result.cancelled) m_state.messages().error(result.error.toStdString());
  show();
  return result;
}

}  // namespace talvesk::journal
