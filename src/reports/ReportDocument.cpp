/*
 * Collects paragraphs, pictures, images and tables as a list of items and turns that list into
 * either a Qt text document or RTF text. Adding an item draws nothing: styles are looked up and
 * picture callbacks run when the report is laid out, painted or written. The fill method registers
 * an object handler with the Qt document so that pictures remain drawing commands, and
 * PictureRects later uses that handler to find them. WriteRtf walks the same items separately and
 * stores pictures as pixels, so a new kind of item needs support in both paths.
 */
#include "reports/ReportDocument.h"

#include <QBuffer>
#include <QFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextImageFormat>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>

#include "core/CodePage.h"

namespace talvesk::reports {

// Joins the runs directly and puts each item of a table cell on a new line, calling itself for
// what the cells contain.
std::string ReportItem::text() const {
  std::string s;
  for (const auto& r : runs) s += r.text;
  if (table)
    for (const ReportTableCell& cell : table->cells)
      for (const ReportItem& it : cell.items) {
        if (!s.empty()) s += '\n';
        s += it.text();
      }
  return s;
}

void ReportTableItem::merge(int r, int c, int rowCount, int columnCount) {
  // The whole rectangle is zeroed first and the top left cell set last; the other order would wipe
  // its spans. A span of 0 marks a covered cell, which both writers test for. Merging two cells of
  // a row leaves 1 by 2 in the first and 0 by 0 in the second.
  for (int i = r; i < r + rowCount; ++i)
    for (int j = c; j < c + columnCount; ++j) at(i, j).rowSpan = at(i, j).columnSpan = 0;
  at(r, c).rowSpan = rowCount;
  at(r, c).columnSpan = columnCount;
}

void ReportDocument::addParagraph(const std::string& text, int textStyle, int paraStyle) {
  ReportItem it;
  it.runs.push_back({text, textStyle});
  it.paraStyle = paraStyle;
  m_items.push_back(std::move(it));
}

void ReportDocument::append(const std::string& text, int textStyle) {
  // Text can only join a paragraph. After a picture, image or table, or in an empty document, it
  // opens a new paragraph with paragraph style 0, so the text is not lost.
  if (m_items.empty() || m_items.back().isPicture || !m_items.back().image.isNull() || m_items.back().table) {
    addParagraph(text, textStyle, 0);
    return;
  }
  m_items.back().runs.push_back({text, textStyle});
}

void ReportDocument::addPicture(std::function<void(QPainter&)> paint, QSize sizeDots, int dpi) {
  ReportItem it;
  it.isPicture = true;
  // The callback is kept and run at output time, possibly more than once, so whatever it refers to
  // must live as long as the document is in use. Size over dpi gives the true size: 600 dots at
  // 300 dpi are 2 inches.
  it.paint = std::move(paint);
  it.size = sizeDots;
  it.dpi = dpi;
  m_items.push_back(std::move(it));
}

void ReportDocument::addImage(const QImage& image, int paraStyle) {
  ReportItem it;
  it.image = image;
  it.paraStyle = paraStyle;
  m_items.push_back(std::move(it));
}

void ReportDocument::addTable(ReportTableItem table) {
  ReportItem it;
  // Held through a shared pointer, so copies of the item refer to the same table.
  it.table = std::make_shared<ReportTableItem>(std::move(table));
  m_items.push_back(std::move(it));
}

void ReportDocument::pageBreakBeforeLast() {
  // Marks the item added last, so call it before adding the next one. Runs appended afterwards
  // stay in the marked item. An empty document is left alone.
  if (!m_items.empty()) m_items.back().pageBreakBefore = true;
}

QTextCharFormat TextStyleFormat(const TextStyle& s) {
  QTextCharFormat f;
  f.setFontFamilies({s.family});
  f.setFontPointSize(s.points);
  f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.italic);
  f.setFontUnderline(s.underline);
  f.setForeground(s.colour);
  // An invalid colour means no background, and the paper shows through.
  if (s.background.isValid()) f.setBackground(s.background);
  return f;
}

