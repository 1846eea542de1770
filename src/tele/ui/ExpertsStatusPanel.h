#pragma once
// The window in which the user picks the expert to consult a study, or sends
// it to all: one row per expert of the zone and mode, sorted by name, with
// its on-line mark, phone, zones, queue and processed counts. An off-line
// expert is sent to only after the user agrees.

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tele/ExpertsPanel.h"

namespace talvesk::tele {

class ExpertsStatusPanel : public QDialog {
  Q_OBJECT
 public:
  enum Action { None = 0, ToChosen = 1, ToAll = 4 };
  struct Choice {
    Action action = None;
    std::string id, name;  // empty without a selected row
    bool online = false;
  };

  // `ask` puts a yes-or-no question (the program's message boxes).
  ExpertsStatusPanel(std::vector<ExpertRow> rows, int mode, std::function<bool(const QString&)> ask,
                     QWidget* parent = nullptr);

  // Shows the window modally; nothing when it was closed without a choice.
  std::optional<Choice> Execute();
  // What the buttons left (for a window shown without exec).
  Action action() const { return m_action; }
  Choice choice() const;

  QTreeWidget* lvExps = nullptr;
  QPushButton* btnRedirectProcessing = nullptr;  // "Отправить ЭКГ"
  QPushButton* btnAllRedirect = nullptr;         // "Отправить ЭКГ всем"
  QPushButton* btnClose = nullptr;

 private:
  void sendToChosen();

  std::vector<ExpertRow> m_rows;
  std::function<bool(const QString&)> m_ask;
  Action m_action = None;
};

}  // namespace talvesk::tele
