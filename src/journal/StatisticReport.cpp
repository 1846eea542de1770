/*
 * Writes the statistics report into a QTextDocument, reads the consultation counts it can include,
 * and breaks the document into pages for a paint device. The report builder takes finished counts
 * and does no database work, so a caller that wants the consultation block loads those counts
 * first and passes them in. All output goes through one writer whose cursor stays at the end of
 * the document, while table cells are filled through cursors of their own. Laying out for a device
 * ties the page size to that device's resolution, so printing does it again for the device it is
 * given.
 */
#include "journal/StatisticReport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QUrl>
#include <QPagedPaintDevice>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>

#include "core/SystemHelpers.h"
#include "database/Connection.h"
#include "database/Query.h"

namespace talvesk::journal {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kLightGrey(224, 224, 224);

// Style numbers without a case here get the look of style 0: Courier New, 11 points, black, normal
// weight. Style 1 is the same in bold, style 7 the same at 8 points.
QTextCharFormat textStyle(int style) {
  QTextCharFormat f;
  if (style == 5) {  // the small print of the header line
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(6);
    return f;
  }
  f.setFontFamilies({QStringLiteral("Courier New")});
  f.setFontPointSize(style == 7 ? 8 : 11);
  f.setForeground(Qt::black);
  if (style == 1) f.setFontWeight(QFont::Bold);
  return f;
}

// Appends paragraphs and tables in reading order. The document must be empty at construction and
// outlive the writer: the cursor starts at its beginning, and m_blank starts true on the
// assumption that the first paragraph is free.
class ReportWriter {
 public:
  explicit ReportWriter(QTextDocument& d) : m_cursor(&d) {}

  // A new paragraph in style 0 with `text`, then `value` in style 1.
  void line(const QString& text = {}, const QString& value = {}) {
    newParagraph();
    // A reused paragraph, such as the one after a table, may carry a format of its own, so it is
    // reset here.
    m_cursor.setBlockFormat(QTextBlockFormat());
    m_cursor.insertText(text, textStyle(0));
    // A count of zero arrives as "0", which is not empty, so it is still printed.
    if (!value.isEmpty()) m_cursor.insertText(value, textStyle(1));
  }
  // Continues the current paragraph and leaves m_blank alone, so it belongs after line(). Called
  // right after table(), its text would sit in a paragraph still marked free, and the next line()
  // would join onto it.
  void append(const QString& text, int style) { m_cursor.insertText(text, textStyle(style)); }

  // The header of every report: an empty paragraph, then the header line in
  // small print on the right.
  void header(const QString& title, const QString& logo) {
    // This uses up the document's first paragraph and clears m_blank, which lets the header insert
    // its own blocks directly and makes the next line() open a new one.
    line();
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setRightMargin(5);
    right.setNonBreakableLines(true);
    m_cursor.insertBlock(right, textStyle(5));
    m_cursor.insertText(QString::fromStdString(ReportHeaderLine(title.toStdString())), textStyle(5));
    m_cursor.setBlockFormat(right);
    // A logo that cannot be read is left out rather than failing the report.
    const QImage image(logo);
    if (logo.isEmpty() || image.isNull()) return;
    m_cursor.insertBlock(QTextBlockFormat(), textStyle(0));
    // The resource name and the name given to insertImage must match, as the document finds the
    // picture by it.
    m_cursor.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("talvesk-logo")), image);
    m_cursor.insertImage(QStringLiteral("talvesk-logo"));
  }

  // A table right under the current paragraph, which stays before it.
  QTextTable* table(int rows, int columns, const QVector<QTextLength>& widths, int spacing) {
    QTextTableFormat f;
    f.setBorder(1);
    f.setBorderBrush(Qt::black);
    f.setCellSpacing(spacing);
    f.setCellPadding(2);
    // Caption and column headings, rows 0 and 1, repeat on each page the table runs onto. Callers
    // therefore ask for two rows more than they have entries.
    f.setHeaderRowCount(2);
    f.setColumnWidthConstraints(widths);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* t = m_cursor.insertTable(rows, columns, f);
    // insertTable leaves the cursor inside the first cell; without this move the following text
    // would land in the table.
    m_cursor.movePosition(QTextCursor::End);
    m_blank = true;  // the paragraph a table is always followed by is the next one
    return t;
  }

  // Fills a cell that is still empty. Each line break in the text starts another paragraph with
  // the same alignment, and an invalid colour means no background.
  static void cell(QTextTable* t, int row, int col, const QString& text, int style, Qt::Alignment align,
                   const QColor& background = QColor()) {
    QTextTableCell c = t->cellAt(row, col);
    if (background.isValid()) {
      // Starting from the cell's present format keeps the column span that mergeCells gave a
      // caption cell.
      QTextTableCellFormat cf = c.format().toTableCellFormat();
      cf.setBackground(background);
      c.setFormat(cf);
    }
    QTextCursor cur = c.firstCursorPosition();
    QTextBlockFormat b;
    b.setAlignment(align);
    cur.setBlockFormat(b);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) cur.insertBlock(b);
      cur.insertText(lines[i], textStyle(style));
    }
  }

 private:
  // The paragraph to write into: the empty one the cursor stands in when
  // nothing has claimed it yet (the document's first, the one after a table),
  // else a new one.
  void newParagraph() {
    if (!m_blank) m_cursor.insertBlock(QTextBlockFormat(), textStyle(0));
    m_blank = false;
  }

  QTextCursor m_cursor;
  bool m_blank = true;
};

