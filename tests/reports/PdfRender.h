#pragma once
// Printed pages read back: a region of a PDF page rendered by poppler's
// pdftoppm, for measuring millimetres on the paper. Tests skip when poppler is
// not installed.

#include <QImage>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "../journal/gui/PdfText.h"

namespace talvesk::test {

inline bool havePoppler() {
  return havePdfTools() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// The region (x, y, w, h) in dots of page `page` rendered at `dpi`; in grey
// unless `colour`.
inline QImage renderPdf(const std::filesystem::path& pdf, int dpi, int x, int y, int w, int h, int page = 1,
                        bool colour = false) {
  const auto png = pdf.parent_path() / (pdf.stem().string() + "-render");
  QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), QStringLiteral("-x"), QString::number(x),
                   QStringLiteral("-y"), QString::number(y), QStringLiteral("-W"), QString::number(w),
                   QStringLiteral("-H"), QString::number(h), QStringLiteral("-png"), QStringLiteral("-singlefile")};
  if (!colour) args.prepend(QStringLiteral("-gray"));
  args << QString::fromStdString(pdf.string()) << QString::fromStdString(png.string());
  runTool(QStringLiteral("pdftoppm"), args);
  return QImage(QString::fromStdString(png.string() + ".png"));
}

// The whole of page `page` rendered at `dpi`, in grey.
inline QImage renderPdfPage(const std::filesystem::path& pdf, int dpi, int page = 1) {
  const auto png = pdf.parent_path() / (pdf.stem().string() + "-page");
  runTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
           QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"), QStringLiteral("-singlefile"),
           QString::fromStdString(pdf.string()), QString::fromStdString(png.string())});
  // A whole A4 page at 600 dpi is more than Qt reads by default.
  QImageReader::setAllocationLimit(std::max(QImageReader::allocationLimit(), 512));
  return QImage(QString::fromStdString(png.string() + ".png"));
}

// A word of a PDF page with its box in points from the page's top-left, as
// pdftotext -bbox gives it.
struct PdfWord {
  QString text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
struct PdfPageWords {
  double width = 0, height = 0;  // points
  std::vector<PdfWord> words;
  // The first word equal to `text`, or null.
  const PdfWord* find(const QString& text) const {
    for (const PdfWord& w : words)
      if (w.text == text) return &w;
    return nullptr;
  }
};

inline std::vector<PdfPageWords> pdfWords(const std::filesystem::path& pdf) {
  const QString html = runTool(QStringLiteral("pdftotext"),
                               {QStringLiteral("-bbox"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
  std::vector<PdfPageWords> pages;
  static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  for (const QString& chunk : html.split(QStringLiteral("</page>"))) {
    const QRegularExpressionMatch m = page.match(chunk);
    if (!m.hasMatch()) continue;
    PdfPageWords p;
    p.width = m.captured(1).toDouble();
    p.height = m.captured(2).toDouble();
    for (auto it = word.globalMatch(chunk, m.capturedEnd()); it.hasNext();) {
      const QRegularExpressionMatch w = it.next();
      QString text = w.captured(5);
      text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
      text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      p.words.push_back({text, w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                         w.captured(4).toDouble()});
    }
    pages.push_back(std::move(p));
  }
  return pages;
}

}  // namespace talvesk::test
