#pragma once
// The archive window's widgets: the conditions panel "Условия поиска", the
// findings box, the study number field, the count line and the study list.
// They show a KatalogController and forward every action to it; no rule of
// the archive lives here.

#include <QComboBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include "archive/KatalogController.h"
#include "archive/KatalogShowRules.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {

class KatalogView : public QWidget {
  Q_OBJECT
 public:
  // The birth year's boxes go to `messages` (none: not shown).
  KatalogView(KatalogController& controller, QWidget* parent = nullptr, app::IMessages* messages = nullptr);

  KatalogController& controller() { return m_controller; }
  // Shows the controller's list, count line and current study again.
  void refresh();
  // The studies of the rows selected in the list, in list order.
  std::vector<int> selectedStudies() const;
  // Column widths for the list's width.
  void sizeColumns();
  // The settings read at each show: visibility of the controls and colours.
  void setShowSettings(const KatalogShowSettings& s);
  // Refills the doctor, area and department lists from the controller.
  void fillPickLists();

  QGroupBox* conditionsPanel() const { return m_conditions; }
  QLineEdit* eFIO;
  QLineEdit* eBirthYear;
  QComboBox* eGender;
  QLineEdit* edCard;
  QCheckBox* chStartDate;
  QDateEdit* eStartDate;
  QCheckBox* chEndDate;
  QDateEdit* eEndDate;
  QCheckBox* chTalvesk3;
  QCheckBox* chOnlyConsult;
  QCheckBox* chInternet;         // "Сервер": the one-patient list adds the centre's studies
  QPushButton* btnViewArchive;   // "Городской архив": the search of the centre's archive
  QCheckBox* chNotShowClearRecords;
  QComboBox* eDoctor;
  QComboBox* eArea;
  QGroupBox* grOtdel;
  QComboBox* eOtdel;
  QWidget* Panel5;
  QSpinBox* RzNumericEdit3;
  QPushButton* RzBitBtn11;
  QLabel* stResult;
  QToolButton* btnResult;
  QPushButton* btnSearch;
  QPushButton* btnClearAll;
  QLabel* LblPacientNum;
  QLineEdit* ePacientNum;
  QLabel* LblPacientCount;
  QTableView* lvStArchive;
  QPushButton* btnSelect;
  QPushButton* btnCancel;

 signals:
  void openedInWorkPlace();
  void viewArchiveRequested();
  void comparisonChosen(bool chosen);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void applyConditions();
  void search();
  void open();
  void emptyConditionControls();
  void applyShowSettings();

  KatalogController& m_controller;
  app::IMessages* m_messages = nullptr;
  QGroupBox* m_conditions;
  KatalogShowSettings m_show;
};

}  // namespace talvesk::archive
