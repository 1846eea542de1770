/*
 * Builds the Qt dialogs for editing a doctor's conclusion, picking templates for it and choosing
 * the describing doctor, and connects their signals to logic objects that hold the data.
 * Constructors create widgets and connections once; prepare, or showEvent in the doctor chooser,
 * then loads the logic object and redraws the widgets from it. The editor's views work directly on
 * documents obtained from its model, and button states are read back from that model. Template
 * picking is nested: the editor gives the model a callback, which runs the chooser through the
 * injected ModalRunner and returns the picks.
 */
#include "conclusion/ui/ConclusionWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"

namespace talvesk::conclusionui {
namespace {

QTreeWidget* templateList() {
  auto* list = new QTreeWidget;
  list->setColumnCount(1);
  list->setHeaderLabels({QStringLiteral("Название")});
  list->setColumnWidth(0, 330);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

// Rows are appended in vector order, so a row number can serve as an index into the same list held
// by the chooser. Refilling drops the current row.
void fillList(QTreeWidget* list, const std::vector<settingsui::TemplateItem>& items) {
  list->clear();
  for (const settingsui::TemplateItem& t : items) {
    auto* item = new QTreeWidgetItem(list, {QString::fromStdString(t.name)});
    item->setData(0, Qt::UserRole, t.number);
  }
}

// Gives -1 when no row is current; the click handlers pass that on to the chooser unchanged.
int currentRow(QTreeWidget* list) {
  QTreeWidgetItem* item = list->currentItem();
  return item ? list->indexOfTopLevelItem(item) : -1;
}

// "Абв" in text style i on the views' background, outlined.
QIcon styleGlyph(const QTextCharFormat& format, const QColor& background) {
  QFont font = format.font();
  const QFontMetrics metrics(font);
  // The 7 extra pixels hold the text's offset and the frame: an advance of 30 gives a width of 37,
  // with text from 4 to 34. The max keeps the height at least 1, since a painter cannot draw on a
  // null pixmap.
  const QSize size(metrics.horizontalAdvance(QStringLiteral("Абв")) + 7, std::max(1, metrics.height() - 2));
  QPixmap pixmap(size);
  pixmap.fill(background);
  QPainter p(&pixmap);
  p.setPen(Qt::magenta);
  // A one-pixel pen covers width + 1 pixels, hence the -1 that keeps the right and bottom edges
  // inside the pixmap.
  p.drawRect(0, 0, size.width() - 1, size.height() - 1);
  p.setFont(font);
  p.setPen(format.foreground().color());
  // The y coordinate is the baseline; it sits one pixel higher because the pixmap is two pixels
  // lower than the font's height.
  p.drawText(QPoint(4, metrics.ascent() - 1), QStringLiteral("Абв"));
  return QIcon(pixmap);
}

// "Копировать как текст": the selection alone, as plain text.
void copyAsText(QTextEdit* view) {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  // Qt separates paragraphs in selectedText with U+2029, which plain-text targets would not take
  // as a line break.
  clipboard->setText(view->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

// A view without its menu offers none at all.
void attachMenu(QTextEdit* view, bool attached) {
  // Only CustomContextMenu makes the view emit customContextMenuRequested, the signal that opens
  // the popup in the editor.
  view->setContextMenuPolicy(attached ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

}  // namespace

// The result is the dialog's own result code; addTemplate compares it with QDialog::Accepted, so a
// replacement runner must return the same codes.
int execModal(QDialog& dialog) { return dialog.exec(); }

// ---- template chooser ----

TFSelTemplate::TFSelTemplate(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Выбор шаблона заключений"));
  lvTemplates = templateList();
  lvSelTemplates = templateList();
  AddTempl = new QPushButton(QStringLiteral(">>>"));
  DelSelTempls = new QPushButton(QStringLiteral("<<<"));
  RzButton1 = new QPushButton(QStringLiteral("OK"));
  RzButton2 = new QPushButton(QStringLiteral("Отмена"));
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("   Шаблоны заключений  ")));
  left->addWidget(lvTemplates);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(AddTempl);
  middle->addWidget(DelSelTempls);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("   Выбранные шаблоны заключений  ")));
  right->addWidget(lvSelTemplates);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left);
  lists->addLayout(middle);
  lists->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RzButton1);
  buttons->addWidget(RzButton2);
  auto* all = new QVBoxLayout(this);
  all->addLayout(lists);
  all->addLayout(buttons);
  connect(AddTempl, &QPushButton::clicked, this, [this] {
    // The chosen list lives in the chooser; the right-hand widget is only redrawn from it after
    // each change.
    m_chooser.add(currentRow(lvTemplates));
    refreshChosen();
  });
  connect(DelSelTempls, &QPushButton::clicked, this, [this] {
    m_chooser.remove(currentRow(lvSelTemplates));
    refreshChosen();
  });
  connect(RzButton1, &QPushButton::clicked, this, [this] {
    // Must run before accept(): addTemplate reads SelectedTemplates as soon as the modal run ends.
    m_chooser.ok(currentRow(lvTemplates));
    accept();
  });
  connect(RzButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelTemplate::prepare(const std::vector<settingsui::TemplateItem>& templates) {
  // Comes first because refreshChosen draws what the chooser holds. The editor reuses one dialog,
  // so this runs again for each showing.
  m_chooser.show(templates);
  fillList(lvTemplates, templates);
  refreshChosen();
  if (lvTemplates->topLevelItemCount() > 0) lvTemplates->setCurrentItem(lvTemplates->topLevelItem(0));
  lvTemplates->setFocus();
}

void TFSelTemplate::refreshChosen() { fillList(lvSelTemplates, m_chooser.chosen()); }

// ---- editor ----

TFEditDecision::TFEditDecision(DecisionEditorContext context, QWidget* parent, ModalRunner runModal)
    : QDialog(parent), m_model(std::move(context)), m_runModal(std::move(runModal)) {
  setWindowTitle(QStringLiteral("Редактор врачебного заключения"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
  setMinimumSize(600, 492);

  RzBitBtnAlign2 = new QPushButton(QStringLiteral("Сброс"));
  RzBitBtnAlign2->setToolTip(
      QStringLiteral("Сбросить все изменения и вернуться \r\nк тексту компьютерного заключения"));
  BtnAddTemplate = new QPushButton(QStringLiteral("Добавить шаблон"));
  BtnSave = new QPushButton(QStringLiteral("Сохранить"));
  BtnClose = new QPushButton(QStringLiteral("Закрыть"));
  auto* toolBar = new QHBoxLayout;
  toolBar->addWidget(RzBitBtnAlign2);
  m_styles = new QButtonGroup(this);
  m_styles->setExclusive(true);
  const StyleSheetSpec sheet = m_model.workPlaceSheet();
  for (int i = 0; i < 4; ++i) {
    auto* b = new QToolButton;
    b->setCheckable(true);
    // Painted once, with the sheet in force at construction.
    b->setIcon(styleGlyph(textStyle(i, sheet), settingColour(sheet.colours.background)));
    // Uses the pixmap's own size, so the glyph is not scaled down to the style's default icon
    // size.
    b->setIconSize(b->icon().availableSizes().value(0));
    BtnTextStyle[static_cast<std::size_t>(i)] = b;
    // The group id equals the text style number 0 to 3 shown on the button; styleButtonClicked
    // receives this id and caretMoved looks buttons up by it.
    m_styles->addButton(b, i);
    toolBar->addWidget(b);
  }
  toolBar->addStretch();
  toolBar->addWidget(BtnAddTemplate);
  toolBar->addWidget(BtnSave);
  toolBar->addWidget(BtnClose);

  rvDoctorDecision = new QTextEdit;
  // The view edits the model's document itself, so no text is copied back before saving.
  rvDoctorDecision->setDocument(&m_model.editor());
  rvProtocol = new QTextEdit;
  rvProtocol->setDocument(&m_model.protocol());
  rvProtocol->setReadOnly(true);

  auto* doctorBox = new QGroupBox(QStringLiteral("Врачебное заключение"));
  auto* doctorLayout = new QVBoxLayout(doctorBox);
  doctorLayout->addLayout(toolBar);
  doctorLayout->addWidget(rvDoctorDecision);
  auto* protocolBox = new QGroupBox(QStringLiteral("Компьютерное заключение"));
  protocolBox->setFixedHeight(163);
  auto* protocolLayout = new QVBoxLayout(protocolBox);
  protocolLayout->addWidget(rvProtocol);
  auto* all = new QVBoxLayout(this);
  all->addWidget(doctorBox, 1);
  all->addWidget(protocolBox);

  PMProtocols = new QMenu(this);
  N14 = PMProtocols->addAction(QStringLiteral("Копировать"));
  N15 = PMProtocols->addAction(QStringLiteral("Копировать как текст"));
  PMDecision = new QMenu(this);
  MenuItem1 = PMDecision->addAction(QStringLiteral("Копировать"));
  MenuItem2 = PMDecision->addAction(QStringLiteral("Копировать как текст"));
  N1 = PMDecision->addAction(QStringLiteral("Вставить"));
  connect(N14, &QAction::triggered, this, [this] {
    // QTextEdit::copy does nothing without a selection; clearing first means the old content does
    // not survive in that case.
    QApplication::clipboard()->clear();
    rvProtocol->copy();
  });
  connect(N15, &QAction::triggered, this, [this] { copyAsText(rvProtocol); });
  connect(MenuItem1, &QAction::triggered, this, [this] {
    QApplication::clipboard()->clear();
    rvDoctorDecision->copy();
  });
  connect(MenuItem2, &QAction::triggered, this, [this] { copyAsText(rvDoctorDecision); });
  connect(N1, &QAction::triggered, rvDoctorDecision, &QTextEdit::paste);
  for (QTextEdit* view : {rvProtocol, rvDoctorDecision}) {
    // Both pointers are captured by value below because they are loop locals. The signal's point
    // is in viewport coordinates for a scroll area, so the viewport has to map it.
    QMenu* menu = view == rvProtocol ? PMProtocols : PMDecision;
    connect(view, &QWidget::customContextMenuRequested, menu,
            [view, menu](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });
    connect(view, &QTextEdit::selectionChanged, this, &TFEditDecision::refreshMenus);
  }
  // The clipboard outlives the dialog; naming this as receiver ends the connection when the dialog
  // is destroyed.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TFEditDecision::refreshMenus);

  // idClicked does not fire for setChecked, so caretMoved can press a button without applying its
  // style to the text.
  connect(m_styles, &QButtonGroup::idClicked, this, &TFEditDecision::styleButtonClicked);
  connect(rvDoctorDecision, &QTextEdit::cursorPositionChanged, this, &TFEditDecision::caretMoved);
  // textChanged also reports changes made by code, not just typing. Prepare and the reset handler
  // therefore call refreshButtons after the model call, which replaces the state set here by the
  // model's answer.
  connect(rvDoctorDecision, &QTextEdit::textChanged, this, [this] {
    m_model.documentChanged();
    BtnSave->setEnabled(true);
  });
  connect(RzBitBtnAlign2, &QPushButton::clicked, this, [this] {
    m_model.reset();
    refreshButtons();
  });
  connect(BtnAddTemplate, &QPushButton::clicked, this, &TFEditDecision::addTemplate);
  connect(BtnSave, &QPushButton::clicked, this, [this] {
    // A failed save leaves the editor open. After a successful one, close() still passes through
    // reject() and its closeQuery.
    if (m_model.save()) close();
  });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TFEditDecision::prepare(const DecisionShowOptions& options) {
  m_model.show(options);
  // name() gives the #rrggbb form that style sheets take: the default background 6697728
  // (0x663300, red in the low byte) becomes #003366.
  const QString background = settingColour(m_model.workPlaceSheet().colours.background).name();
  for (QTextEdit* view : {rvDoctorDecision, rvProtocol})
    view->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1; }").arg(background));
  refreshButtons();
  // Called directly because cursorPositionChanged need not fire when the caret stays where it was.
  caretMoved();
  refreshMenus();
}

// Runs on selection and clipboard changes. The paste condition looks at clipboard text only, so an
// image alone counts as nothing to paste.
void TFEditDecision::refreshMenus() {
  attachMenu(rvProtocol, protocolMenuAttached(rvProtocol->textCursor().hasSelection()));
  const EditorMenuState state = editorMenuState(rvDoctorDecision->textCursor().hasSelection(),
                                                !QApplication::clipboard()->text().isEmpty());
  attachMenu(rvDoctorDecision, state.attached);
  MenuItem1->setEnabled(state.copyEnabled);
  MenuItem2->setEnabled(state.copyEnabled);
  N1->setEnabled(state.pasteEnabled);
}

void TFEditDecision::refreshButtons() {
  BtnAddTemplate->setVisible(m_model.templateButtonVisible());
  BtnSave->setText(m_model.saveCaption());
  BtnSave->setEnabled(m_model.saveEnabled());
}

void TFEditDecision::styleButtonClicked(int button) {
  // textCursor() returns a copy; changes to its selection or position reach the view only through
  // setTextCursor.
  QTextCursor cursor = rvDoctorDecision->textCursor();
  m_model.applyStyleButton(cursor, button);
  rvDoctorDecision->setTextCursor(cursor);
}

void TFEditDecision::caretMoved() {
  // For an id without a button the lookup yields null, and the previously checked button stays
  // pressed.
  if (QAbstractButton* b = m_styles->button(DecisionEditorModel::pressedStyleButton(rvDoctorDecision->textCursor())))
    b->setChecked(true);
}

void TFEditDecision::addTemplate() {
  QTextCursor cursor = rvDoctorDecision->textCursor();
  // The callback distinguishes nullopt, a cancelled chooser, from an accepted but possibly empty
  // list.
  m_model.addTemplate(cursor, [this](const std::vector<settingsui::TemplateItem>& items)
                                  -> std::optional<std::vector<settingsui::TemplateItem>> {
    // Created on first use as a child of the editor and kept for later calls.
    if (!m_chooser) m_chooser = new TFSelTemplate(this);
    m_chooser->prepare(items);
    if (m_runModal(*m_chooser) != QDialog::Accepted) return std::nullopt;
    return m_chooser->chooser().SelectedTemplates();
  });
  rvDoctorDecision->setTextCursor(cursor);
}

// When closeQuery refuses, the dialog stays visible, and QDialog then ignores the close event.
void TFEditDecision::reject() {
  // Every way of closing (the button, the window frame, Escape) ends here.
  if (m_model.closeQuery()) QDialog::reject();
}

bool editDoctorDecision(app::WorkstationState& state, const DecisionShowOptions& options, QWidget* parent,
                        const ModalRunner& runModal) {
  TFEditDecision editor(editorContext(state), parent, runModal);
  editor.prepare(options);
  // The result code is not used, because the editor closes through reject() even after saving; the
  // model's DecisionSaved tells the outcome.
  runModal(editor);
  return editor.model().DecisionSaved();
}

// ---- doctor chooser ----

TFDocSelect::TFDocSelect(std::unique_ptr<DoctorChooser> chooser, QWidget* parent)
    : QDialog(parent), m_chooser(std::move(chooser)) {
  setWindowTitle(QStringLiteral("Врачи, описывающие ЭКГ"));
  cbDoctorsList = new QComboBox;
  RzButton1 = new QPushButton(QStringLiteral("OK"));
  edFIO = new QLineEdit;
  RzButton3 = new QPushButton(QStringLiteral("Добавить"));
  for (QPushButton* b : {RzButton1, RzButton3}) {
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
  }
  auto* choose = new QHBoxLayout;
  choose->addWidget(cbDoctorsList, 1);
  choose->addWidget(RzButton1);
  auto* add = new QHBoxLayout;
  add->addWidget(edFIO, 1);
  add->addWidget(RzButton3);
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(QStringLiteral("Кто будет описывать ЭКГ:")));
  all->addLayout(choose);
  all->addWidget(new QLabel(QStringLiteral("Фамилия имя отчество ещё одного врача")));
  all->addLayout(add);
  connect(RzButton1, &QPushButton::clicked, this, [this] {
    // ok() takes no argument, so the selection must be stored first; an empty list gives index -1.
    m_chooser->select(cbDoctorsList->currentIndex());
    m_chooser->ok();
    accept();
  });
  connect(RzButton3, &QPushButton::clicked, this, [this] {
    // A refused name stays in the field, and the list is left as it was.
    if (m_chooser->add(edFIO->text().toStdString())) {
      edFIO->clear();
      refreshList();
    }
  });
}

// Reloads here, before the base class handles the event, so whoever shows the dialog needs no
// preparing call.
void TFDocSelect::showEvent(QShowEvent* event) {
  edFIO->clear();
  m_chooser->show();
  refreshList();
  QDialog::showEvent(event);
}

void TFDocSelect::refreshList() {
  cbDoctorsList->clear();
  for (const std::string& e : m_chooser->entries()) cbDoctorsList->addItem(QString::fromStdString(e));
  // Qt selects the first item added to an empty combo box by itself, so the chooser's selection
  // has to be set after filling.
  cbDoctorsList->setCurrentIndex(m_chooser->selected());
}

void registerWindows(app::WindowRegistry& windows) {
  // Each call builds a new dialog with its own DoctorChooser, owned by the dialog; the dialog
  // belongs to the parent given.
  windows.registerDialog(app::MenuDialog::DoctorSelect, [](app::WorkstationState& state, QWidget* parent) {
    return new TFDocSelect(std::make_unique<DoctorChooser>(state.config().DataPath,
                                                           state.config().files.settingsFile(), state.doctors(),
                                                           state.messages()),
                           parent);
  });
}

}  // namespace talvesk::conclusionui
