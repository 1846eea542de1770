/*
 * Downloads the ECGs of a cardiograph on a worker thread, lets the user edit their records and
 * saves the checked ones. BtnLoadECGsClick locks the window and starts the thread; the thread
 * posts its status, each entry read and finally finishDownload back to the window's thread, which
 * alone touches the widgets. While m_loading is set the download belongs to the worker, so the
 * click handlers must leave m_download alone. Afterwards list row and entry index match, and
 * ShownIndex is the entry in the editor or -1. The outcome check near the end serves
 * RegFerun06Window too.
 */
#include "devices/ui/RegFerunWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>

#include "devices/ui/CardiographSaveUi.h"

namespace talvesk::devices {

TFRegFerun::TFRegFerun(IFerunComm* comm, std::uint8_t port, IFerunEntryEditor& editor, QWidget* parent)
    : QWidget(parent), m_download(comm, port), m_editor(editor) {
  auto* top = new QHBoxLayout;
  LblECGCount = new QLabel(this);
  BtnLoadECGs = new QPushButton(QStringLiteral("Загрузить с кардиографа"), this);
  RzButton1 = new QPushButton(QStringLiteral("Вкл"), this);
  BtnSaveESelectedECGs = new QPushButton(QStringLiteral("Записать выбранные ЭКГ в базу"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QWidget* w : {static_cast<QWidget*>(LblECGCount), static_cast<QWidget*>(BtnLoadECGs),
                     static_cast<QWidget*>(RzButton1), static_cast<QWidget*>(BtnSaveESelectedECGs),
                     static_cast<QWidget*>(BtnCancel)})
    top->addWidget(w);
  const EntryPanel panel = layOutEntryPanel(*this, top, m_editor.widget());
  PnlList = panel.PnlList;
  ECGList = panel.ECGList;
  PnlSave = panel.PnlSave;
  BtnOK = panel.BtnOK;

  warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  connect(BtnLoadECGs, &QPushButton::clicked, this, &TFRegFerun::BtnLoadECGsClick);
  connect(ECGList, &QListWidget::itemClicked, this, &TFRegFerun::ECGListClick);
  connect(BtnOK, &QPushButton::clicked, this, &TFRegFerun::BtnOkClick);
  connect(RzButton1, &QPushButton::clicked, this, [this] { BtnSaveESelectedECGs->setEnabled(true); });
  connect(BtnSaveESelectedECGs, &QPushButton::clicked, this, &TFRegFerun::BtnSaveESelectedECGsClick);
  askDuplicate = [this] {
    TFInpType dialog(this);
    return TFInpType::choiceOf(dialog.exec());
  };
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    if (ReturnToMenu) ReturnToMenu();
  });
  prepare();
}

TFRegFerun::~TFRegFerun() {
  // The thread works on m_download, so the window waits for it before its members go.
  if (m_worker) m_worker->wait();
}

int TFRegFerun::ConnectFerun() { return m_download.ConnectFerun(); }

void TFRegFerun::prepare() {
  PnlSave->hide();
  PnlList->hide();
  m_editor.widget()->hide();
  BtnSaveESelectedECGs->hide();
  ECGList->clear();
  LblECGCount->setText(QString::fromStdString(m_download.countText()));
  LblECGCount->setStyleSheet({});
  BtnLoadECGs->show();
}

void TFRegFerun::BtnLoadECGsClick() {
  if (m_loading) return;
  m_loading = true;
  // Nothing of the window acts while the list fills: no other action can
  // run into the download.
  setControlsEnabled(false);
  if (setCloseAllowed) setCloseAllowed(false);
  BtnLoadECGs->hide();
  ECGList->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FerunDownload::Progress progress;
  progress.status = [this](const std::string& s) {
    // Copied to a QString here, because the queued call runs later, when the reference s may be
    // gone.
    const QString text = QString::fromStdString(s);
    QMetaObject::invokeMethod(this, [this, text] { LblECGCount->setText(text); }, Qt::QueuedConnection);
  };
  progress.entryRead = [this](const FerunEntry& e, int position) {
    const QString text = QString::fromStdString(e.text);
    const bool failed = e.failed;
    // Calls queued from one thread to one receiver arrive in order, so rows are appended as the
    // entries were read and finishDownload comes after the last of them.
    QMetaObject::invokeMethod(this, [this, text, failed, position] { entryRead(text, failed, position); },
                              Qt::QueuedConnection);
  };
  const QDateTime t = QDateTime::currentDateTime();
  using namespace std::chrono;
  // Read once before the thread starts; milliseconds are dropped, so 10:20:30.900 counts as
  // 10:20:30.
  const local_seconds now = local_days(year{t.date().year()} / t.date().month() / t.date().day()) +
                            hours{t.time().hour()} + minutes{t.time().minute()} + seconds{t.time().second()};
  // The download blocks on the serial link: it runs on its own thread and
  // hands its progress to this one.
  m_worker = QThread::create([this, progress, now] {
    const bool linked = m_download.download(progress, now);
    QMetaObject::invokeMethod(this, [this, linked] { finishDownload(linked); }, Qt::QueuedConnection);
  });
  // The deletion is queued behind finishDownload, so m_worker is still valid when that waits on
  // it.
  connect(m_worker, &QThread::finished, m_worker, &QObject::deleteLater);
  m_worker->start();
}

