/*
 * Builds the settings dialog over a presenter that holds the values being edited. buildPages()
 * lays the pages out from tables and, for most controls, pairs a handler that passes the user's
 * change to the form with a closure in m_refreshers that reads the form back into the control.
 * refresh() runs those closures with signals blocked, so data flows one way at a time. A page
 * change goes from the tree to the presenter, which may refuse it, and then to selectPage(). The
 * last part ties this dialog and an older one to the workstation state through a holder object
 * that must outlive the window using it.
 */
#include "settingsui/SettingsWindow.h"
#include "settingsui/OlderSettingsWindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "database/Connection.h"
#include "platform/CardiomoduleDetector.h"
#include "platform/CardiomoduleIdentity.h"
#include "settings/BookProtocol.h"
#include "settingsui/MaketEditor.h"
#include "settingsui/SettingsControls.h"
#include "settingsui/SettingsPages.h"
#include "settingsui/SettingsWidgets.h"
#include "settingsui/UpdaterPanelWindow.h"
#include "settingsui/ZoneChooserDialog.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkstationState.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;

QString q(std::string_view s) { return qText(s); }


// The order matters: the lead mask page takes entry lead - 1 for mask bit lead, so moving a name
// here would attach it to another bit.
constexpr const char* kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};


// Leaves the caret in the first paragraph, so showStyleAtCaret() starts from the style of the
// first line rather than from wherever filling left the caret.
void fillEditor(QTextEdit* editor, const std::vector<MaketLine>& lines) {
  fillMaketDocument(*editor->document(), lines);
  editor->moveCursor(QTextCursor::Start);
}

// A paragraph takes the style of its first piece of text (of the paragraph
// itself when it is empty).
MaketLine lineOf(const QTextBlock& block) {
  // The block's own format is the fallback for a paragraph without fragments. A line carries one
  // character format, so formats of later fragments in a mixed paragraph are not kept.
  QTextCharFormat c = block.charFormat();
  if (auto it = block.begin(); !it.atEnd()) c = it.fragment().charFormat();
  return maketLineOf(block.text(), c, block.blockFormat().alignment());
}

// Turns the editor's text into one MaketLine per paragraph, blank ones included: "A", "" and "B"
// give three lines, and two blank paragraphs give two. A document with a single blank paragraph is
// the one case that gives an empty result.
std::vector<MaketLine> linesOf(const QTextEdit* editor) {
  const QTextDocument* doc = editor->document();
  // An editor emptied by the user holds one empty paragraph: no lines.
  if (doc->blockCount() == 1 && doc->firstBlock().text().isEmpty()) return {};
  std::vector<MaketLine> lines;
  for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) lines.push_back(lineOf(b));
  return lines;
}

// The template name dialogs: the label "Название" beside the field, the
// buttons "OK" and "Отмена"; nothing when cancelled.
std::optional<QString> askTemplateName(QWidget* parent, const QString& caption, const QString& name) {
  QInputDialog d(parent);
  d.setWindowTitle(caption);
  d.setLabelText(QStringLiteral("  Название   "));
  d.setTextValue(name);
  d.setOkButtonText(QStringLiteral("OK"));
  d.setCancelButtonText(QStringLiteral("Отмена"));
  // Cancelling is kept apart from an empty name: accepting with a blank field returns an empty
  // string, which the callers do pass on to add() or rename().
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.textValue();
}

}  // namespace