namespace {

QTextBlockFormat blockFormat(int paraStyle) {
  QTextBlockFormat b;
  switch (paraStyle) {
    case kParaCentred: b.setAlignment(Qt::AlignHCenter); break;
    case kParaRight: b.setAlignment(Qt::AlignRight); break;
    case kParaIndented: b.setIndent(1); break;
    case kParaBordered: b.setAlignment(Qt::AlignJustify); break;
    default: b.setAlignment(Qt::AlignLeft); break;
  }
  // Lines in these styles are not wrapped at the page width, so long text has to be split before
  // it is added. Indented and bordered paragraphs do wrap.
  if (paraStyle == kParaPlain || paraStyle == kParaCentred || paraStyle == kParaRight)
    b.setNonBreakableLines(true);
  return b;
}

}  // namespace

namespace {

// Qt leaves the numbers from UserObject and UserProperty upwards to applications, so these do not
// collide with its own types.
constexpr int kPictureObject = QTextFormat::UserObject + 1;
constexpr int kPictureIndex = QTextFormat::UserProperty + 1;

// The drawn pages in the text: each stands where its paragraph stands, at
// its true size on whatever device lays the text out (the printer at its own
// resolution; 96 dots per inch without one), and paints itself in its own
// dots scaled to that device, so a printed page stays vector drawing.
class PictureObjects : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  using QObject::QObject;
  struct Picture {
    std::function<void(QPainter&)> paint;
    QSize size;
    int dpi = 600;
  };
  int add(const ReportItem& it) {
    // Entries are only ever added, so the returned index stays valid for the text format that
    // stores it. A dpi below 1 is raised to 1 because the size calculation divides by it.
    m_pictures.push_back({it.paint, it.size, std::max(1, it.dpi)});
    return static_cast<int>(m_pictures.size()) - 1;
  }
  QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& f) override {
    const Picture& pic = of(f);
    const QPaintDevice* dev = doc->documentLayout()->paintDevice();
    // Device dots per inch over picture dots per inch: 4800 dots at 600 dpi are 8 inches, or 768
    // units at 96 per inch.
    const double dx = dev ? dev->logicalDpiX() : 96.0, dy = dev ? dev->logicalDpiY() : 96.0;
    return QSizeF(pic.size.width() * dx / pic.dpi, pic.size.height() * dy / pic.dpi);
  }
  void drawObject(QPainter* p, const QRectF& rect, QTextDocument*, int, const QTextFormat& f) override {
    const Picture& pic = of(f);
    // Also guards the scale below against dividing by a width or height of zero.
    if (!pic.paint || pic.size.isEmpty()) return;
    p->save();
    p->translate(rect.topLeft());
    // Maps the picture's own dots onto the rectangle given by the layout: 4800 dots in 768 units
    // scale by 0.16. Save and restore keep this away from the text painted next.
    p->scale(rect.width() / pic.size.width(), rect.height() / pic.size.height());
    pic.paint(*p);
    p->restore();
  }

 private:
  const Picture& of(const QTextFormat& f) const {
    // An index outside the list throws instead of reading past its end.
    return m_pictures.at(static_cast<std::size_t>(f.property(kPictureIndex).toInt()));
  }
  std::vector<Picture> m_pictures;
};

// Writes items from the cursor on; `fresh` is true while the cursor stands
// in an empty block that the next item may take.
class DocumentFiller {
 public:
  DocumentFiller(QTextDocument& doc, const StyleSheet& sheet) : m_doc(doc), m_sheet(sheet) {
    // The document owns the handler, because the layout still calls it when painting, long after
    // this filler is gone.
    m_pictures = new PictureObjects(&doc);
    doc.documentLayout()->registerHandler(kPictureObject, m_pictures);
  }

