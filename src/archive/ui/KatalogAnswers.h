#pragma once
// The archive window's side of the experts' answers: the answer poll every
// 60 s (DecisionTimer) and on demand ("Забрать ответы по Интернет"), one
// poll at a time, and the lists of the menu "Заключения" ("Неотвеченные",
// "Отправленные", "Поступившие") with the window that opens a listed study.
// The timer is armed again whenever a poll ends; after a failed poll the
// next one waits longer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "archive/ConsultationAnswers.h"

class QWidget;
class QToolButton;

namespace talvesk::app {
class WorkstationState;
}

namespace talvesk::archive {

class KatalogController;
class TFListECG;

// What the work place does for an answer (it stands above the archive).
struct AnswerHooks {
  // The open study's conclusion read again and its tab shown.
  std::function<void(app::WorkstationState&, int studyId)> answerArrived;
  // The study's protocol printed.
  std::function<void(app::WorkstationState&, int studyId)> print;
  // The hospital system's result document completed and sent.
  std::function<void(app::WorkstationState&, int studyId, const QByteArray& conclusion)> hospitalDocument;
};

inline constexpr int kDecisionTimerMs = 60000;
inline constexpr int kDecisionRetryMs = 300000;  // after a failed poll

class KatalogAnswers : public QObject, private IAnswerWindows {
  Q_OBJECT

 public:
  KatalogAnswers(app::WorkstationState& state, KatalogController& controller, db::Connection* work,
                 AnswerHooks hooks, QWidget* window);
  ~KatalogAnswers() override;

  // The button of the menu "Заключения" and the poll on demand.
  QToolButton* makeMenuButton(QWidget* parent);

  // The timer's tick: nothing while a recording runs or a poll runs.
  void DecisionTimerTimer();
  // "Забрать ответы по Интернет": when the centre does not answer, the
  // dial-up links are brought up first ("Соединение не установлено!" when
  // they are not); then a poll and "Запрос завершен!".
  void BtnGetAnswersClick();
  // The consult commands' receiving before a send, on this thread: studyId 0
  // the whole queue, another its first entry only. Failures of the centre or
  // the database reach the caller.
  void ReceiveServerAnswers(int studyId);
  // A list window of "Answer", "Queue" or "Described" with its caption.
  void showList(const QString& listName, const QString& caption);

  QTimer& timer() { return m_timer; }
  AnswerPoller& poller() { return m_poller; }
  // How the poller reaches the centre; tests point it at a fake one.
  // Nothing in expert mode without a Servers folder: then no poll runs and
  // the timer stays stopped.
  std::function<std::optional<AnswerPoller::Centre>()> centre;
  // Whether the centre's port answers, and the dial-up of the links.
  std::function<bool(const AnswerPoller::Centre&)> centreAnswers;
  std::function<bool()> dialUp;

 private:
  bool startPoll();
  // IAnswerWindows
  int openStudyId() override;
  void refreshOpenStudy(int studyId) override;
  void beep() override;
  void notice(int studyId, const QString& text) override;
  void message(const QString& text) override;
  void print(int studyId) override;
  void hospitalDocument(int studyId, const QByteArray& conclusion) override;

  app::WorkstationState& m_state;
  KatalogController& m_controller;
  db::Connection* m_work;
  AnswerHooks m_hooks;
  QWidget* m_window;
  AnswerPlace m_place;
  AnswerPoller m_poller;
  QTimer m_timer;
  QPointer<TFListECG> m_list;
};

}  // namespace talvesk::archive