// The context is held by reference and must outlive the window. Controls stay unfilled here; the
// first showing fills them, because showEvent() ends in refresh().
TFNewSetup::TFNewSetup(SettingsContext& context, int screenWidth, QWidget* parent,
                       std::function<std::optional<std::string>()> headerCheck,
                       WorkstationRegistration::ServerFactory serverFactory)
    : QDialog(parent),
      m_presenter(context, screenWidth, std::move(serverFactory)),
      m_templates(context.dataDir, context.messages),
      m_ctx(context),
      m_headerCheck(std::move(headerCheck)) {
  setObjectName("FNewSetup");
  setWindowTitle(QStringLiteral("Настройки"));
  auto* outer = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  TreeSetup = new QTreeWidget(this);
  TreeSetup->setHeaderHidden(true);
  PnlSetup = new QGroupBox(this);
  PageControlSetup = new QStackedWidget(PnlSetup);
  (new QVBoxLayout(PnlSetup))->addWidget(PageControlSetup);
  middle->addWidget(TreeSetup, 1);
  middle->addWidget(PnlSetup, 3);
  outer->addLayout(middle);
  auto* buttons = new QHBoxLayout;
  BtnGetHeader = new QPushButton(QStringLiteral("Проверка заголовка"), this);
  BtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
  BtnSaveConfig = new QPushButton(QStringLiteral("Применить"), this);
  BtnOk = new QPushButton(QStringLiteral("ОК"), this);
  BtnUpdate = new QPushButton(QStringLiteral("Обновить версию"), this);
  BtnUpdate->setObjectName("BtnUpdate");
  buttons->addWidget(BtnGetHeader);
  buttons->addWidget(BtnUpdate);
  buttons->addStretch();
  for (auto* b : {BtnClose, BtnSaveConfig, BtnOk}) buttons->addWidget(b);
  outer->addLayout(buttons);

  // The pages have to be built before the loop below, since findChildren() sees just the buttons
  // already parented into the window. A button added later would keep its auto-default setting.
  buildPages();
  // Enter belongs to the control that has the focus (the dictionaries' edits
  // store their name with it): no button of the window is pressed by it.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  m_presenter.create();
  makeFirstMaket(context.dataDir);
  m_templates.load();

  // Handles page changes made in the tree. selectPage() also moves the current item and would land
  // here again, so m_inTreeChange makes the handler ignore that nested signal.
  connect(TreeSetup, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_inTreeChange || !item) return;
    const int index = item->data(0, Qt::UserRole).toInt();
    // A refused change has already moved the tree's highlight, so selectPage() puts it back. If
    // page 1 is current and page 3 is refused, the tree returns to node 1 and the stack stays on
    // page 1.
    if (!m_presenter.choosePage(index)) {
      selectPage(m_presenter.currentPage());
      return;
    }
    selectPage(index);
    // The editors are refilled from the presenter's layout whenever the tree enters this page, so
    // text that was not stored with the page's own button is replaced.
    if (index == pageIndex(kBookProtocolPage)) showBookProtocol();
  });
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnUpdate, &QPushButton::clicked, this, [this] {
    TfmUpdaterPanel panel(m_ctx.programDir, m_ctx.messages);
    panel.exec();
  });
  // The current page is asked for again after the save rather than remembered from before, and
  // selectPage() ends in refresh(), so the controls show what the form holds once the save is
  // over.
  connect(BtnSaveConfig, &QPushButton::clicked, this, [this] {
    m_presenter.save();
    selectPage(m_presenter.currentPage());
  });
  // When confirm() returns false the dialog stays open with its controls refreshed from the form,
  // so the user can go on editing.
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    if (m_presenter.confirm()) accept();
    selectPage(m_presenter.currentPage());
  });
  connect(BtnGetHeader, &QPushButton::clicked, this, [this] {
    if (!m_headerCheck) return;
    if (auto report = m_headerCheck()) {
      std::string shown = *report;
      // Carriage returns become newlines one for one, so "A\rB" is shown on two lines. An empty
      // optional skips this step and no message appears.
      std::replace(shown.begin(), shown.end(), '\r', '\n');
      m_ctx.messages.information(shown);
    }
  });
}

// Gives the widget inside the scroll area, where a page's controls belong; PageControlSetup holds
// the scroll areas themselves. The index is not checked, so it must be a valid page number and
// buildPages() must already have filled m_pages.
QWidget* TFNewSetup::page(int index) { return m_pages[static_cast<std::size_t>(index)]; }

// Brings stack, tree and group title to the same page without asking the presenter, so callers
// pass an index it has already accepted. One index serves the stack, m_nodes and settingsPages(),
// which therefore must keep the same order.
void TFNewSetup::selectPage(int index) {
  m_inTreeChange = true;
  PageControlSetup->setCurrentIndex(index);
  TreeSetup->setCurrentItem(m_nodes[static_cast<std::size_t>(index)]);
  PnlSetup->setTitle(q(settingsPages()[static_cast<std::size_t>(index)].caption));
  m_inTreeChange = false;
  refresh();
}

