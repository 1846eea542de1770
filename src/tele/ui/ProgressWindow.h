#pragma once
// The program's general progress window: a borderless strip, always on top
// and centred on the screen, with a bold hint, an optional patient line, a
// running band of bars and blanks, and with buttons a "Отмена" that closes it.
// The band moves one place every 50 ms on the GUI thread; the consultation
// code runs its exchanges with the centre off that thread, so the band keeps
// moving while it waits.
//
// `ProgressHolder` keeps the one window the consultation code shows. Its
// `release()` may be called from any thread (a client that gives up waiting
// calls it before it raises its error): the window is closed on the holder's
// own thread before the call returns.

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>
#include <random>

namespace talvesk::tele {

// The band one step on: "|" or a blank in front, the last place dropped.
QString nextProgressBand(const QString& band, bool bar);

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBandPlaces = 159;
  static constexpr int kStepMs = 50;
  static constexpr int kDesignWidth = 730;
  static constexpr int kDesignHeight = 81;

  // Made, laid out, shown without waiting and painted at once.
  ProgressWindow(const QString& hint, const QString& patientName, bool showButtons, QWidget* parent = nullptr);

  void setHint(const QString& hint);
  QString hint() const { return m_hint->text(); }
  QString band() const { return m_band->text(); }
  QLabel* patientLabel() const { return m_patient; }
  QLabel* bandLabel() const { return m_band; }
  QWidget* hintPanel() const { return m_hintPanel; }
  QWidget* bandPanel() const { return m_bandPanel; }
  QPushButton* cancelButton() const { return m_cancel; }
  // Tests choose the bars; by default a random choice of two.
  void setBarSource(std::function<bool()> source) { m_bar = std::move(source); }
  // One animation step (the timer's).
  void step();
  bool animating() const { return m_timer.isActive(); }

 signals:
  void cancelled();

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  QLabel* m_patient = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_band = nullptr;
  QWidget* m_patientPanel = nullptr;
  QWidget* m_hintPanel = nullptr;
  QWidget* m_bandPanel = nullptr;
  QWidget* m_buttonPanel = nullptr;
  QPushButton* m_cancel = nullptr;
  QTimer m_timer;
  std::function<bool()> m_bar;
};

class ProgressHolder : public QObject {
  Q_OBJECT
 public:
  ProgressHolder() = default;
  ~ProgressHolder() override;
  // Shows a new window (closing one shown before) and keeps it.
  ProgressWindow* show(const QString& hint, const QString& patientName = {}, bool showButtons = false);
  ProgressWindow* current() const { return m_window.data(); }
  // Closes and forgets the window, if one is shown; from any thread.
  void release();

 private:
  void releaseHere();
  QPointer<ProgressWindow> m_window;
};

}  // namespace talvesk::tele
