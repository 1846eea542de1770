/*
 * Runs the doctor's conclusion editor on two text documents: the computer conclusion, and the
 * doctor's own text built from the record. show() fills both and must run before editing; style
 * buttons, templates and reset() then change the doctor's document. save() turns that document
 * into bytes in the shared record, stores them through the work database and, for studies copied
 * from another database, passes them on to writeToSource(). closeQuery() relies on the document's
 * modified flag, which show() and a successful save() clear. The template chooser keeps its own
 * lists and reaches the editor through the callback given to addTemplate().
 */
#include "conclusion/ui/DecisionEditor.h"

#include <QByteArray>

#include <algorithm>

#include "core/ErrorLog.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "database/store/DecisionHistory.h"
#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// Login name that editorContext() pairs with the DBAdminPassword setting when it opens a source
// database.
constexpr const char* kSourceUser = "GCLWYB";

// The size is passed explicitly, so a zero byte inside the stored document does not cut it short.
QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// ---- template chooser ----

void TemplateChooser::show(std::vector<settingsui::TemplateItem> templates) {
  m_templates = std::move(templates);
  m_chosen.clear();
  m_selected.clear();
}

// Adding a template that is already chosen does nothing, so each one appears once, in the order of
// adding. Both lists grow together; SelectedTemplates() reads m_selected.
void TemplateChooser::add(int highlighted) {
  if (highlighted < 0 || highlighted >= static_cast<int>(m_templates.size())) return;
  const settingsui::TemplateItem& t = m_templates[static_cast<std::size_t>(highlighted)];
  if (std::find(m_selected.begin(), m_selected.end(), t) != m_selected.end()) return;
  m_selected.push_back(t);
  m_chosen.push_back(t);
}

// Removing index 1 from A, B, C leaves A, C, and the copy keeps m_selected in the same order as
// the visible list.
void TemplateChooser::remove(int index) {
  if (index < 0 || index >= static_cast<int>(m_chosen.size())) return;
  m_chosen.erase(m_chosen.begin() + index);
  m_selected = m_chosen;
}

// With nothing chosen, the highlighted row becomes the whole selection; with -1 the selection
// stays empty and addTemplate() inserts nothing.
void TemplateChooser::ok(int highlighted) {
  if (m_selected.empty() && highlighted >= 0 && highlighted < static_cast<int>(m_templates.size()))
    m_selected = {m_templates[static_cast<std::size_t>(highlighted)]};
}

// ---- editor ----

EditorMenuState editorMenuState(bool hasSelection, bool clipboardHasText) {
  // Text on the clipboard without a selection gives {true, false, true}: the menu is there, with
  // paste enabled and copying disabled.
  return {hasSelection || clipboardHasText, hasSelection, clipboardHasText};
}

// In the format string MM is the month and mm the minutes; swapping their case would still compile
// but print the wrong values.
QString signatureLine(const std::string& doctor, const QDateTime& when) {
  return QStringLiteral("Врач: ") + QString::fromStdString(doctor) + QStringLiteral("  ") +
         when.toString(QStringLiteral("dd/MM/yy HH:mm"));
}

// m_templates is built from m_ctx because the parameter has already been moved from. This depends
// on m_ctx being declared before m_templates in the class.
DecisionEditorModel::DecisionEditorModel(DecisionEditorContext context)
    : m_ctx(std::move(context)), m_templates(m_ctx.dataDir, m_ctx.messages) {}

StyleSheetSpec DecisionEditorModel::windowSheet() const {
  return {StyleSheet::Window, m_ctx.settings.colours, m_ctx.settings.IncreaseDataForm};
}

StyleSheetSpec DecisionEditorModel::workPlaceSheet() const {
  return {StyleSheet::WorkPlace, m_ctx.settings.colours, m_ctx.settings.IncreaseDataForm};
}

// A stored doctor's conclusion takes precedence over the edit mode. Without one, mode 1 starts
// from the computer conclusion and any other mode from an empty document.
void DecisionEditorModel::show(const DecisionShowOptions& options) {
  m_templates.load();
  m_templateButton = !m_templates.items().empty();
  m_saved = false;
  m_saveCaption = options.consultationAnswer ? QStringLiteral("Отправить") : QStringLiteral("Сохранить");

  m_protocol.clear();
  fillComputerConclusion(m_protocol, m_ctx.lines, windowSheet());

  m_editor.clear();
  if (options.hasDoctorConclusion)
    loadDocumentBytes(m_editor, m_ctx.record.ConclusionDocument, workPlaceSheet());
  else if (options.EditDoctorDecisionMode == 1)
    fillComputerConclusion(m_editor, m_ctx.lines, workPlaceSheet());
  if (m_editor.isEmpty()) {
    // What the doctor types into the empty editor is of text style 0, in the
    // conclusion's colour on the view's background, before any style button.
    QTextCursor c(&m_editor);
    c.setBlockCharFormat(textStyle(0, workPlaceSheet()));
  }
  // Filling the document counts as a change in Qt, so the flag is cleared last; otherwise
  // closeQuery() would ask about text nobody has edited.
  m_editor.setModified(false);
  m_saveEnabled = true;
}

