// The RTF reader against the program's own writer: what WriteRtf makes of a
// report reads back as the same paragraphs, styles, table cells and picture
// sizes; hostile or cut texts give an answer, never a crash.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <string>

#include "../shell/QtTestApp.h"
#include "reports/ReportDocument.h"
#include "reports/RtfReader.h"

namespace talvesk::reports {
namespace {

// A drawn page of 600 dots per inch: 2 x 1 inches with a cross on it.
void cross(QPainter& p) {
  p.setPen(QPen(Qt::black, 6));
  p.drawLine(0, 0, 1200, 600);
  p.drawLine(0, 600, 1200, 0);
}

QImage logo() {
  QImage img(96, 48, QImage::Format_RGB32);  // 1 x 0.5 inch at 96 dpi
  img.fill(Qt::white);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  QPainter p(&img);
  p.fillRect(10, 10, 40, 20, Qt::black);
  return img;
}

// A report with what the builders put into protocols: styled runs (a red
// value among them), every paragraph style, a fixed line height, a page
// break, text outside Windows-1251 and RTF's own special characters, a table
// with a row merge, a column merge and a picture in a cell, and pictures.
ReportDocument sample() {
  ReportDocument d;
  d.sheet().style(7).colour = Qt::red;
  d.addParagraph("Заключение: ", 2, 0);
  d.append("ритм синусовый {1} \\ 2", 1);
  d.append("QT 0.52", 7);
  d.addParagraph("По центру", 0, kParaCentred);
  d.addParagraph("Справа", 3, kParaRight);
  d.addParagraph("С отступом", 0, kParaIndented);
  d.addParagraph("В рамке", 4, kParaBordered);
  d.addParagraph("", 0, 0);  // an empty line
  d.addParagraph("Шаг 5 мм", 5, 0);
  d.add([] {
    ReportItem it;
    it.runs.push_back({"α ≥ β – ок", 0});
    it.lineHeightMm = 5;
    it.pageBreakBefore = true;
    return it;
  }());
  ReportTableItem t(3, 3);
  t.borders = true;
  const char* texts[3][3] = {{"A1", "B1", "C1"}, {"A2", "B2", "C2"}, {"A3", "B3", "C3"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      ReportItem it;
      it.runs.push_back({texts[r][c], r == 0 ? 2 : 0});
      it.paraStyle = c == 2 ? kParaRight : kParaPlain;
      t.at(r, c).items.push_back(it);
    }
  t.merge(0, 0, 2, 1);  // A1 over A2
  t.merge(2, 1, 1, 2);  // B3 over C3
  ReportItem cellPicture;
  cellPicture.image = logo();
  t.at(1, 1).items.push_back(cellPicture);
  d.addTable(t);
  d.pageBreakBeforeLast();
  d.addParagraph("После таблицы", 0, 0);
  d.addPicture(cross, QSize(1200, 600), 600);
  d.addImage(logo(), kParaCentred);
  return d;
}

double widthMm(const QImage& img) { return img.width() / (img.dotsPerMeterX() / 1000.0); }
double heightMm(const QImage& img) { return img.height() / (img.dotsPerMeterY() / 1000.0); }

// The face, size, emphasis and colour a run is printed with.
void expectSameStyle(const TextStyle& a, const TextStyle& b, const std::string& where) {
  EXPECT_EQ(a.family, b.family) << where;
  EXPECT_DOUBLE_EQ(a.points, b.points) << where;
  EXPECT_EQ(a.bold, b.bold) << where;
  EXPECT_EQ(a.italic, b.italic) << where;
  EXPECT_EQ(a.underline, b.underline) << where;
  EXPECT_EQ(a.colour.rgb(), b.colour.rgb()) << where;
}

void expectSameRuns(const ReportDocument& wrote, const ReportItem& w, const ReportDocument& read, const ReportItem& r) {
  ASSERT_EQ(w.runs.size(), r.runs.size()) << w.text();
  for (std::size_t k = 0; k < w.runs.size(); ++k) {
    EXPECT_EQ(w.runs[k].text, r.runs[k].text);
    expectSameStyle(wrote.sheet().style(w.runs[k].style), read.sheet().style(r.runs[k].style), w.runs[k].text);
  }
}

TEST(RtfReader, ReadsBackWhatTheWriterWrote) {
  test::qtApp();
  const ReportDocument wrote = sample();
  for (const bool landscape : {false, true}) {
    ReportDocument read;
    const RtfReadResult res = ReadRtf(WriteRtf(wrote, landscape), read);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_FALSE(res.truncated);
    EXPECT_EQ(res.skippedPictures, 0);
    ASSERT_EQ(read.itemCount(), wrote.itemCount());
    for (int i = 0; i < wrote.itemCount(); ++i) {
      const ReportItem& w = wrote.item(i);
      const ReportItem& r = read.item(i);
      SCOPED_TRACE("item " + std::to_string(i) + ": " + w.text());
      EXPECT_EQ(r.text(), w.text());
      EXPECT_EQ(r.pageBreakBefore, w.pageBreakBefore);
      EXPECT_NEAR(r.lineHeightMm, w.lineHeightMm, 0.02);
      if (w.table) {
        ASSERT_TRUE(r.table);
        const ReportTableItem& wt = *w.table;
        const ReportTableItem& rt = *r.table;
        ASSERT_EQ(rt.rows, wt.rows);
        ASSERT_EQ(rt.columns, wt.columns);
        EXPECT_EQ(rt.borders, wt.borders);
        for (int row = 0; row < wt.rows; ++row)
          for (int col = 0; col < wt.columns; ++col) {
            const ReportTableCell& wc = wt.at(row, col);
            const ReportTableCell& rc = rt.at(row, col);
            SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(col));
            EXPECT_EQ(rc.rowSpan, wc.rowSpan);
            EXPECT_EQ(rc.columnSpan, wc.columnSpan);
            if (wc.rowSpan == 0) continue;  // covered: the writer keeps nothing of it
            ASSERT_EQ(rc.items.size(), wc.items.size());
            for (std::size_t k = 0; k < wc.items.size(); ++k) {
              EXPECT_EQ(rc.items[k].paraStyle, wc.items[k].paraStyle);
              if (!wc.items[k].image.isNull()) {
                ASSERT_FALSE(rc.items[k].image.isNull());
                EXPECT_NEAR(widthMm(rc.items[k].image), widthMm(wc.items[k].image), 0.1);
              } else {
                expectSameRuns(wrote, wc.items[k], read, rc.items[k]);
              }
            }
          }
        continue;
      }
      if (w.isPicture) {
        // A drawn page comes back as an image of its true size with its
        // drawing on it.
        ASSERT_FALSE(r.image.isNull());
        EXPECT_NEAR(widthMm(r.image), 50.8, 0.1);
        EXPECT_NEAR(heightMm(r.image), 25.4, 0.1);
        EXPECT_LT(qGray(r.image.pixel(r.image.width() / 2, r.image.height() / 2)), 100);
        EXPECT_GT(qGray(r.image.pixel(r.image.width() / 2, 2)), 200);
        continue;
      }
      if (!w.image.isNull()) {
        ASSERT_FALSE(r.image.isNull());
        EXPECT_EQ(r.image.size(), w.image.size());
        EXPECT_NEAR(widthMm(r.image), 25.4, 0.1);
        EXPECT_NEAR(heightMm(r.image), 12.7, 0.1);
        EXPECT_EQ(r.paraStyle, w.paraStyle);
        continue;
      }
      EXPECT_EQ(r.paraStyle, w.paraStyle);
      expectSameRuns(wrote, w, read, r);
    }
  }
}

TEST(RtfReader, StylesOfTheSheetAreReusedAndNewOnesAdded) {
  test::qtApp();
  ReportDocument wrote;
  wrote.addParagraph("обычный", 0, 0);
  wrote.append("значение", 1);
  ReportDocument read;
  ASSERT_TRUE(ReadRtf(WriteRtf(wrote, false), read).ok);
  // The reader's document has the print sheet: the runs take its own styles.
  EXPECT_EQ(read.item(0).runs[0].style, 0);
  EXPECT_EQ(read.item(0).runs[1].style, 1);
  EXPECT_EQ(read.sheet().count(), StyleSheet::print().count());
  // A face the sheet does not have becomes a style of its own.
  ReportDocument other;
  ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard{\\f0\\fs40\\ul Big}\\par}", other).ok);
  const TextStyle& s = other.sheet().style(other.item(0).runs[0].style);
  EXPECT_EQ(s.family, QStringLiteral("Arial"));
  EXPECT_DOUBLE_EQ(s.points, 20);
  EXPECT_TRUE(s.underline);
  EXPECT_EQ(other.sheet().count(), StyleSheet::print().count() + 1);
}

TEST(RtfReader, RefusesWhatIsNotRtfOrNestsTooDeep) {
  ReportDocument doc;
  doc.addParagraph("was here", 0, 0);
  const RtfReadResult notRtf = ReadRtf("<html>Заключение</html>", doc);
  EXPECT_FALSE(notRtf.ok);
  EXPECT_FALSE(notRtf.error.empty());
  EXPECT_EQ(doc.itemCount(), 1);  // left as it was

  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) deep += '{';
  deep += "x";
  const RtfReadResult nested = ReadRtf(deep, doc);
  EXPECT_FALSE(nested.ok);
  EXPECT_NE(nested.error.find("deeper"), std::string::npos);
  // Groups within the limit are read.
  RtfReadLimits limits;
  limits.maxDepth = 8;
  EXPECT_TRUE(ReadRtf("{\\rtf1{{{{{{x}}}}}}\\par}", doc, limits).ok);
  EXPECT_EQ(doc.item(0).text(), "x");
  EXPECT_FALSE(ReadRtf("{\\rtf1{{{{{{{{x}}}}}}}}\\par}", doc, limits).ok);
}