// An empty number marks the "not set" row, which is drawn without shading and without the leading
// space of the numbered names.
struct TableEntry {
  QString number, name;
  int count;
};

// Lays the entries out in three side by side groups of number, name and count, filled downwards
// first and then to the right. The entries are taken by value because the "not set" row is added
// to them.
void nameTable(ReportWriter& w, const QString& caption, const QString& heading, std::vector<TableEntry> entries,
               std::optional<int> notSet) {
  const int n = static_cast<int>(entries.size()) + (notSet ? 1 : 0);
  // Three times this height must hold all n entries, or the group index below would pass the ninth
  // column. The minimum of 1 keeps the division and remainder valid for an empty list.
  const int perCol = std::max(1, rowsPerColumn(n));
  QVector<QTextLength> widths;
  // The fixed columns take 3 * (5 + 8) = 39 percent of the width; the name columns share the rest.
  for (int g = 0; g < 3; ++g)
    widths << QTextLength(QTextLength::PercentageLength, 5) << QTextLength()
           << QTextLength(QTextLength::PercentageLength, 8);
  QTextTable* t = w.table(perCol + 2, 9, widths, 2);
  t->mergeCells(0, 0, 1, 9);
  ReportWriter::cell(t, 0, 0, caption, 1, Qt::AlignLeft, kSilver);
  for (int g = 0; g < 3; ++g) {
    ReportWriter::cell(t, 1, 3 * g, QStringLiteral("№"), 0, Qt::AlignHCenter);
    ReportWriter::cell(t, 1, 3 * g + 1, heading, 0, Qt::AlignLeft);
    ReportWriter::cell(t, 1, 3 * g + 2, QStringLiteral("Кол-во"), 0, Qt::AlignHCenter);
  }
  if (notSet) entries.push_back({QString(), QString::fromUtf8(kNotSetName), *notSet});
  for (int h = 0; h < static_cast<int>(entries.size()); ++h) {
    // With perCol 3, entry 4 goes to row 4 % 3 + 2 = 3 of group 1, that is columns 3 to 5.
    const int row = h % perCol + 2, g = h / perCol;
    // Shading follows the entry index, not the row: with perCol 3 the first data row holds entries
    // 0, 3 and 6, of which 0 and 6 are grey.
    const QColor bg = (h % 2 == 0 && !entries[std::size_t(h)].number.isEmpty()) ? kLightGrey : QColor();
    const TableEntry& e = entries[std::size_t(h)];
    ReportWriter::cell(t, row, 3 * g, e.number, 0, Qt::AlignRight, bg);
    ReportWriter::cell(t, row, 3 * g + 1, e.number.isEmpty() ? e.name : QLatin1Char(' ') + e.name, 0, Qt::AlignLeft,
                       bg);
    ReportWriter::cell(t, row, 3 * g + 2, QString::number(e.count), 1, Qt::AlignRight, bg);
  }
}

std::vector<TableEntry> numbered(const std::vector<NameCount>& names) {
  std::vector<TableEntry> out;
  // The size is read before the entry is added, so numbering starts at 1.
  for (const NameCount& n : names) out.push_back({QString::number(out.size() + 1), n.name, n.count});
  return out;
}

