/*
 * Shows trace lines in a memo and passes them on to the log file. One program-wide instance is
 * made on demand, registered as the trace sink and deleted when the Qt application ends; the
 * destructor clears both references to it.
 */
#include "shell/DebugWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace talvesk {
namespace {
TFDebug* g_debugWindow = nullptr;

void deleteDebugWindow() { delete g_debugWindow; }
}  // namespace

TFDebug::TFDebug(bool tracing, std::filesystem::path logFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      mmo(new QPlainTextEdit(QStringLiteral("mmo"), this)),
      m_tracing(tracing),
      m_file(std::move(logFile)) {
  setWindowTitle(QStringLiteral("Debug"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mmo);

  // Half the screen's height, two thirds of its width, in the bottom right corner.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const int height = area.height() / 2;
    const int width = area.width() / 3 * 2;
    // On a 1920 by 1080 screen at origin 0,0 this gives a 1280 by 540 window at 640,540.
    setGeometry(area.x() + area.width() - width, area.y() + area.height() - height, width, height);
  }
  if (m_tracing) NewLog();
}

TFDebug::~TFDebug() {
  // Another sink may have been installed since, so only this window's own registration is
  // withdrawn.
  if (CurrentTraceSink() == this) SetTraceSink(nullptr);
  if (g_debugWindow == this) g_debugWindow = nullptr;
}

void TFDebug::AddLine(std::string_view text) {
  if (!m_tracing) return;
  try {
    mmo->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  } catch (...) {
    // The memo is only a view of the trace; the file below still gets the line.
  }
  m_file.append(text);
}

void TFDebug::NewLog() {
  ClearLines();
  m_file.create();
}

void TFDebug::ClearLines() { mmo->clear(); }

TFDebug* FDebug() { return g_debugWindow; }

TFDebug& CreateDebugWindow() {
  if (!g_debugWindow) {
    g_debugWindow = new TFDebug();
    SetTraceSink(g_debugWindow);
    // The routine runs while the application object is being destroyed, since a widget must not
    // outlive it. If the window is already gone, the pointer is null and the delete does nothing.
    qAddPostRoutine(deleteDebugWindow);
  }
  return *g_debugWindow;
}

}  // namespace talvesk