  void items(QTextCursor& c, const std::vector<ReportItem>& items, bool fresh) {
    for (const auto& it : items) {
      QTextBlockFormat b = blockFormat(it.isPicture ? 0 : it.paraStyle);
      // A break before the first thing of the document would only leave an
      // empty sheet in front of it.
      if (it.pageBreakBefore && !m_first) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      // Lengths of the layout count 96 to the inch.
      if (it.lineHeightMm > 0) b.setLineHeight(it.lineHeightMm * 96 / 25.4, QTextBlockFormat::FixedHeight);
      m_first = false;
      // Reusing the empty block avoids a blank line at the top of the document, of a cell, or
      // after a table.
      if (fresh)
        c.setBlockFormat(b);
      else
        c.insertBlock(b);
      fresh = false;
      if (it.isPicture) {
        QTextCharFormat f;
        f.setObjectType(kPictureObject);
        f.setProperty(kPictureIndex, m_pictures->add(it));
        // One placeholder character stands for the picture. Its format carries the object type
        // that leads the layout to the handler and the index that tells the handler what to paint.
        c.insertText(QString(QChar::ObjectReplacementCharacter), f);
        continue;
      }
      if (!it.image.isNull()) {
        // At the image's own size: its dots per metre (96 dpi when it has none).
        const double dpm = it.image.dotsPerMeterX() > 0 ? it.image.dotsPerMeterX() : 96 / 0.0254;
        // Pixels become inches and then layout units: an image 600 pixels wide at 300 dpi is 2
        // inches, or 192 units.
        image(c, it.image.width() / dpm / 0.0254 * 96.0, it.image.height() / dpm / 0.0254 * 96.0, it.image);
        continue;
      }
      if (it.table) {
        table(c, *it.table);
        // A text block follows the inserted table, and the next item takes it over.
        fresh = true;
        continue;
      }
      for (const auto& r : it.runs) c.insertText(QString::fromStdString(r.text), TextStyleFormat(m_sheet.style(r.style)));
    }
  }

 private:
  void image(QTextCursor& c, double width, double height, const QImage& img) {
    // The counter gives each image of one fill its own resource name; with a shared name the later
    // image would replace the earlier one.
    const QString name = QStringLiteral("picture%1").arg(++m_images);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(width);
    f.setHeight(height);
    m_doc.addResource(QTextDocument::ImageResource, QUrl(name), img);
    c.insertImage(f);
  }

  void table(QTextCursor& c, const ReportTableItem& t) {
    QTextTableFormat f;
    f.setBorder(t.borders ? 1 : 0);
    f.setBorderBrush(t.borderColour);
    f.setBorderStyle(t.borders ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    f.setCellSpacing(0);
    f.setBorderCollapse(true);
    QVector<QTextLength> widths;
    for (int col = 0; col < t.columns; ++col) {
      // Column widths come from the first row alone; a width of 0 leaves the column to the layout.
      const int w = t.rows > 0 ? t.at(0, col).preferredWidth : 0;
      widths.push_back(w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength());
    }
    f.setColumnWidthConstraints(widths);
    QTextTable* table = c.insertTable(t.rows, t.columns, f);
    // Merging is finished before any cell is filled, since merging cells that already hold text
    // would run their contents together.
    for (int r = 0; r < t.rows; ++r)
      for (int col = 0; col < t.columns; ++col) {
        const ReportTableCell& cell = t.at(r, col);
        if (cell.rowSpan > 1 || cell.columnSpan > 1) table->mergeCells(r, col, cell.rowSpan, cell.columnSpan);
      }
    for (int r = 0; r < t.rows; ++r)
      for (int col = 0; col < t.columns; ++col) {
        const ReportTableCell& cell = t.at(r, col);
        // Asking Qt for a covered position returns the merged cell itself, so without this skip
        // its start would be written to again.
        if (cell.rowSpan == 0) continue;
        QTextCursor in = table->cellAt(r, col).firstCursorPosition();
        items(in, cell.items, true);
      }
    // For a table at the top level the end of the document is the block just behind it, where
    // writing goes on.
    c = QTextCursor(&m_doc);
    c.movePosition(QTextCursor::End);
  }

  QTextDocument& m_doc;
  const StyleSheet& m_sheet;
  PictureObjects* m_pictures = nullptr;
  int m_images = 0;
  bool m_first = true;
};

}  // namespace