// Writes one row per finding in the order given. Section rows are grey and bold, group rows carry
// "+" instead of a number, and the others show their own number.
void findingsTable(ReportWriter& w, const StatisticCounts& c, QChar sep) {
  QVector<QTextLength> widths;
  for (double p : {3.0, 64.0, 11.0, 9.0, 13.0}) widths << QTextLength(QTextLength::PercentageLength, p);
  QTextTable* t = w.table(static_cast<int>(c.findings.size()) + 2, 5, widths, 0);
  t->mergeCells(0, 0, 1, 5);
  ReportWriter::cell(t, 0, 0, QStringLiteral("У больных зафиксированы следующие нарушения:"), 1, Qt::AlignLeft,
                     kSilver);
  ReportWriter::cell(t, 1, 0, QStringLiteral("№"), 0, Qt::AlignRight);
  ReportWriter::cell(t, 1, 1, QStringLiteral("  Нарушение"), 0, Qt::AlignLeft);
  ReportWriter::cell(t, 1, 2, QStringLiteral("Пациентов\nс нарушением"), 7, Qt::AlignHCenter);
  ReportWriter::cell(t, 1, 3, QStringLiteral("% в группе"), 7, Qt::AlignHCenter);
  ReportWriter::cell(t, 1, 4, QStringLiteral("% от общего\nчисла пациентов"), 7, Qt::AlignHCenter);
  int row = 2;
  for (const FindingCount& f : c.findings) {
    // The node is dereferenced unchecked, so each finding must carry one that is still alive while
    // the report is built.
    const FindingNode& n = *f.node;
    if (n.isSection()) {
      // The clamp lets kSectionCount itself through, so the name table needs kSectionCount + 1
      // entries.
      const QString name = QString::fromUtf8(kSectionNames[std::size_t(std::clamp(n.section, 0, kSectionCount))]);
      ReportWriter::cell(t, row, 0, QString(), 1, Qt::AlignRight, kLightGrey);
      ReportWriter::cell(t, row, 1, name, 1, Qt::AlignLeft, kLightGrey);
      ReportWriter::cell(t, row, 2, QString::number(f.count), 1, Qt::AlignRight, kLightGrey);
      ReportWriter::cell(t, row, 3, QStringLiteral("-"), 1, Qt::AlignRight, kLightGrey);
      ReportWriter::cell(t, row, 4, formatPercent(percentOf(f.count, c.total), sep), 1, Qt::AlignRight, kLightGrey);
    } else {
      QString text;
      if (n.isGroup()) {
        text = QString::fromStdString(n.text).trimmed();
      } else {
        // The cut leaves the space and up to 80 characters of the main text. The second text is
        // added afterwards and is not shortened.
        text = (QLatin1Char(' ') + QString::fromStdString(n.text)).left(81);
        if (!n.text2.empty()) text += QStringLiteral(" (") + QString::fromStdString(n.text2) + QLatin1Char(')');
      }
      ReportWriter::cell(t, row, 0, n.isGroup() ? QStringLiteral("+") : QString::number(f.number), 1, Qt::AlignRight);
      ReportWriter::cell(t, row, 1, text, 0, Qt::AlignLeft);
      ReportWriter::cell(t, row, 2, QString::number(f.count), 1, Qt::AlignRight);
      // The two percentages differ in their base: 5 cases in a section of 20, with 50 examinations
      // in total, are 25 percent here and 10 percent in the last column.
      ReportWriter::cell(t, row, 3, formatPercent(percentOf(f.count, f.sectionCount), sep), 1, Qt::AlignRight);
      ReportWriter::cell(t, row, 4, formatPercent(percentOf(f.count, c.total), sep), 1, Qt::AlignRight);
    }
    ++row;
  }
}

}  // namespace

// Counts the studies with a consultation or a decision from start to end, both days included. If a
// query cannot be run the result is empty and the reason goes to error, which may be null.
std::optional<ConsultationCounts> LoadConsultations(db::Connection& c, const QDate& start, const QDate& end,
                                                    QString* error) {
  // The upper bound is midnight after the last day and is excluded, so for an end of 31 December a
  // study at 23:59 that day still counts.
  const QDateTime d1(start, QTime(0, 0)), d2(end.addDays(1), QTime(0, 0));
  ConsultationCounts out;
  db::Query total = c.newQuery(
      "select count(*) from study where (consulting > 0 or isdecision > 0) "
      "and inputdatetime >= :d1 and inputdatetime < :d2");
  total.bind(QStringLiteral("d1"), d1).bind(QStringLiteral("d2"), d2);
  if (!total.exec() || !total.next()) {
    if (error) *error = total.error();
    return std::nullopt;
  }
  out.total = total.value(0).toInt();
  // The left join keeps studies whose consultant is unset or has no row; they form groups with an
  // empty name. max() is there because the name is not a grouping column, and an id is expected to
  // have one name.
  db::Query groups = c.newQuery(
      "select s.consultant_id, count(*), max(k.name) from study s left join consultant k on k.id = s.consultant_id "
      "where (s.consulting > 0 or s.isdecision > 0) and s.inputdatetime >= :d1 and s.inputdatetime < :d2 "
      "group by s.consultant_id order by s.consultant_id");
  groups.bind(QStringLiteral("d1"), d1).bind(QStringLiteral("d2"), d2);
  if (!groups.exec()) {
    if (error) *error = groups.error();
    return std::nullopt;
  }
  while (groups.next()) out.consultants.push_back({groups.value(2).toString().left(50), groups.value(1).toInt()});
  return out;
}

