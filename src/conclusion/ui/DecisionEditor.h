#pragma once
// The doctor's conclusion editor without a screen: the computer conclusion
// (read-only) and the doctor's document, the four text-style buttons, the
// conclusion templates of Templates.xml, the reset to the computer
// conclusion, and the save as a new edition of the study's conclusion
// history (signed when the settings ask for it, and also written into the
// database the study came from when `program` is 2).
//
// A save that the work database refuses tells the doctor, keeps the document
// in the editor as it was and leaves the record's conclusion and the study
// row unchanged.

#include <QDateTime>
#include <QString>
#include <QTextDocument>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conclusion/ui/DecisionDocument.h"
#include "core/PacientInfo.h"
#include "database/store/StoreContext.h"
#include "settingsui/ConclusionTemplates.h"
#include "shell/AppMessages.h"

namespace talvesk::db {
class Connection;
}
namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::conclusionui {

using ConnectionSource = std::function<db::Connection*(QString* error)>;
// Opens the database a study was copied from ("host:path"); nullptr when it
// cannot be reached.
using SourceOpener = std::function<std::unique_ptr<db::Connection>(const QString& name)>;

struct DecisionEditorSettings {
  DecisionColours colours;
  bool IncreaseDataForm = false;
  bool DoctorZaklPodpis = false;  // sign every save
  int program = 0;                // 2: also write into the study's source database
};

// What the editor works on and with.
struct DecisionEditorContext {
  TPacientInfo& record;                       // the current record
  const store::ZaklLineLists& lines;          // the computer conclusion's lines
  app::IMessages& messages;
  std::filesystem::path dataDir;              // the folder of Templates.xml
  DecisionEditorSettings settings;
  std::function<std::string()> signingDoctor; // the signing doctor's name, empty when none
  ConnectionSource workDatabase;
  SourceOpener openSource;
  store::StoreSettings store;                 // the institution name and the clock of the editions
};

// How the work place shows the editor.
struct DecisionShowOptions {
  bool hasDoctorConclusion = false;  // the study has a doctor's conclusion (its tab is enabled)
  int EditDoctorDecisionMode = 0;    // 0 create, 1 edit
  bool consultationAnswer = false;   // the study is a consultation case to be answered
};

// The template chooser: the templates at the left, the chosen ones at the right.
class TemplateChooser {
 public:
  void show(std::vector<settingsui::TemplateItem> templates);
  const std::vector<settingsui::TemplateItem>& templates() const { return m_templates; }
  const std::vector<settingsui::TemplateItem>& chosen() const { return m_chosen; }
  // ">>>" with entry `highlighted` of the left list (-1: none).
  void add(int highlighted);
  // "<<<" with entry `index` of the right list (-1: none).
  void remove(int index);
  // "OK": without a chosen template the highlighted one is taken.
  void ok(int highlighted);
  // The chosen templates in the order of the right list (each by its element,
  // so two templates that carry the same number stay two).
  const std::vector<settingsui::TemplateItem>& SelectedTemplates() const { return m_selected; }

 private:
  std::vector<settingsui::TemplateItem> m_templates;
  std::vector<settingsui::TemplateItem> m_chosen;
  std::vector<settingsui::TemplateItem> m_selected;
};

class DecisionEditorModel {
 public:
  explicit DecisionEditorModel(DecisionEditorContext context);

  QTextDocument& editor() { return m_editor; }
  QTextDocument& protocol() { return m_protocol; }
  StyleSheetSpec windowSheet() const;
  StyleSheetSpec workPlaceSheet() const;

  // The showing: rebuilds both documents from the record.
  void show(const DecisionShowOptions& options);
  bool templateButtonVisible() const { return m_templateButton; }
  QString saveCaption() const { return m_saveCaption; }
  bool saveEnabled() const { return m_saveEnabled; }
  void documentChanged() { m_saveEnabled = true; }
  bool modified() const { return m_editor.isModified(); }
  bool DecisionSaved() const { return m_saved; }

  // Style button `button` (0..3) on the editor's cursor.
  void applyStyleButton(QTextCursor& cursor, int button);
  // The style button shown pressed for the caret.
  static int pressedStyleButton(const QTextCursor& cursor);

  // "Добавить шаблон": one template goes in at once; with several, `choose`
  // shows the chooser and gives the chosen templates (nothing on Cancel).
  using Chooser = std::function<std::optional<std::vector<settingsui::TemplateItem>>(
      const std::vector<settingsui::TemplateItem>&)>;
  void addTemplate(QTextCursor& cursor, const Chooser& choose);
  // A template's lines joined into one text, each line followed by a blank.
  QString templateText(const settingsui::TemplateItem& item);

  // "Сброс": after a confirmation the editor holds the computer conclusion again.
  void reset();

  // "Сохранить"; false when nothing was stored (the doctor has been told).
  bool save();

  // Closing: with unsaved changes asks whether to save; false keeps the window open.
  bool closeQuery();

 private:
  void writeToSource();

  DecisionEditorContext m_ctx;
  QTextDocument m_editor;
  QTextDocument m_protocol;
  settingsui::ConclusionTemplates m_templates;
  bool m_templateButton = false;
  bool m_saveEnabled = false;
  bool m_saved = false;
  QString m_saveCaption = QStringLiteral("Сохранить");
};

// The popup menus of the two views: the computer conclusion's ("Копировать",
// "Копировать как текст") is there only while text is selected; the editor's
// ("Копировать", "Копировать как текст", "Вставить") is there while text is
// selected or the clipboard holds text, its copy items enabled with a
// selection and "Вставить" with text on the clipboard.
struct EditorMenuState {
  bool attached = false;
  bool copyEnabled = false;
  bool pasteEnabled = false;
};
inline bool protocolMenuAttached(bool hasSelection) { return hasSelection; }
EditorMenuState editorMenuState(bool hasSelection, bool clipboardHasText);

// The signature line of a save: "Врач: " name, two blanks and "DD/MM/YY HH:NN".
QString signatureLine(const std::string& doctor, const QDateTime& when);

// The context of the program's editor on the workstation's state (the current
// record, its conclusion lines, the settings and the work database).
DecisionEditorContext editorContext(app::WorkstationState& state);

}  // namespace talvesk::conclusionui
