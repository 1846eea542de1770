/*
 * Builds small modal dialogs whose callers read the result from the widgets or from symptoms()
 * after exec() returns Accepted. The run file dialog works differently: its buttons act at once on
 * the BatchState it was given and on ecg.ini, with no confirming step. Its list carries the file
 * names as item data, and the actions get them through selectedName(), where an empty name means
 * that no line is current.
 */
#include "holter/ui/PatientsDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/IniFile.h"
#include "holter/BatchRun.h"

namespace talvesk::holter {

namespace {

// The dialog d owns both buttons, and the row goes below whatever the layout already holds.
// cancelFirst changes only the visible order; Enter goes to the OK button either way.
void addButtons(QDialog* d, QVBoxLayout* layout, const QString& ok, const QString& cancel, bool cancelFirst) {
  auto* row = new QHBoxLayout;
  auto* okButton = new QPushButton(ok, d);
  auto* cancelButton = new QPushButton(cancel, d);
  row->addStretch(1);
  if (cancelFirst) row->addWidget(cancelButton);
  row->addWidget(okButton);
  if (!cancelFirst) row->addWidget(cancelButton);
  layout->addLayout(row);
  okButton->setDefault(true);
  QObject::connect(okButton, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancelButton, &QPushButton::clicked, d, &QDialog::reject);
}

}  // namespace

TFChangeDlitComment::TFChangeDlitComment(const QString& comment, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Изменить комментарий"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("  Комментарий"), this));
  edComment = new QLineEdit(comment, this);
  edComment->setObjectName(QStringLiteral("edComment"));
  layout->addWidget(edComment);
  addButtons(this, layout, QStringLiteral("OK"), QStringLiteral("Отмена"), false);
}

TFPacGroup::TFPacGroup(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Группа пациентов"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  From = new QSpinBox(this);
  ToN = new QSpinBox(this);
  // The default range of QSpinBox ends at 99, which would cut off larger patient ids. Both boxes
  // start at 0, as the new range contains that value.
  for (QSpinBox* b : {From, ToN}) b->setRange(-1, 2147483647);
  form->addRow(QStringLiteral("c: "), From);
  form->addRow(QStringLiteral("по: "), ToN);
  layout->addLayout(form);
  CheckBox1 = new QCheckBox(QStringLiteral(" перезаписывать коды врача"), this);
  layout->addWidget(CheckBox1);
  addButtons(this, layout, QStringLiteral("OK"), QStringLiteral("Отмена"), false);
}

// The two numbers are positions in the list, so the order of the items must not change while
// stored studies use them.
TFAnamnez::TFAnamnez(int anam1, int anam2, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Симптомы, помогающие в интерпретации"));
  auto* layout = new QVBoxLayout(this);
  CheckList = new QListWidget(this);
  const char* items[] = {"Отсутствуют", "Головокружение", "Слабость", "Одышка", "Боль в области сердца"};
  for (int i = 0; i < 5; ++i) {
    auto* item = new QListWidgetItem(QString::fromUtf8(items[i]), CheckList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool on = i == 0 ? anam1 <= 0 && anam2 <= 0 : i == anam1 || i == anam2;
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(CheckList);
  addButtons(this, layout, QStringLiteral("ОК"), QStringLiteral("Отмена"), true);
}

// Ticks are collected in list order and those after the second are dropped: ticking 1, 3 and 4
// gives (1, 3), and 3 alone gives (3, 0). A pair stored as (4, 2) therefore comes back as (2, 4).
std::pair<int, int> TFAnamnez::symptoms() const {
  // The "none" line wins over symptoms that are ticked along with it.
  if (CheckList->item(0)->checkState() == Qt::Checked) return {0, 0};
  std::pair<int, int> out{0, 0};
  for (int i = 1; i < 5; ++i) {
    if (CheckList->item(i)->checkState() != Qt::Checked) continue;
    if (out.first == 0)
      out.first = i;
    else if (out.second == 0)
      out.second = i;
  }
  return out;
}

// The state is kept by reference and changed in place, so it must outlive the dialog.
TFSelectResult::TFSelectResult(std::filesystem::path dataPath, BatchState& state, QWidget* parent)
    : QDialog(parent), m_dataPath(std::move(dataPath)), m_state(state) {
  setWindowTitle(QStringLiteral(" Результаты обработки"));
  auto* layout = new QVBoxLayout(this);
  lvObrRes = new QTreeWidget(this);
  lvObrRes->setRootIsDecorated(false);
  lvObrRes->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("С"), QStringLiteral("По")});
  layout->addWidget(lvObrRes);
  auto* row = new QHBoxLayout;
  const auto button = [this, row](const QString& caption, void (TFSelectResult::*action)()) {
    auto* b = new QPushButton(caption, this);
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, action);
  };
  button(QStringLiteral("Выбрать пред."), &TFSelectResult::choosePrevious);
  button(QStringLiteral("Выбрать посл."), &TFSelectResult::chooseLast);
  button(QStringLiteral("Удалить"), &TFSelectResult::deleteSelected);
  layout->addLayout(row);
  refill();
}

// Clearing deletes the items, so the current line is lost and has to be chosen again after a
// refill.
void TFSelectResult::refill() {
  lvObrRes->clear();
  for (const RunFileEntry& e : ListRunFiles(m_dataPath)) {
    auto* item = new QTreeWidgetItem({e.start.toString(QStringLiteral("dd.MM.yyyy")), e.start.toString(QStringLiteral("hh:mm")),
                                      QString::number(e.firstId), QString::number(e.lastId)});
    // The columns show only the start and the id range; the file name needed by the actions
    // travels with the item.
    item->setData(0, Qt::UserRole, QString::fromStdString(e.name));
    item->setToolTip(0, QString::fromStdString(e.name));
    lvObrRes->addTopLevelItem(item);
  }
}

std::string TFSelectResult::selectedName() const {
  const QTreeWidgetItem* item = lvObrRes->currentItem();
  return item ? item->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

// The name goes both to the running state and to ecg.ini, from which TfmPatients::buildLongTools
// reads it when the tools are built.
void TFSelectResult::choosePrevious() {
  const std::string name = selectedName();
  if (name.empty()) return;
  m_state.PredzFile = QString::fromStdString(name);
  IniFile ini(m_dataPath / "ecg.ini");
  ini.writeString("options", "predzfile", name);
}

// This choice lives only in the shared state; unlike the previous run it is not written to
// ecg.ini.
void TFSelectResult::chooseLast() {
  const std::string name = selectedName();
  if (!name.empty()) m_state.LastRunFile = QString::fromStdString(name);
}

void TFSelectResult::deleteSelected() {
  const std::string name = selectedName();
  if (name.empty()) return;
  std::error_code ec;
  // The overload with an error code reports a failure through ec instead of throwing out of the
  // button's slot.
  std::filesystem::remove(m_dataPath / name, ec);
  const QString q = QString::fromStdString(name);
  // A deleted file must not stay chosen as the previous or the last run, so both names are
  // compared with it. Once cleared, the comparison command asks for a file again.
  if (m_state.PredzFile == q) {
    m_state.PredzFile.clear();
    IniFile ini(m_dataPath / "ecg.ini");
    ini.writeString("options", "predzfile", "");
  }
  if (m_state.LastRunFile == q) m_state.LastRunFile.clear();
  refill();
}

}  // namespace talvesk::holter