// Numbers outside the range are pulled to its ends: 7 acts as 3 and -1 as 0.
void DecisionEditorModel::applyStyleButton(QTextCursor& cursor, int button) {
  applyTextStyle(cursor, std::clamp(button, 0, 3), workPlaceSheet());
}

// Text in a style beyond the buttons' range, such as a signature or a heading style, shows button
// 0 as pressed.
int DecisionEditorModel::pressedStyleButton(const QTextCursor& cursor) {
  const int style = textStyleOf(cursor.charFormat());
  return style >= 1 && style <= 3 ? style : 0;
}

// Finds the item's position by equality, because select() takes an index, and then reads the lines
// that select() left in m_templates. The lines "ab" and "cd" give "ab cd "; an item no longer in
// the list gives an empty string.
QString DecisionEditorModel::templateText(const settingsui::TemplateItem& item) {
  const auto& items = m_templates.items();
  const auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) return {};
  m_templates.select(static_cast<int>(it - items.begin()));
  QString text;
  for (const std::string& line : m_templates.lines) text += QString::fromStdString(line) + QLatin1Char(' ');
  return text;
}

// The list is loaded again on each call, so template changes made since show() are picked up. With
// no templates, without a chooser callback or after Cancel, the document is left alone.
void DecisionEditorModel::addTemplate(QTextCursor& cursor, const Chooser& choose) {
  m_templates.load();
  if (m_templates.items().size() == 1) {
    insertFramedTexts(cursor, {templateText(m_templates.items().front())}, workPlaceSheet());
    return;
  }
  if (m_templates.items().size() < 2 || !choose) return;
  const auto chosen = choose(m_templates.items());
  if (!chosen || chosen->empty()) return;
  std::vector<QString> texts;
  for (const settingsui::TemplateItem& t : *chosen) texts.push_back(templateText(t));
  insertFramedTexts(cursor, texts, workPlaceSheet());
}

// Answer 0 is the first button, "Да"; any other answer leaves the text untouched. The flag is set
// afterwards so that closing still offers to save the restored text.
void DecisionEditorModel::reset() {
  const auto answer = m_ctx.messages.ask(
      "Очистить все внесенные изменения и вернуться \nк исходному тексту компьютерного заключения?", {"Да", "Нет"});
  if (answer != 0) return;
  // The computer conclusion's items in the editor's own style sheet.
  loadDocumentBytes(m_editor, saveDocumentBytes(m_protocol), workPlaceSheet());
  m_editor.setModified(true);
  m_saveEnabled = true;
}

// The order matters: sign a copy, store it, and after success bring the editor and the flags in
// line. The source database comes after the local save, so a failure there does not undo it or
// change the result.
bool DecisionEditorModel::save() {
  // The signature goes into a copy first: a save that fails leaves the
  // editor as the doctor left it, so that a second try signs only once.
  std::unique_ptr<QTextDocument> signedDoc(m_editor.clone());
  const std::string doctor = m_ctx.signingDoctor ? m_ctx.signingDoctor() : std::string();
  const bool sign = m_ctx.settings.DoctorZaklPodpis && !doctor.empty();
  // The line is built once and used for both the stored copy and the editor, so they carry the
  // same minute even if the clock moves on during the save.
  const QString signature = sign ? signatureLine(doctor, m_ctx.store.now()) : QString();
  if (sign) appendParagraph(*signedDoc, signature, kSignatureTextStyle, kRightParagraph, workPlaceSheet());

  TPacientInfo& record = m_ctx.record;
  // SaveDecision() takes the document from the record, so the new bytes must go in before the
  // call; the old ones are kept to put back if it fails.
  const std::string previous = record.ConclusionDocument;
  record.ConclusionDocument = saveDocumentBytes(*signedDoc);
  QString error;
  db::Connection* work = m_ctx.workDatabase ? m_ctx.workDatabase(&error) : nullptr;
  if (work == nullptr ||
      !store::SaveDecision(*work, record, QString::fromStdString(doctor), std::string(), m_ctx.store, &error)) {
    record.ConclusionDocument = previous;
    m_ctx.messages.error("Врачебное заключение не сохранено: " + error.toStdString());
    return false;
  }

  if (sign) {
    // Switching undo off clears Qt's undo stack and keeps the signature out of it, so the doctor
    // cannot undo back past a signed save.
    m_editor.setUndoRedoEnabled(false);
    appendParagraph(m_editor, signature, kSignatureTextStyle, kRightParagraph, workPlaceSheet());
    m_editor.setUndoRedoEnabled(true);
    // The editor now holds exactly what was stored.
    record.ConclusionDocument = saveDocumentBytes(m_editor);
  }
  // Appending the signature marks the document as modified, so the flag is cleared after it.
  m_editor.setModified(false);
  m_saved = true;

  if (m_ctx.settings.program == 2 && !record.OriginDatabase.empty() && record.OriginStudyID > 0) writeToSource();

  // The edition is already stored by now, so a failed reload goes to the log and save() still
  // returns true.
  QString reloadError;
  if (!store::LoadDecision(*work, record, &reloadError)) MyExceptionLog().Add("(decision) " + reloadError.toStdString());
  return true;
}

