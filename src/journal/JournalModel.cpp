/*
 * Turns the journal's dates, sort choice and column switches into a text, a printed or PDF copy
 * and a workbook. load() takes over the saved choices without running the journal query; each
 * setter stores its value and calls build(), which fetches rows through loadRows() and replaces
 * m_text. Printing paints the m_text of the last successful build, while the workbook queries the
 * database again. loadRows() clears m_error before it starts, so after a setter the caller learns
 * of a failure from error().
 */
#include "journal/JournalModel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/SystemHelpers.h"
#include "journal/JournalWorkbook.h"
#include "journal/Workbook.h"
#include "settings/OptionFlags.h"
#include "shell/AppMessages.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/OfficePrinter.h"
#include "shell/WorkstationState.h"

namespace talvesk::journal {

namespace {
constexpr const char* kSection = "options";
constexpr int kPolicyFlag = 4;  // POLICYNUM
}  // namespace

QString versionTitle() { return QStringLiteral("ТАЛВЕСК-12 ") + QString::fromStdString(GetVersionText()); }
QString versionTitleLong() { return QStringLiteral("ТАЛВЕСК-") + QString::fromStdString(GetVersionText()); }

// Codes count from 1 and the list from 0, so code 1 is list[0]; a code outside the list gives an
// empty name. The names are held in CP866 and converted before Qt trims them.
QString builtInDiagnosis(app::WorkstationState& state, int code) {
  const auto& list = state.Talv_DB().ReferralDiagnoses;
  if (code < 1 || code > static_cast<int>(list.size())) return {};
  return QString::fromStdString(cp::cp866ToUtf8(list[std::size_t(code - 1)].name)).trimmed();
}

int printJournal(const JournalText& text, QPagedPaintDevice& device) {
  // Orientation and margins are set before the painter opens, so the first page already has them
  // and the page rectangle below is measured with them.
  device.setPageOrientation(QPageLayout::Landscape);
  device.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
  QPainter p(&device);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(12);
  p.setFont(font);
  const QFontMetricsF m(font, &device);
  const double lineHeight = m.lineSpacing();
  const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
  // Lines left for the body under the header: a height of 1000 with lines of 20 and 5 header lines
  // gives (1000 - 100) / 20 = 45. At least 1, since a step of 0 would keep the loop below on the
  // first line for good.
  const int bodyPerPage = std::max(1, int((page.height() - lineHeight * text.header.size()) / lineHeight));
  int pages = 0;
  // With 45 lines a page, 100 lines start pages at 0, 45 and 90, three in all. The pages == 0 test
  // still prints one page of headers when there are no lines.
  for (qsizetype first = 0; first < text.lines.size() || pages == 0; first += bodyPerPage) {
    if (pages > 0) device.newPage();
    ++pages;
    double y = m.ascent();
    for (const QString& h : text.header) {
      p.drawText(QPointF(0, y), h);
      y += lineHeight;
    }
    for (qsizetype i = first; i < std::min<qsizetype>(text.lines.size(), first + bodyPerPage); ++i) {
      p.drawText(QPointF(0, y), text.lines[i]);
      y += lineHeight;
    }
  }
  return pages;
}

JournalModel::JournalModel(app::WorkstationState& state, ConnectionSource connection)
    : m_state(state), m_connection(std::move(connection)) {
  // The default source captures this, so the model has to stay at its address while the source is
  // in use.
  if (!m_connection) m_connection = [this](QString* error) { return app::workConnection(m_state, error); };
}

void JournalModel::load() {
  const IniFile ini(m_state.config().files.settingsFile());
  m_sort = ini.readInteger(kSection, "JournalSort", 0) == 0 ? JournalSort::ByName : JournalSort::ByNumber;
  m_layout.address = ini.readBool(kSection, "JournalVyvodAddress", true);
  m_layout.diagnosis = ini.readBool(kSection, "JournalVyvodDiagnose", true);
  const auto d = m_state.Talv_DB().LastNumDate();
  m_start = m_end = QDate(int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// The policy switch is read from the settings on each call and not kept in m_layout, so a change
// made there shows at the next build.
JournalLayout JournalModel::layout() const {
  JournalLayout l = m_layout;
  settings::OptionFlags flags(m_state.Talv_DB().SettingsRecord(), m_state.config().Settings, m_state.config().files);
  l.policy = flags.read(kPolicyFlag, settings::SetupWindow::Settings);
  return l;
}

void JournalModel::setDates(const QDate& start, const QDate& end) {
  m_start = start;
  m_end = end;
  build();
}

void JournalModel::writeKey(const char* key, int value) {
  IniFile ini(m_state.config().files.settingsFile());
  ini.writeInteger(kSection, key, value);  // a failure is ignored: the journal is rebuilt all the same
}

void JournalModel::setSort(JournalSort sort) {
  m_sort = sort;
  writeKey("JournalSort", static_cast<int>(sort));
  build();
}

void JournalModel::setShowAddress(bool on) {
  m_layout.address = on;
  writeKey("JournalVyvodAddress", on ? 1 : 0);
  build();
}

void JournalModel::setShowDiagnosis(bool on) {
  m_layout.diagnosis = on;
  writeKey("JournalVyvodDiagnose", on ? 1 : 0);
  build();
}

bool JournalModel::loadRows(bool withTpr, std::vector<JournalRow>* rows, std::vector<QString>* diagnoses) {
  m_error.clear();
  db::Connection* c = m_connection(&m_error);
  if (!c) return false;
  if (!LoadJournalRows(*c, m_start, m_end, m_sort, withTpr, rows, &m_error)) return false;
  // The name cache lives for one load: a code above 22 is queried once however many rows carry it,
  // and a renamed diagnosis is picked up by the next load.
  DiagnosisNames names(*c, [this](int code) { return builtInDiagnosis(m_state, code); });
  diagnoses->clear();
  for (const JournalRow& r : *rows) {
    const std::optional<QString> d = names.forKd(r.kd, &m_error);
    // No value means the query failed and ends the load. An unknown code gives an empty name and
    // keeps its place, so diagnoses[i] belongs to rows[i].
    if (!d) return false;
    diagnoses->push_back(*d);
  }
  return true;
}

bool JournalModel::build() {
  std::vector<JournalRow> rows;
  std::vector<QString> diagnoses;
  // The rows are gathered in locals, so after a failure m_text still holds the previous journal.
  // tpr is read because the heart rate column comes from it.
  if (!loadRows(true, &rows, &diagnoses)) return false;
  m_text = buildJournalText(versionTitle(), QString::fromStdString(m_state.Talv_DB().OwnerOrganization()), m_start,
                            m_end, layout(), rows, diagnoses);
  return true;
}

std::optional<std::filesystem::path> prepareOfficePrint(QPrinter& printer, app::WorkstationState& state,
                                                        const QString& title, const std::string& pdfBase,
                                                        const std::function<bool(QPrinter&)>& pointAtPrinter,
                                                        const QDateTime& now) {
  const bool toPrinter = pointAtPrinter ? pointAtPrinter(printer) : ApplyCurrentOfficePrinter(printer);
  std::filesystem::path pdf;
  if (!toPrinter) {
    pdf = exportFileName(state.config().ProgramDir / "PDF", pdfBase, now, ".pdf");
    if (!RedirectToPdf(printer, pdf)) {
      state.messages().error("Не могу создать каталог <" + pdf.parent_path().string() + ">!");
      return std::nullopt;
    }
  }
  printer.setDocName(title);
  printer.setColorMode(QPrinter::GrayScale);
  printer.setCopyCount(1);
  printer.setCollateCopies(false);
  return pdf;
}

std::filesystem::path JournalModel::printOffice(const std::function<bool(QPrinter&)>& pointAtPrinter,
                                              const QDateTime& now) {
  QPrinter printer(QPrinter::HighResolution);
  const auto pdf = prepareOfficePrint(printer, m_state, QStringLiteral("Журнал регистрации"), "Журнал регистрации",
                                      pointAtPrinter, now);
  if (!pdf) return {};
  printJournal(m_text, printer);
  if (!pdf->empty()) m_state.messages().information(SavedAsPdfText(*pdf));
  return *pdf;
}

std::filesystem::path JournalModel::exportWorkbook(const QDateTime& now) {
  JournalWorkbookInput in;
  if (!loadRows(false, &in.rows, &in.diagnoses)) return {};
  in.versionTitle = versionTitle();
  in.organisation = QString::fromStdString(m_state.Talv_DB().OwnerOrganization());
  in.start = m_start;
  in.end = m_end;
  in.layout = layout();
  const std::filesystem::path file = exportFileName(m_state.config().ProgramDir / "xls", "Journal", now);
  if (!writeJournalWorkbook(file, in, &m_error)) return {};
  return file;
}

}  // namespace talvesk::journal
