#pragma once
// The two small windows the work place shows while it reaches the centre at
// closing: "Проверка соединения" probes the centre's port on a thread of its
// own and closes when the probe answers or the user cancels (a late answer
// is then dropped); "Отправка ЭКГ" runs the quiet upload on the GUI thread
// once it is shown and closes after it.

#include <QDialog>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <thread>

namespace talvesk::tele {

class ConnectionCheckWindow : public QDialog {
  Q_OBJECT
 public:
  // `probe` runs off the GUI thread and must end by itself (a bounded wait).
  explicit ConnectionCheckWindow(std::function<bool()> probe, QWidget* parent = nullptr);
  ~ConnectionCheckWindow() override;

  struct Outcome {
    bool answered = false;
    bool cancelled = false;
  };
  // Shows the window modally until the probe ends or "Отмена".
  Outcome Run();

  QPushButton* btnCancel = nullptr;

 private:
  std::function<bool()> m_probe;
  std::thread m_thread;
  Outcome m_outcome;
  bool m_done = false;
};

class SendPackageWindow : public QDialog {
  Q_OBJECT
 public:
  explicit SendPackageWindow(std::function<bool()> send, QWidget* parent = nullptr);
  // Shows the window, runs the send and closes; the send's result (false
  // when "Отмена" came first).
  bool Run();

  QPushButton* btnCancel = nullptr;

 private:
  std::function<bool()> m_send;
  bool m_result = false;
};

}  // namespace talvesk::tele
