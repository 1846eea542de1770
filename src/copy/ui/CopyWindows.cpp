/*
 * Builds the dialogs for copying studies and ties their buttons to the code that copies. The copy
 * window owns one FolderCopy and one TransferCopy and hands both the same callbacks, so progress,
 * captions, messages and conflict questions come back to this window. A conflict goes to
 * TFInpType, whose resolve blocks in a modal loop until it is closed. Pending events are handled
 * during a run, so the run methods disable the start buttons first and enable them afterwards. The
 * disk dialog stands apart: it copies a folder of files and uses no database.
 */
#include "copy/ui/CopyWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <limits>

#include "core/IniFile.h"
#include "core/SystemHelpers.h"
#include "shell/AppMessages.h"

namespace talvesk::copying {

// ---------------------------------------------------------------- TFInpType

TFInpType::TFInpType(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FInpType"));
  setWindowTitle(QStringLiteral("ТАЛВЕСК-12"));
  resize(519, 97);
  auto* layout = new QVBoxLayout(this);
  m_line = new QLabel(this);
  m_line->setObjectName(QStringLiteral("StaticText1"));
  layout->addWidget(m_line);
  auto* row = new QHBoxLayout;
  // Tab order as designed: the abort button comes after "Пропустить все".
  const struct {
    const char* name;
    const char* caption;
    ConflictAnswer answer;
  } buttons[] = {
      {"Button1", "Заменить", ConflictAnswer::Replace},
      {"Button2", "Заменить все", ConflictAnswer::ReplaceAll},
      {"Button3", "Пропустить", ConflictAnswer::Skip},
      {"Button5", "Пропустить все", ConflictAnswer::SkipAll},
      {"Button4", "Прервать", ConflictAnswer::Abort},
  };
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
    button->setObjectName(QString::fromLatin1(b.name));
    // No default button: Enter presses the focused one only.
    button->setAutoDefault(false);
    button->setDefault(false);
    row->addWidget(button);
    // Copied out of the table because `buttons` is gone once the constructor returns, while the
    // click handler lives on. The handler stores the answer before accept() ends the modal loop
    // that resolve waits in.
    const ConflictAnswer answer = b.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] {
      ConflictChoice = answer;
      accept();
    });
  }
  layout->addLayout(row);
}

// The texts go in unchanged between fixed labels: patient P, date D and birth year Y give "
// Исследование: P Дата: D Г. р. Y ".
QString TFInpType::lineFor(const ConflictTexts& texts) {
  return QStringLiteral(" Исследование: ") + texts.patient + QStringLiteral(" Дата: ") + texts.date +
         QStringLiteral(" Г. р. ") + texts.birthYear + QStringLiteral(" ");
}

// Runs inside exec(), before the user can press a button. The reset keeps an earlier answer from
// being returned again: after ReplaceAll for one study, closing the next question without a button
// gives Skip.
void TFInpType::showEvent(QShowEvent* e) {
  ConflictChoice = ConflictAnswer::Skip;
  m_line->setText(lineFor(m_texts));
  QDialog::showEvent(e);
}

// m_texts has to be set before exec(), because showEvent builds the line from it. The return code
// of exec() is not needed: ConflictChoice holds the pressed button's answer or the Skip set on
// showing.
ConflictAnswer TFInpType::resolve(const ConflictTexts& texts) {
  m_texts = texts;
  exec();
  return ConflictChoice;
}

// ---------------------------------------------------------------- TFCopyECG

namespace {

// Zero must be in the range: showEvent writes 0 when the context offers no current study, and a
// lower limit of 1 would turn that into study 1. The initial 1 lasts until the window is shown.
QSpinBox* numberEdit(const QString& name, QWidget* parent) {
  auto* e = new QSpinBox(parent);
  e->setObjectName(name);
  e->setRange(0, std::numeric_limits<int>::max());
  e->setGroupSeparatorShown(true);
  e->setValue(1);
  return e;
}

}  // namespace