void buildStatisticReport(QTextDocument& d, const StatisticReportInput& in) {
  // The writer relies on an empty document, so the previous report has to go before it is created.
  d.clear();
  const StatisticQuery& q = in.query;
  const StatisticCounts& c = in.counts;
  ReportWriter w(d);
  w.header(in.titleLine, in.logo);
  const QString dates = QStringLiteral(" год (c ") + c.start.toString(QStringLiteral("dd.MM.yyyy")) +
                        QStringLiteral(" по ") + c.end.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(").");
  w.line(QStringLiteral("Статистика за "), QString::number(q.year));
  // Appended separately so that only the year is bold, as in "Статистика за 2023 год (c 01.01.2023
  // по 31.12.2023).".
  w.append(dates, 0);
  w.line();
  // An age of 0 means no bound: 18 and 0 give just "от 18", and two zeros leave the paragraph out.
  if (q.minAge > 0 || q.maxAge > 0) {
    w.line(QStringLiteral("Возрастная группа :"));
    if (q.minAge > 0) {
      w.append(QStringLiteral(" от "), 0);
      w.append(QString::number(q.minAge), 1);
    }
    if (q.maxAge > 0) {
      w.append(QStringLiteral(" до "), 0);
      w.append(QString::number(q.maxAge), 1);
    }
    w.line();
  }
  if (q.sex == SexFilter::Any) {
    w.line(QStringLiteral("Всего проведено обследований: "), QString::number(c.total));
    w.line();
    // Sexes with no patients are left out of the split, whereas a report filtered by sex prints
    // its count even when it is zero.
    if (c.total > 0) {
      w.line(QStringLiteral("Из них по полу пациента: "));
      if (c.males > 0) w.line(QStringLiteral(" • Пациентов мужского пола: "), QString::number(c.males));
      if (c.females > 0) w.line(QStringLiteral(" • Пациентов женского пола: "), QString::number(c.females));
    }
  } else if (q.sex == SexFilter::Male) {
    w.line(QStringLiteral(" Обследовано пациентов мужского пола: "), QString::number(c.males));
  } else {
    w.line(QStringLiteral(" Обследовано пациентов женского пола: "), QString::number(c.females));
  }
  if (in.consultations) {
    w.line();
    w.line(QStringLiteral("Всего проконсультировано обследований: "), QString::number(in.consultations->total));
    if (!in.consultations->consultants.empty()) {
      std::vector<TableEntry> entries;
      for (const ConsultantCount& k : in.consultations->consultants)
        entries.push_back({QString::number(entries.size() + 1), k.name, k.count});
      // Studies without a known consultant already have a numbered row among the groups, so no
      // "not set" count is passed.
      nameTable(w, QStringLiteral("Из них по консультантам:"), QStringLiteral("Фамилия"), entries, std::nullopt);
      w.line();
    }
  }
  w.line();
  auto notSet = [](int n) { return n > 0 ? std::optional<int>(n) : std::nullopt; };
  // The table depends on named areas: if all examinations lack one, it is omitted along with its
  // "not set" count. The doctors' table follows the same rule.
  if (!c.areas.empty() && in.options.areaTable) {
    nameTable(w, QStringLiteral("Из них по участкам:"),
              in.options.wardCaption ? QStringLiteral("Палата") : QStringLiteral("Участок"), numbered(c.areas),
              notSet(c.areasNotSet));
    // Takes the paragraph after the table as a blank line, which separates it from whatever
    // follows.
    w.line();
  }
  if (!c.doctors.empty() && in.options.doctorTable) {
    nameTable(w, QStringLiteral("Из них направили врачи:"), QStringLiteral("Фамилия"), numbered(c.doctors),
              notSet(c.doctorsNotSet));
    w.line();
  }
  if (!c.findings.empty()) findingsTable(w, c, in.options.decimalSeparator);
}

// The page size is in pixels at the device's resolution, so the layout must measure its fonts on
// the same device. The layout keeps a pointer to the device, which must stay alive as long as the
// document may be laid out with it.
int layOutPages(QTextDocument& document, QPagedPaintDevice& device) {
  const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
  document.documentLayout()->setPaintDevice(&device);
  document.setPageSize(page.size());
  return document.pageCount();
}

int printDocument(QTextDocument& document, QPagedPaintDevice& device) {
  // Must come before print(): a document with a page size is printed with its own page breaks, so
  // the count returned matches. Without one Qt would paginate a copy with its own margins and page
  // numbers.
  const int pages = layOutPages(document, device);
  document.print(&device);
  return pages;
}

}  // namespace talvesk::journal
