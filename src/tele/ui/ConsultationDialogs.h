#pragma once
// The small dialogs of sending a study for consultation: the priority
// ("Приоритет", with whom the study goes to), the question whether a study
// already at the centre goes again ("Сообщение"), and the comment of a
// long-recording consultation task ("Комментарий к отправке").

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <optional>

namespace talvesk::tele {

class PriorityDialog : public QDialog {
  Q_OBJECT
 public:
  // `expertIds` empty: the centre distributes the study. `urgencyGrade` of
  // the conclusion preselects "важный" from 5. `urgentChosen` runs when
  // "важный" becomes the choice (the urgent-case comment), `plannedChosen`
  // when "плановый" does (the comment is cleared).
  PriorityDialog(const QString& expertIds, const QString& expertName, int urgencyGrade,
                 std::function<void()> urgentChosen, std::function<void()> plannedChosen, QWidget* parent = nullptr);
  // 0 for "плановый", 3 for "важный".
  int priority() const { return rbImportant->isChecked() ? 3 : 0; }

  QLabel* stExpertText = nullptr;
  QRadioButton* rbPlanned = nullptr;
  QRadioButton* rbImportant = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  int m_urgency;
  std::function<void()> m_urgent, m_planned;
};

// The OK/cancel question of a study sent again.
class SendQuestionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SendQuestionDialog(QWidget* parent = nullptr);
  QLabel* lblSendMessage = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

class TaskCommentDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TaskCommentDialog(QWidget* parent = nullptr);
  // The comment when "Отправить" was pressed; nothing otherwise.
  std::optional<QString> Execute();
  bool sendPressed() const { return m_send; }

  QPlainTextEdit* memo = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  bool m_send = false;
};

}  // namespace talvesk::tele
