#pragma once
// The converter's command line. Only the first argument chooses what the
// program does; it is compared trimmed and upper-cased, so "-copy" and
// "-COPY" are the same switch.
//
//   (nothing, or anything else)   the window "Конвертирование"
//   -COPY source target           copies the studies of the database file
//                                 source into target; later arguments ignored
//   -COPY with fewer files        "Введите обязательные параметры", ends
//   -CORR folder                  corrects the structure of folder/W12.fdb
//   -CORR, or -CORR with two or   corrects the database of the program's
//   more further arguments        data folder (dtafb)

#include <QString>
#include <QStringList>

namespace talvesk::converter {

enum class StartMode {
  Window,
  Copy,
  CopyWithoutFiles,
  Correct,
};

struct Invocation {
  StartMode mode = StartMode::Window;
  QString source;  // Copy: a database file
  QString target;  // Copy: a database file, made from the template when missing
  QString folder;  // Correct: the data folder whose W12.fdb is corrected
};

// The text shown when "-COPY" lacks its files.
inline const QString kMissingParameters = QStringLiteral("Введите обязательные параметры");

// `arguments` as the program received them, without the program's own name;
// `dataFolder` is the program's data folder (the default of "-CORR").
Invocation parseCommandLine(const QStringList& arguments, const QString& dataFolder);

bool isUnattended(const Invocation& invocation);

}  // namespace talvesk::converter
