#pragma once
// The timed message window: a message with "OK" and, in button mode 1,
// "Отмена"; unless the user presses "остановить", it answers "Отмена" by
// itself after 20 seconds, counting the seconds down meanwhile.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QPushButton;
class QWidget;

namespace talvesk::holter {

class TFMessageform : public QDialog {
  Q_OBJECT
 public:
  // Button mode 0 shows OK alone; 1 OK and "Отмена"; other modes both.
  TFMessageform(const QString& message, int buttonMode, const QString& caption, int stayUpMs = 20000,
                QWidget* parent = nullptr);

  bool answer() const { return m_result; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }
  QPushButton* stopButton() const { return m_stop; }
  QLabel* countLabel() const { return m_count; }
  QWidget* closingPanel() const { return m_closing; }
  bool closesByItself() const { return m_stopTimer.isActive(); }
  // Closing stops both timers.
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void tick();

  QLabel* m_message = nullptr;
  QLabel* m_count = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_stop = nullptr;
  QWidget* m_closing = nullptr;
  QTimer m_stayUpTimer, m_stopTimer;
  QElapsedTimer m_shown;
  int m_stayUpMs;
  bool m_result = false;
};

// Shows the window modally: true for OK, false for "Отмена" or when the time
// ran out.
bool ShowTimedMessage(const QString& message, int buttonMode, const QString& caption);

}  // namespace talvesk::holter
