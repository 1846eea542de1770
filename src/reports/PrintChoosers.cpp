/*
 * Carries an arrived answer onto the GUI thread, asks whether to print it, and builds the small
 * dialog that prints, continues or cancels. The waiting set is what threads share here: the
 * arriving side adds a study and the queued call removes it, both under the mutex. The prompt
 * keeps no state and works only through what it is given.
 */
#include "reports/PrintChoosers.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QVBoxLayout>

namespace talvesk::reports {

DecisionPrintQueue::DecisionPrintQueue(std::function<void(int)> printDecision, QObject* parent)
    : QObject(parent), m_print(std::move(printDecision)) {}

// The test for a negative number keeps two "no study" values from matching: -1 against -1 queues
// nothing.
bool DecisionPrintQueue::answerArrived(int study, int openStudy, int protokolMessage) {
  if (study < 0 || study != openStudy || protokolMessage != 2) return false;
  {
    std::lock_guard lock(m_mutex);
    // A second answer for a study whose print has not run yet adds nothing:
    // the protocol is printed once.
    if (!m_waiting.insert(study).second) return false;
  }
  // A queued call runs from this object's event loop even when the caller is already on its
  // thread, so the print starts only after this method has returned.
  QMetaObject::invokeMethod(
      this,
      [this, study] {
        {
          // The study leaves the set, and the lock is released, before the print starts. An answer
          // arriving during the print can therefore queue a new one without a deadlock.
          std::lock_guard lock(m_mutex);
          m_waiting.erase(study);
        }
        if (m_print) m_print(study);
      },
      Qt::QueuedConnection);
  return true;
}

int DecisionPrintQueue::waiting() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_waiting.size());
}

std::string AnswerPrintPrompt::messageText(int study, const std::string& field1, const std::string& field2) {
  return "  Пришло заключение ЭКГ № " + std::to_string(study) + " " + field1 + " " + field2;
}

bool AnswerPrintPrompt::run(app::IMessages& messages, int study, const std::string& field1, const std::string& field2,
                            int protokolMessage, bool workPlaceShowsStudy, const std::function<void(int)>& print) {
  if (study <= 0 || workPlaceShowsStudy) return false;
  if (protokolMessage == 2) {
    print(study);
    return true;
  }
  if (protokolMessage != 0) return false;
  QApplication::beep();
  // The choice is the index in the list: 0 is "OK", 1 prints.
  const auto choice = messages.ask(messageText(study, field1, field2), {"OK", "Распечатать"});
  if (choice != 1) return false;
  print(study);
  return true;
}

TFContinue::TFContinue(ContinueChooser& chooser, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_chooser(chooser) {
  setObjectName("FContinue");
  setWindowTitle(QStringLiteral("Выберите...."));
  BtnPrint = new QPushButton(QStringLiteral("Распечатать"), this);
  BtnContinue = new QPushButton(QStringLiteral("Продолжить"), this);
  BtnExit = new QPushButton(QStringLiteral("Отмена"), this);
  BtnPrint->setAutoDefault(false);
  BtnExit->setAutoDefault(false);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::VLine);
  auto* row = new QHBoxLayout(this);
  row->addWidget(BtnPrint);
  row->addWidget(BtnContinue);
  row->addWidget(bevel);
  row->addWidget(BtnExit);
  connect(BtnPrint, &QPushButton::clicked, this, [this] { m_chooser.print(); });
  connect(BtnContinue, &QPushButton::clicked, this, [this] { done(ContinueChooser::Continue); });
  connect(BtnExit, &QPushButton::clicked, this, [this] { done(ContinueChooser::Cancel); });
}

}  // namespace talvesk::reports
