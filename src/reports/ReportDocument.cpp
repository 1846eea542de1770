#include "reports/ReportDocument.h"

#include <QFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>

#include "core/CodePage.h"

namespace talvesk::reports {

std::string ReportItem::text() const {
  std::string s;
  for (const auto& r : runs) s += r.text;
  return s;
}

void ReportDocument::addParagraph(const std::string& text, int textStyle, int paraStyle) {
  ReportItem it;
  it.runs.push_back({text, textStyle});
  it.paraStyle = paraStyle;
  m_items.push_back(std::move(it));
}

void ReportDocument::append(const std::string& text, int textStyle) {
  if (m_items.empty() || m_items.back().isPicture) {
    addParagraph(text, textStyle, 0);
    return;
  }
  m_items.back().runs.push_back({text, textStyle});
}

void ReportDocument::addPicture(std::function<void(QPainter&)> paint, QSize sizeDots, int dpi) {
  ReportItem it;
  it.isPicture = true;
  it.paint = std::move(paint);
  it.size = sizeDots;
  it.dpi = dpi;
  m_items.push_back(std::move(it));
}

void ReportDocument::pageBreakBeforeLast() {
  if (!m_items.empty()) m_items.back().pageBreakBefore = true;
}

namespace {

QTextCharFormat charFormat(const TextStyle& s) {
  QTextCharFormat f;
  f.setFontFamilies({s.family});
  f.setFontPointSize(s.points);
  f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.italic);
  f.setFontUnderline(s.underline);
  f.setForeground(s.colour);
  if (s.background.isValid()) f.setBackground(s.background);
  return f;
}

QTextBlockFormat blockFormat(int paraStyle) {
  QTextBlockFormat b;
  switch (paraStyle) {
    case kParaCentred: b.setAlignment(Qt::AlignHCenter); break;
    case kParaRight: b.setAlignment(Qt::AlignRight); break;
    case kParaIndented: b.setIndent(1); break;
    case kParaBordered: b.setAlignment(Qt::AlignJustify); break;
    default: b.setAlignment(Qt::AlignLeft); break;
  }
  if (paraStyle == kParaPlain || paraStyle == kParaCentred || paraStyle == kParaRight)
    b.setNonBreakableLines(true);
  return b;
}

}  // namespace

void ReportDocument::fill(QTextDocument& doc) const {
  doc.clear();
  QTextCursor c(&doc);
  bool first = true;
  int pictureNo = 0;
  for (const auto& it : m_items) {
    QTextBlockFormat b = blockFormat(it.isPicture ? 0 : it.paraStyle);
    if (it.pageBreakBefore) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (first)
      c.setBlockFormat(b);
    else
      c.insertBlock(b);
    first = false;
    if (it.isPicture) {
      // The picture as an image resource sized in points (72 per inch) so the
      // page keeps its millimetres; the printer path paints it itself.
      const QString name = QStringLiteral("ecgpage%1").arg(++pictureNo);
      QTextImageFormat img;
      img.setName(name);
      img.setWidth(it.size.width() * 72.0 / it.dpi);
      img.setHeight(it.size.height() * 72.0 / it.dpi);
      QImage preview(std::max(1, it.size.width() / 6), std::max(1, it.size.height() / 6), QImage::Format_RGB32);
      preview.fill(Qt::white);
      {
        QPainter p(&preview);
        p.scale(1.0 / 6, 1.0 / 6);
        if (it.paint) it.paint(p);
      }
      doc.addResource(QTextDocument::ImageResource, QUrl(name), preview);
      c.insertImage(img);
      continue;
    }
    for (const auto& r : it.runs) c.insertText(QString::fromStdString(r.text), charFormat(m_sheet.style(r.style)));
  }
}

std::string RtfPageSettings(bool landscape) {
  return landscape ? "\\paperw16840\\paperh11907\\margl363\\margr363\\margt323\\margb386\\lndscpsxn"
                   : "\\paperw11907\\paperh16840\\margl323\\margr386\\margt357\\margb295";
}

namespace {

void rtfText(std::string& out, const std::string& utf8) {
  const QString s = QString::fromStdString(utf8);
  for (QChar ch : s) {
    const char16_t u = ch.unicode();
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

const char* rtfAlign(int paraStyle) {
  switch (paraStyle) {
    case kParaCentred: return "\\qc";
    case kParaRight: return "\\qr";
    case kParaBordered: return "\\qj\\box\\brdrs";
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
    no = f++;
    out += "{\\f" + std::to_string(no) + "\\fcharset204 ";
    rtfText(out, face.toStdString());
    out += ";}";
  }
  out += "}\n" + RtfPageSettings(landscape) + "\n";
  for (const auto& it : doc.items()) {
    if (it.isPicture) continue;
    out += "\\pard";
    if (it.pageBreakBefore) out += "\\pagebb";
    out += rtfAlign(it.paraStyle);
    for (const auto& r : it.runs) {
      const TextStyle& s = sheet.style(r.style);
      out += "{\\f" + std::to_string(fonts[s.family]) + "\\fs" + std::to_string(std::lrint(s.points * 2));
      if (s.bold) out += "\\b";
      if (s.italic) out += "\\i";
      if (s.underline) out += "\\ul";
      out += ' ';
      rtfText(out, r.text);
      out += '}';
    }
    out += "\\par\n";
  }
  out += "}";
  return out;
}

bool SaveRtf(const ReportDocument& doc, bool landscape, const QString& path, QString* error) {
  QFile f(path);
  const std::string rtf = WriteRtf(doc, landscape);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(rtf.data(), static_cast<qint64>(rtf.size())) != static_cast<qint64>(rtf.size())) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

}  // namespace talvesk::reports
