/*
 * Runs one modal pick window for several kinds of list. SetListKind must come first: it loads the
 * list and rebuilds the radio buttons, whose ids are the positions in that list. choose() then
 * marks the preselected entry, runs the window and returns the chosen position, with -1 for manual
 * typing and no value for a cancel. Symptoms use a tick list instead, whose state lives in m_ticks
 * and is copied to the widget under the m_filling guard.
 */
#include "archive/ui/TalvLists.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace talvesk::archive {

// One value for the whole program, 0 until the manual input button is first pressed. It is
// returned by reference so that callers can write it too.
int& ManualInputIndex() {
  static int index = 0;
  return index;
}

TFTalvLists::TFTalvLists(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FTalvLists"));
  setWindowTitle(QStringLiteral("Список"));
  auto* layout = new QVBoxLayout(this);
  pnlDiagnosys = new QWidget(this);
  auto* heading = new QHBoxLayout(pnlDiagnosys);
  heading->addWidget(new QLabel(QStringLiteral("Выбор "), pnlDiagnosys));
  lblDgnNumber = new QLabel(QStringLiteral("первого "), pnlDiagnosys);
  heading->addWidget(lblDgnNumber);
  heading->addWidget(new QLabel(QStringLiteral("диагноза"), pnlDiagnosys));
  heading->addStretch();
  layout->addWidget(pnlDiagnosys);

  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_grid = new QWidget;
  ListGrid = new QGridLayout(m_grid);
  ListGrid->setVerticalSpacing(0);
  m_scroll->setWidget(m_grid);
  layout->addWidget(m_scroll);
  items = new QButtonGroup(this);
  // idClicked comes from clicks, not from setChecked, so SetChosenIndex doesn't trigger it. Moving
  // the focus to the confirm button lets the keyboard finish the choice.
  connect(items, &QButtonGroup::idClicked, this, [this](int id) {
    m_chosen = id;
    if (isVisible()) BtnOk->setFocus();
  });

  chAnamnez = new QListWidget(this);
  chAnamnez->setObjectName(QStringLiteral("chAnamnez"));
  for (const QString& s : kSymptomNames) {
    auto* item = new QListWidgetItem(s, chAnamnez);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  connect(chAnamnez, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { symptomTicked(chAnamnez->row(item)); });
  layout->addWidget(chAnamnez);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnInput = new QPushButton(QStringLiteral("Печатать вручную"), this);
  BtnOk = new QPushButton(QStringLiteral("Выбрать"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  BtnCancel->hide();
  BtnOk->setDefault(true);
  buttons->addWidget(BtnInput);
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The position is saved before -1 overwrites it. The window is accepted, so choose() returns -1,
  // which differs from the empty result of a cancel.
  connect(BtnInput, &QPushButton::clicked, this, [this] {
    ManualInputIndex() = m_chosen;
    m_chosen = -1;
    accept();
  });
  SetListKind(ListKind::Areas);
}

// The old buttons are deleted first, since the new ones reuse ids from 0. buttons() returns a copy
// of the list, so removing inside the loop is fine. The archive:: prefix reaches the free function
// that this member's name hides.
void TFTalvLists::SetListKind(ListKind kind, const QStringList& source) {
  m_list = archive::SetListKind(kind, source);
  pnlDiagnosys->setVisible(kind == ListKind::Diagnoses);
  for (QAbstractButton* b : items->buttons()) {
    items->removeButton(b);
    delete b;
  }
  const bool symptoms = kind == ListKind::Symptoms;
  m_scroll->setVisible(!symptoms);
  chAnamnez->setVisible(symptoms);
  setWindowTitle(m_list.formCaption);
  m_scroll->setToolTip(m_list.listCaption);
  if (!symptoms) {
    // The radio group fills its columns top to bottom.
    const int count = static_cast<int>(m_list.items.size());
    // Rounds up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows, and entry 4 lands in row 1,
    // column 1.
    const int rows = std::max(1, (count + m_list.columns - 1) / m_list.columns);
    for (int i = 0; i < count; ++i) {
      auto* b = new QRadioButton(m_list.items[i], m_grid);
      b->setEnabled(m_list.enabled[static_cast<std::size_t>(i)]);
      b->setFixedHeight(18);
      if (kind == ListKind::Diagnoses) b->setStyleSheet(QStringLiteral("color: red"));
      items->addButton(b, i);
      ListGrid->addWidget(b, i % rows, i / rows);
    }
  }
  SetChosenIndex(0);
}

// Keeps the position the free function returns, which may differ from the one asked for. The
// symptom list has no radio buttons, so the lookup can give null.
void TFTalvLists::SetChosenIndex(int position) {
  m_chosen = archive::SetChosenIndex(m_list, position);
  if (QAbstractButton* b = items->button(m_chosen)) b->setChecked(true);
}

int TFTalvLists::GetChosenIndex() const { return m_chosen; }

void TFTalvLists::setDiagnosisNumber(const QString& text) { lblDgnNumber->setText(text); }

std::optional<int> TFTalvLists::choose(int preselected) {
  SetChosenIndex(preselected);
  // setCheckState emits itemChanged. The flag makes symptomTicked ignore these changes, which come
  // from the code and not from the user.
  m_filling = true;
  for (int i = 0; i < chAnamnez->count(); ++i)
    chAnamnez->item(i)->setCheckState(m_ticks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  m_filling = false;
  if (exec() != QDialog::Accepted) return std::nullopt;
  return m_chosen;
}

// Stores the new tick, lets tickSymptom adjust the set, then redraws all entries because others
// may have changed. The guard stops that redraw from calling back in here.
void TFTalvLists::symptomTicked(int row) {
  if (m_filling || row < 0 || row >= 5) return;
  m_ticks[static_cast<std::size_t>(row)] = chAnamnez->item(row)->checkState() == Qt::Checked;
  tickSymptom(m_ticks, row);
  m_filling = true;
  for (int i = 0; i < chAnamnez->count(); ++i)
    chAnamnez->item(i)->setCheckState(m_ticks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  m_filling = false;
}

void TFTalvLists::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  const bool diagnoses = m_list.kind == ListKind::Diagnoses;
  BtnInput->setVisible(diagnoses);
  if (m_list.kind == ListKind::Symptoms) {
    resize(width(), chAnamnez->sizeHint().height() + 40);
    return;
  }
  // For diagnoses the heading adds its height: a client height of 300 and a heading of 20 give 300
  // + 20 + 4 + 40 = 364.
  resize(m_list.clientWidth, m_list.clientHeight + (diagnoses ? pnlDiagnosys->sizeHint().height() + 4 : 0) + 40);
  if (diagnoses) {
    BtnOk->setFocus();
  } else if (QAbstractButton* b = items->button(m_chosen)) {
    b->setFocus();
  }
}

}  // namespace talvesk::archive
