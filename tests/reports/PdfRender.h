#pragma once
// Printed pages read back: a region of a PDF page rendered by poppler's
// pdftoppm, for measuring millimetres on the paper. Tests skip when poppler is
// not installed.

#include <QImage>
#include <QStandardPaths>

#include <filesystem>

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

}  // namespace talvesk::test