void TFNewSetup::buildPages() {
  auto pages = settingsPages();
  // A parent must stand before its children in the table, because its node is looked up in m_nodes
  // while the child is being made. An entry 5 with parent 2 finds m_nodes[2], but a parent of 7
  // would be read past the end.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto* scroll = new QScrollArea(PageControlSetup);
    auto* w = new QWidget;
    scroll->setWidget(w);
    scroll->setWidgetResizable(true);
    PageControlSetup->addWidget(scroll);
    m_pages.push_back(w);
    auto* node = pages[i].parent < 0 ? new QTreeWidgetItem(TreeSetup)
                                     : new QTreeWidgetItem(m_nodes[static_cast<std::size_t>(pages[i].parent)]);
    node->setText(0, q(pages[i].caption));
    // The tree position says nothing about the page number once nodes are nested, so the table
    // index travels with the node and the currentItemChanged handler reads it back.
    node->setData(0, Qt::UserRole, static_cast<int>(i));
    m_nodes.push_back(node);
  }
  TreeSetup->expandAll();

  // Handlers and refreshers capture this reference and use it for the window's whole life. The
  // presenter must therefore change its form in place and never replace the object.
  SettingsForm& f = m_presenter.form();
  for (const ControlSpec& c : settingsControls()) {
    QFormLayout* form = formOf(page(pageIndex(c.page)));
    // An entry with a flag number of 0 or more is an option flag, stored in f.flags by that
    // number. It has no settings key to look up, so the loop moves on before findKey().
    if (c.flag >= 0) {
      auto* box = new QCheckBox(q(c.caption));
      box->setObjectName(QStringLiteral("ch%1").arg(q(settings::optionFlagTable()[static_cast<std::size_t>(c.flag)].name)));
      form->addRow(box);
      const auto n = static_cast<std::size_t>(c.flag);
      connect(box, &QCheckBox::toggled, this, [&f, n](bool on) { f.flags[n] = on; });
      // Whether the box can be used comes from the form as well, so a change to flagEnabled
      // becomes visible at the next refresh().
      m_refreshers.push_back([box, &f, n] {
        box->setChecked(f.flags[n]);
        box->setEnabled(f.flagEnabled[n]);
      });
      continue;
    }
    const settings::KeySpec* k = EcgSettings::findKey(c.key);
    const QString name = q(c.key);
    switch (c.kind) {
      case ControlKind::Check: {
        auto* box = new QCheckBox(q(c.caption));
        box->setObjectName(name);
        form->addRow(box);
        // This is where k is dereferenced, so a Check entry needs a key that findKey() knows and
        // whose member is a bool. The other kinds work from the key's name and do not touch k.
        const auto m = std::get<bool EcgSettings::*>(k->member);
        connect(box, &QCheckBox::toggled, this, [this, &f, m, key = c.key](bool on) {
          if (key != "VvPalata") {
            f.values.*m = on;
            return;
          }
          m_presenter.setVvPalata(on);  // may check the area-list flag too
          refresh();
        });
        // This box's caption from the table is just a starting text; each refresh replaces it with
        // the form's selectAreaCaption.
        const bool areaCaption = c.key == "SelectPalata";
        m_refreshers.push_back([box, &f, m, areaCaption] {
          box->setChecked(f.values.*m);
          if (areaCaption) box->setText(QString::fromStdString(f.selectAreaCaption));
        });
        break;
      }
      case ControlKind::Choice: {
        auto* choice = new QComboBox;
        choice->setObjectName(name);
        form->addRow(q(c.caption), choice);
        // The activated signal reports a choice by the user, not setCurrentIndex(), so refilling
        // the list does not count as choosing. The lambda keeps a reference to the table entry, so
        // the entries must live as long as the window.
        connect(choice, &QComboBox::activated, this, [this, &c](int i) { m_presenter.chooseItem(c, i); });
        // The database lists change with every showing; the fixed ones are
        // refilled too, which costs nothing and keeps one path.
        m_refreshers.push_back([this, choice, &c] {
          // clear() also drops the current index, so the index can be set just after the items are
          // back. An index of -1 leaves the box with nothing chosen.
          choice->clear();
          for (const ChoiceItem& item : m_presenter.choiceItems(c)) choice->addItem(q(item.text));
          choice->setCurrentIndex(m_presenter.choiceIndexOf(c));
        });
        break;
      }
      case ControlKind::Number:
        addKeyControl(this, form, f.values, c.key, q(c.caption), KeyControl::Number, m_refreshers);
        break;
      case ControlKind::Text:
      case ControlKind::Password:
        addKeyControl(this, form, f.values, c.key, q(c.caption),
                      c.kind == ControlKind::Password ? KeyControl::Password : KeyControl::Text, m_refreshers);
        break;
    }
  }

  // The lead mask.
  {
    QFormLayout* form = formOf(page(pageIndex(kRegistrationControlPage)));
    auto* group = new QGroupBox(QStringLiteral("Отведения по маске"));
    auto* grid = new QHBoxLayout(group);
    for (int lead = 1; lead <= 12; ++lead) {
      auto* box = new QCheckBox(QString::fromLatin1(kLeadNames[lead - 1]));
      grid->addWidget(box);
      const auto bit = static_cast<std::uint16_t>(1u << lead);
      connect(box, &QCheckBox::toggled, this, [&f, bit](bool on) {
        f.leadMask = on ? static_cast<std::uint16_t>(f.leadMask | bit) : static_cast<std::uint16_t>(f.leadMask & ~bit);
      });
      m_refreshers.push_back([box, &f, bit] { box->setChecked(f.leadMask & bit); });
    }
    form->addRow(group);
  }
  // The connection choice and the profile.
  {
    QFormLayout* form = formOf(page(pageIndex("Работа в сети")));
    auto* choice = new QComboBox;
    choice->addItems({QStringLiteral("Нет подключения"), QStringLiteral("Прямой доступ к городскому архиву"),
                      QStringLiteral("Доступ через диспетчер")});
    form->insertRow(0, QStringLiteral("Подключение"), choice);
    // The item's position is the connection value itself: 0 for none, 1 for direct access, 2 for
    // the dispatcher. Reordering the texts would change what a stored number means.
    connect(choice, &QComboBox::activated, this, [this](int i) {
      m_presenter.setConnection(i);
      refresh();
    });
    m_refreshers.push_back([choice, &f] { choice->setCurrentIndex(f.connection); });
    auto* choose = new QPushButton(QStringLiteral("Выбрать"));
    choose->setObjectName("BtnChooseExpert");
    auto* clear = new QPushButton(QStringLiteral("Очистить"));
    form->addRow(choose, clear);
    // expertChooser is a public member read at the moment of the click, so it can be set after
    // construction. The button's visibility follows it at the next refresh().
    connect(choose, &QPushButton::clicked, this, [this] {
      m_presenter.chooseDefaultExpert(expertChooser);
      refresh();
    });
    // The experts' list comes from the consultation centre's client.
    m_refreshers.push_back([this, choose] { choose->setVisible(static_cast<bool>(expertChooser)); });
    connect(clear, &QPushButton::clicked, this, [this] {
      m_presenter.clearDefaultExpert();
      refresh();
    });

    addProxyFields(this, formOf(page(pageIndex("Прокси соединение"))), f.profile, m_refreshers, [this] { refresh(); });
  }
  // Registration at the centre.
  addRegistrationFields(this, formOf(page(pageIndex(kRegistrationPage))), m_presenter.registration(), f.profile,
                        m_refreshers, [this] { refresh(); });
  // Printer choice.
  {
    QFormLayout* form = formOf(page(pageIndex("Принтер настройки")));
    auto* label = new QLabel;
    auto* button = new QPushButton(QStringLiteral("Выбор принтера"));
    form->addRow(button, label);
    connect(button, &QPushButton::clicked, this, [this] {
      m_presenter.choosePrinter();
      refresh();
    });
    m_refreshers.push_back([label, &f] { label->setText(QString::fromStdString(f.printerName)); });
  }
  // Institution.
  {
    QFormLayout* form = formOf(page(pageIndex("Данные мед. учреждения")));
    auto* label = new QLabel;
    form->insertRow(0, QStringLiteral("Учреждение"), label);
    m_refreshers.push_back([label, &f] { label->setText(QString::fromStdString(f.institutionName)); });
  }
  // Colours.
  {
    QFormLayout* form = formOf(page(pageIndex("Цвет/Шрифт")));
    const std::pair<const char*, const settings::ColourSet*> sets[] = {
        {"Установить значения цвета \"по умолчанию\"", &settings::kDefaultColours},
        {"Установить альтернативные значения цвета", &settings::kAlternativeColours},
        {"Цветовая схема 3", &settings::kScheme3Colours}};
    for (const auto& entry : sets) {
      // The pointer is copied out because the array is local to this block. The lambda then refers
      // to the namespace-level colour set and not to an array entry that is gone when the button
      // is clicked.
      const settings::ColourSet* set = entry.second;
      auto* b = new QPushButton(QString::fromUtf8(entry.first));
      form->addRow(b);
      connect(b, &QPushButton::clicked, this, [this, set] {
        m_presenter.setColourSet(*set);
        refresh();
      });
    }
    // Colours are numbered from 1 and both bounds are included: 1 to 4 for the archive window, 5
    // to 13 for the ECG window. The getter subtracts one, so button 5 shows colours[4] and 13
    // needs an element at index 12.
    addColourButtons(page(pageIndex("Окно работы с архивом")), 1, 4);
    addColourButtons(page(pageIndex("Окно работы с ЭКГ")), 5, 13);
  }
  // The second argument is the position in the presenter's dictionaries(), so these four numbers
  // must follow the order in which the presenter keeps them.
  addDictionaryPage(pageIndex("Участки"), 0);
  addDictionaryPage(pageIndex("Отделения"), 1);
  addDictionaryPage(pageIndex("Врачи"), 2);
  addDictionaryPage(pageIndex("Доп. диагнозы"), 3);
  addTemplatesPage();
  addBookProtocolPage();
  // The areas' page follows VvPalata.
  m_refreshers.push_back([this, &f] { m_nodes[static_cast<std::size_t>(pageIndex("Участки"))]->setText(0, QString::fromStdString(f.areasTitle)); });
}

