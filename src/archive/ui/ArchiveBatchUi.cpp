/*
 * Builds the archive's operations menu and joins each entry to ArchiveOperations, the
 * KatalogController and the callbacks handed in by the caller. Entries that work on the whole list
 * read the study ids from the controller's model at the moment of the click and pass them on as a
 * plain vector. Processing and printing run inside the click handler, with a progress window on
 * its stack that pumps the event loop itself to repaint and to see a click on cancel. The
 * operations and the controller are held by reference and must outlive the button, while the
 * callbacks are copied into the handlers.
 */
#include "archive/ui/ArchiveBatchUi.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "archive/KatalogController.h"
#include "shell/AppMessages.h"

namespace talvesk::archive {

BatchProgressDialog::BatchProgressDialog(const QString& text, QWidget* parent)
    : m_dialog(new QProgressDialog(text, QStringLiteral("Отмена"), 0, 100, parent)) {
  m_dialog->setWindowModality(Qt::WindowModal);
  // Zero shows the window at once; by default Qt holds a progress dialog back for a few seconds.
  m_dialog->setMinimumDuration(0);
  // With auto reset or auto close left on, reaching 100 would reset or hide the window by itself;
  // here it stays until finish() hides it.
  m_dialog->setAutoReset(false);
  m_dialog->setAutoClose(false);
}

// The parent widget also owns the dialog and may delete it first. The QPointer is null by then,
// and deleting null does nothing.
BatchProgressDialog::~BatchProgressDialog() { delete m_dialog; }

// The study count is not used: the bar runs from 0 to 100 whatever the size of the batch.
void BatchProgressDialog::start(int) {
  m_dialog->setValue(0);
  m_dialog->show();
  QApplication::processEvents();
}

void BatchProgressDialog::setPercent(int percent) {
  m_dialog->setValue(percent);
  QApplication::processEvents();
}

bool BatchProgressDialog::cancelled() {
  // A click on "Отмена" waits in the event queue while the batch works, so the queue is emptied
  // before the flag is read.
  QApplication::processEvents();
  return m_dialog->wasCanceled();
}

void BatchProgressDialog::finish() { m_dialog->hide(); }

TFDialog::TFDialog(const QString& text, QWidget* parent, int closeAfterMs) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Печать"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("lblDialog"));
  label->setAlignment(Qt::AlignCenter);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  layout->addWidget(label);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The dialog is the timer's context object, so a dialog closed with OK and destroyed earlier
  // drops the pending call.
  QTimer::singleShot(closeAfterMs, this, &QDialog::accept);
}

ArchiveOperationsUi widgetOperationsUi(app::IMessages& messages, QWidget* parent) {
  ArchiveOperationsUi ui;
  ui.notify = [&messages](const QString& m) { messages.information(m.toStdString()); };
  // "Да" is button 0. A box closed without a choice gives no index, which is not equal to 0, so it
  // counts as a refusal.
  ui.confirm = [&messages](const QString& q) { return messages.ask(q.toStdString(), {"Да", "Нет"}) == 0; };
  // exec() blocks until OK or the timer accepts the dialog, so the caller goes on after 3000 ms at
  // the latest.
  ui.noticeBox = [parent](const QString& n) { TFDialog(n, parent).exec(); };
  return ui;
}

