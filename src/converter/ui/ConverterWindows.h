#pragma once
// The converter's windows: the main window "Конвертирование" with a button
// per operation, the operations dialog that asks an operation's folders and
// runs it on "Начать", and the conflict dialog of a study the target holds.

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

#include "converter/ConverterRun.h"
#include "converter/Operations.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace talvesk::converter {

// The conflict dialog: the study's line and four answers; closing it with
// the window's button skips the study.
class ConflictDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConflictDialog(QWidget* parent = nullptr);
  void setTexts(const copying::ConflictTexts& texts);
  QString text() const;
  copying::ConflictAnswer choice() const { return m_choice; }
  QPushButton* button(copying::ConflictAnswer answer) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_text = nullptr;
  QList<QPushButton*> m_buttons;
  copying::ConflictAnswer m_choice = copying::ConflictAnswer::Skip;
};

// Message boxes over a window, the dialog's caption and bar, and the
// conflict dialog.
class QtConverterUi : public IConverterUi {
 public:
  explicit QtConverterUi(QWidget* window, QProgressBar* bar = nullptr) : m_window(window), m_bar(bar) {}
  void message(const QString& text, MessageKind kind) override;
  void caption(const QString& text) override;
  void progress(int position, int maximum) override;
  bool question(const QString& text) override;
  void mergeWindow(db::Connection& connection, MergeKind kind) override;
  copying::ConflictAnswer resolve(const copying::ConflictTexts& texts) override;

 private:
  QWidget* m_window;
  QProgressBar* m_bar;
};

class OperationsDialog : public QDialog {
  Q_OBJECT
 public:
  // `ui` answers the operations' messages (the dialog's own boxes when null).
  explicit OperationsDialog(ConverterSetup setup, IConverterUi* ui = nullptr, QWidget* parent = nullptr);
  ~OperationsDialog() override;

  // Arranges the dialog for operation `number`: caption, rows, default folders.
  void prepare(int number);
  int operation() const { return m_operation; }
  // "Начать": runs the operation; a completed one closes the dialog.
  RunResult begin();

  // Chooses a folder for "Browse..." (the system's folder chooser by default);
  // an empty answer leaves the field as it was.
  std::function<QString(const QString& current)> chooseFolder;

  QLineEdit* fromField() const { return m_from; }
  QLineEdit* toField() const { return m_to; }
  QPushButton* beginButton() const { return m_begin; }
  // The rows in their order: "Сохранять нумерацию", From, To, All, Bar.
  QList<QWidget*> rows() const { return {m_keepRow, m_fromRow, m_toRow, m_allRow, m_barRow}; }
  QCheckBox* criticalBox() const { return m_critical; }
  QWidget* sendingList() const { return m_sendingRow; }
  QComboBox* sendings() const { return m_sending; }
  QPushButton* settingsButton() const { return m_settings; }

 private:
  ConverterSetup m_setup;
  IConverterUi* m_ui;
  IConverterUi* m_ownUi = nullptr;
  int m_operation = 0;
  bool m_running = false;
  QWidget *m_keepRow, *m_fromRow, *m_toRow, *m_allRow, *m_barRow, *m_sendingRow;
  QCheckBox *m_keep, *m_critical, *m_all;
  QLineEdit *m_from, *m_to;
  QDateEdit *m_fromDate, *m_tillDate;
  QComboBox* m_sending;
  QPushButton *m_settings, *m_begin;
  QProgressBar* m_bar;
};

// The main window: one full-width button per operation, top to bottom in the
// order of the operation table; a button opens the operations dialog for its
// operation.
class ConverterMainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ConverterMainWindow(ConverterSetup setup, QWidget* parent = nullptr);
  QList<QPushButton*> buttons() const { return m_buttons; }
  OperationsDialog& dialog() { return *m_dialog; }
  // Shows the prepared dialog modally (exec by default).
  std::function<void(OperationsDialog&)> showDialog;

 private:
  QList<QPushButton*> m_buttons;
  OperationsDialog* m_dialog;
};

}  // namespace talvesk::converter
