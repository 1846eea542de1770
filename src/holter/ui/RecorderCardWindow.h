#pragma once
// The modal window "Записи на SD карте": the recorder card's fragments,
// newest first, and "Считать запись", which reads the selected one into a
// long-recording study (or opens the study read before in the Holter viewer).
// The logic is RecorderCardModel's; the window shows it and its progress.

#include <QDialog>

#include <memory>
#include <string>

#include "holter/RecorderCardModel.h"

class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace talvesk::app {
class IMessages;
class WorkstationState;
}  // namespace talvesk::app

namespace talvesk::holter {

class RecorderCardWindow : public QDialog {
  Q_OBJECT
 public:
  // `model` is filled already.
  RecorderCardWindow(std::unique_ptr<RecorderCardModel> model, app::IMessages& messages, QWidget* parent = nullptr);

  RecorderCardModel& model() { return *m_model; }
  QTreeWidget* list() const { return m_list; }
  QPushButton* readButton() const { return m_read; }
  QProgressBar* progress() const { return m_progress; }
  // The folder of the last study read (the workstation's current long
  // recording), empty before.
  const std::filesystem::path& lastStudyFolder() const { return m_lastFolder; }

  // "Считать запись": does nothing without a selected row.
  void readSelectedFragment();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillList();

  std::unique_ptr<RecorderCardModel> m_model;
  app::IMessages& m_messages;
  QTreeWidget* m_list = nullptr;
  QPushButton* m_read = nullptr;
  QProgressBar* m_progress = nullptr;
  std::filesystem::path m_lastFolder;
};
using TfmPocketTraceLoader = RecorderCardWindow;

// The card named by `DiskName` of section [options] of ecg.ini (a block device
// or an image file), the work database and the program's folders: the window
// with its list read, or nullptr with the reason (the card's own texts among
// them).
std::unique_ptr<RecorderCardWindow> makeRecorderCardWindow(app::WorkstationState& state, QWidget* parent,
                                                           std::string* error);

// The patients window's recorder commands. "Остановить запись": the recorder
// named in PortName.ini of the settings folder is asked for its battery and
// mode and stopped while it records; every answer and a failure are shown.
void StopRecorderRecording(app::WorkstationState& state);
// "Начать запись": the recorder's start program of the program folder with
// the parameters 0 1 2 1, awaited.
void StartRecorderProgram(app::WorkstationState& state);

}  // namespace talvesk::holter
