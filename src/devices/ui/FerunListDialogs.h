#pragma once
// The cardiograph ECG list dialogs: TFFerunECGList, in which the user checks
// the second family's ECGs to download, and the plain list TFFerunList.

#include <QDialog>
#include <cstdint>
#include <vector>

class QListWidget;
class QPushButton;

namespace talvesk::devices {

class TFFerunECGList : public QDialog {
  Q_OBJECT
 public:
  explicit TFFerunECGList(QWidget* parent = nullptr);

  // An entry: the ECG number, ". " and for models 1 and 3 the recording's date and time.
  void addEntry(int ecgNumber, const QString& dateTime = {});
  void clearEntries();
  // Sizing, caption, and with ViewServer 1 the top at 20 and only the last entry checked.
  void prepareToShow(std::int16_t model, int viewServer);
  std::vector<int> checkedNumbers() const;

  QListWidget* clFerun06ECG = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnDeselectAll = nullptr;
  QPushButton* BtnSelectAll = nullptr;
  QPushButton* BtnSaveESelectedECGs = nullptr;

 private:
  void checkAll(bool checked);
};

class TFFerunList : public QDialog {
  Q_OBJECT
 public:
  explicit TFFerunList(QWidget* parent = nullptr);
  QListWidget* ECGList = nullptr;
  QPushButton* RzButton1 = nullptr;
  QPushButton* RzButton2 = nullptr;
};

}  // namespace talvesk::devices
