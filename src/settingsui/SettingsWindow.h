#pragma once
// The settings window's widget: the page tree on the left, the current page in
// a group box titled with its caption, and the buttons "Закрыть", "Применить",
// "ОК" and "Проверка заголовка". It only shows the presenter's form and hands
// every action to it; the show sequence runs on every showing.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

#include "settingsui/ConclusionTemplates.h"
#include "settingsui/SettingsPresenter.h"

namespace talvesk::app {
class WindowRegistry;
class WorkstationState;
}  // namespace talvesk::app

namespace talvesk::settingsui {

class TFNewSetup : public QDialog {
  Q_OBJECT
 public:
  // `headerCheck` runs the cardiomodule header check and returns its report
  // (nothing when the cardiomodule is not the USB one).
  TFNewSetup(SettingsContext& context, int screenWidth, QWidget* parent = nullptr,
             std::function<std::optional<std::string>()> headerCheck = {},
             WorkstationRegistration::ServerFactory serverFactory = {});

  SettingsPresenter& presenter() { return m_presenter; }
  QTreeWidget* TreeSetup;
  QGroupBox* PnlSetup;
  QStackedWidget* PageControlSetup;
  QPushButton *BtnClose, *BtnSaveConfig, *BtnOk, *BtnGetHeader, *BtnUpdate;

  // Shows the form's values in the controls.
  void refresh();
  // The centre's experts' list for the default expert; empty: no "Выбрать".
  SettingsPresenter::ExpertChooser expertChooser;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildPages();
  QWidget* page(int index);
  void selectPage(int index);
  void addDictionaryPage(int pageIndex, int dictionary);
  void addColourButtons(QWidget* host, int first, int last);
  void addTemplatesPage();
  void addBookProtocolPage();
  // On entering the book-protocol page: the layout into its two editors.
  void showBookProtocol();
  // The controls preset from the style at the caret of the chosen part's editor.
  void showStyleAtCaret();
  // The controls' style applied to the paragraph at the caret.
  void applyStyle();

  SettingsPresenter m_presenter;
  ConclusionTemplates m_templates;
  SettingsContext& m_ctx;
  std::function<std::optional<std::string>()> m_headerCheck;
  std::vector<QWidget*> m_pages;
  std::vector<QTreeWidgetItem*> m_nodes;
  std::vector<std::function<void()>> m_refreshers;
  bool m_inTreeChange = false;
  // The book-protocol page.
  QTextEdit *m_header = nullptr, *m_conclusion = nullptr;
  QButtonGroup *m_part = nullptr, *m_styleButtons = nullptr;
  QComboBox *m_size = nullptr, *m_font = nullptr, *m_align = nullptr;
};

// What the program registers: "6. Настройка системы" opens the settings window.
// `thermalPrinter` receives the print density a save changes (nullptr: none).
void registerWindows(app::WindowRegistry& windows, IThermalPrinter* thermalPrinter = nullptr);

// The older settings window TFSetup over the workstation's settings, modally
// (the patients window's "Настройки").
void showOlderSettingsWindow(app::WorkstationState& state, QWidget* parent);

}  // namespace talvesk::settingsui