void TFNewSetup::addColourButtons(QWidget* host, int first, int last) {
  for (int n = first; n <= last; ++n)
    addColourButton(
        this, formOf(host), n,
        [this](int number, const ColourDialog& dialog) { m_presenter.chooseColour(number, dialog); },
        [this](int number) { return m_presenter.form().colours[static_cast<std::size_t>(number - 1)]; }, m_refreshers,
        [this] { refresh(); });
}

void TFNewSetup::addDictionaryPage(int pageIndexValue, int dictionary) {
  addDictionaryGrid(this, formOf(page(pageIndexValue)), m_presenter.dictionaries()[static_cast<std::size_t>(dictionary)],
                    m_ctx, m_refreshers, [this] { refresh(); });
}

// Lays out the list of template names above the text of the chosen one. A list row is used
// directly as the index into m_templates.items(), so the list must not be sorted or filtered on
// its own.
void TFNewSetup::addTemplatesPage() {
  QWidget* host = page(pageIndex("Шаблоны заключений врача"));
  auto* layout = new QVBoxLayout(host);
  auto* list = new QListWidget;
  list->setObjectName("lvTemplates");
  auto* memo = new QPlainTextEdit;
  memo->setObjectName("mTemplText");
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Создать"));
  auto* rename = new QPushButton(QStringLiteral("Переименовать"));
  auto* remove = new QPushButton(QStringLiteral("Удалить"));
  auto* store = new QPushButton(QStringLiteral("Сохранить"));
  for (auto* b : {add, rename, remove, store}) buttons->addWidget(b);
  layout->addWidget(list);
  layout->addLayout(buttons);
  layout->addWidget(memo);
  connect(list, &QListWidget::currentRowChanged, this, [this, memo](int row) {
    // Choosing the row that is already selected changes nothing, so text being typed in the memo
    // is not overwritten.
    if (row == m_templates.selected()) return;
    m_templates.select(row);
    memo->setPlainText(QString::fromStdString([this] {
      std::string all;
      // Newlines go between the lines and not after the last, so {"a", "b"} becomes "a\nb" and
      // splitting it on saving gives the same two lines back.
      for (std::size_t i = 0; i < m_templates.lines.size(); ++i) all += (i ? "\n" : "") + m_templates.lines[i];
      return all;
    }()));
    memo->setReadOnly(m_templates.linesReadOnly());
  });
  connect(add, &QPushButton::clicked, this, [this] {
    if (const auto name = askTemplateName(this, QStringLiteral("Создание нового шаблона"), QString()))
      m_templates.add(name->toStdString());
    refresh();
  });
  connect(rename, &QPushButton::clicked, this, [this] {
    // A selection below 0 means that no template is chosen, and it would be out of range as an
    // index on the next line.
    if (m_templates.selected() < 0) return;
    const auto& item = m_templates.items()[static_cast<std::size_t>(m_templates.selected())];
    if (const auto name =
            askTemplateName(this, QStringLiteral("Редактирование шаблона"), QString::fromStdString(item.name)))
      m_templates.rename(name->toStdString());
    refresh();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    m_templates.remove();
    refresh();
  });
  connect(store, &QPushButton::clicked, this, [this, memo] {
    m_templates.lines.clear();
    for (const QString& l : memo->toPlainText().split(QLatin1Char('\n'))) m_templates.lines.push_back(l.toStdString());
    // Splitting an empty text yields one empty string, so a blank memo would otherwise be stored
    // as one blank line instead of no lines. A text such as "a\n" keeps its trailing blank line.
    if (memo->toPlainText().isEmpty()) m_templates.lines.clear();
    m_templates.storeLines();
  });
  m_refreshers.push_back([this, list, memo] {
    // Clearing and refilling move the list's current row. With its signals off, those moves do not
    // reach the currentRowChanged handler, which would change the selected template.
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& t : m_templates.items()) list->addItem(QString::fromStdString(t.name));
    list->setCurrentRow(m_templates.selected());
    memo->setReadOnly(m_templates.linesReadOnly());
  });
}

