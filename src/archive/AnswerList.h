#pragma once
// The lists of the consultation's studies that the archive window shows
// ("Поступившие", "Неотвеченные", "Отправленные"): an ini file of the data
// folder per list, one section per study at the centre, shown last section
// first; a study opened from the list is named by its first column.

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace talvesk::archive {

// The list names the archive window's menu items set.
inline constexpr const char* kAnswerListAnswers = "Answer";
inline constexpr const char* kAnswerListQueue = "Queue";
inline constexpr const char* kAnswerListDescribed = "Described";

// "<name>.ini" in the data folder, in whatever case it stands there.
std::filesystem::path AnswerListFile(const std::filesystem::path& dataPath, const QString& listName);

struct AnswerListRow {
  QString id, fio, dateTime, birthYear, gender;  // ID, FIO, DateTime, GR, POL
};
// The rows in reverse file order; none for a missing file.
std::vector<AnswerListRow> ReadAnswerList(const std::filesystem::path& file);

// The study number of a row's first column; none for a text that is no integer.
std::optional<int> StudyNumberOf(const QString& firstColumn);
// Only the answers and the queue open a study; the sent list opens nothing.
bool ListOpensStudies(const QString& listName);
// The study number of an announcement's text: the text up to its first blank.
std::optional<int> StudyOfAnswerText(const QString& text);

}  // namespace talvesk::archive
