#pragma once
// Message boxes of the application through Qt dialogs.

#include <QWidget>

#include "shell/AppMessages.h"

namespace talvesk::app {

class QtMessages final : public IMessages {
 public:
  void information(const std::string& text) override;
  void warning(const std::string& text) override;
  void error(const std::string& text) override;
  std::optional<int> choose(const std::string& caption, const std::vector<std::string>& items) override;
};

}  // namespace talvesk::app
