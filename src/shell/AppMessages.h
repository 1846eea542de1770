#pragma once
// Every message box and file chooser of the application goes through this
// interface, so unattended runs and tests never wait for a click. The widget
// implementation shows Qt dialogs; tests record the calls and give prepared
// answers.

#include <optional>
#include <string>
#include <vector>

namespace talvesk::app {

// The program's own title: the main band's and every message box's.
inline constexpr const char* kProgramTitle = "Талвеск-12";

class IMessages {
 public:
  virtual ~IMessages() = default;
  virtual void information(const std::string& text) = 0;
  virtual void warning(const std::string& text) = 0;
  virtual void error(const std::string& text) = 0;
  // A choice among `items` (the cardiograph choice and the like): the chosen
  // index, or nothing when cancelled.
  virtual std::optional<int> choose(const std::string& caption, const std::vector<std::string>& items) = 0;
  // A question answered with one of `answers`, each a button of the box
  // ("Да", "Нет"; "OK", "Отмена" ...): the index of the button pressed, or
  // nothing when the box was closed. A recorder that keeps questions and
  // choices alike takes it as a choice.
  virtual std::optional<int> ask(const std::string& text, const std::vector<std::string>& answers) {
    return choose(text, answers);
  }
};

// Records every message; choose() and ask() answer with `nextChoice` (nothing = cancel).
class RecordingMessages final : public IMessages {
 public:
  struct Entry {
    std::string kind;  // "information", "warning", "error", "choose"
    std::string text;
  };
  void information(const std::string& text) override { entries.push_back({"information", text}); }
  void warning(const std::string& text) override { entries.push_back({"warning", text}); }
  void error(const std::string& text) override { entries.push_back({"error", text}); }
  std::optional<int> choose(const std::string& caption, const std::vector<std::string>&) override {
    entries.push_back({"choose", caption});
    return nextChoice;
  }
  std::vector<Entry> entries;
  std::optional<int> nextChoice;
};

}  // namespace talvesk::app
