#pragma once
// "Телефонные номера": the operator whose phone number travels with a study
// sent for consultation, chosen from tel.xml of the data folder, where
// "Добавить" adds one. "OK" without a choice says "Выберите номер!" and stays.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <functional>

namespace talvesk::tele {

class PhoneNumberDialog : public QDialog {
  Q_OBJECT
 public:
  // `message` shows the dialog's warnings (the program's message boxes).
  PhoneNumberDialog(std::filesystem::path dataPath, std::function<void(const QString&)> message,
                    QWidget* parent = nullptr);

  // The entry chosen with "OK": the operator's name and number joined by ";".
  QString chosen() const { return m_chosen; }

  QComboBox* cbInputNumber = nullptr;
  QLineEdit* edFIO = nullptr;
  QLineEdit* edNumber = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // Empties the fields and fills the list from the file (shown again).
  void refill();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void add();
  void accept() override;

  std::filesystem::path m_dataPath;
  std::function<void(const QString&)> m_message;
  QString m_chosen;
};

}  // namespace talvesk::tele