void ReportDocument::fill(QTextDocument& doc) const {
  doc.clear();
  QTextCursor c(&doc);
  // The filler is a temporary, but the handler and image resources it leaves in the document
  // remain usable for painting.
  DocumentFiller(doc, m_sheet).items(c, m_items, true);
}

// Returns the rectangles in document order and in layout coordinates. A document without the
// registered handler gives an empty list.
std::vector<QRectF> PictureRects(QTextDocument& doc) {
  std::vector<QRectF> out;
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  QTextObjectInterface* pictures = layout->handlerForObject(kPictureObject);
  if (!pictures) return out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QRectF block = layout->blockBoundingRect(b);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().objectType() != kPictureObject) continue;
      // A fragment can hold several placeholder characters with the same format, so each position
      // is measured on its own.
      for (int k = 0; k < f.length(); ++k) {
        const int at = f.position() + k - b.position();
        const QTextLine line = b.layout()->lineForTextPosition(at);
        if (!line.isValid()) continue;
        const QSizeF size = pictures->intrinsicSize(&doc, f.position() + k, f.charFormat());
        // The picture stands on the line's baseline.
        out.emplace_back(block.x() + line.cursorToX(at), block.y() + line.y() + line.ascent() - size.height(),
                         size.width(), size.height());
      }
    }
  }
  return out;
}

std::string RtfPageSettings(bool landscape) {
  // Sizes are in twips, 1440 to the inch: 11907 by 16840 is A4. WriteRtf repeats the paper widths
  // and side margins for its table width, so change both together.
  return landscape ? "\\paperw16840\\paperh11907\\margl363\\margr363\\margt323\\margb386\\lndscpsxn"
                   : "\\paperw11907\\paperh16840\\margl323\\margr386\\margt357\\margb295";
}

namespace {

void rtfText(std::string& out, const std::string& utf8) {
  const QString s = QString::fromStdString(utf8);
  for (QChar ch : s) {
    const char16_t u = ch.unicode();
    // These three characters are RTF syntax and would break the file if written bare.
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x20) {
      continue;
    } else {
      // Characters of code page 1251 are written as a hex byte, so "Ч" becomes \'d7. Others use
      // the signed 16-bit form that RTF requires, U+FFFD giving -3, with "?" for readers that do
      // not know it.
      const int b = cp::unicodeToCp1251(u);
      char buf[16];
      if (b >= 0) {
        std::snprintf(buf, sizeof buf, "\\'%02x", b);
      } else {
        std::snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<std::int16_t>(u)));
      }
      out += buf;
    }
  }
}

// The resolution pictures are stored in an RTF file with: fine enough for
// the millimetre grid and the traces of an ECG page.
constexpr int kRtfPictureDpi = 300;

// A picture as an RTF picture group: PNG data in hex at its true size
// (\picwgoal and \pichgoal in twips) and its pixel size.
void rtfPicture(std::string& out, const QImage& image, double widthInches, double heightInches) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  out += "{\\pict\\pngblip\\picw" + std::to_string(image.width()) + "\\pich" + std::to_string(image.height()) +
         "\\picwgoal" + std::to_string(std::lrint(widthInches * 1440)) + "\\pichgoal" +
         std::to_string(std::lrint(heightInches * 1440)) + "\n";
  static const char* const hex = "0123456789abcdef";
  for (qsizetype i = 0; i < png.size(); ++i) {
    const auto b = static_cast<unsigned char>(png[i]);
    out += hex[b >> 4];
    out += hex[b & 15];
    // Breaks the hex after every 64 bytes of data, that is 128 digits.
    if (i % 64 == 63) out += '\n';
  }
  out += "}";
}

