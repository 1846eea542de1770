/*
 * Builds and animates a frameless progress strip and manages its lifetime. The constructor sizes
 * the window from its texts, starts the timer and shows it; each tick shifts the band by one place
 * through nextProgressBand. ProgressHolder owns the window through a QPointer, and replacing,
 * cancelling, releasing and destroying all end in releaseHere, which must run on the holder's
 * thread.
 */
#include "tele/ui/ProgressWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvesk::tele {

namespace {

constexpr int kPatientHeight = 15;
constexpr int kHintHeight = 26;
constexpr int kBandHeight = 15;

QLabel* boldLabel(QWidget* parent, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(align);
  return l;
}

QWidget* panel(QWidget* parent, QLabel* label, int height) {
  auto* p = new QWidget(parent);
  p->setFixedHeight(height);
  label->setParent(p);
  auto* l = new QVBoxLayout(p);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(label);
  return p;
}

}  // namespace

// The length stays the same: one place is added in front and one chopped at the end. With a bar,
// "| |" becomes "|| "; an empty band stays empty.
QString nextProgressBand(const QString& band, bool bar) {
  QString next = (bar ? QStringLiteral("|") : QStringLiteral(" ")) + band;
  next.chop(1);
  return next;
}

ProgressWindow::ProgressWindow(const QString& hint, const QString& patientName, bool showButtons, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  m_patient = boldLabel(this, Qt::AlignLeft | Qt::AlignVCenter);
  m_hint = boldLabel(this, Qt::AlignCenter);
  m_band = boldLabel(this, Qt::AlignLeft | Qt::AlignVCenter);
  m_band->setText(QString(kBandPlaces, QLatin1Char(' ')));
  m_patientPanel = panel(this, m_patient, kPatientHeight);
  m_hintPanel = panel(this, m_hint, kHintHeight);
  m_bandPanel = panel(this, m_band, kBandHeight);
  m_buttonPanel = new QWidget(this);
  m_cancel = new QPushButton(QStringLiteral("Отмена"), m_buttonPanel);
  auto* buttons = new QHBoxLayout(m_buttonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  buttons->addStretch();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 0, 1, 0);
  column->setSpacing(0);
  for (QWidget* w : {m_patientPanel, m_hintPanel, m_bandPanel, m_buttonPanel}) column->addWidget(w);
  connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancelled);

  m_patientPanel->setVisible(showButtons);
  m_buttonPanel->setVisible(showButtons);
  m_patient->setVisible(!patientName.isEmpty());
  m_patient->setText(patientName);
  m_hint->setText(hint);

  // The strip is as wide as the longer of the two texts plus 2 for the side margins of the column.
  // Without buttons the height is 26 + 15 + 5 = 46.
  const int textWidth = std::max(QFontMetrics(m_hint->font()).horizontalAdvance(hint),
                                 patientName.isEmpty() ? 0 : QFontMetrics(m_patient->font()).horizontalAdvance(patientName));
  const int width = textWidth + 2;
  const int height = showButtons ? kDesignHeight : kHintHeight + kBandHeight + 5;
  setFixedSize(width, height);
  // The band's text can be wider than the strip; the fixed width holds its panel to the space
  // inside the margins.
  m_bandPanel->setFixedWidth(width - 2);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));

  // The generator lives inside the lambda and is seeded once per window; mutable is needed because
  // each draw changes its state.
  m_bar = [rng = std::minstd_rand(std::random_device{}()), coin = std::bernoulli_distribution(0.5)]() mutable {
    return coin(rng);
  };
  connect(&m_timer, &QTimer::timeout, this, &ProgressWindow::step);
  m_timer.start(kStepMs);
  QWidget::show();
  // Paints the window before the caller starts its work. Other pending events of this thread are
  // handled here too, still inside the constructor.
  QCoreApplication::processEvents();
}

void ProgressWindow::setHint(const QString& hint) {
  m_hint->setText(hint);
  // Painted at once, because the caller may not return to the event loop soon. The window keeps
  // the width measured for its first hint.
  m_hint->repaint();
}

void ProgressWindow::hideEvent(QHideEvent* e) {
  m_timer.stop();
  QWidget::hideEvent(e);
}

void ProgressWindow::step() {
  m_band->setText(nextProgressBand(m_band->text(), m_bar()));
  m_band->repaint();
}

ProgressHolder::~ProgressHolder() { releaseHere(); }

ProgressWindow* ProgressHolder::show(const QString& hint, const QString& patientName, bool showButtons) {
  releaseHere();
  m_window = new ProgressWindow(hint, patientName, showButtons);
  connect(m_window, &ProgressWindow::cancelled, this, &ProgressHolder::releaseHere);
  return m_window;
}

void ProgressHolder::release() {
  // A blocking queued call to one's own thread would deadlock, hence the direct call. From another
  // thread the caller waits until the holder's event loop has run releaseHere, so that loop must
  // be running.
  if (QThread::currentThread() == thread()) {
    releaseHere();
    return;
  }
  QMetaObject::invokeMethod(this, &ProgressHolder::releaseHere, Qt::BlockingQueuedConnection);
}

void ProgressHolder::releaseHere() {
  if (ProgressWindow* w = m_window.data()) {
    // Forgotten before it is hidden, so a second release finds nothing to close and current() is
    // already null while the hide event is handled.
    m_window.clear();
    // Hidden at once, which stops the band; freed when control is back in
    // the event loop (the "Отмена" button may be what called this).
    w->hide();
    w->deleteLater();
  }
}

}  // namespace talvesk::tele
