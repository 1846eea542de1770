/*
 * Ties the toolbar button, its menu and the windows behind it to one HolterConsultation object and
 * one task queue. A menu action or a right press takes the selected folder, makes it the
 * consultation's current folder and starts the job. The consultation then calls back through
 * IConsultationUi for questions, messages, the busy state and the viewer, since this object is
 * handed to it as its user interface. The queue is shared with the task window, whose refresh
 * threads make their clients through the consultation, so that window has to go before the other
 * two.
 */
#include "holter/consultation/ui/ConsultationButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "holter/consultation/ui/ExpertsPanelHolter.h"
#include "holter/consultation/ui/TasksWindow.h"
#include "holter/consultation/ui/TransferProgress.h"
#include "holter/ui/TimedMessage.h"
#include "platform/ProgramLauncher.h"
#include "shell/AppMessages.h"
#include "tele/ui/ConsultationDialogs.h"

namespace talvesk::holter {

HolterConsultationButton::HolterConsultationButton(QWidget* window, HolterConsultationSettings settings,
                                                   app::IMessages& messages,
                                                   std::function<std::optional<std::filesystem::path>()> selectedFolder,
                                                   ConsultationDialogs dialogs)
    : QObject(window),
      m_window(window),
      m_messages(messages),
      m_selected(std::move(selectedFolder)),
      m_dialogs(std::move(dialogs)),
      m_programDir(settings.programDir) {
  // Taken from settings here because settings is moved into the consultation further down.
  const std::filesystem::path tasksFile = settings.programDir / "Settings" / "MeasurementProcessTasks1.xml";
  // Made before the consultation, which receives *this and reaches this window through progress().
  m_progress = std::make_unique<TfmTransferProgress>(window);
  // The queue's refreshes make their own items-data clients through the
  // consultation, which reads the profile at every sending.
  m_queue = std::make_shared<TaskQueue>(tasksFile, TaskQueue::ClientFactory{});
  // The queue and the consultation need each other: the consultation takes the queue by reference,
  // while the queue's clients come from the consultation. So the queue starts with an empty
  // factory and gets the real one once the consultation exists, before the task window can start a
  // refresh.
  m_consultation = std::make_unique<HolterConsultation>(std::move(settings), *m_queue, *this);
  HolterConsultation* c = m_consultation.get();
  // The factory keeps a plain pointer, valid only while m_consultation lives; refresh threads may
  // call it until the task window has joined them.
  m_queue->setClientFactory([c] { return c->newItemsClient(); });
  m_tasks = std::make_unique<TfmMeasurementProcessTasks>(m_queue, *m_consultation,
                                                         [this](const std::string& t) { error(t); }, window);

  BtnHoltConsult = new QToolButton(window);
  BtnHoltConsult->setText(QStringLiteral("Консультация"));
  BtnHoltConsult->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(BtnHoltConsult);
  N4 = menu->addAction(QStringLiteral("Отправить"));
  N5 = menu->addAction(QStringLiteral("Очередь"));
  N6 = menu->addAction(QStringLiteral("Просмотр"));
  BtnHoltConsult->setMenu(menu);
  connect(N4, &QAction::triggered, this, [this] { N4Click(); });
  connect(N5, &QAction::triggered, this, [this] { N5Click(); });
  connect(N6, &QAction::triggered, this, [this] { N6Click(); });
  BtnHoltConsult->installEventFilter(this);
}

HolterConsultationButton::~HolterConsultationButton() {
  // The task window's threads end before the queue and the consultation go.
  m_tasks.reset();
  // Override cursors form a stack for the whole application, so one left here would outlive this
  // object.
  if (m_cursorSet) QApplication::restoreOverrideCursor();
}

// Returning true swallows the right press, so the tool button never handles it; other events go on
// to the base class and the left press still opens the menu.
bool HolterConsultationButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == BtnHoltConsult && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    rightPress();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Without a selected folder nothing happens. The current folder is set first because
// SendToConsultation takes only the flag; false sends to the dispatcher, true in rightPress() to a
// chosen doctor.
void HolterConsultationButton::N4Click() {
  const auto folder = m_selected ? m_selected() : std::nullopt;
  if (!folder) return;
  m_consultation->setCurrentFolder(*folder);
  m_consultation->SendToConsultation(false);
}

void HolterConsultationButton::rightPress() {
  const auto folder = m_selected ? m_selected() : std::nullopt;
  if (!folder) return;
  m_consultation->setCurrentFolder(*folder);
  m_consultation->SendToConsultation(true);
}

// Showing a hidden task window starts a refresh through its showEvent; if it is already open,
// show() changes nothing and raise() only brings it to the front.
void HolterConsultationButton::N5Click() {
  m_tasks->show();
  m_tasks->raise();
}

void HolterConsultationButton::N6Click() {
  const auto folder = m_selected ? m_selected() : std::nullopt;
  if (!folder) return;
  m_consultation->setCurrentFolder(*folder);
  m_consultation->ViewReport();
}

// The panel fills itself while being constructed, so a failure of the centre leaves this method as
// an exception instead of an empty answer. The client is used by reference until the panel closes.
std::optional<std::pair<std::string, std::string>> HolterConsultationButton::chooseExpert(
    tele::ItemsDataServerClientHolter& client, const std::string& zone) {
  if (m_dialogs.chooseExpert) return m_dialogs.chooseExpert(client, zone);
  TfmExpertsStatusPanelHolter panel(client, zone, [this](const std::string& t) { error(t); }, m_window);
  return panel.Execute();
}

std::optional<std::string> HolterConsultationButton::sendComment() {
  if (m_dialogs.sendComment) return m_dialogs.sendComment();
  tele::TaskCommentDialog dialog(m_window);
  const std::optional<QString> comment = dialog.Execute();
  if (!comment) return std::nullopt;
  return comment->toStdString();
}

// Only index 0, "Да", counts as consent: index 1 and a question closed without an answer both give
// false.
bool HolterConsultationButton::ask(const std::string& question) {
  const std::optional<int> a = m_messages.ask(question, {"Да", "Нет"});
  return a && *a == 0;
}

void HolterConsultationButton::warn(const std::string& text) { m_messages.warning(text); }
void HolterConsultationButton::error(const std::string& text) { m_messages.error(text); }

void HolterConsultationButton::timedMessage(const std::string& text) {
  if (m_dialogs.timedMessage) m_dialogs.timedMessage(text);
  else ShowTimedMessage(QString::fromStdString(text), 0, QString());
}

// m_cursorSet keeps the cursor stack balanced when calls repeat: true, true, false sets one wait
// cursor and restores one. The closing processEvents() lets the new state be painted, but it also
// runs other pending events, so slots and posted refresh results may run inside this call.
void HolterConsultationButton::setBusy(bool busy) {
  BtnHoltConsult->setEnabled(!busy);
  if (busy && !m_cursorSet) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
  } else if (!busy && m_cursorSet) {
    QApplication::restoreOverrideCursor();
    m_cursorSet = false;
  }
  QCoreApplication::processEvents();
}

