/*
 * Locates a list's ini file, reads it into display rows, and turns a row's first column or an
 * announcement's text back into a study number, with one integer parser behind both conversions.
 */
#include "archive/AnswerList.h"

#include "core/IniFile.h"
#include "tele/ConsultationQueueFiles.h"

namespace talvesk::archive {
namespace fs = std::filesystem;

fs::path AnswerListFile(const fs::path& dataPath, const QString& listName) {
  return tele::fileInAnyCase(dataPath, (listName + QStringLiteral(".ini")).toStdString());
}

std::vector<AnswerListRow> ReadAnswerList(const fs::path& file) {
  std::vector<AnswerListRow> rows;
  std::error_code ec;
  // The error_code overload does not throw on a file system error, so a path that can't be checked
  // gives an empty list too.
  if (!fs::exists(file, ec)) return rows;
  const IniFile ini(file);
  const std::vector<std::string> sections = ini.sections();
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    auto text = [&](const char* key) { return QString::fromStdString(ini.readString(*it, key)); };
    rows.push_back({QString::number(ini.readInteger(*it, "ID", 0)), text("FIO"), text("DateTime"),
                    QString::number(ini.readInteger(*it, "GR", 0)), text("POL")});
  }
  return rows;
}

std::optional<int> StudyNumberOf(const QString& firstColumn) {
  bool ok = false;
  // Empty or overflowing text leaves ok false. A sign is accepted, so "-5" yields -5 and the range
  // is the caller's concern.
  const int n = firstColumn.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

bool ListOpensStudies(const QString& listName) {
  return listName == QLatin1String(kAnswerListAnswers) || listName == QLatin1String(kAnswerListQueue);
}

std::optional<int> StudyOfAnswerText(const QString& text) {
  QString t = text.trimmed();
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  // Trimming came first, so a leading blank can't cut the text to nothing: " 125 abc" becomes
  // "125".
  if (blank >= 0) t = t.left(blank);
  return StudyNumberOf(t);
}

}  // namespace talvesk::archive
