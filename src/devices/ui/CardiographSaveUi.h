#pragma once
// What both cardiograph windows share: their entry panel, and of the save "Записать выбранные ЭКГ в
// базу": the conflict dialog TFInpType that answers for a study the city
// archive holds already, and the save of the entries checked in a window's list.

#include <QDialog>

#include <functional>
#include <vector>

#include "devices/CardiographSave.h"

class QBoxLayout;
class QListWidget;
class QPushButton;

namespace talvesk::devices {

// The lower part both windows share: the entry list over the editor's
// widget and the panel of "Сохранить", under the window's top bar.
struct EntryPanel {
  QWidget* PnlList;
  QListWidget* ECGList;
  QWidget* PnlSave;
  QPushButton* BtnOK;
};
EntryPanel layOutEntryPanel(QWidget& window, QBoxLayout* topBar, QWidget* editor);

// The conflict dialog; its result is the answer's one-byte code.
class TFInpType : public QDialog {
  Q_OBJECT
 public:
  explicit TFInpType(QWidget* parent = nullptr);
  static DuplicateChoice choiceOf(int result);
};

// The checked lines of `list` become the entries' checks, then the entries
// are saved through `store`; a missing store fails with a reason.
SaveOutcome saveListedEntries(QListWidget& list, std::vector<FerunEntry>& entries, IDownloadedStudyStore* store,
                              const std::function<DuplicateChoice()>& askDuplicate);

}  // namespace talvesk::devices
