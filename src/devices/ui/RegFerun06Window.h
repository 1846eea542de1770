#pragma once
// The second family's download window: the list dialog of the ECGs the
// cardiograph holds shortly after the window shows, the download of the
// chosen ones, browsing and editing them through the entry editor, the erase
// of the cardiograph's memory, and the save of the checked ECGs as studies.
// While the download runs the window takes no input, so nothing re-enters it.

#include <QWidget>

#include <functional>
#include <memory>

#include "devices/Ferun06Download.h"
#include "devices/ui/CardiographSaveUi.h"
#include "devices/ui/RegFerunWindow.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace talvesk::devices {

class TFFerunECGList;

class TFRegFerun06 : public QWidget {
  Q_OBJECT
 public:
  TFRegFerun06(Ferun06Factory factory, std::int16_t model, std::uint8_t port, IFerunEntryEditor& editor,
               QWidget* parent = nullptr);
  ~TFRegFerun06() override;

  // 0 no link, 1 no ECG stored, 2 the list dialog filled.
  int ConnectFerun06();

  // Replaceable for tests: the modal run of a dialog (its result), warnings,
  // information, the Yes/No question (true for Yes), the conflict dialog.
  std::function<int(QDialog&)> runModal;
  std::function<void(const QString&)> warn, inform;
  std::function<bool(const QString&)> askYesNo;
  std::function<DuplicateChoice()> askDuplicate;
  // Where the checked ECGs are stored; nothing: the save fails with a reason.
  std::function<IDownloadedStudyStore*()> studyStore;
  // Working mode 0; the archive opened on a study (ViewServer 1 after a save).
  std::function<void()> toMainMenu;
  std::function<void(int studyNumber)> openStudyInArchive;
  std::function<void(bool)> setCloseAllowed;
  int ViewServer = 0;

  Ferun06Download& download() { return m_download; }
  TFFerunECGList& listDialog() { return *FFerunECGList; }

  QLabel* LblECGCount = nullptr;
  QPushButton* BtnClearECG = nullptr;
  QPushButton* BtnSaveESelectedECGs = nullptr;
  QPushButton* BtnCancel = nullptr;
  QWidget* PnlList = nullptr;
  QListWidget* ECGList = nullptr;
  QWidget* PnlSave = nullptr;
  QPushButton* BtnOK = nullptr;
  QTimer* DelayTimer = nullptr;
  TFFerunECGList* FFerunECGList = nullptr;

  bool ShowSavedStudy = false;
  int FirstSavedStudyNum = 0;

 public slots:
  void DelayTimerTimer();
  void BtnLoadECGsClick();
  void BtnClearECGClick();
  void ECGListClick();
  void BtnOkClick();
  void BtnSaveESelectedECGsClick();
  void ReturnToMenu();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowSelectedECG();
  void StoreShownEntry();
  void setBusy(bool busy);

  Ferun06Download m_download;
  IFerunEntryEditor& m_editor;
  bool m_loading = false;
};

}  // namespace talvesk::devices