// Title and conclusion have an editor each but share one set of style controls. The checked id of
// m_part, 0 for the title and 1 for the conclusion, decides which editor they describe and change.
void TFNewSetup::addBookProtocolPage() {
  QWidget* host = page(pageIndex(kBookProtocolPage));
  auto* layout = new QVBoxLayout(host);
  const MaketControls c = makeMaketControls(this);
  auto* partBox = c.partBox;
  m_part = c.part;
  m_styleButtons = c.styleButtons;
  auto* styles = c.styles;
  m_size = c.size;
  m_font = c.font;
  m_align = c.align;
  m_header = c.header;
  m_conclusion = c.conclusion;
  auto* tagList = c.tags;
  auto* addTag = c.addTag;
  auto* tags = new QHBoxLayout;
  auto* store = new QPushButton(QStringLiteral("Сохранить"));
  store->setObjectName("BtnSaveMaket");
  tags->addWidget(tagList);
  tags->addWidget(addTag);
  tags->addStretch();
  tags->addWidget(store);

  layout->addWidget(partBox);
  layout->addLayout(styles);
  layout->addWidget(m_header, 1);
  layout->addWidget(m_conclusion);
  layout->addLayout(tags);

  // A caret move in the editor that is not the chosen part is ignored; otherwise the style
  // controls would describe one editor while applyStyle() changed the other.
  connect(m_header, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_part->checkedId() == 0) showStyleAtCaret();
  });
  connect(m_conclusion, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_part->checkedId() == 1) showStyleAtCaret();
  });
  // idClicked and activated report user actions, not values set by code. Presetting the controls
  // in showStyleAtCaret() therefore does not write a style back into the text.
  connect(m_styleButtons, &QButtonGroup::idClicked, this, [this] { applyStyle(); });
  for (auto* c : {m_size, m_font, m_align}) connect(c, &QComboBox::activated, this, [this] { applyStyle(); });
  // A tag always goes into the title, whichever part the style controls act on.
  connect(addTag, &QPushButton::clicked, this, [this, tagList] {
    const int i = tagList->currentIndex();
    // A combo box without a choice reports -1. Otherwise the position is used directly in
    // fieldTags(), so the tag box must list the tags in that order.
    if (i < 0) return;
    m_header->textCursor().insertText(q(fieldTags()[static_cast<std::size_t>(i)].tag));
  });
  connect(store, &QPushButton::clicked, this, [this] {
    BookProtocolLayout& layout = m_presenter.bookProtocol();
    layout.title = linesOf(m_header);
    const std::vector<MaketLine> conclusion = linesOf(m_conclusion);
    // The layout has room for one conclusion line, so later paragraphs are not stored. An emptied
    // conclusion editor leaves the previous line in place, whereas an emptied title is stored as
    // no lines.
    if (!conclusion.empty()) layout.conclusion = conclusion.front();
    m_presenter.saveBookProtocol();
  });
}

