#include "tele/ui/CentreJobWindows.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace talvesk::tele {

namespace {

void layOut(QDialog* d, const QString& caption, QPushButton*& cancel) {
  d->setWindowTitle(caption);
  auto* layout = new QVBoxLayout(d);
  auto* label = new QLabel(QStringLiteral("                 ") + caption, d);
  label->setStyleSheet(QStringLiteral("font-weight: bold"));
  layout->addWidget(label);
  cancel = new QPushButton(QStringLiteral("Отмена"), d);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
}

}  // namespace

ConnectionCheckWindow::ConnectionCheckWindow(std::function<bool()> probe, QWidget* parent)
    : QDialog(parent), m_probe(std::move(probe)) {
  layOut(this, QStringLiteral("Проверка соединения"), btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    if (m_done) return;
    m_done = true;
    m_outcome = {false, true};
    reject();
  });
}

ConnectionCheckWindow::~ConnectionCheckWindow() {
  // The probe's wait is bounded; its answer, queued to this window, goes with it.
  if (m_thread.joinable()) m_thread.join();
}

ConnectionCheckWindow::Outcome ConnectionCheckWindow::Run() {
  m_outcome = {};
  m_done = false;
  if (m_thread.joinable()) m_thread.join();
  m_thread = std::thread([this, probe = m_probe] {
    const bool answered = probe ? probe() : false;
    QMetaObject::invokeMethod(
        this,
        [this, answered] {
          if (m_done) return;  // cancelled: the late answer is dropped
          m_done = true;
          m_outcome = {answered, false};
          accept();
        },
        Qt::QueuedConnection);
  });
  exec();
  return m_outcome;
}

SendPackageWindow::SendPackageWindow(std::function<bool()> send, QWidget* parent)
    : QDialog(parent), m_send(std::move(send)) {
  layOut(this, QStringLiteral("Отправка ЭКГ"), btnCancel);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool SendPackageWindow::Run() {
  m_result = false;
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) return;
    repaint();
    m_result = m_send ? m_send() : false;
    accept();
  });
  exec();
  return m_result;
}

}  // namespace talvesk::tele
