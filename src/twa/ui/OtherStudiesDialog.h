#pragma once
// "Список ЭКГ": the patient's other ordinary studies by number and date,
// oldest first; "Добавить" or a double click on a row chooses one. The choice
// keeps the study's number and date as values, not as the row's text.

#include <QDialog>

#include <optional>
#include <vector>

#include "twa/AlternansWorkplace.h"

class QPushButton;
class QTreeWidget;
class QWidget;

namespace talvesk::twa {

class OtherStudiesDialog : public QDialog {
  Q_OBJECT
 public:
  OtherStudiesDialog(std::vector<OtherStudy> studies, QWidget* parent = nullptr);
  // The chosen study after the dialog closed with Yes; nothing without a selection.
  const std::optional<OtherStudy>& chosen() const { return m_chosen; }

  QWidget* pnlStudies;
  QTreeWidget* lvIDStudies;
  QPushButton *RzButton1, *RzButton2;

 private:
  void choose(bool close);
  std::vector<OtherStudy> m_studies;
  std::optional<OtherStudy> m_chosen;
};

// The same list inside another window: the panel with its label and list view.
QWidget* makeOtherStudiesPanel(const std::vector<OtherStudy>& studies, QTreeWidget*& list, QWidget* parent);

}  // namespace talvesk::twa
