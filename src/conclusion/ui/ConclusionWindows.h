#pragma once
// The widgets of the doctor's conclusion windows. They only show the logic
// classes and hand every action to them: the conclusion editor TFEditDecision,
// its template chooser TFSelTemplate and the doctor chooser TFDocSelect.

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "conclusion/ui/DecisionEditor.h"
#include "conclusion/ui/DoctorWindows.h"

namespace talvesk::app {
class WindowRegistry;
class WorkstationState;
}  // namespace talvesk::app

namespace talvesk::conclusionui {

// Runs a modal dialog; tests answer at once.
using ModalRunner = std::function<int(QDialog&)>;
int execModal(QDialog& dialog);

class TFSelTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit TFSelTemplate(QWidget* parent = nullptr);
  // FormShow: the templates at the left, the first one highlighted.
  void prepare(const std::vector<settingsui::TemplateItem>& templates);
  const TemplateChooser& chooser() const { return m_chooser; }

  QTreeWidget* lvTemplates;
  QTreeWidget* lvSelTemplates;
  QPushButton* AddTempl;
  QPushButton* DelSelTempls;
  QPushButton* RzButton1;
  QPushButton* RzButton2;

 private:
  void refreshChosen();
  TemplateChooser m_chooser;
};

class TFEditDecision : public QDialog {
  Q_OBJECT
 public:
  TFEditDecision(DecisionEditorContext context, QWidget* parent = nullptr, ModalRunner runModal = execModal);
  // FormShow: both views rebuilt from the record.
  void prepare(const DecisionShowOptions& options);
  DecisionEditorModel& model() { return m_model; }

  QPushButton* RzBitBtnAlign2;
  std::array<QToolButton*, 4> BtnTextStyle{};
  QPushButton* BtnAddTemplate;
  QPushButton* BtnSave;
  QPushButton* BtnClose;
  QTextEdit* rvDoctorDecision;
  QTextEdit* rvProtocol;
  // The views' popup menus.
  QMenu* PMProtocols;
  QAction* N14;        // "Копировать"
  QAction* N15;        // "Копировать как текст"
  QMenu* PMDecision;
  QAction* MenuItem1;  // "Копировать"
  QAction* MenuItem2;  // "Копировать как текст"
  QAction* N1;         // "Вставить"

 protected:
  // Closing with unsaved changes asks whether to save them.
  void reject() override;

 private:
  void styleButtonClicked(int button);
  void caretMoved();
  void addTemplate();
  void refreshButtons();
  void refreshMenus();
  DecisionEditorModel m_model;
  ModalRunner m_runModal;
  QButtonGroup* m_styles;
  TFSelTemplate* m_chooser = nullptr;
  bool m_closing = false;
};

// The work place's entry: shows the editor for the current record modally
// and tells whether the doctor saved (DecisionSaved).
bool editDoctorDecision(app::WorkstationState& state, const DecisionShowOptions& options, QWidget* parent,
                        const ModalRunner& runModal = execModal);

class TFDocSelect : public QDialog {
  Q_OBJECT
 public:
  TFDocSelect(std::unique_ptr<DoctorChooser> chooser, QWidget* parent = nullptr);
  DoctorChooser& chooser() { return *m_chooser; }
  void showEvent(QShowEvent* event) override;
  void refreshList();

  QComboBox* cbDoctorsList;
  QPushButton* RzButton1;
  QLineEdit* edFIO;
  QPushButton* RzButton3;

 private:
  std::unique_ptr<DoctorChooser> m_chooser;
};

// The menu's doctor chooser.
void registerWindows(app::WindowRegistry& windows);

}  // namespace talvesk::conclusionui
