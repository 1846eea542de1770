#include "holter/ui/TimedMessage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace talvesk::holter {

TFMessageform::TFMessageform(const QString& message, int buttonMode, const QString& caption, int stayUpMs,
                             QWidget* parent)
    : QDialog(parent), m_stayUpMs(stayUpMs) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  m_message = new QLabel(message, this);
  m_message->setWordWrap(true);
  QFont font = m_message->font();
  font.setPointSize(10);
  m_message->setFont(font);
  layout->addWidget(m_message);
  auto* buttons = new QHBoxLayout;
  m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  buttons->addWidget(m_cancel);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  layout->addLayout(buttons);
  m_closing = new QWidget(this);
  auto* closing = new QHBoxLayout(m_closing);
  closing->addWidget(new QLabel(QStringLiteral("Окно закроется через"), m_closing));
  m_count = new QLabel(QStringLiteral("  сек"), m_closing);
  closing->addWidget(m_count);
  m_stop = new QPushButton(QStringLiteral("остановить"), m_closing);
  closing->addWidget(m_stop);
  layout->addWidget(m_closing);
  if (buttonMode == 0) m_cancel->hide();

  m_stayUpTimer.setInterval(1000);
  m_stopTimer.setSingleShot(true);
  m_stopTimer.setInterval(stayUpMs);
  connect(&m_stayUpTimer, &QTimer::timeout, this, [this] { tick(); });
  connect(&m_stopTimer, &QTimer::timeout, m_cancel, &QPushButton::click);
  connect(m_ok, &QPushButton::clicked, this, [this] {
    m_result = true;
    accept();
  });
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    m_result = false;
    reject();
  });
  connect(m_stop, &QPushButton::clicked, this, [this] {
    m_stopTimer.stop();
    m_closing->hide();
  });
}

void TFMessageform::showEvent(QShowEvent* event) {
  m_stayUpTimer.start();
  m_stopTimer.start();
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, area.height() / 2 - height());
  }
  raise();
  m_shown.start();
  tick();
  QDialog::showEvent(event);
}

void TFMessageform::tick() {
  if (!isVisible()) return;
  raise();
  const double left = (m_stayUpMs - static_cast<double>(m_shown.elapsed())) / 1000.0;
  m_count->setText(QStringLiteral("  %1с").arg(std::max(0L, std::lround(left))));
}

void TFMessageform::done(int r) {
  m_stayUpTimer.stop();
  m_stopTimer.stop();
  QDialog::done(r);
}

bool ShowTimedMessage(const QString& message, int buttonMode, const QString& caption) {
  TFMessageform form(message, buttonMode, caption);
  form.exec();
  return form.answer();
}

}  // namespace talvesk::holter