void TFNewSetup::showBookProtocol() {
  const BookProtocolLayout& layout = m_presenter.bookProtocol();
  // The title part is chosen before the editors are filled, so caret moves in the conclusion
  // editor are ignored meanwhile. The closing showStyleAtCaret() is needed because filling need
  // not move the caret, and then no signal comes.
  m_part->button(0)->setChecked(true);
  fillEditor(m_conclusion, {layout.conclusion});
  fillEditor(m_header, layout.title);
  showStyleAtCaret();
}

void TFNewSetup::showStyleAtCaret() {
  QTextEdit* editor = m_part->checkedId() == 1 ? m_conclusion : m_header;
  MaketControls c;
  c.styleButtons = m_styleButtons;
  c.size = m_size;
  c.font = m_font;
  c.align = m_align;
  showMaketControls(c, editor->textCursor());
}

// The MaketLine here merely carries a style and its text stays unset. The size is read from the
// shown text, so "12" gives 12 and a text that is not a number gives 0.
void TFNewSetup::applyStyle() {
  MaketLine style;
  style.style = m_styleButtons->checkedId();
  style.size = m_size->currentText().toInt();
  style.font = m_font->currentText().toStdString();
  style.alignment = alignmentOfItem(m_align->currentIndex());
  QTextEdit* editor = m_part->checkedId() == 1 ? m_conclusion : m_header;
  applyMaketStyle(*editor->document(), editor->textCursor().position(), style);
}

