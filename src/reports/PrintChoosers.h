#pragma once
// What connects the rest of the workstation to printing:
// - DecisionPrintQueue: the protocol of a study whose consultation answer has
//   just arrived is printed on the GUI thread, whatever thread the answer came
//   on; a study already waiting to be printed is not queued twice.
// - AnswerPrintPrompt: the message that announces an arrived answer and offers
//   to print it ("OK" / "Распечатать"), through the frame's messages.
// - TFContinue: the chooser between long-lead recordings that offers to print
//   the ECG first, with its logic in ContinueChooser.

#include <QDialog>
#include <QObject>
#include <QPushButton>

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "shell/AppMessages.h"

namespace talvesk::reports {

class DecisionPrintQueue : public QObject {
  Q_OBJECT

 public:
  // `printDecision` is the work place's print of a study (on the GUI thread).
  explicit DecisionPrintQueue(std::function<void(int study)> printDecision, QObject* parent = nullptr);

  // An expert's answer for `study` arrived while `openStudy` is open in the
  // work place; with ProtokolMessage 2 the open study's protocol is printed.
  // True when a print was queued. Safe from any thread.
  bool answerArrived(int study, int openStudy, int protokolMessage);
  int waiting() const;

 private:
  std::function<void(int)> m_print;
  mutable std::mutex m_mutex;
  std::set<int> m_waiting;
};

// The answer polling's announcement. `print` is called when the user chooses
// "Распечатать" (or at once with ProtokolMessage 2). Returns whether it printed.
struct AnswerPrintPrompt {
  static std::string messageText(int study, const std::string& field1, const std::string& field2);
  static bool run(app::IMessages& messages, int study, const std::string& field1, const std::string& field2,
                  int protokolMessage, bool workPlaceShowsStudy, const std::function<void(int)>& print);
};

class ContinueChooser {
 public:
  enum Result { Continue = 1, Cancel = 2 };
  explicit ContinueChooser(std::function<void()> printEcg) : m_printEcg(std::move(printEcg)) {}
  // "Распечатать": prints the current ECG; the chooser stays open.
  void print() {
    if (m_printEcg) m_printEcg();
  }

 private:
  std::function<void()> m_printEcg;
};

class TFContinue : public QDialog {
  Q_OBJECT

 public:
  explicit TFContinue(ContinueChooser& chooser, QWidget* parent = nullptr);
  QPushButton* BtnPrint;
  QPushButton* BtnContinue;
  QPushButton* BtnExit;
  // Esc and the window's close give Cancel.
  void reject() override { done(ContinueChooser::Cancel); }

 private:
  ContinueChooser& m_chooser;
};

}  // namespace talvesk::reports
