#include "tele/ui/ConsultationDialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvesk::tele {

namespace {

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

PriorityDialog::PriorityDialog(const QString& expertIds, const QString& expertName, int urgencyGrade,
                               std::function<void()> urgentChosen, std::function<void()> plannedChosen,
                               QWidget* parent)
    : QDialog(parent), m_urgency(urgencyGrade), m_urgent(std::move(urgentChosen)), m_planned(std::move(plannedChosen)) {
  setWindowTitle(QStringLiteral("Приоритет"));
  auto* layout = new QVBoxLayout(this);
  stExpertText = new QLabel(this);
  stExpertText->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  stExpertText->setText(expertIds.isEmpty()
                            ? QStringLiteral(" Исследование будет распределено автоматически")
                            : QStringLiteral(" Исследование будет распределено врачу: \n ") + expertName);
  layout->addWidget(stExpertText);
  auto* group = new QGroupBox(QStringLiteral("Приоритет"), this);
  auto* inner = new QVBoxLayout(group);
  rbPlanned = new QRadioButton(QStringLiteral("плановый"), group);
  rbImportant = new QRadioButton(QStringLiteral("важный"), group);
  inner->addWidget(rbPlanned);
  inner->addWidget(rbImportant);
  rbPlanned->setChecked(true);
  layout->addWidget(group);
  btnOk = new QPushButton(QStringLiteral("ОК"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  layout->addLayout(buttonRow(btnOk, btnCancel));
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A choice the user makes, and the preselection, both run the hooks.
  connect(rbImportant, &QRadioButton::toggled, this, [this](bool on) {
    if (on && m_urgent) m_urgent();
  });
  connect(rbPlanned, &QRadioButton::toggled, this, [this](bool on) {
    if (on && m_planned) m_planned();
  });
}

void PriorityDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_urgency < 5) rbPlanned->setChecked(true);
  else rbImportant->setChecked(true);
}

SendQuestionDialog::SendQuestionDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Сообщение"));
  auto* layout = new QVBoxLayout(this);
  lblSendMessage = new QLabel(this);
  lblSendMessage->setAlignment(Qt::AlignCenter);
  lblSendMessage->setStyleSheet(QStringLiteral("font-weight: bold"));
  lblSendMessage->setWordWrap(true);
  layout->addWidget(lblSendMessage);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  layout->addLayout(buttonRow(btnOk, btnCancel));
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TaskCommentDialog::TaskCommentDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Комментарий к отправке"));
  auto* layout = new QVBoxLayout(this);
  memo = new QPlainTextEdit(this);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo);
  btnOk = new QPushButton(QStringLiteral("Отправить"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  layout->addLayout(buttonRow(btnOk, btnCancel));
  connect(btnOk, &QPushButton::clicked, this, [this] {
    m_send = true;
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TaskCommentDialog::Execute() {
  m_send = false;
  exec();
  if (!m_send) return std::nullopt;
  return memo->toPlainText();
}

}  // namespace talvesk::tele