// Setting a control makes it emit the same signals as a user's change, which would write to the
// form halfway through a refresh, and the VvPalata handler would call refresh() again. Blocking
// the child widgets first prevents both.
void TFNewSetup::refresh() {
  const QSignalBlocker block(this);
  // The blockers live until the function returns. Each one restores the state it found, so a
  // widget that was already blocked stays blocked afterwards.
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  for (QWidget* w : findChildren<QWidget*>()) blockers.push_back(std::make_unique<QSignalBlocker>(w));
  for (auto& r : m_refreshers) r();
}

void TFNewSetup::showEvent(QShowEvent* event) {
  // This has to come first, because the maximised flag and the current page are read from the
  // presenter below. selectPage() then fills the controls before the base class handles the event.
  m_presenter.show();
  setWindowTitle(QStringLiteral("Талвеск-12: Настройки"));
  if (m_presenter.form().maximised) {
    move(0, 0);
    setWindowState(windowState() | Qt::WindowMaximized);
  }
  selectPage(m_presenter.currentPage());
  QDialog::showEvent(event);
}

namespace {

// What the window needs of the workstation state, kept as long as the window.
struct WorkstationSettings {
  // Gathers what a settings window needs into one context. The context is given references and raw
  // pointers to things kept in this object, so the object must stay where it was created; its
  // users hold it through a shared_ptr.
  explicit WorkstationSettings(app::WorkstationState& state)
      : state(state),
        context(state.config().Settings, state.config().files, state.Talv_DB().SettingsRecord(), values,
                state.messages(), state.config().ProgramDir, state.config().DataPath) {
    values.ServerIP = state.config().server.ServerIP;
    context.institutionName = state.config().InstitutionName;
    context.centreAddress = installationCentreAddress();
    context.expertMode = state.config().centreMode().expert;
    context.expertPassword = state.config().centreMode().expertPassword;
    context.saveRecord = [&state](std::string* error) {
      // AfterSaveNast() runs whether or not the record was saved, and the caller is given the
      // result of SaveNast() alone.
      const bool ok = state.Talv_DB().SaveNast(error);
      state.Talv_DB().AfterSaveNast();
      return ok;
    };
    QString why;
    connection = db::Connection::open({QString::fromStdString(app::workDatabaseName(state.config())),
                                       QStringLiteral("SYSDBA"),
                                       QString::fromStdString(state.config().Settings.DBAdminPassword)},
                                      &why);
    // Without a connection no dictionary store is made and context.dictionaries keeps its initial
    // value, while the rest of the context is still set up.
    if (connection) {
      dictionaries = std::make_unique<DatabaseDictionaryStore>(*connection);
      context.dictionaries = dictionaries.get();
    }
    identity = std::make_unique<CardiomoduleReader>(state.config().files.fileFor("cardiomodule"));
    context.cardiomodule = identity.get();
  }

