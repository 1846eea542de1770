#pragma once
// Message boxes of the application through Qt dialogs: the program's title on
// every box, the text in the box's body with its line breaks, and the
// buttons labelled in Russian as the program words them.

#include <QWidget>

#include "shell/AppMessages.h"

namespace talvesk::app {

class QtMessages final : public IMessages {
 public:
  void information(const std::string& text) override;
  void warning(const std::string& text) override;
  void error(const std::string& text) override;
  std::optional<int> choose(const std::string& caption, const std::vector<std::string>& items) override;
  std::optional<int> ask(const std::string& text, const std::vector<std::string>& answers) override;
};

// The text of a box as Qt shows it: the "\r\n" and "\r" breaks of the
// program's older texts become line breaks.
QString messageBodyText(const std::string& text);

}  // namespace talvesk::app