// Called by save() after the local store has succeeded. Two ids are involved: OriginStudyID names
// the row in the source database, PacientNum the row in the work database.
void DecisionEditorModel::writeToSource() {
  TPacientInfo& record = m_ctx.record;
  std::unique_ptr<db::Connection> source =
      m_ctx.openSource ? m_ctx.openSource(QString::fromStdString(record.OriginDatabase)) : nullptr;
  // An unreachable source database leaves the local save as it stands.
  if (!source) return;
  {
    // The block ends the query and the transaction on the source before the work database is used
    // again.
    db::Transaction t(*source);
    db::Query q(*source, "UPDATE study SET decision = :decision WHERE id = :id");
    q.bind(QStringLiteral("decision"), bytesOf(record.ConclusionDocument))
        .bind(QStringLiteral("id"), static_cast<int>(record.OriginStudyID));
    QString error;
    // The first step that fails supplies the message and the later ones are skipped, so commit is
    // reached after a successful UPDATE.
    if (!t.isActive()) error = t.error();
    else if (!q.exec()) error = q.error();
    else if (!t.commit()) error = t.error();
    if (!error.isEmpty()) {
      m_ctx.messages.error("Заключение не передано в базу " + record.OriginDatabase + ": " + error.toStdString());
      return;
    }
  }
  QString error;
  db::Connection* work = m_ctx.workDatabase(&error);
  if (work == nullptr) return;
  // The transfer mark is set after the source has committed, so a failed transfer never marks the
  // study.
  db::Query q(*work, "UPDATE study SET cons = 1 WHERE id = :id");
  q.bind(QStringLiteral("id"), static_cast<int>(record.PacientNum));
  if (!q.exec()) m_ctx.messages.error("Отметка о передаче заключения не сохранена: " + q.error().toStdString());
}

// "Да" closes if save() succeeds, so a refused save keeps the window and its text. "Нет" closes
// without saving; any other answer keeps the window open.
bool DecisionEditorModel::closeQuery() {
  if (!modified()) return true;
  const auto answer = m_ctx.messages.ask("Текст заключения был изменен\nСохранить текст врачебного заключения?",
                                         {"Да", "Нет", "Отмена"});
  if (answer == 0) return save();
  return answer == 1;
}

// The context refers to the current record, its lines and the messages, and two of its callbacks
// capture the state by reference, so the state must outlive it. The settings and the password are
// copied: a later change takes effect with a new context.
DecisionEditorContext editorContext(app::WorkstationState& state) {
  const settings::EcgSettings& s = state.Settings();
  DecisionEditorSettings settings;
  settings.colours = {s.BackgroundColor, s.DecisionBasicColor, s.DecisionDetail1Color, s.DecisionDetail2Color};
  settings.IncreaseDataForm = s.IncreaseDataForm;
  settings.DoctorZaklPodpis = s.DoctorZaklPodpis;
  settings.program = s.program;
  store::StoreSettings storeSettings;
  storeSettings.InstitutionName = QString::fromStdString(state.config().InstitutionName);
  const QString password = QString::fromStdString(s.DBAdminPassword);
  return DecisionEditorContext{
      state.Talv_DB().Pacient(),
      state.Talv_DB().Lines(),
      state.messages(),
      state.config().DataPath,
      settings,
      [&state] { return state.doctors().SigningDoctor; },
      [&state](QString* error) { return app::workConnection(state, error); },
      [password](const QString& name) {
        QString error;
        return db::Connection::open({name, QString::fromLatin1(kSourceUser), password}, &error);
      },
      storeSettings};
}

}  // namespace talvesk::conclusionui
