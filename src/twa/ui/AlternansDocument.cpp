/*
 * Writes a finished report into a rich-text document and carries that document to its two
 * destinations, the study's XML file and the printer. Text is appended through one cursor that is
 * kept at the document's end, with either a plain or a marked character format. For storage the
 * document becomes HTML bytes, which are then put as base64 into an existing node.
 */
#include "twa/ui/AlternansDocument.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextTable>

#include <string>

#include "core/Xml1251.h"

namespace talvesk::twa {
namespace {

QTextCharFormat plainFormat() {
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Courier New"), QStringLiteral("monospace")});
  f.setFontPointSize(9);
  f.setFontWeight(QFont::Normal);
  f.setForeground(Qt::black);
  return f;
}

QTextCharFormat markedFormat() {
  QTextCharFormat f = plainFormat();
  f.setFontWeight(QFont::Bold);
  f.setForeground(Qt::red);
  return f;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

void paragraph(QTextCursor& c, const QString& text, bool marked) {
  QTextBlockFormat b;
  b.setAlignment(Qt::AlignLeft);
  // The block gets the character format as well as the text, because a blank line has no text and
  // takes its height from the block's format alone.
  c.insertBlock(b, marked ? markedFormat() : plainFormat());
  c.insertText(text, marked ? markedFormat() : plainFormat());
}

// A table of plain or marked cells with the preferred widths of its columns.
void table(QTextCursor& c, const std::vector<std::vector<ReportCell>>& rows, const std::vector<int>& widths) {
  QTextTableFormat tf;
  tf.setBorder(1);
  tf.setBorderBrush(Qt::black);
  tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tf.setCellSpacing(0);
  tf.setCellPadding(2);
  tf.setBorderCollapse(true);
  QList<QTextLength> constraints;
  for (const int w : widths) constraints << QTextLength(QTextLength::FixedLength, w);
  tf.setColumnWidthConstraints(constraints);
  // The widths decide the number of columns: a shorter row leaves its last cells empty, and
  // surplus cells of a longer row are not written.
  const int columns = static_cast<int>(widths.size());
  QTextTable* t = c.insertTable(static_cast<int>(rows.size()), columns, tf);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int col = 0; col < columns && col < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++col) {
      const ReportCell& cell = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
      // Each cell is filled through a cursor of its own, so c is not moved by the filling.
      QTextCursor cc = t->cellAt(r, col).firstCursorPosition();
      QTextBlockFormat b;
      b.setAlignment(cell.marked ? Qt::AlignHCenter : Qt::AlignLeft);
      cc.setBlockFormat(b);
      cc.insertText(q(cell.text), cell.marked ? markedFormat() : plainFormat());
    }
  // insertTable leaves the cursor in the first cell; without this move the next paragraph would
  // land inside the table.
  c.movePosition(QTextCursor::End);
}

std::vector<std::vector<ReportCell>> plainRows(const std::array<std::array<std::string, 3>, 3>& cells) {
  std::vector<std::vector<ReportCell>> rows;
  for (const auto& row : cells) rows.push_back({{row[0], false}, {row[1], false}, {row[2], false}});
  return rows;
}

}  // namespace

void writeReport(QTextDocument& doc, const AlternansReport& r, bool newReport) {
  if (newReport) doc.clear();
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  // Asked after the clearing, so it holds for a new report and also for one appended to an empty
  // document. An empty document already has one block, and the header goes into it; insertBlock
  // would leave a blank line on top.
  const bool first = doc.isEmpty();
  if (first) {
    c.setBlockCharFormat(markedFormat());
    c.insertText(q(r.header), markedFormat());
  } else {
    paragraph(c, q(r.header), true);
  }
  paragraph(c, QStringLiteral("Интегральные показатели"), true);
  c.insertBlock();
  table(c, plainRows(r.integral), {350, 100, 100});
  paragraph(c, QString(), false);
  paragraph(c, QStringLiteral("Заключение: Альтернация, характеризующая ритм ") + q(r.rhythmVerdict), false);
  paragraph(c, QStringLiteral("Альтернация, характеризующая электрическую нестабильность ") + q(r.instabilityVerdict), false);
  paragraph(c, QString(), false);
  paragraph(c, QStringLiteral("Коды детализации"), true);
  std::vector<std::vector<ReportCell>> details = {{{"Код", false}, {"Детализация", false}, {"Значение", false}}};
  // Only the value cell brings its own mark; code and name are always plain.
  for (const DetailRow& d : r.details) details.push_back({{d.code, false}, {d.name, false}, d.cell});
  c.insertBlock();
  table(c, details, {50, 200, 100});
  paragraph(c, QString(), false);
  for (const WaveTable& w : r.waves) {
    paragraph(c, q(w.title), true);
    std::vector<int> widths = {300};
    // The first row sets the column count for the whole table. Its first cell belongs to the 300
    // wide caption column and each further one to a column of 50, so a row of 13 cells gives 12
    // lead columns.
    const std::size_t leads = w.rows.empty() ? 0 : w.rows[0].size() - 1;
    for (std::size_t i = 0; i < leads; ++i) widths.push_back(50);
    c.insertBlock();
    table(c, w.rows, widths);
    paragraph(c, QString(), false);
  }
  paragraph(c, QString::fromUtf8(kLegendNoComplexes), false);
  paragraph(c, QString::fromUtf8(kLegendNoise), false);
  paragraph(c, QString(), false);
}

QByteArray reportStorage(const QTextDocument& doc) { return doc.toHtml().toUtf8(); }

bool SaveReportToStudy(const std::filesystem::path& file, const QByteArray& content) {
  XmlDocument xml;
  if (readXmlFile(xml, file) != XmlFileState::Read) return false;
  // select_node yields a null node when nothing matches; the node is never created here, only
  // filled.
  pugi::xml_node node = xml.root().select_node("/root/Decision_text/TWAanalisys").node();
  if (!node) return false;
  // The node's typed value: its data type and base64 text.
  if (!node.attribute("xmlns:dt")) node.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  // An existing type attribute is reused and overwritten, so storing again does not add a second
  // one.
  pugi::xml_attribute type = node.attribute("dt:dt");
  if (!type) type = node.append_attribute("dt:dt");
  type = "bin.base64";
  // Replaces the node's text, so the node holds the latest report only. Base64 keeps the markup of
  // the HTML out of the XML syntax.
  setXmlText(node, content.toBase64().toStdString());
  QFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const std::string bytes = xml.bytes();
  return out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

bool printReport(const QTextDocument& doc, QPrinter& printer) {
  // Must be read before the orientation is changed below, as this is the value that is put back.
  const QPageLayout::Orientation before = printer.pageLayout().orientation();
  // The destructor restores the orientation on every way out, including the early return for an
  // invalid printer.
  struct Restore {
    QPrinter& p;
    QPageLayout::Orientation o;
    ~Restore() { p.setPageOrientation(o); }
  } restore{printer, before};
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(QStringLiteral("Отчёт"));
  printer.setCopyCount(1);
  // 20 mm on every side.
  printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  if (!printer.isValid()) return false;
  // The clone is what gets printed, so the caller's document, which may be on screen, is not
  // touched.
  std::unique_ptr<QTextDocument> copy(doc.clone());
  copy->print(&printer);
  // Any state other than Error counts as printed.
  return printer.printerState() != QPrinter::Error;
}

}  // namespace talvesk::twa
