#pragma once
// "Список": the one modal pick list behind every reference button of the
// patient windows. It shows a PickList (PatientEntry.h) as numbered radio
// items in columns, or the symptoms as a check list, and reports the chosen
// position; "Печатать вручную" (diagnoses only) reports -1.

#include <QDialog>

#include <array>
#include <optional>

#include "archive/PatientEntry.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QWidget;

namespace talvesk::archive {

class TFTalvLists : public QDialog {
  Q_OBJECT
 public:
  explicit TFTalvLists(QWidget* parent = nullptr);

  // Fills the window for a kind from its source names.
  void SetListKind(ListKind kind, const QStringList& source = {});
  void SetChosenIndex(int position);
  int GetChosenIndex() const;
  const PickList& list() const { return m_list; }
  // The symptom ticks (kind 4), kept between symptom uses.
  std::array<bool, 5>& symptomTicks() { return m_ticks; }
  void setDiagnosisNumber(const QString& text);  // "первого " or "второго "

  // Shows the window modally; the chosen position, or nothing on cancel.
  std::optional<int> choose(int preselected);

  QGridLayout* ListGrid = nullptr;
  QListWidget* chAnamnez = nullptr;
  QWidget* pnlDiagnosys = nullptr;
  QLabel* lblDgnNumber = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnInput = nullptr;
  QPushButton* BtnCancel = nullptr;
  QButtonGroup* items = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void symptomTicked(int row);

  PickList m_list;
  QWidget* m_grid = nullptr;
  QScrollArea* m_scroll = nullptr;
  std::array<bool, 5> m_ticks{};
  int m_chosen = 0;
  bool m_filling = false;
};

// The position the list window kept when "Печатать вручную" was last pressed.
int& ManualInputIndex();

}  // namespace talvesk::archive