// A drawn page or an image of the document as an RTF picture; false for any
// other item.
bool rtfPictureOf(std::string& out, const ReportItem& it) {
  if (it.isPicture && it.paint && !it.size.isEmpty()) {
    const int dpi = std::max(1, it.dpi);
    // 4800 dots at 600 dpi scale by 0.5 to 2400 pixels, while the size on paper stays 8 inches, or
    // 11520 twips.
    const double s = static_cast<double>(kRtfPictureDpi) / dpi;
    QImage image(std::max(1, static_cast<int>(std::lrint(it.size.width() * s))),
                 std::max(1, static_cast<int>(std::lrint(it.size.height() * s))), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white paper has to be painted first.
    image.fill(Qt::white);
    QPainter p(&image);
    // The scale is taken from the rounded pixel size, so the drawing fills the image exactly.
    p.scale(static_cast<double>(image.width()) / it.size.width(), static_cast<double>(image.height()) / it.size.height());
    it.paint(p);
    // Painting has to be finished before the image is converted.
    p.end();
    // Drawn pages are stored in shades of grey; images added as such keep their colours.
    rtfPicture(out, image.convertToFormat(QImage::Format_Grayscale8), static_cast<double>(it.size.width()) / dpi,
               static_cast<double>(it.size.height()) / dpi);
    return true;
  }
  if (!it.image.isNull()) {
    // At the image's own size: its dots per metre (96 dpi when it has none).
    const double dpm = it.image.dotsPerMeterX() > 0 ? it.image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = it.image.dotsPerMeterY() > 0 ? it.image.dotsPerMeterY() : dpm;
    rtfPicture(out, it.image, it.image.width() / dpm / 0.0254, it.image.height() / dpmY / 0.0254);
    return true;
  }
  return false;
}

const char* rtfAlign(int paraStyle) {
  switch (paraStyle) {
    case kParaCentred: return "\\qc";
    case kParaRight: return "\\qr";
    case kParaBordered: return "\\qj\\box\\brdrs";
    // 567 twips are 1 cm.
    case kParaIndented: return "\\ql\\li567";
    default: return "\\ql";
  }
}

}  // namespace

