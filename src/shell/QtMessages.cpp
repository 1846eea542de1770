#include "shell/QtMessages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace talvesk::app {
namespace {

QWidget* parentWindow() { return QApplication::activeWindow(); }
QString title() { return QApplication::applicationDisplayName(); }

}  // namespace

void QtMessages::information(const std::string& text) {
  QMessageBox::information(parentWindow(), title(), QString::fromStdString(text));
}

void QtMessages::warning(const std::string& text) {
  QMessageBox::warning(parentWindow(), title(), QString::fromStdString(text));
}

void QtMessages::error(const std::string& text) {
  QMessageBox::critical(parentWindow(), title(), QString::fromStdString(text));
}

std::optional<int> QtMessages::choose(const std::string& caption, const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& i : items) list << QString::fromStdString(i);
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(parentWindow(), QString::fromStdString(caption), QString(), list, 0, false, &ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(list.indexOf(chosen));
}

}  // namespace talvesk::app