void TFRegFerun::entryRead(const QString& text, bool failed, int position) {
  auto* item = new QListWidgetItem(text, ECGList);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  // A failed entry still gets its row, unchecked, which keeps rows and entry indexes aligned.
  item->setCheckState(failed ? Qt::Unchecked : Qt::Checked);
  if (failed) warn(QString::fromUtf8(kReadErrorText));
  PnlList->show();
  ECGList->setCurrentRow(position);
}

void TFRegFerun::finishDownload(bool linked) {
  if (m_worker) {
    m_worker->wait();
    // The thread object deletes itself, so the pointer must not remain for the destructor to wait
    // on.
    m_worker = nullptr;
  }
  QApplication::restoreOverrideCursor();
  m_loading = false;
  setControlsEnabled(true);
  if (setCloseAllowed) setCloseAllowed(true);
  if (!linked) {
    warn(QString::fromUtf8(kNoLinkText));
    if (ReturnToMenu) ReturnToMenu();
    emit downloadFinished();
    return;
  }
  LblECGCount->setText(QString::fromStdString(m_download.finishedText()));
  LblECGCount->setStyleSheet(QStringLiteral("color: green"));
  if (ECGList->count() > 0) {
    // With no entry marked as shown, the first ShowSelectedECG does not write the editor's old
    // fields into a new record.
    m_download.ShownIndex = -1;
    BtnSaveESelectedECGs->show();
    m_editor.widget()->show();
    PnlSave->show();
    ECGList->setCurrentRow(0);
    ShowSelectedECG();
  }
  emit downloadFinished();
}

void TFRegFerun::setControlsEnabled(bool enabled) {
  // BtnLoadECGs is not among them: it is hidden for the download, and prepare shows it again.
  for (QPushButton* b : {RzButton1, BtnSaveESelectedECGs, BtnCancel, BtnOK}) b->setEnabled(enabled);
}

void TFRegFerun::ECGListClick() {
  if (m_loading) return;
  const int i = ECGList->currentRow();
  if (!m_download.clickable(i)) return;
  ShowSelectedECG();
}

void TFRegFerun::ShowSelectedECG() {
  const int i = ECGList->currentRow();
  if (i < 0 || i >= static_cast<int>(m_download.entries().size())) return;
  const int shown = m_download.ShownIndex;
  if (shown != -1) {
    // Saves the edits of the shown entry before showRecord replaces the fields; going from row 0
    // to 2 stores into entry 0, then ShownIndex becomes 2.
    m_download.StoreListEntry(shown, [this](TPacientInfo& r) { m_editor.storeRecord(r); });
    if (QListWidgetItem* item = ECGList->item(shown))
      item->setText(QString::fromStdString(m_download.entries()[static_cast<std::size_t>(shown)].text));
  }
  m_editor.showRecord(*m_download.entries()[static_cast<std::size_t>(i)].record);
  m_download.ShownIndex = i;
}

void TFRegFerun::BtnOkClick() {
  const int next = m_download.nextPosition(ECGList->currentRow());
  if (next < 0) return;
  ECGList->setCurrentRow(next);
  ECGListClick();
}

}  // namespace talvesk::devices

namespace talvesk::devices {

// Returns true when the caller may leave the window and false when the user has to stay: nothing
// was checked, or a record was refused.
bool saveReachedTheEnd(const SaveOutcome& out, QListWidget& list, const std::function<void()>& showSelected,
                       const std::function<void(const QString&)>& warn, IFerunEntryEditor& editor) {
  if (out.kind == SaveOutcome::NothingChecked) return false;
  if (out.kind == SaveOutcome::Refused) {
    // The refused row is selected first because showSelected reads the current row; the field gets
    // the focus last, after the warning.
    list.setCurrentRow(out.check.position);
    showSelected();
    warn(QString::fromStdString(out.check.message));
    editor.focusField(out.check.field);
    return false;
  }
  // A failed save is reported but still counts as the end, so the caller goes on to its menu.
  if (out.kind == SaveOutcome::Failed) warn(QString::fromStdString(out.error));
  return true;
}

void TFRegFerun::BtnSaveESelectedECGsClick() {
  if (m_loading || !BtnSaveESelectedECGs->isEnabled()) return;
  // No second click enters while the save runs.
  BtnSaveESelectedECGs->setEnabled(false);
  const int shown = m_download.ShownIndex;
  // The editor may hold changes not yet in the record, and the save works on the records.
  if (shown != -1) {
    m_download.StoreListEntry(shown, [this](TPacientInfo& r) { m_editor.storeRecord(r); });
    if (QListWidgetItem* item = ECGList->item(shown))
      item->setText(QString::fromStdString(m_download.entries()[static_cast<std::size_t>(shown)].text));
  }
  const SaveOutcome out =
      saveListedEntries(*ECGList, m_download.entries(), studyStore ? studyStore() : nullptr, askDuplicate);
  BtnSaveESelectedECGs->setEnabled(true);
  if (!saveReachedTheEnd(out, *ECGList, [this] { ShowSelectedECG(); }, warn, m_editor)) return;
  if (ReturnToMenu) ReturnToMenu();
}

}  // namespace talvesk::devices