QToolButton* makeOperationsButton(ArchiveOperations& operations, KatalogController& controller,
                                  OperationsDialogs dialogs, std::function<void()> changed, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("btnArchiveWork"));
  button->setText(QStringLiteral("Доп. операции"));
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  menu->setObjectName(QStringLiteral("pmArchiveWork"));
  QAction* remove = menu->addAction(QStringLiteral("Удалить выбранную ЭКГ"));
  // The button is the context object of the handlers, so they are disconnected when it is
  // destroyed.
  QObject::connect(remove, &QAction::triggered, button, [&operations, &controller, changed] {
    if (!operations.deleteStudy(controller.studyNum())) return;
    controller.RefreshStudyList(controller.listMode());
    if (changed) changed();
  });
  QAction* edit = menu->addAction(QStringLiteral("Изменить данные исследования"));
  edit->setObjectName(QStringLiteral("N7"));
  QObject::connect(edit, &QAction::triggered, button, [&controller, dialogs, changed] {
    // The study is prepared before the dialog opens, and studyEdited() follows only when the
    // dialog reports a save.
    if (!dialogs.editStudyData || !controller.prepareStudyEdit()) return;
    if (!dialogs.editStudyData()) return;
    controller.studyEdited();
    if (changed) changed();
  });
  QAction* attach = menu->addAction(QStringLiteral("Привязать к пациенту"));
  attach->setObjectName(QStringLiteral("nAttachToPatient"));
  QObject::connect(attach, &QAction::triggered, button, [&operations, &controller, dialogs, changed] {
    const int study = controller.studyNum();
    // Without a current study the patient choice is not even opened.
    if (study < 1 || !dialogs.choosePatientToAttach) return;
    if (!operations.attachStudy(study, dialogs.choosePatientToAttach())) return;
    controller.RefreshStudyList(0);
    if (changed) changed();
  });
  if (dialogs.processStudy) {
    QAction* process = menu->addAction(QStringLiteral("Обработать отобранные ЭКГ"));
    process->setObjectName(QStringLiteral("btnObrabotkaECGs"));
    QObject::connect(process, &QAction::triggered, button, [&operations, &controller, dialogs, changed, parent] {
      const StudyListModel& list = controller.model();
      // The ids are collected before the work starts, so the batch does not depend on the model's
      // rows while events are being pumped.
      std::vector<int> studies;
      for (int row = 0; row < list.rowCount(); ++row) studies.push_back(list.studyIdAt(row));
      BatchProgressDialog progress(QStringLiteral("Обработка ЭКГ"), parent);
      operations.reprocess(studies, dialogs.processStudy, progress);
      if (changed) changed();
    });
  }
  // Captures only the controller reference, so the copies kept by the handlers below read the list
  // as it stands at each click.
  auto listed = [&controller] {
    const StudyListModel& list = controller.model();
    std::vector<int> studies;
    for (int row = 0; row < list.rowCount(); ++row) studies.push_back(list.studyIdAt(row));
    return studies;
  };
  if (dialogs.printStudy) {
    QAction* print = menu->addAction(QStringLiteral("Печатать отобранные ЭКГ"));
    print->setObjectName(QStringLiteral("N3"));
    QObject::connect(print, &QAction::triggered, button, [&operations, &controller, dialogs, listed, parent] {
      // Without a selection callback the plan gets an empty selection and is made from the listed
      // ids, the list mode and the current study.
      const std::vector<int> selected = dialogs.selectedStudies ? dialogs.selectedStudies() : std::vector<int>{};
      const PrintManyPlan plan = planPrintMany(selected, listed(), controller.listMode(), controller.studyNum());
      BatchProgressDialog progress(QStringLiteral("Печать ЭКГ"), parent);
      operations.printMany(plan, dialogs.printStudy, progress);
    });
  }
  if (dialogs.exportStudies) {
    QAction* toXls = menu->addAction(QStringLiteral("Выгрузка данных"));
    toXls->setObjectName(QStringLiteral("BtnToXLS"));
    QObject::connect(toXls, &QAction::triggered, button, [dialogs, listed] {
      const std::vector<int> studies = listed();
      // An empty list ends here, so the export callback gets at least one study.
      if (!studies.empty()) dialogs.exportStudies(studies);
    });
  }
  if (dialogs.copyStudies) {
    QAction* copy = menu->addAction(QStringLiteral("Копирование ЭКГ"));
    copy->setObjectName(QStringLiteral("N4"));
    QObject::connect(copy, &QAction::triggered, button, [dialogs] { dialogs.copyStudies(); });
  }
  button->setMenu(menu);
  return button;
}

}  // namespace talvesk::archive
