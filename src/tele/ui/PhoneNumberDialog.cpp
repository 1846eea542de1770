/*
 * Keeps the combo box in step with the phone file: showing the dialog and adding an entry both go
 * through refill, which reads the file anew. Errors go to m_message, if one was given, and leave
 * the dialog open. m_chosen is written only in accept, so it belongs to the last run that ended
 * with "OK".
 */
#include "tele/ui/PhoneNumberDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "tele/OperatorPhones.h"

namespace talvesk::tele {

PhoneNumberDialog::PhoneNumberDialog(std::filesystem::path dataPath, std::function<void(const QString&)> message,
                                     QWidget* parent)
    : QDialog(parent), m_dataPath(std::move(dataPath)), m_message(std::move(message)) {
  setWindowTitle(QStringLiteral("Телефонные номера"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Номера:"), this), 0, 0, 1, 2);
  cbInputNumber = new QComboBox(this);
  cbInputNumber->setObjectName(QStringLiteral("cbInputNumber"));
  cbInputNumber->setEditable(false);
  grid->addWidget(cbInputNumber, 1, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Фамилия имя отчество"), this), 2, 0);
  grid->addWidget(new QLabel(QStringLiteral("Номер (+7XXXXXXXXXX, например +79161234567)"), this), 2, 1);
  edFIO = new QLineEdit(this);
  edFIO->setObjectName(QStringLiteral("edFIO"));
  edNumber = new QLineEdit(this);
  edNumber->setObjectName(QStringLiteral("edNumber"));
  grid->addWidget(edFIO, 3, 0);
  grid->addWidget(edNumber, 3, 1);
  auto* buttons = new QHBoxLayout;
  btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(btnAdd);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 4, 0, 1, 2);
  connect(btnAdd, &QPushButton::clicked, this, &PhoneNumberDialog::add);
  connect(btnOk, &QPushButton::clicked, this, &PhoneNumberDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PhoneNumberDialog::showEvent(QShowEvent* e) {
  refill();
  QDialog::showEvent(e);
}

void PhoneNumberDialog::refill() {
  // Emptied before the read, so a failed read leaves no old entries and accept then refuses for
  // want of a choice.
  cbInputNumber->clear();
  edNumber->setText(QStringLiteral("+7"));
  std::vector<std::string> entries;
  std::string error;
  if (!ReadOperatorPhones(m_dataPath, entries, &error)) {
    if (m_message) m_message(QString::fromStdString(error));
    return;
  }
  for (const std::string& e : entries) cbInputNumber->addItem(QString::fromStdString(e));
  // A combo box makes the first item added to it current. Setting -1 undoes that, so accept can
  // tell that the user has picked nothing yet.
  cbInputNumber->setCurrentIndex(-1);
}

void PhoneNumberDialog::add() {
  std::string error;
  const AddPhoneResult r =
      AddOperatorPhone(m_dataPath, edFIO->text().toStdString(), edNumber->text().toStdString(), &error);
  // Only FileError brings its text in error; the other refusals get theirs from AddPhoneMessage.
  // In both cases the typed name and number stay in the fields to be corrected.
  if (r == AddPhoneResult::FileError) {
    if (m_message) m_message(QString::fromStdString(error));
    return;
  }
  if (r != AddPhoneResult::Added) {
    if (m_message) m_message(QString::fromUtf8(AddPhoneMessage(r)));
    return;
  }
  // refill resets the number to "+7" but doesn't touch the name, so the name is cleared here. The
  // new entry is listed, not selected.
  edFIO->clear();
  refill();
}

void PhoneNumberDialog::accept() {
  if (cbInputNumber->currentIndex() < 0) {
    if (m_message) m_message(QStringLiteral("Выберите номер!"));
    return;
  }
  m_chosen = cbInputNumber->currentText();
  QDialog::accept();
}

}  // namespace talvesk::tele
