/*
 * Carries a report into the editor and back. EditableDocument passes it through RTF and fills a
 * QTextDocument; ReportFromTextDocument walks the edited document's frames with Converter, which
 * turns blocks, pictures and tables into report items in text order and registers the styles it
 * meets in the new report's sheet. StyleButtonOf reads a format through the same styleOf, so the
 * buttons and the conversion agree on what a style is.
 */
#include "reports/EditedProtocol.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "reports/RtfReader.h"

namespace talvesk::reports {

namespace {

// The layout's lengths count 96 to the inch.
constexpr double kLayoutDpi = 96.0;

// Properties the format doesn't set keep the TextStyle defaults; a missing foreground brush counts
// as black.
TextStyle styleOf(const QTextCharFormat& f) {
  TextStyle s;
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty()) s.family = families.front();
  if (f.fontPointSize() > 0) s.points = f.fontPointSize();
  s.bold = f.fontWeight() >= QFont::Bold;
  s.italic = f.fontItalic();
  s.underline = f.fontUnderline();
  const QBrush fg = f.foreground();
  s.colour = fg.style() == Qt::NoBrush ? QColor(Qt::black) : fg.color();
  return s;
}

// Alignment is tested before the indent, so an indented paragraph that is also centred, justified
// or right-aligned loses its indent here.
int paraStyleOf(const QTextBlockFormat& b) {
  const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
  if (a & Qt::AlignJustify) return kParaBordered;
  if (a & Qt::AlignHCenter) return kParaCentred;
  if (a & Qt::AlignRight) return kParaRight;
  if (b.indent() > 0) return kParaIndented;
  return kParaPlain;
}

QImage imageOf(const QTextDocument& doc, const QTextImageFormat& f) {
  const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
  QImage img = v.value<QImage>();
  // The resource may be stored as a pixmap instead of an image. When it is neither, the null image
  // is returned and the caller drops the picture.
  if (img.isNull()) img = v.value<QPixmap>().toImage();
  if (img.isNull()) return img;
  // Its size in the text is its true size.
  if (f.width() > 0)
    img.setDotsPerMeterX(std::max(1, static_cast<int>(std::lrint(img.width() / (f.width() / kLayoutDpi * 0.0254)))));
  // The resolution is chosen so that pixels divided by it give the shown size: 600 pixels shown 96
  // units high are one inch, 600 / 0.0254 = 23622 dots per metre. The floor of 1 keeps the value
  // positive.
  if (f.height() > 0)
    img.setDotsPerMeterY(std::max(1, static_cast<int>(std::lrint(img.height() / (f.height() / kLayoutDpi * 0.0254)))));
  return img;
}

bool emptyBlock(const QTextBlock& b) { return b.text().isEmpty(); }

// Keeps references only, so the document and the sheet must outlive it. Styles missing from the
// sheet are added to it during the walk.
class Converter {
 public:
  Converter(const QTextDocument& doc, StyleSheet& sheet) : m_doc(doc), m_sheet(sheet) {}

  // One paragraph can become several items, since a picture is an item of its own: text, picture,
  // text gives three, all with the same paragraph style. The page break goes to the first of them
  // only, or the later parts would each start a page.
  void block(const QTextBlock& b, std::vector<ReportItem>& out) {
    const QTextBlockFormat bf = b.blockFormat();
    ReportItem cur;
    cur.paraStyle = paraStyleOf(bf);
    cur.pageBreakBefore = (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    if (bf.lineHeightType() == QTextBlockFormat::FixedHeight) cur.lineHeightMm = bf.lineHeight() * 25.4 / kLayoutDpi;
    bool pictures = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const QTextCharFormat cf = frag.charFormat();
      if (cf.isImageFormat()) {
        const QImage img = imageOf(m_doc, cf.toImageFormat());
        if (img.isNull()) continue;
        if (!cur.runs.empty()) {
          out.push_back(cur);
          cur.runs.clear();
          cur.pageBreakBefore = false;
        }
        // Qt joins neighbouring characters of equal format into one fragment, so the same picture
        // inserted twice in a row arrives as one fragment of length 2 and needs two items.
        for (int k = 0; k < frag.length(); ++k) {
          ReportItem pic;
          pic.image = img;
          pic.paraStyle = cur.paraStyle;
          pic.pageBreakBefore = cur.pageBreakBefore;
          cur.pageBreakBefore = false;
          out.push_back(std::move(pic));
        }
        pictures = true;
        continue;
      }
      QString text = frag.text();
      text.remove(QChar::ObjectReplacementCharacter);
      if (text.isEmpty()) continue;
      const int style = FindOrAddStyle(m_sheet, styleOf(cf));
      // Fragments that differ only in properties styleOf doesn't read end up with the same style
      // and are joined into one run.
      if (!cur.runs.empty() && cur.runs.back().style == style)
        cur.runs.back().text += text.toStdString();
      else
        cur.runs.push_back({text.toStdString(), style});
    }
    if (cur.runs.empty()) {
      // A paragraph of pictures alone must not leave an empty line behind them.
      if (pictures) return;
      // An empty line keeps the style it was written in.
      cur.runs.push_back({std::string(), FindOrAddStyle(m_sheet, styleOf(b.charFormat()))});
    }
    out.push_back(std::move(cur));
  }