TEST(RtfReader, ATextCutShortGivesWhatWasRead) {
  test::qtApp();
  ReportDocument wrote = sample();
  const std::string rtf = WriteRtf(wrote, false);
  ReportDocument whole;
  ASSERT_TRUE(ReadRtf(rtf, whole).ok);
  // Cut everywhere in the text part and at steps through the pictures.
  for (std::size_t n = 0; n < rtf.size(); n += n < 6000 ? 1 : 997) {
    ReportDocument part;
    const RtfReadResult res = ReadRtf(std::string_view(rtf).substr(0, n), part);
    if (n < 5) {
      EXPECT_FALSE(res.ok);
      continue;
    }
    ASSERT_TRUE(res.ok) << n;
    EXPECT_TRUE(res.truncated) << n;
    ASSERT_LE(part.itemCount(), whole.itemCount()) << n;
    // Every paragraph read whole before the cut is the written one.
    for (int i = 0; i + 1 < part.itemCount(); ++i) {
      if (!part.item(i).table) {
        EXPECT_EQ(part.item(i).text(), whole.item(i).text()) << n << " item " << i;
      }
    }
    if (n % 61 == 0) {
      QTextDocument shown;
      part.fill(shown);  // and it can be shown
    }
  }
}

std::string hex(const QByteArray& b) { return b.toHex().toStdString(); }

