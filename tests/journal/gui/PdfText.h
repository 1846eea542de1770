#pragma once
// What a PDF file says, through poppler's command-line tools: the text of each
// page (pdftotext) and the page size (pdfinfo). Tests skip when the tools are
// not installed.

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace talvesk::test {

inline bool havePdfTools() {
  return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline QString runTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, laid out as on the page.
inline QStringList pdfPages(const std::filesystem::path& file) {
  QStringList pages = runTool(QStringLiteral("pdftotext"),
                              {QStringLiteral("-layout"), QString::fromStdString(file.string()), QStringLiteral("-")})
                          .split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Width and height of the first page in points.
inline std::optional<QSizeF> pdfPageSize(const std::filesystem::path& file) {
  const QString info = runTool(QStringLiteral("pdfinfo"), {QString::fromStdString(file.string())});
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  if (!m.hasMatch()) return std::nullopt;
  return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Prints through `print` onto A4 pages of a PDF file (closed when this
// returns); what `print` returned.
template <class Print>
int printToPdf(const std::filesystem::path& file, Print&& print) {
  QPdfWriter pdf(QString::fromStdString(file.string()));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  return print(pdf);
}

}  // namespace talvesk::test