  // A table stands in the text after an empty line of its own (the line its
  // page break is set on), and a text ending with a table ends with one more:
  // neither is a line of the protocol.
  void frame(const QTextFrame* f, std::vector<ReportItem>& out, bool root) {
    QTextBlock pending;  // an empty line that may carry the next table
    bool afterTable = false;
    // Writes out the held empty line once it is clear that no table follows it directly.
    auto flush = [&] {
      if (pending.isValid()) block(pending, out);
      pending = QTextBlock();
    };
    for (auto it = f->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* t = qobject_cast<QTextTable*>(child)) {
          // The held line is dropped in favour of the table, so its page break has to be saved
          // first and set on the table's item.
          const bool pageBreak =
              pending.isValid() && (pending.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
          pending = QTextBlock();
          table(*t, out);
          if (pageBreak) out.back().pageBreakBefore = true;
          afterTable = true;
        } else {
          flush();
          // The contents of a frame that isn't a table go into the same list, in place; the frame
          // itself leaves no item.
          frame(child, out, false);
        }
        continue;
      }
      const QTextBlock b = it.currentBlock();
      if (!b.isValid()) continue;
      // With two empty lines before a table, the first is written here when the second arrives,
      // and only the second is taken as the table's own.
      flush();
      auto next = it;
      ++next;
      // Looks one step ahead: the empty block is skipped only if it comes straight after a table
      // and is the last thing in the root frame.
      if (root && afterTable && next.atEnd() && emptyBlock(b)) continue;
      afterTable = false;
      if (emptyBlock(b)) {
        pending = b;
        continue;
      }
      block(b, out);
    }
    flush();
  }

  void table(const QTextTable& t, std::vector<ReportItem>& out) {
    ReportTableItem item(std::max(1, t.rows()), std::max(1, t.columns()));
    item.borders = t.format().border() > 0;
    item.borderColour = t.format().borderBrush().color();
    for (int r = 0; r < t.rows(); ++r)
      for (int c = 0; c < t.columns(); ++c) {
        const QTextTableCell cell = t.cellAt(r, c);
        if (cell.row() != r || cell.column() != c) continue;  // covered by a merged cell
        std::vector<ReportItem> items;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          const QTextBlock b = it.currentBlock();
          if (b.isValid()) block(b, items);
        }
        // A cell holding one empty line is an empty cell.
        if (items.size() == 1 && items.front().image.isNull() && items.front().text().empty()) items.clear();
        item.at(r, c).items = std::move(items);
      }
    // Qt returns the same cell for every position a merge covers, so only its top left position
    // records the span, once.
    for (int r = 0; r < t.rows(); ++r)
      for (int c = 0; c < t.columns(); ++c) {
        const QTextTableCell cell = t.cellAt(r, c);
        if (cell.row() == r && cell.column() == c && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
          item.merge(r, c, cell.rowSpan(), cell.columnSpan());
      }
    ReportItem it;
    it.pageBreakBefore = (t.format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    it.table = std::make_shared<ReportTableItem>(std::move(item));
    out.push_back(std::move(it));
  }

 private:
  const QTextDocument& m_doc;
  StyleSheet& m_sheet;
};

}  // namespace

void EditableDocument(const ReportDocument& report, bool landscape, QTextDocument& out, StyleSheet* sheet) {
  ReportDocument read;
  // If the RTF can't be read back, the editor gets the report as it was given.
  if (!ReadRtf(WriteRtf(report, landscape), read).ok) read = report;
  read.fill(out);
  if (sheet) *sheet = read.sheet();
}

ReportDocument ReportFromTextDocument(const QTextDocument& doc, StyleSheet sheet) {
  ReportDocument out(std::move(sheet));
  std::vector<ReportItem> items;
  // The converter writes to the sheet inside the returned report, so the style numbers in the runs
  // refer to that sheet.
  Converter(doc, out.sheet()).frame(doc.rootFrame(), items, true);
  for (auto& it : items) out.add(std::move(it));
  return out;
}

// Compares face, size, emphasis and colour exactly, and the lowest matching number wins. Colours
// are compared by rgb(), so the way a QColor holds its value makes no difference.
int StyleButtonOf(const QTextCharFormat& f, const StyleSheet& sheet) {
  const TextStyle s = styleOf(f);
  for (int n = 1; n <= 3 && n < sheet.count(); ++n) {
    const TextStyle& t = sheet.style(n);
    if (t.family == s.family && t.points == s.points && t.bold == s.bold && t.italic == s.italic &&
        t.underline == s.underline && t.colour.rgb() == s.colour.rgb())
      return n;
  }
  return 0;
}

}  // namespace talvesk::reports
