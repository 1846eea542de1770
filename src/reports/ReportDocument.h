#pragma once
// A report as the builders write it: paragraphs of text runs, each run in a
// numbered text style and each paragraph in a numbered paragraph style, and
// pictures (the drawn ECG pages) standing as paragraphs of their own. It
// becomes a QTextDocument for the preview and the printer, and an RTF file.

#include <functional>
#include <memory>

class QPainter;
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

#include "reports/ReportStyles.h"

class QTextDocument;
class QTextCharFormat;

namespace talvesk::reports {

struct TextRun {
  std::string text;  // UTF-8
  int style = 0;
};

struct ReportTableItem;

struct ReportItem {
  std::vector<TextRun> runs;  // empty for a picture
  int paraStyle = 0;
  bool pageBreakBefore = false;
  // The distance from this line to the next, in millimetres; 0: as the
  // line's font gives it.
  double lineHeightMm = 0;
  // A drawn page: painted in dots of `dpi` per inch onto whatever device
  // shows or prints it, `size` dots.
  bool isPicture = false;
  std::function<void(QPainter&)> paint;
  QSize size;
  int dpi = 600;
  // A picture in the run of the text (the report header's logo): shown and
  // printed at its own physical size where the paragraph stands.
  QImage image;
  // A table standing as a paragraph of its own (laid out and broken into
  // pages with the text).
  std::shared_ptr<ReportTableItem> table;
  std::string text() const;
};

// A table cell: its paragraphs and pictures, its preferred width in the
// layout's pixels (96 per inch; 0: as the layout gives) and its span; a cell
// covered by a merged neighbour has a span of 0.
struct ReportTableCell {
  std::vector<ReportItem> items;
  int preferredWidth = 0;
  int rowSpan = 1, columnSpan = 1;
};

struct ReportTableItem {
  int rows = 0, columns = 0;
  std::vector<ReportTableCell> cells;  // row after row
  bool borders = false;                // 1-pixel borders in `borderColour`, overlapping
  QColor borderColour = Qt::black;
  ReportTableItem(int r, int c)
      : rows(r), columns(c), cells(static_cast<std::size_t>(r) * static_cast<std::size_t>(c)) {}
  ReportTableCell& at(int r, int c) { return cells.at(static_cast<std::size_t>(r * columns + c)); }
  const ReportTableCell& at(int r, int c) const { return cells.at(static_cast<std::size_t>(r * columns + c)); }
  // One cell over `rows` x `cols` from (r, c).
  void merge(int r, int c, int rowCount, int columnCount);
};

class ReportDocument {
 public:
  explicit ReportDocument(StyleSheet sheet = StyleSheet::print()) : m_sheet(std::move(sheet)) {}

  void clear() { m_items.clear(); }
  // Starts a new paragraph.
  void addParagraph(const std::string& text, int textStyle, int paraStyle);
  // Appends to the current paragraph (a new one when there is none).
  void append(const std::string& text, int textStyle);
  void addPicture(std::function<void(QPainter&)> paint, QSize sizeDots, int dpi);
  // A paragraph holding only `image`, kept in the flow of the text.
  void addImage(const QImage& image, int paraStyle);
  void addTable(ReportTableItem table);
  void pageBreakBeforeLast();
  void add(ReportItem item) { m_items.push_back(std::move(item)); }

  int itemCount() const { return static_cast<int>(m_items.size()); }
  const ReportItem& item(int i) const { return m_items.at(static_cast<std::size_t>(i)); }
  const std::vector<ReportItem>& items() const { return m_items; }
  StyleSheet& sheet() { return m_sheet; }
  const StyleSheet& sheet() const { return m_sheet; }

  // The document as one flow of text, tables and pictures, laid out for the
  // device its layout paints on (the printer at its own resolution; 96 dots
  // per inch without one). A picture stands where its paragraph stands, at its
  // true size, and paints itself in its own dots scaled to the device, so a
  // drawn page stays vector drawing and what fits goes onto the same page as
  // the text around it. A page break before the document's first item is
  // dropped: it would only leave an empty sheet.
  void fill(QTextDocument& doc) const;

 private:
  StyleSheet m_sheet;
  std::vector<ReportItem> m_items;
};

// The character format a run of the text style is shown in.
QTextCharFormat TextStyleFormat(const TextStyle& s);

// The drawn pages of a text filled by ReportDocument::fill, in document
// order: each one's rectangle in the layout's coordinates (pages one under
// the other).
std::vector<QRectF> PictureRects(QTextDocument& doc);

// The page settings an RTF section carries for the printer's orientation.
std::string RtfPageSettings(bool landscape);
// The document as RTF: a font table of the sheet's faces, the text in
// Windows-1251 (\'xx escapes for bytes above 127, \uN? for characters
// outside the code page), the runs' font, size and emphasis, the paragraphs'
// alignment, page breaks, tables as rows of cells with their merges, and the
// drawn pages and images as PNG pictures of their true size (the drawn pages
// at 300 dots per inch).
std::string WriteRtf(const ReportDocument& doc, bool landscape);
bool SaveRtf(const ReportDocument& doc, bool landscape, const QString& path, QString* error = nullptr);

}  // namespace talvesk::reports