ITransferProgress& HolterConsultationButton::progress() { return *m_progress; }

void HolterConsultationButton::openDocument(const std::filesystem::path& file) {
  if (m_dialogs.openDocument) m_dialogs.openDocument(file);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void HolterConsultationButton::runViewer(const std::filesystem::path& folder) {
  if (m_dialogs.runViewer) {
    m_dialogs.runViewer(folder);
    return;
  }
  // m_window is a QPointer and turns null if the window is destroyed; the viewer is then started
  // without the minimising and restoring.
  QWidget* top = m_window ? m_window->window() : nullptr;
  if (top) top->showMinimized();
  platform::ProgramLauncher launcher(m_programDir);
  std::string dir = folder.string();
  // The argument needs the folder with a closing slash: both "/d/rec1" and "/d/rec1/" give
  // "/P/d/rec1/". The empty test comes first because back() on an empty string is undefined.
  if (dir.empty() || dir.back() != '/') dir += '/';
  launcher.run(QStringLiteral("Tembrix.exe"), {QStringLiteral("/P") + QString::fromStdString(dir)});
  QThread::msleep(100);
  if (top) {
    top->showMaximized();
    top->raise();
    top->activateWindow();
  }
}

void HolterConsultationButton::tasksChanged() { m_tasks->tasksChanged(); }

}  // namespace talvesk::holter
