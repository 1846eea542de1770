/*
 * Lets the user pick ECGs in a list dialog, downloads them on the window's own thread, edits their
 * records and saves the checked ones as studies. ConnectFerun06 has to fill the dialog before the
 * timer, started by showing the window, opens it; from there control goes on to the download or
 * back to the menu. Rows of ECGList and entries of m_download share one index, and ShownIndex
 * names the entry whose record is in the editor. That record is written back before another is
 * shown or the save starts.
 */
#include "devices/ui/RegFerun06Window.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/ui/FerunListDialogs.h"

namespace talvesk::devices {

namespace {

std::chrono::local_seconds localNow() {
  const QDateTime t = QDateTime::currentDateTime();
  using namespace std::chrono;
  // Wall-clock time without a zone, cut to whole seconds: 00:01:05.900 is 65900 ms and gives 65.
  return local_days(year{t.date().year()} / t.date().month() / t.date().day()) +
         seconds{t.time().msecsSinceStartOfDay() / 1000};
}

}  // namespace

TFRegFerun06::TFRegFerun06(Ferun06Factory factory, std::int16_t model, std::uint8_t port, IFerunEntryEditor& editor,
                           QWidget* parent)
    : QWidget(parent), m_download(std::move(factory), model, port), m_editor(editor) {
  auto* top = new QHBoxLayout;
  LblECGCount = new QLabel(this);
  BtnClearECG = new QPushButton(QStringLiteral("Очистить память кардиографа"), this);
  BtnSaveESelectedECGs = new QPushButton(QStringLiteral("Записать выбранные ЭКГ в базу"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  top->addWidget(LblECGCount, 1);
  for (QPushButton* b : {BtnClearECG, BtnSaveESelectedECGs, BtnCancel}) top->addWidget(b);
  const EntryPanel panel = layOutEntryPanel(*this, top, m_editor.widget());
  PnlList = panel.PnlList;
  ECGList = panel.ECGList;
  PnlSave = panel.PnlSave;
  BtnOK = panel.BtnOK;
  DelayTimer = new QTimer(this);
  DelayTimer->setInterval(100);
  DelayTimer->setSingleShot(true);
  FFerunECGList = new TFFerunECGList(this);

  runModal = [](QDialog& d) { return d.exec(); };
  warn = [this](const QString& t) { QMessageBox::warning(this, QStringLiteral("Талвеск-12"), t); };
  inform = [this](const QString& t) { QMessageBox::information(this, QStringLiteral("Талвеск-12"), t); };
  askYesNo = [this](const QString& t) {
    return QMessageBox::warning(this, QStringLiteral("Талвеск-12"), t, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  askDuplicate = [this] {
    TFInpType dialog(this);
    // Goes through runModal as it stands at the call, so replacing runModal covers this dialog
    // too.
    return TFInpType::choiceOf(runModal(dialog));
  };

  connect(DelayTimer, &QTimer::timeout, this, &TFRegFerun06::DelayTimerTimer);
  connect(BtnClearECG, &QPushButton::clicked, this, &TFRegFerun06::BtnClearECGClick);
  connect(BtnSaveESelectedECGs, &QPushButton::clicked, this, &TFRegFerun06::BtnSaveESelectedECGsClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TFRegFerun06::ReturnToMenu);
  connect(ECGList, &QListWidget::itemClicked, this, &TFRegFerun06::ECGListClick);
  connect(BtnOK, &QPushButton::clicked, this, &TFRegFerun06::BtnOkClick);
  PnlList->hide();
  BtnSaveESelectedECGs->hide();
}

TFRegFerun06::~TFRegFerun06() = default;

int TFRegFerun06::ConnectFerun06() {
  const int r = m_download.ConnectFerun06();
  // Cleared whatever the result, so a failed connection leaves no ECGs of an earlier one to
  // choose.
  FFerunECGList->clearEntries();
  if (r == 2) {
    for (const Ferun06ListRecord& rec : m_download.list()) {
      const std::string text = m_download.listText(rec);
      // Drops the leading number: in "3. abc" the separator is found at 1, so the tail starts at 3
      // and is "abc".
      const std::string tail = text.substr(text.find(". ") + 2);
      FFerunECGList->addEntry(rec.number, QString::fromStdString(tail));
    }
    // Only the newest ECG is chosen at first.
    QListWidget* l = FFerunECGList->clFerun06ECG;
    // The last row counts as the newest: with three rows only i = 2 gives i + 1 == 3 and is
    // checked.
    for (int i = 0; i < l->count(); ++i) l->item(i)->setCheckState(i + 1 == l->count() ? Qt::Checked : Qt::Unchecked);
  }
  return r;
}

void TFRegFerun06::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Forgets the save of an earlier showing, so leaving without a new one opens no study.
  ShowSavedStudy = false;
  if (ViewServer == 1) ECGList->setFixedHeight(100);
  LblECGCount->setText(QString::fromStdString(m_download.countText()));
  LblECGCount->setStyleSheet({});
  // The list dialog comes once the window stands on the screen.
  DelayTimer->start();
}

void TFRegFerun06::DelayTimerTimer() {
  DelayTimer->stop();
  FFerunECGList->prepareToShow(m_download.model(), ViewServer);
  const int result = runModal(*FFerunECGList);
  // Accepting the dialog with no ECG ticked counts as leaving it.
  if (result != QDialog::Rejected && !FFerunECGList->checkedNumbers().empty())
    BtnLoadECGsClick();
  else
    ReturnToMenu();
}

// Override cursors stack, so each call with true needs one with false.
void TFRegFerun06::setBusy(bool busy) {
  m_loading = busy;
  for (QPushButton* b : {BtnClearECG, BtnSaveESelectedECGs, BtnCancel, BtnOK}) b->setEnabled(!busy);
  if (setCloseAllowed) setCloseAllowed(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TFRegFerun06::BtnLoadECGsClick() {
  if (m_loading) return;
  const std::vector<int> chosen = FFerunECGList->checkedNumbers();
  ECGList->clear();
  setBusy(true);
  Ferun06Download::Progress progress;
  // The window repaints between ECGs but takes no input meanwhile.
  progress.status = [this](const std::string& s) {
    LblECGCount->setText(QString::fromStdString(s));
    // The download holds this thread, so the new text would otherwise not be painted until it
    // returns.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  progress.entryRead = [this](const FerunEntry& e, int position, bool failed) {
    auto* item = new QListWidgetItem(QString::fromStdString(e.text), ECGList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    if (failed) warn(QString::fromUtf8(kReadErrorText));
    PnlList->show();
    ECGList->setCurrentRow(position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  const Ferun06Download::Result r = m_download.download(chosen, progress, localNow());
  LblECGCount->setText(QString::fromStdString(m_download.finishedText()));
  LblECGCount->setStyleSheet(QStringLiteral("color: green"));
  setBusy(false);
  if (r == Ferun06Download::Result::NoLink) {
    warn(QString::fromUtf8(kNoLinkText));
    ReturnToMenu();
    return;
  }
  if (r == Ferun06Download::Result::ListFailed) {
    warn(QString::fromStdString(m_download.error()));
    ReturnToMenu();
    return;
  }
  BtnSaveESelectedECGs->show();
  PnlSave->show();
  m_editor.widget()->show();
  if (ECGList->count() > 0) {
    ECGList->setCurrentRow(0);
    // setCurrentRow emits no itemClicked, so the first record has to be shown by hand.
    ShowSelectedECG();
  }
}

void TFRegFerun06::BtnClearECGClick() {
  if (!askYesNo(QStringLiteral("Вы действительно хотите удалить все ЭКГ в кардиографе?"))) return;
  if (m_download.eraseAll())
    inform(QStringLiteral("Все ЭКГ из кардиографа стерты."));
  else
    warn(QString::fromUtf8(kNoLinkText));
  if (toMainMenu) toMainMenu();
}

void TFRegFerun06::ECGListClick() {
  if (m_loading) return;
  ShowSelectedECG();
}

void TFRegFerun06::StoreShownEntry() {
  const int shown = m_download.ShownIndex;
  if (shown < 0) return;
  m_download.StoreListEntry(shown, [this](TPacientInfo& r) { m_editor.storeRecord(r); });
  // The edit may have changed the entry's text, so the row takes it anew.
  if (QListWidgetItem* item = ECGList->item(shown))
    item->setText(QString::fromStdString(m_download.entries()[static_cast<std::size_t>(shown)].text));
}

void TFRegFerun06::ShowSelectedECG() {
  const int i = ECGList->currentRow();
  if (i < 0 || i >= static_cast<int>(m_download.entries().size())) return;
  // Must come before showRecord, which replaces the fields, and before ShownIndex moves, or the
  // edits would be lost or land in the wrong entry.
  StoreShownEntry();
  m_editor.showRecord(*m_download.entries()[static_cast<std::size_t>(i)].record);
  m_download.ShownIndex = i;
}

void TFRegFerun06::BtnOkClick() {
  const int n = ECGList->count();
  if (n == 0) return;
  // Wraps round: with three rows, row 2 leads to 0, and no selection (-1) also to 0. The return
  // above keeps the modulo from dividing by zero.
  ECGList->setCurrentRow((ECGList->currentRow() + 1) % n);
  ECGListClick();
}

void TFRegFerun06::BtnSaveESelectedECGsClick() {
  if (m_loading || !BtnSaveESelectedECGs->isEnabled()) return;
  BtnSaveESelectedECGs->setEnabled(false);
  // Zeroed first, so an older number cannot be opened when this save stores nothing.
  FirstSavedStudyNum = 0;
  // Edits still in the editor reach the record before it is checked and saved.
  StoreShownEntry();
  const SaveOutcome out =
      saveListedEntries(*ECGList, m_download.entries(), studyStore ? studyStore() : nullptr, askDuplicate);
  BtnSaveESelectedECGs->setEnabled(true);
  // False keeps the window open for correction; a failed save has been reported and goes on to the
  // menu.
  if (!saveReachedTheEnd(out, *ECGList, [this] { ShowSelectedECG(); }, warn, m_editor)) return;
  if (!out.studyIds.empty()) FirstSavedStudyNum = out.studyIds.front();
  ShowSavedStudy = true;
  close();
  ReturnToMenu();
}

void TFRegFerun06::ReturnToMenu() {
  if (toMainMenu) toMainMenu();
  if (ViewServer == 1 && ShowSavedStudy && FirstSavedStudyNum > 0) {
    // Cleared before the callback, so a save opens its study once even if ReturnToMenu is called
    // again.
    ShowSavedStudy = false;
    if (openStudyInArchive) openStudyInArchive(FirstSavedStudyNum);
  }
}

}  // namespace talvesk::devices
