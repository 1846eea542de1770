#pragma once
// The small dialogs of the patients window's long-recording, batch and
// symptom commands.

#include <QDialog>

#include <filesystem>
#include <utility>

class QCheckBox;
class QTreeWidget;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace talvesk::holter {

// "Изменить комментарий": one edit line with the comment.
class TFChangeDlitComment : public QDialog {
  Q_OBJECT
 public:
  TFChangeDlitComment(const QString& comment, QWidget* parent = nullptr);
  QLineEdit* edComment;
};

// "Группа пациентов": the patient id range of a group run.
class TFPacGroup : public QDialog {
  Q_OBJECT
 public:
  explicit TFPacGroup(QWidget* parent = nullptr);
  QSpinBox* From;
  QSpinBox* ToN;
  QCheckBox* CheckBox1;  // " перезаписывать коды врача"
};

// "Симптомы, помогающие в интерпретации": the study's two symptom numbers
// (1..4 of the list; "Отсутствуют" ticked, or nothing, stores none). Only two
// symptoms are kept, as the study row has two places for them.
class TFAnamnez : public QDialog {
  Q_OBJECT
 public:
  TFAnamnez(int anam1, int anam2, QWidget* parent = nullptr);
  QListWidget* CheckList;
  std::pair<int, int> symptoms() const;
};

struct BatchState;

// " Результаты обработки" ("Предыд. обработки"): the run files of the data
// folder; the selected one becomes the previous run (kept in ecg.ini
// [options] predzfile) or the last one, or is deleted.
class TFSelectResult : public QDialog {
  Q_OBJECT
 public:
  TFSelectResult(std::filesystem::path dataPath, BatchState& state, QWidget* parent = nullptr);
  QTreeWidget* lvObrRes;
  void choosePrevious();  // "Выбрать пред."
  void chooseLast();      // "Выбрать посл."
  void deleteSelected();  // "Удалить"
  void refill();

 private:
  std::string selectedName() const;
  std::filesystem::path m_dataPath;
  BatchState& m_state;
};

}  // namespace talvesk::holter
