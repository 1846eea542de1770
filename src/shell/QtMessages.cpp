/*
 * Turns each message call into a modal Qt dialog and, for questions, the user's action back into
 * an index into the caller's list. The four box methods share showBox, while choose runs a combo
 * box dialog. An empty result means that no answer was picked.
 */
#include "shell/QtMessages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace talvesk::app {
namespace {

QWidget* parentWindow() { return QApplication::activeWindow(); }
QString title() { return QString::fromUtf8(kProgramTitle); }

// Closing a question's box answers "Отмена" where there is one, else "Нет",
// else its only answer: closing never says yes.
int refusal(const std::vector<std::string>& answers) {
  // The loop over the words is the outer one, so "Отмена" wins wherever it stands: {"Да", "Нет",
  // "Отмена"} gives 2, not 1.
  for (const char* no : {"Отмена", "Нет"})
    for (std::size_t i = 0; i < answers.size(); ++i)
      if (answers[i] == no) return static_cast<int>(i);
  // With -1, for several answers and no known refusal, showBox sets no escape button and leaves
  // the matter to Qt.
  return answers.size() == 1 ? 0 : -1;
}

std::optional<int> showBox(QMessageBox::Icon icon, const std::string& text, const std::vector<std::string>& answers) {
  QMessageBox box(icon, title(), messageBodyText(text), QMessageBox::NoButton, parentWindow());
  // Keeps characters such as < and & in the text from being read as markup.
  box.setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> buttons;
  // One role for every button keeps them in the program's order.
  for (const std::string& a : answers) buttons.push_back(box.addButton(QString::fromStdString(a), QMessageBox::ActionRole));
  if (!buttons.empty()) box.setDefaultButton(buttons.front());
  if (const int no = refusal(answers); no >= 0) box.setEscapeButton(buttons[static_cast<std::size_t>(no)]);
  box.exec();
  // Buttons are compared by pointer, so equal labels would still give different indexes.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return std::nullopt;
}

}  // namespace

QString messageBodyText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // The pair has to be replaced first; otherwise the "\r\n" in one break would become two line
  // breaks.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void QtMessages::information(const std::string& text) { showBox(QMessageBox::Information, text, {"OK"}); }

void QtMessages::warning(const std::string& text) { showBox(QMessageBox::Warning, text, {"OK"}); }

void QtMessages::error(const std::string& text) { showBox(QMessageBox::Critical, text, {"OK"}); }

std::optional<int> QtMessages::ask(const std::string& text, const std::vector<std::string>& answers) {
  return showBox(QMessageBox::Question, text, answers);
}

std::optional<int> QtMessages::choose(const std::string& caption, const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& i : items) list << QString::fromStdString(i);
  QInputDialog dialog(parentWindow());
  dialog.setWindowTitle(title());
  dialog.setLabelText(messageBodyText(caption));
  dialog.setComboBoxItems(list);
  dialog.setComboBoxEditable(false);
  dialog.setOkButtonText(QStringLiteral("ОК"));
  dialog.setCancelButtonText(QStringLiteral("Отмена"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // indexOf finds the first match, so the items need distinct texts for the index to identify the
  // chosen row.
  const int i = static_cast<int>(list.indexOf(dialog.textValue()));
  // A text that is not in the list looks to the caller just like a cancelled dialog.
  if (i < 0) return std::nullopt;
  return i;
}

}  // namespace talvesk::app