  class CardiomoduleReader : public ICardiomoduleReader {
   public:
    explicit CardiomoduleReader(std::filesystem::path ini) : m_ini(std::move(ini)) {}
    // A fresh CardiomoduleIdentity is made for every reading; the bus and the ini path are what
    // persists between readings.
    int readNumber() override { return platform::CardiomoduleIdentity(m_bus, m_ini).readNumber(); }
    platform::LibFtdiDevices m_bus;
    std::filesystem::path m_ini;
  };

  app::WorkstationState& state;
  // values is declared before context because the context's constructor receives it, and members
  // are built in declaration order.
  RunningValues values;
  SettingsContext context;
  // The connection is declared before the store that uses it. Destruction runs in reverse order,
  // so the store goes first and never outlives its connection.
  std::unique_ptr<db::Connection> connection;
  std::unique_ptr<DatabaseDictionaryStore> dictionaries;
  std::unique_ptr<CardiomoduleReader> identity;
};

}  // namespace

// Registers a factory that makes a new holder and window for each opening. The printer pointer is
// kept in the factory without ownership, so the printer must live as long as the registration.
void registerWindows(app::WindowRegistry& windows, IThermalPrinter* thermalPrinter) {
  windows.registerDialog(app::MenuDialog::Setup, [thermalPrinter](app::WorkstationState& state,
                                                                  QWidget* parent) -> QDialog* {
    auto holder = std::make_shared<WorkstationSettings>(state);
    holder->context.thermalPrinter = thermalPrinter;
    auto header = [holder]() -> std::optional<std::string> {
      platform::LibFtdiDevices bus;
      platform::SystemCardiomoduleDetector detector;
      auto result = platform::runHeaderCheck(bus, detector, holder->state.config().files.fileFor("cardiomodule"),
                                             holder->state.config().ProgramDir);
      if (!result) return std::nullopt;
      // A failed write does not hide the result: the error is shown first, and then the report is
      // returned for the window to display.
      if (!result->writeError.empty()) holder->state.messages().error(result->writeError);
      return result->report;
    };
    // primaryScreen() is null when no screen is present, and the width then falls back to 1280.
    const QScreen* screen = QGuiApplication::primaryScreen();
    auto* window = new TFNewSetup(holder->context, screen ? screen->geometry().width() : 1280, parent, header);
    // The holder lives as long as the window; the centre's address set by a
    // save goes back into the workstation's profile values.
    QObject::connect(window, &QDialog::finished, window,
                     [holder] { holder->state.config().server.ServerIP = holder->values.ServerIP; });
    return window;
  });
}

// ---- the older settings window ----
void showOlderSettingsWindow(app::WorkstationState& state, QWidget* parent) {
  // The window refers to the holder's context. Being declared after the holder, it is destroyed
  // first.
  auto holder = std::make_shared<WorkstationSettings>(state);
  TFSetup window(holder->context, parent);
  window.exec();
  // The address is copied back whatever exec() returned, since a change may have been applied
  // before the window was closed.
  holder->state.config().server.ServerIP = holder->values.ServerIP;
}
// ---- end of the older settings window ----

}  // namespace talvesk::settingsui
