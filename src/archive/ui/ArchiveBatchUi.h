#pragma once
// The windows around the archive's batch operations: the progress window
// with its cancel button, the "Печать" notice that closes by itself, and the
// menu "Доп. операции" of the archive window.

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QToolButton>

#include "archive/ArchiveBatch.h"

namespace talvesk::app {
class IMessages;
}

namespace talvesk::archive {

class KatalogController;

// A modal progress window; "Отмена" cancels the batch before its next study.
class BatchProgressDialog final : public IBatchProgress {
 public:
  BatchProgressDialog(const QString& text, QWidget* parent);
  ~BatchProgressDialog() override;
  void start(int count) override;
  void setPercent(int percent) override;
  bool cancelled() override;
  void finish() override;
  QProgressDialog* dialog() { return m_dialog; }

 private:
  QPointer<QProgressDialog> m_dialog;
};

// "Печать": one line and OK; closes by itself after `closeAfterMs`.
class TFDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit TFDialog(const QString& text, QWidget* parent = nullptr, int closeAfterMs = 3000);
};

// The operations' questions and messages as the program's boxes.
ArchiveOperationsUi widgetOperationsUi(app::IMessages& messages, QWidget* parent);

// The menu's entries that open patient windows; each returns true when the
// list changed.
struct OperationsDialogs {
  // "Изменить данные исследования": the patient data dialog over the current
  // study; true when it was saved.
  std::function<bool()> editStudyData;
  // "Привязать к пациенту": the chosen patient's id, 0 when none was chosen.
  std::function<int()> choosePatientToAttach;
  // "Обработать отобранные ЭКГ": processes one study of the list as an ECG
  // of its patient's series. Not set: the menu has no such entry.
  std::function<bool(int studyId, int patientId, QString* error)> processStudy;
  // "Копирование ЭКГ": the copy window over the current list. Not set: the
  // menu has no such entry.
  std::function<void()> copyStudies;
  // "Печатать отобранные ЭКГ": prints one study; the selected studies of the
  // list in list order. Not set: the menu has no such entry.
  std::function<bool(int studyId, QString* error)> printStudy;
  std::function<std::vector<int>()> selectedStudies;
  // "Выгрузка данных": the listed studies into a workbook. Not set: no entry.
  std::function<void(const std::vector<int>& studies)> exportStudies;
};

// The menu button "Доп. операции": deleting the current study, then the list
// rebuilt in its mode; editing the current study's patient data; moving the
// current study to another patient, then the list of all studies; processing
// every study of the list behind a progress window, a failing study named with
// its number; the copy window. `changed` runs after the list changed.
QToolButton* makeOperationsButton(ArchiveOperations& operations, KatalogController& controller,
                                  OperationsDialogs dialogs, std::function<void()> changed, QWidget* parent);

}  // namespace talvesk::archive