std::string WriteRtf(const ReportDocument& doc, bool landscape) {
  const StyleSheet& sheet = doc.sheet();
  std::map<QString, int> fonts;
  for (int n = 0; n < sheet.count(); ++n) fonts.emplace(sheet.style(n).family, 0);
  int f = 0;
  std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl";
  for (auto& [face, no] : fonts) {
    // Numbers are given once all faces are in the sorted map, so they match the order in which the
    // table is written. A face used by several styles has one entry.
    no = f++;
    out += "{\\f" + std::to_string(no) + "\\fcharset204 ";
    rtfText(out, face.toStdString());
    out += ";}";
  }
  out += "}";
  // The colours of the runs (entry 0 is the automatic colour), so a value
  // printed in red reads back in red.
  std::map<QRgb, int> colours;
  for (int n = 0; n < sheet.count(); ++n) colours.emplace(sheet.style(n).colour.rgb(), 0);
  out += "{\\colortbl;";
  int cf = 1;
  for (auto& [rgb, no] : colours) {
    no = cf++;
    out += "\\red" + std::to_string(qRed(rgb)) + "\\green" + std::to_string(qGreen(rgb)) + "\\blue" +
           std::to_string(qBlue(rgb)) + ";";
  }
  out += "}\n" + RtfPageSettings(landscape) + "\n";
  auto runs = [&](const ReportItem& it) {
    for (const auto& r : it.runs) {
      const TextStyle& s = sheet.style(r.style);
      // Each run is a group of its own, so its font and colour end with it. RTF counts font size
      // in half points: 10 points are written as 20.
      out += "{\\f" + std::to_string(fonts[s.family]) + "\\cf" + std::to_string(colours[s.colour.rgb()]) + "\\fs" +
             std::to_string(std::lrint(s.points * 2));
      if (s.bold) out += "\\b";
      if (s.italic) out += "\\i";
      if (s.underline) out += "\\ul";
      // This blank ends the last control word and is not printed; without it a text starting with
      // a digit would be read as part of the font size.
      out += ' ';
      rtfText(out, r.text);
      out += '}';
    }
  };
  // The printable width in twips, shared out among a table's columns.
  const int printable = landscape ? 16840 - 363 - 363 : 11907 - 323 - 386;
  for (const auto& it : doc.items()) {
    if (it.table) {
      const ReportTableItem& t = *it.table;
      // All columns get the same width here: four columns in portrait share 11198 twips at 2799
      // each. Preferred widths are not used.
      const int cellWidth = printable / std::max(1, t.columns);
      for (int r = 0; r < t.rows; ++r) {
        out += "\\trowd\\trgaph57";
        // The break goes with the first row only, or each row would start a page.
        if (r == 0 && it.pageBreakBefore) out += "\\pagebb";
        for (int c = 0; c < t.columns; ++c) {
          const ReportTableCell& cell = t.at(r, c);
          // A merged cell: the first of the run and the ones it covers.
          bool vFirst = cell.rowSpan > 1, hFirst = cell.columnSpan > 1, vCovered = false, hCovered = false;
          // Searches the rows above for the cell whose spans reach this one. After merging 2 by 2
          // from the top left corner, the cell below the corner is covered vertically, while the
          // one diagonal to it has its owner in another column and counts as covered horizontally.
          if (cell.rowSpan == 0)
            for (int rr = r - 1; rr >= 0 && !vCovered && !hCovered; --rr)
              for (int cc = c; cc >= 0; --cc) {
                const ReportTableCell& o = t.at(rr, cc);
                if (o.rowSpan > 0 && rr + o.rowSpan > r && cc + o.columnSpan > c) {
                  vCovered = cc == c;
                  hCovered = cc != c;
                  break;
                }
              }
          // No owner in the rows above means that the covering cell lies in the same row.
          if (cell.rowSpan == 0 && !vCovered) hCovered = true;
          if (vFirst) out += "\\clvmgf";
          if (vCovered) out += "\\clvmrg";
          if (hFirst) out += "\\clmgf";
          if (hCovered && !vCovered) out += "\\clmrg";
          if (t.borders) out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs";
          // RTF wants the right edge of the cell, not its width: 2799, 5598, 8397 and 11196 for
          // the four columns above.
          out += "\\cellx" + std::to_string(cellWidth * (c + 1));
        }
        out += "\n";
        // The contents follow once all cells of the row are defined. Covered cells are written
        // too, because the number of \cell marks must match the definitions.
        for (int c = 0; c < t.columns; ++c) {
          const ReportTableCell& cell = t.at(r, c);
          bool firstPara = true;
          for (const ReportItem& in : cell.items) {
            if (in.table) continue;
            // Goes between paragraphs only, as \cell itself ends the last one.
            if (!firstPara) out += "\\par";
            out += "\\pard\\intbl";
            out += rtfAlign(in.isPicture ? 0 : in.paraStyle);
            if (!rtfPictureOf(out, in)) runs(in);
            firstPara = false;
          }
          // An empty cell still needs its paragraph marked as part of the table.
          if (firstPara) out += "\\pard\\intbl";
          out += "\\cell\n";
        }
        out += "\\row\n";
      }
      out += "\\pard\n";
      continue;
    }
    // Resets the paragraph settings, which RTF otherwise carries over; a page break or centring
    // would repeat on the following paragraphs.
    out += "\\pard";
    if (it.pageBreakBefore) out += "\\pagebb";
    // The minus sign makes the height exact instead of a minimum: 10 mm become -567.
    if (it.lineHeightMm > 0) out += "\\sl-" + std::to_string(std::lrint(it.lineHeightMm / 25.4 * 1440)) + "\\slmult0";
    out += rtfAlign(it.isPicture ? 0 : it.paraStyle);
    if (!rtfPictureOf(out, it)) runs(it);
    out += "\\par\n";
  }
  out += "}";
  return out;
}

bool SaveRtf(const ReportDocument& doc, bool landscape, const QString& path, QString* error) {
  QFile f(path);
  // The whole text is built before the file is opened and emptied, so a picture callback that
  // throws leaves an existing file as it was.
  const std::string rtf = WriteRtf(doc, landscape);
  // A write that takes fewer bytes than given counts as a failure, just like a file that cannot be
  // opened.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(rtf.data(), static_cast<qint64>(rtf.size())) != static_cast<qint64>(rtf.size())) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

}  // namespace talvesk::reports

#include "ReportDocument.moc"