QByteArray png(int w, int h) {
  QImage img(w, h, QImage::Format_Grayscale8);
  img.fill(0);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

quint32 crc32(const QByteArray& data) {
  quint32 c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST(RtfReader, PicturesOverTheLimitsAreSkipped) {
  test::qtApp();
  // A PNG whose header claims more dots than a page ever has: the header's
  // size is read, the picture is not decoded.
  QByteArray big = png(4, 4);
  // Width and height are the first fields of IHDR (bytes 16..23), its CRC
  // over the chunk's type and data follows at 29.
  const quint32 w = 30000, h = 30000;
  for (int k = 0; k < 4; ++k) {
    big[16 + k] = static_cast<char>((w >> (24 - 8 * k)) & 0xFF);
    big[20 + k] = static_cast<char>((h >> (24 - 8 * k)) & 0xFF);
  }
  const quint32 crc = crc32(big.mid(12, 17));
  for (int k = 0; k < 4; ++k) big[29 + k] = static_cast<char>((crc >> (24 - 8 * k)) & 0xFF);
  ReportDocument doc;
  RtfReadResult res = ReadRtf("{\\rtf1\\pard{\\pict\\pngblip " + hex(big) + "}\\par\\pard ok\\par}", doc);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.skippedPictures, 1);
  ASSERT_GE(doc.itemCount(), 1);
  EXPECT_EQ(doc.item(doc.itemCount() - 1).text(), "ok");

  // More picture data than the limit allows.
  RtfReadLimits limits;
  limits.maxPictureBytes = 64;
  res = ReadRtf("{\\rtf1\\pard{\\pict\\pngblip " + hex(png(200, 100)) + "}\\par}", doc, limits);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.skippedPictures, 1);
  // Within the limits the same picture reads, at its goal size.
  res = ReadRtf("{\\rtf1\\pard{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + hex(png(200, 100)) + "}\\par}", doc);
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.skippedPictures, 0);
  ASSERT_EQ(doc.itemCount(), 1);
  EXPECT_NEAR(widthMm(doc.item(0).image), 25.4, 0.1);
  // A picture in the wrapper other writers put around it.
  res = ReadRtf("{\\rtf1\\pard{\\*\\shppict{\\pict\\pngblip " + hex(png(20, 10)) +
                    "}}{\\nonshppict{\\pict\\wmetafile8 0011}}\\par}",
                doc);
  ASSERT_TRUE(res.ok);
  ASSERT_EQ(doc.itemCount(), 1);
  EXPECT_EQ(doc.item(0).image.width(), 20);
  // Data that is no picture at all.
  res = ReadRtf("{\\rtf1\\pard{\\pict\\pngblip 0011223344}\\par}", doc);
  EXPECT_TRUE(res.ok);
  EXPECT_EQ(res.skippedPictures, 1);
}

TEST(RtfReader, SkipsDestinationsItDoesNotShowAndReadsUnicode) {
  ReportDocument doc;
  const RtfReadResult res = ReadRtf(
      "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Courier New;}}{\\*\\generator x;}"
      "{\\info{\\title secret}}{\\stylesheet{\\s0 Normal;}}\\pard{\\f0\\fs22 \\'c0\\uc1\\u8805?"
      "\\u-10179?\\u-8704?{\\*\\unknown hidden}\\tab end}\\par}",
      doc);
  ASSERT_TRUE(res.ok);
  ASSERT_EQ(doc.itemCount(), 1);
  EXPECT_EQ(doc.item(0).text(), "А≥\U0001F600\tend");
}

}  // namespace
}  // namespace talvesk::reports
