#pragma once
// The first family's download window: the count of recordings, the download
// into a check list on a worker thread (the window stays responsive and
// nothing re-enters the download), and browsing and editing the entries
// through an entry editor the caller hands in.

#include <QWidget>
#include <functional>
#include <memory>

#include "devices/CardiographSave.h"
#include "devices/FerunDownload.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QThread;

namespace talvesk::devices {

// The patient entry fields the window fills from a record and writes back;
// the window lays the editor's widget out under its list and owns it then.
class IFerunEntryEditor {
 public:
  virtual ~IFerunEntryEditor() = default;
  virtual QWidget* widget() = 0;
  virtual void showRecord(const TPacientInfo& record) = 0;
  virtual void storeRecord(TPacientInfo& record) = 0;
  // The field a refused record's message sends the user to.
  virtual void focusField(EntryField) {}
};

// The end of a save click in either window: false when the click ends there
// (nothing checked, or a refused record, which is then selected and shown,
// warned of and its field focused); a failure is warned of and the click goes
// on to its end.
bool saveReachedTheEnd(const SaveOutcome& out, QListWidget& list, const std::function<void()>& showSelected,
                       const std::function<void(const QString&)>& warn, IFerunEntryEditor& editor);

class TFRegFerun : public QWidget {
  Q_OBJECT
 public:
  TFRegFerun(IFerunComm* comm, std::uint8_t port, IFerunEntryEditor& editor, QWidget* parent = nullptr);
  ~TFRegFerun() override;

  // 0 no link, 1 no recording, 2 recordings present (the shell's mode switch).
  int ConnectFerun();
  // What the window shows before a download.
  void prepare();

  // Warnings go here (a message box unless the caller sets it).
  std::function<void(const QString&)> warn;
  // Back to the main menu (no link, Отмена).
  std::function<void()> ReturnToMenu;
  // The program may not be closed while a download runs (false at its start, true at its end).
  std::function<void(bool)> setCloseAllowed;
  // Where the checked ECGs are stored, and the conflict dialog's answer at a
  // study the city archive holds already.
  std::function<IDownloadedStudyStore*()> studyStore;
  std::function<DuplicateChoice()> askDuplicate;

  FerunDownload& download() { return m_download; }
  bool loading() const { return m_loading; }

  QLabel* LblECGCount = nullptr;
  QPushButton* BtnLoadECGs = nullptr;
  QPushButton* RzButton1 = nullptr;
  QPushButton* BtnSaveESelectedECGs = nullptr;
  QPushButton* BtnCancel = nullptr;
  QWidget* PnlList = nullptr;
  QListWidget* ECGList = nullptr;
  QWidget* PnlSave = nullptr;
  QPushButton* BtnOK = nullptr;

 public slots:
  void BtnLoadECGsClick();
  void ECGListClick();
  void BtnOkClick();
  void BtnSaveESelectedECGsClick();

 signals:
  void downloadFinished();

 private:
  void ShowSelectedECG();
  void entryRead(const QString& text, bool failed, int position);
  void finishDownload(bool linked);
  void setControlsEnabled(bool enabled);

  FerunDownload m_download;
  IFerunEntryEditor& m_editor;
  bool m_loading = false;
  QThread* m_worker = nullptr;
};

}  // namespace talvesk::devices
