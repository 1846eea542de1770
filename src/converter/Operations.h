#pragma once
// The converter's twenty operations: their numbers, the captions of their
// buttons and of the operations dialog, the dialog rows each one shows and
// the folders it starts with.

#include <QList>
#include <QString>

namespace talvesk::converter {

// Which side gets the program's data folder when the dialog opens.
enum class DefaultFolder {
  None,  // both fields keep what they hold
  From,  // "Из: " gets the data folder, "В: " is cleared
  To,    // "Из: " is cleared, "В: " gets the data folder
};

struct OperationInfo {
  int number = 0;
  QString buttonCaption;
  QString dialogCaption;
  bool keepNumbering = false;  // the row "Сохранять нумерацию"
  bool from = false;           // "Из: " with its folder and "Browse..."
  bool to = false;             // "В: "
  bool dateRange = false;      // "Все ЭКГ", "С: ", "По: "
  bool progressBar = false;
  bool criticalOnly = false;   // "только критические" in the From row
  bool sendingList = false;    // "Номер посылки" with its list in the From row
  bool copySettings = false;   // "Настройки" in the From row
  DefaultFolder defaults = DefaultFolder::None;
};

// The operations in the order of the main window's buttons, top to bottom.
const QList<OperationInfo>& operationTable();

// The operation of a number; nullptr for a number outside 1 to 20.
const OperationInfo* findOperation(int number);

// The operations dialog's two folder fields, kept from one opening to the next.
struct FolderFields {
  QString from;
  QString to;
};

// What the dialog does to its folder fields when it opens for `number`:
// with the data folder present (`dataFolder` not empty) the operation's
// default side gets it and the other side is cleared.
void applyDefaultFolders(int number, const QString& dataFolder, FolderFields& fields);

// The structure correction's number, which "-CORR" runs.
inline constexpr int kStructureCorrection = 3;
// The copy of a sending to the city archive, whose dialog lists the sendings.
inline constexpr int kCityArchiveCopy = 18;

}  // namespace talvesk::converter
