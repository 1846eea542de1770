/*
 * Builds three modal dialogs on a study and the entry functions that run them. Each entry
 * constructs its dialog on the stack, calls prepare() to fill it and hands it to the modal runner.
 * In the code and comment dialogs the save button asks for a work connection, stores through the
 * functions of DoctorWindows and accepts on success, so an accepted result means stored. The
 * comparison viewer just displays a conclusion loaded beforehand. The dialogs share the
 * workstation's current record by reference.
 */
#include "conclusion/ui/DoctorWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/FirebirdWorkDatabase.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

// The swatches of the first code: the colours of text styles 9 to 13 after white.
constexpr int kSwatchColours[6] = {0xFFFFFF, 12615680, 170303, 3830900, 16512, 0x0000FF};

// A label does not paint its own background by default; without auto-fill the palette colour would
// not show. The caller's layout takes ownership of the label.
QLabel* swatch(int colour) {
  auto* label = new QLabel;
  label->setFixedSize(11, 11);
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, settingColour(colour));
  label->setPalette(p);
  return label;
}

// The setting's number is turned into a colour by settingColour(), and its name() gives the
// #rrggbb form that the style sheet expects.
void setBackground(QTextEdit* view, int colour) {
  view->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1; }").arg(settingColour(colour).name()));
}

// A box titled `title` holding a tool bar over `editor`.
QGroupBox* editorBox(const QString& title, const std::vector<QPushButton*>& tools, QTextEdit* editor) {
  // The widgets get their parents from the layouts, so whoever places the box in a window owns
  // everything in it. The stretch keeps the buttons at the left.
  auto* box = new QGroupBox(title);
  auto* bar = new QHBoxLayout;
  for (QPushButton* b : tools) bar->addWidget(b);
  bar->addStretch();
  auto* layout = new QVBoxLayout(box);
  layout->addLayout(bar);
  layout->addWidget(editor);
  return box;
}

// The connection is asked for at each save rather than held by the dialog. The lambda keeps a
// reference to the state, which must outlive the window.
StudyWindowContext studyContext(app::WorkstationState& state, TPacientInfo& record) {
  return {record, [&state](QString* error) { return app::workConnection(state, error); }, state.messages()};
}

}  // namespace

// ---- doctor codes ----

TFDocCode::TFDocCode(StudyWindowContext context, QWidget* parent) : QDialog(parent), m_ctx(std::move(context)) {
  setWindowTitle(QStringLiteral("Код врача"));
  RzRadioGroup1 = new QButtonGroup(this);
  RzRadioGroup2 = new QButtonGroup(this);
  auto* group1 = new QGroupBox(QStringLiteral(" 1"));
  auto* grid1 = new QGridLayout(group1);
  // The button ids are the entry numbers 0 to 5 that firstCodeEntry() and firstCodeOf() translate,
  // so the order of the rows must not change on its own.
  for (int i = 0; i < 6; ++i) {
    auto* b = new QRadioButton;
    b->setProperty("object", i + 2);  // the tactic table entry
    RzRadioGroup1->addButton(b, i);
    grid1->addWidget(swatch(kSwatchColours[i]), i, 0);
    grid1->addWidget(b, i, 1);
  }
  auto* group2 = new QGroupBox(QStringLiteral(" 2     Код врача"));
  auto* column2 = new QVBoxLayout(group2);
  const std::vector<QString> texts = secondCodeTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto* b = new QRadioButton(texts[i]);
    // Entries carry their index plus 2, in step with secondCodeTexts(), which starts at tactic
    // text 2: entry 0 holds 2 and entry 5 holds 7. The undetermined entry has no tactic text and
    // holds 0.
    b->setProperty("object", static_cast<int>(i) == kUndeterminedEntry ? 0 : static_cast<int>(i) + 2);
    RzRadioGroup2->addButton(b, static_cast<int>(i));
    column2->addWidget(b);
  }
  Button1 = new QPushButton(QStringLiteral("OK"));
  Button2 = new QPushButton(QStringLiteral("Отмена"));
  auto* groups = new QHBoxLayout;
  groups->addWidget(group1);
  groups->addWidget(group2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* all = new QVBoxLayout(this);
  all->addLayout(groups);
  all->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TFDocCode::ok);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the buttons that match the stored codes: code 12 selects entry 2, code 0 entry 0. Both
// groups therefore have a checked button when ok() reads them.
void TFDocCode::prepare(int conclusionTabsHeight) {
  RzRadioGroup1->button(firstCodeEntry(m_ctx.record.DoctorCode1))->setChecked(true);
  RzRadioGroup2->button(secondCodeEntry(m_ctx.record.DoctorCode2))->setChecked(true);
  // The size must be settled before the position is worked out from width() and height().
  adjustSize();
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen with tabs 200 high, a window of 400 by 300 goes to x = 1520 and y =
    // 580.
    move(area.width() - width(), area.height() - conclusionTabsHeight - height());
  }
}

// A missing connection and a refused store end the same way: the reason is shown and the dialog
// stays open with its choice, so the doctor can try again.
void TFDocCode::ok() {
  QString error;
  db::Connection* c = m_ctx.workDatabase(&error);
  if (c == nullptr || !storeDoctorCodes(*c, m_ctx.record, RzRadioGroup1->checkedId(), RzRadioGroup2->checkedId(), &error)) {
    m_ctx.messages.error("Код врача не сохранен: " + error.toStdString());
    return;
  }
  accept();
}