TFCopyECG::TFCopyECG(CopyWindowContext context, QWidget* parent) : QDialog(parent), m_context(std::move(context)) {
  setObjectName(QStringLiteral("FCopyECG"));
  setWindowTitle(QStringLiteral("Копирование группы ЭКГ"));
  auto* layout = new QVBoxLayout(this);

  auto* target = new QGroupBox(QStringLiteral("Копировать в..."), this);
  auto* targetRow = new QHBoxLayout(target);
  eOutFolder = new QLineEdit(target);
  eOutFolder->setObjectName(QStringLiteral("eOutFolder"));
  eOutFolder->setToolTip(QStringLiteral("Выбрать каталог откуда копировать ЭКГ"));
  auto* browse = new QToolButton(target);
  browse->setText(QStringLiteral("..."));
  targetRow->addWidget(eOutFolder);
  targetRow->addWidget(browse);
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Выбрать путь куда копировать ЭКГ..."),
                                                             eOutFolder->text());
    if (!folder.isEmpty()) eOutFolder->setText(folder);
  });
  layout->addWidget(target);

  auto* mode = new QGroupBox(this);
  auto* modeRow = new QHBoxLayout(mode);
  rgCopyAppend = new QRadioButton(QStringLiteral("копировать в конец базы"), mode);
  rgCopyKeep = new QRadioButton(QStringLiteral("сохранять номера при копировании"), mode);
  modeRow->addWidget(rgCopyAppend);
  modeRow->addWidget(rgCopyKeep);
  rgCopyAppend->setChecked(true);
  layout->addWidget(mode);

  auto* interval = new QGroupBox(QStringLiteral("Копировать ЭКГ..."), this);
  auto* intervalRow = new QHBoxLayout(interval);
  eStartNum = numberEdit(QStringLiteral("eStartNum"), interval);
  eEndNum = numberEdit(QStringLiteral("eEndNum"), interval);
  RzBitBtn10 = new QPushButton(QStringLiteral("Копировать ЭКГ по номерам"), interval);
  intervalRow->addWidget(new QLabel(QStringLiteral("                  Начиная с    "), interval));
  intervalRow->addWidget(eStartNum);
  intervalRow->addWidget(new QLabel(QStringLiteral("  по  "), interval));
  intervalRow->addWidget(eEndNum);
  intervalRow->addWidget(RzBitBtn10);
  layout->addWidget(interval);

  auto* singleRow = new QHBoxLayout;
  RzNumericEdit1 = numberEdit(QStringLiteral("RzNumericEdit1"), this);
  RzBitBtn5 = new QPushButton(QStringLiteral("Копировать выбранную ЭКГ"), this);
  singleRow->addWidget(RzNumericEdit1);
  singleRow->addWidget(RzBitBtn5);
  layout->addLayout(singleRow);
  RzBitBtn6 = new QPushButton(QStringLiteral("Копировать отобранные ЭКГ"), this);
  layout->addWidget(RzBitBtn6);
  RzBitBtn9 = new QPushButton(QStringLiteral("Копировать для гор. архива последние ЭКГ"), this);
  layout->addWidget(RzBitBtn9);
  RzGroupBox1 = new QGroupBox(QStringLiteral("Архив"), this);
  RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
  auto* archiveRow = new QHBoxLayout(RzGroupBox1);
  RzBitBtn8 = new QPushButton(QStringLiteral("Копировать в городской архив последние ЭКГ"), RzGroupBox1);
  archiveRow->addWidget(RzBitBtn8);
  layout->addWidget(RzGroupBox1);
  Button1 = new QPushButton(QStringLiteral("Сравнить"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setVisible(false);
  layout->addWidget(Button1);

  auto* close = new QPushButton(QStringLiteral("Выход"), this);
  close->setObjectName(QStringLiteral("BtnClose"));
  close->setAutoDefault(false);
  layout->addWidget(close, 0, Qt::AlignRight);
  CopyProgress = new QProgressBar(this);
  CopyProgress->setObjectName(QStringLiteral("CopyProgress"));
  CopyProgress->setRange(0, 100);
  CopyProgress->setValue(0);
  layout->addWidget(CopyProgress);

  // With the same setting on the close button, this leaves the dialog without a default button, so
  // Enter in the path or a number field starts no copy.
  for (auto* b : {RzBitBtn10, RzBitBtn5, RzBitBtn6, RzBitBtn9, RzBitBtn8, Button1}) b->setAutoDefault(false);
  RzBitBtn9->setObjectName(QStringLiteral("RzBitBtn9"));
  RzBitBtn8->setObjectName(QStringLiteral("RzBitBtn8"));
  connect(RzBitBtn9, &QPushButton::clicked, this, [this] { copyForCityArchive(); });
  connect(RzBitBtn8, &QPushButton::clicked, this, [this] {
    if (!m_context.uploadToCityArchive) return;
    setRunning(true);
    // The upload has to be finished when this call returns, because the buttons are enabled right
    // after it.
    m_context.uploadToCityArchive(this);
    setRunning(false);
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (m_context.compareSamples) m_context.compareSamples(eStartNum->value(), eEndNum->value());
  });
  RzBitBtn10->setObjectName(QStringLiteral("RzBitBtn10"));
  RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
  RzBitBtn6->setObjectName(QStringLiteral("RzBitBtn6"));
  connect(RzBitBtn10, &QPushButton::clicked, this, [this] { copyByNumbers(); });
  connect(RzBitBtn5, &QPushButton::clicked, this, [this] { copySingle(); });
  connect(RzBitBtn6, &QPushButton::clicked, this, [this] { copyListed(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // Created before the callbacks because ui.resolver points to it. Qt deletes it as a child of
  // this window, after the members m_copy and m_transfer are gone, so it outlives both.
  FInpType = new TFInpType(this);
  FolderCopyUi ui;
  app::IMessages* messages = m_context.messages;
  // The lambdas keep the raw pointer, so the message object has to live as long as they can be
  // called. A null pointer makes notices and errors silent.
  ui.notify = [messages](const QString& m) {
    if (messages) messages->information(m.toStdString());
  };
  ui.error = [messages](const QString& m) {
    if (messages) messages->error(m.toStdString());
  };
  ui.showProgress = [this](bool visible) { CopyProgress->setVisible(visible); };
  ui.setProgress = [this](int percent) { CopyProgress->setValue(percent); };
  ui.setCaption = [this](const QString& caption) { setWindowTitle(caption); };
  ui.resolver = FInpType;
  // Lets the bar and the caption repaint during a run. It also delivers waiting mouse clicks,
  // which is why setRunning disables the start buttons.
  ui.afterStudy = [] { QApplication::processEvents(); };
  TransferCopyUi transferUi;
  // Has to come before std::move(ui) below: the transfer needs its own full set of callbacks, and
  // a moved-from `ui` may have lost them.
  transferUi.copy = ui;
  // Answer 0 is "Да", the first in the list; another result counts as no. Without a message object
  // nobody can be asked, so the answer is no as well.
  transferUi.confirm = [messages](const QString& question) {
    return messages && messages->ask(question.toStdString(), {"Да", "Нет"}) == 0;
  };
  // With no work database both pointers stay null, and the run methods return a default result
  // without touching the buttons.
  if (m_context.work) {
    m_copy = std::make_unique<FolderCopy>(*m_context.work, m_context.settings, std::move(ui));
    TransferCopySettings t;
    t.templateFile = m_context.settings.templateFile;
    t.password = m_context.settings.password;
    t.dataPath = m_context.dataPath;
    t.workFolder = m_context.workFolder;
    t.cityArchiveAddress = m_context.cityArchiveAddress;
    m_transfer = std::make_unique<TransferCopy>(*m_context.work, std::move(t), std::move(transferUi));
  }
  // Both conditions are needed: the group's one button would have nothing to call without an
  // upload function.
  RzGroupBox1->setVisible(m_context.archiveGroup && m_context.uploadToCityArchive);
}

TFCopyECG::~TFCopyECG() = default;

// Sets the window up anew at each showing: append mode, list size, study number and the folder
// from the ini file replace whatever was left in the fields.
void TFCopyECG::showEvent(QShowEvent* e) {
  rgCopyAppend->setChecked(true);
  const std::vector<int> listed = m_context.listedStudies ? m_context.listedStudies() : std::vector<int>{};
  RzBitBtn6->setEnabled(!listed.empty() && m_copy);
  // A list of 12 studies puts "(12)" at the end of the caption. The number is that of this
  // showing; copyListed fetches the list again when it starts.
  RzBitBtn6->setText(QStringLiteral("Копировать отобранные ЭКГ (%1)").arg(listed.size()));
  const int current = m_context.currentStudy ? m_context.currentStudy() : 0;
  // The three fields get the same number, so the interval covers one study until the user widens
  // it: with study 57 shown it runs from 57 to 57.
  for (QSpinBox* edit : {eStartNum, RzNumericEdit1, eEndNum}) edit->setValue(current);
  const IniFile ini(m_context.settings.ecgIni);
  eOutFolder->setText(QString::fromStdString(ini.readString("options", "LastCopyOutFolder", "")));
  QDialog::showEvent(e);
}

bool TFCopyECG::keepNumbers() const { return rgCopyKeep->isChecked(); }

void TFCopyECG::setRunning(bool running) {
  // A click during a run would start a second run on the same target.
  for (auto* b : {RzBitBtn10, RzBitBtn5, RzBitBtn6, RzBitBtn9, RzBitBtn8}) b->setEnabled(!running);
  // The loop above has just enabled the list button along with the others, so the list is asked
  // for again and an empty one switches it off.
  if (!running) {
    const std::vector<int> listed = m_context.listedStudies ? m_context.listedStudies() : std::vector<int>{};
    RzBitBtn6->setEnabled(!listed.empty());
  }
}

// The fields are read once, before the run starts, so typing in them while it works does not
// change what is copied.
FolderCopySummary TFCopyECG::copyByNumbers() {
  if (!m_copy) return {};
  setRunning(true);
  FolderCopySummary s = m_copy->copyByNumbers(eOutFolder->text(), eStartNum->value(), eEndNum->value(), keepNumbers());
  setRunning(false);
  return s;
}

FolderCopySummary TFCopyECG::copySingle() {
  if (!m_copy) return {};
  setRunning(true);
  FolderCopySummary s = m_copy->copySingle(eOutFolder->text(), RzNumericEdit1->value(), keepNumbers());
  setRunning(false);
  return s;
}

FolderCopySummary TFCopyECG::copyListed() {
  if (!m_copy || !m_context.listedStudies) return {};
  setRunning(true);
  FolderCopySummary s = m_copy->copyListed(eOutFolder->text(), m_context.listedStudies(), keepNumbers());
  setRunning(false);
  return s;
}

// Takes just the folder from the window: the number fields and the append or keep choice play no
// part in a transfer.
TransferReport TFCopyECG::copyForCityArchive() {
  if (!m_transfer) return {};
  setRunning(true);
  TransferReport r = m_transfer->run(eOutFolder->text());
  setRunning(false);
  return r;
}

// ---------------------------------------------------------------- TFCopyECGToDisk

TFCopyECGToDisk::TFCopyECGToDisk(std::filesystem::path sourceFolder, app::IMessages* messages, QWidget* parent,
                                 const QString& treeRoot)
    : QDialog(parent), m_source(std::move(sourceFolder)), m_messages(messages) {
  setObjectName(QStringLiteral("FCopyECGToDisk"));
  setWindowTitle(QStringLiteral("Копирование исследования на диск"));
  resize(881, 358);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Каталог куда копировать"), this);
  auto* groupLayout = new QVBoxLayout(group);
  EditPath = new QLineEdit(group);
  EditPath->setObjectName(QStringLiteral("EditPath"));
  ShellTree = new QTreeView(group);
  ShellTree->setObjectName(QStringLiteral("ShellTree"));
  m_model = new QFileSystemModel(this);
  // Folders only, hidden ones included, because a file cannot be a target; "." and ".." would be
  // mere duplicates in a tree.
  m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  m_model->setReadOnly(true);
  const QModelIndex root = m_model->setRootPath(treeRoot.isEmpty() ? QDir::rootPath() : treeRoot);
  ShellTree->setModel(m_model);
  // setRootPath does not limit what a view shows; without this index the tree would start above
  // `treeRoot`.
  ShellTree->setRootIndex(root);
  for (int column = 1; column < m_model->columnCount(); ++column) ShellTree->hideColumn(column);
  ShellTree->header()->hide();
  ShellTree->setIndentation(19);
  groupLayout->addWidget(EditPath);
  groupLayout->addWidget(ShellTree);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  BtnStartCopy = new QPushButton(QStringLiteral("Копировать в выбранный каталог"), this);
  BtnStartCopy->setObjectName(QStringLiteral("BtnStartCopy"));
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnStartCopy);
  buttons->addStretch();
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  // Must follow setModel, which gives the view a new selection model; a connection made earlier
  // would be to the old one. The link goes one way: picking a folder overwrites the path, but a
  // typed path does not move the tree.
  connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { EditPath->setText(current.isValid() ? m_model->filePath(current) : QString()); });
  // startCopy reports a failure itself, and the dialog closes with accept() either way.
  connect(BtnStartCopy, &QPushButton::clicked, this, [this] {
    startCopy();
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The path field alone decides the target, whether it was typed or filled by the tree. Spaces
// around it are dropped, so a path of blanks counts as empty: ShellCopyFiles is then not called,
// and the error message shows empty quotes.
bool TFCopyECGToDisk::startCopy() {
  const QString target = EditPath->text().trimmed();
  // An empty path would copy into the program's working folder.
  const bool ok = !target.isEmpty() && ShellCopyFiles(m_source, std::filesystem::path(target.toStdString()));
  if (!ok && m_messages)
    m_messages->error(QStringLiteral("Не удалось скопировать исследование в каталог \"%1\"").arg(target).toStdString());
  return ok;
}

}  // namespace talvesk::copying
