#pragma once
// The patients window's "Консультация" button and everything behind it: a
// left click opens its menu ("Отправить" to the dispatcher, "Очередь", the
// task window, and "Просмотр" of the protocol); a right-button press sends
// the selected long recording to a doctor chosen in the experts panel. The
// object keeps the task queue (loaded when it is made), the transfer progress
// window and the task window for the patients window's life.

#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "holter/consultation/HolterConsultation.h"
#include "holter/consultation/HolterTasks.h"

class QAction;
class QWidget;

namespace talvesk::app {
class IMessages;
}

namespace talvesk::holter {

class TfmTransferProgress;
class TfmMeasurementProcessTasks;

// What the button asks of the screen; tests answer at once. Empty members
// take the program's own dialogs.
struct ConsultationDialogs {
  std::function<std::optional<std::pair<std::string, std::string>>(tele::ItemsDataServerClientHolter&,
                                                                   const std::string& zone)>
      chooseExpert;
  std::function<std::optional<std::string>()> sendComment;
  std::function<void(const std::string&)> timedMessage;
  std::function<void(const std::filesystem::path&)> openDocument;
  std::function<void(const std::filesystem::path&)> runViewer;
};

class HolterConsultationButton : public QObject, public IConsultationUi {
  Q_OBJECT
 public:
  // `selectedFolder` gives the selected long recording's folder, if any.
  HolterConsultationButton(QWidget* window, HolterConsultationSettings settings, app::IMessages& messages,
                           std::function<std::optional<std::filesystem::path>()> selectedFolder,
                           ConsultationDialogs dialogs = {});
  ~HolterConsultationButton() override;

  QToolButton* BtnHoltConsult = nullptr;
  QAction* N4 = nullptr;  // "Отправить"
  QAction* N5 = nullptr;  // "Очередь"
  QAction* N6 = nullptr;  // "Просмотр"

  void N4Click();
  void N5Click();
  void N6Click();
  // A press of the right mouse button on the button.
  void rightPress();

  HolterConsultation& consultation() { return *m_consultation; }
  TaskQueue& queue() { return *m_queue; }
  TfmTransferProgress& progressWindow() { return *m_progress; }
  TfmMeasurementProcessTasks& tasksWindow() { return *m_tasks; }

  // IConsultationUi
  std::optional<std::pair<std::string, std::string>> chooseExpert(tele::ItemsDataServerClientHolter& client,
                                                                  const std::string& zone) override;
  std::optional<std::string> sendComment() override;
  bool ask(const std::string& question) override;
  void warn(const std::string& text) override;
  void error(const std::string& text) override;
  void timedMessage(const std::string& text) override;
  void setBusy(bool busy) override;
  ITransferProgress& progress() override;
  void openDocument(const std::filesystem::path& file) override;
  void runViewer(const std::filesystem::path& folder) override;
  void tasksChanged() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> m_window;
  app::IMessages& m_messages;
  std::function<std::optional<std::filesystem::path>()> m_selected;
  ConsultationDialogs m_dialogs;
  std::filesystem::path m_programDir;
  std::shared_ptr<TaskQueue> m_queue;
  std::unique_ptr<TfmTransferProgress> m_progress;
  std::unique_ptr<HolterConsultation> m_consultation;
  std::unique_ptr<TfmMeasurementProcessTasks> m_tasks;
  bool m_cursorSet = false;
};

}  // namespace talvesk::holter