// ---- urgent-case comment ----

TFComment::TFComment(StudyWindowContext context, app::DoctorChoice& doctors, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(context)), m_doctors(doctors) {
  setWindowTitle(QStringLiteral("Комментарий"));
  RzBitBtnAlign2 = new QPushButton(QStringLiteral("Сброс"));
  RzBitBtnAlign2->setToolTip(
      QStringLiteral("Сбросить все изменения и вернуться \r\nк тексту компьютерного заключения"));
  BtnSave = new QPushButton(QStringLiteral("Сохранить"));
  BtnClose = new QPushButton(QStringLiteral("Закрыть"));
  rvDoctorDecision = new QTextEdit;
  auto* all = new QVBoxLayout(this);
  all->addWidget(editorBox(QStringLiteral("Комментарий"), {RzBitBtnAlign2, BtnSave, BtnClose}, rvDoctorDecision));
  connect(RzBitBtnAlign2, &QPushButton::clicked, this, [this] {
    rvDoctorDecision->clear();
    rvDoctorDecision->document()->setModified(true);
  });
  connect(BtnSave, &QPushButton::clicked, this, &TFComment::save);
  // Closing with this button also empties the comment held in the doctors' choice, so text from an
  // earlier urgent case is not carried along. The rejected result makes editCitoComment() return
  // false.
  connect(BtnClose, &QPushButton::clicked, this, [this] {
    m_doctors.CitoComment.clear();
    reject();
  });
}

// The dialog starts empty; a comment already stored for the study is not loaded.
void TFComment::prepare(int backgroundColour) {
  rvDoctorDecision->clear();
  setBackground(rvDoctorDecision, backgroundColour);
}

// storeCitoComment() receives the document itself and also updates the doctors' choice. After an
// error the text stays in the editor for another try.
void TFComment::save() {
  QString error;
  db::Connection* c = m_ctx.workDatabase(&error);
  if (c == nullptr || !storeCitoComment(*c, static_cast<int>(m_ctx.record.PacientNum), *rvDoctorDecision->document(),
                                        m_doctors, &error)) {
    m_ctx.messages.error("Комментарий не сохранен: " + error.toStdString());
    return;
  }
  accept();
}

// ---- the comparison ECG's conclusion ----

TFDocDecision::TFDocDecision(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Врачебное заключение"));
  BtnClose = new QPushButton(QStringLiteral("Закрыть"));
  rvDoctorDecision = new QTextEdit;
  auto* all = new QVBoxLayout(this);
  all->addWidget(editorBox(QStringLiteral("Врачебное заключение"), {BtnClose}, rvDoctorDecision));
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Clears what an earlier call showed, then loads the conclusion with the sheet whose background
// the view has just been given, so text and view colours match. Read-only is switched on at the
// end, which leaves the reader able to select and copy.
void TFDocDecision::prepare(const std::string& conclusion, const StyleSheetSpec& sheet) {
  rvDoctorDecision->setReadOnly(false);
  rvDoctorDecision->clear();
  setBackground(rvDoctorDecision, sheet.colours.background);
  loadDocumentBytes(*rvDoctorDecision->document(), conclusion, sheet);
  rvDoctorDecision->setReadOnly(true);
}

// ---- entries ----

bool editDoctorCodes(app::WorkstationState& state, int conclusionTabsHeight, QWidget* parent,
                     const ModalRunner& runModal) {
  // The runner is a parameter, so a caller can drive the prepared window without blocking on a
  // real modal loop.
  TFDocCode window(studyContext(state, state.Talv_DB().Pacient()), parent);
  window.prepare(conclusionTabsHeight);
  return runModal(window) == QDialog::Accepted;
}

// Besides the row in the database, a save fills CitoComment in state.doctors(), where the caller
// can pick it up.
bool editCitoComment(app::WorkstationState& state, QWidget* parent, const ModalRunner& runModal) {
  TFComment window(studyContext(state, state.Talv_DB().Pacient()), state.doctors(), parent);
  window.prepare(state.Settings().BackgroundColor);
  return runModal(window) == QDialog::Accepted;
}

// The checks run from cheap to costly: view and mode first, then the connection, then the load.
// Each one that fails ends the call before a window is created.
void showComparisonDecision(app::WorkstationState& state, bool comparisonView, int displayMode, QWidget* parent,
                            const ModalRunner& runModal) {
  TPacientInfo& comparison = state.Talv_DB().Pacient4Di();
  if (!comparisonDecisionWanted(comparisonView, comparison.PacientNum, displayMode)) return;
  QString error;
  db::Connection* c = app::workConnection(state, &error);
  if (c == nullptr) {
    state.messages().error("Врачебное заключение не прочитано: " + error.toStdString());
    return;
  }
  // The load puts the document into comparison, which prepare() reads below. It reports its own
  // failures, so nothing more is said here.
  if (loadComparisonDecision(*c, comparison, state.messages()) != ComparisonDecision::Loaded) return;
  // Built for its settings alone, so the viewer gets the same colours and size option as the
  // conclusion editor.
  const DecisionEditorContext editor = editorContext(state);
  TFDocDecision window(parent);
  window.prepare(comparison.ConclusionDocument,
                 {StyleSheet::WorkPlace, editor.settings.colours, editor.settings.IncreaseDataForm});
  runModal(window);
}

}  // namespace talvesk::conclusionui
