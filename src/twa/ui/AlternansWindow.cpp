/*
 * Builds the modal window and passes the user's actions on to the model, which owns the document
 * and runs the analysis. Showing the window arms a timer whose tick calls the same handler as the
 * process button; that handler takes the thresholds from the edits, runs the model and then allows
 * printing. The text browser displays the model's own document, so what the model writes appears
 * without being copied. Exceptions from an analysis or from listing the studies are caught in the
 * click handlers and shown as errors instead of passing into Qt's event loop.
 */
#include "twa/ui/AlternansWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Paths.h"
#include "shell/OfficePrinter.h"
#include "twa/ui/AlternansDocument.h"
#include "twa/ui/HeartWindow.h"
#include "twa/ui/OtherStudiesDialog.h"

namespace talvesk::twa {
namespace {

// The hourglass for the time of a run, put back also after a failure.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  // Qt keeps override cursors on a stack, so every set needs exactly one restore; the destructor
  // provides it when an exception unwinds as well.
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void showAlternansWindow(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent) {
  // Has to precede the window, whose constructor already reads the thresholds from the session to
  // fill the edits.
  session.bindIni(workplace.settingsIni());
  TfmTWAAnalisys window(workplace, session, parent);
  window.exec();
}

TfmTWAAnalisys::TfmTWAAnalisys(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent)
    : QDialog(parent), m_model(std::make_unique<AlternansWindowModel>(workplace, session, workplace.studyDocument())) {
  setObjectName(QStringLiteral("TfmTWAAnalisys"));
  setWindowTitle(QStringLiteral("Спектральный анализ альтернации PQRST"));
  auto* layout = new QVBoxLayout(this);
  pnlProcessing = new QWidget(this);
  pnlProcessing->setObjectName(QStringLiteral("pnlProcessing"));
  auto* top = new QGridLayout(pnlProcessing);
  auto label = [&](const QString& text, int row, int col, int span = 1) {
    top->addWidget(new QLabel(text, pnlProcessing), row, col, 1, span);
  };
  label(QStringLiteral("Классический спектральный метод анализа альтернанса"), 0, 0, 2);
  label(QStringLiteral("Расширенный спектральный метод анализа альтернанса"), 0, 2, 6);
  // Each threshold takes two grid columns, the caption in col and the edit in col + 1. With the
  // calls below AR fills columns 0 and 1 under the first heading, and EAR, RI and S fill columns 2
  // to 7 under the second.
  auto edit = [&](const char* name, const QString& caption, int col) {
    label(caption, 1, col);
    auto* e = new QLineEdit(pnlProcessing);
    e->setObjectName(QString::fromLatin1(name));
    QFont bold = e->font();
    bold.setBold(true);
    e->setFont(bold);
    e->setMaximumWidth(80);
    top->addWidget(e, 1, col + 1);
    return e;
  };
  edAR_Threshold = edit("edAR_Threshold", QStringLiteral("Порог AR"), 0);
  edEAR_Threshold = edit("edEAR_Threshold", QStringLiteral("Порог EAR"), 2);
  edRI_Threshold = edit("edRI_Threshold", QStringLiteral("Порог RI"), 4);
  edS_Threshold = edit("edS_Threshold", QStringLiteral("Порог S"), 6);
  auto* buttons = new QHBoxLayout;
  // Buttons join the row in the order of the calls, so that order is the one on screen.
  auto button = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, pnlProcessing);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  btnProcessTWA = button("btnProcessTWA", QStringLiteral("Обработать"));
  btnSaveSettings = button("btnSaveSettings", QStringLiteral("Сохранить пороги"));
  btnRevertSettings = button("btnRevertSettings", QStringLiteral("Вернуть пороги по умолчанию"));
  gaugeProcessingProgress = new QProgressBar(pnlProcessing);
  gaugeProcessingProgress->setObjectName(QStringLiteral("gaugeProcessingProgress"));
  gaugeProcessingProgress->setRange(0, 100);
  // The stretch of 1 gives the gauge the row's spare width and pushes the buttons added after it
  // to the right.
  buttons->addWidget(gaugeProcessingProgress, 1);
  btnPrint = button("btnPrint", QStringLiteral("Печатать"));
  // Stays disabled until an analysis has succeeded and there is a report to print.
  btnPrint->setEnabled(false);
  btnHeartModel = button("btnHeartModel", QStringLiteral("Портрет Сердца"));
  RzButton1 = button("RzButton1", QStringLiteral("Пред. исследования"));
  cbProcessChannel = new QComboBox(pnlProcessing);
  cbProcessChannel->setObjectName(QStringLiteral("cbProcessChannel"));
  cbProcessChannel->hide();
  top->addLayout(buttons, 2, 0, 1, 8);
  layout->addWidget(pnlProcessing);
  rvResults = new QTextBrowser(this);
  rvResults->setObjectName(QStringLiteral("rvResults"));
  // The browser only borrows the document; the destructor has to detach it again.
  rvResults->setDocument(&m_model->document());
  rvResults->hide();
  layout->addWidget(rvResults, 1);

  connect(btnProcessTWA, &QPushButton::clicked, this, [this] { btnProcessTWAClick(); });
  connect(btnSaveSettings, &QPushButton::clicked, this, [this] { btnSaveSettingsClick(); });
  connect(btnRevertSettings, &QPushButton::clicked, this, [this] { btnRevertSettingsClick(); });
  connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  connect(RzButton1, &QPushButton::clicked, this, [this] { RzButton1Click(); });
  connect(btnHeartModel, &QPushButton::clicked, this, [this] { btnHeartModelClick(); });

  // The analysis starts by itself once the window is on screen.
  Starter = new QTimer(this);
  Starter->setSingleShot(true);
  Starter->setInterval(100);
  // A tick that finds the window not yet visible arms the single-shot timer for another 100 ms
  // instead of starting the analysis.
  connect(Starter, &QTimer::timeout, this, [this] {
    if (isVisible()) btnProcessTWAClick();
    else Starter->start();
  });
  // Comes last because it writes into the edits and the combo box created above.
  FormCreate();
}

// Members are destroyed before the QDialog base deletes its child widgets, so the model and its
// document go first. Without the detaching the browser would be left with a pointer to a destroyed
// document.
TfmTWAAnalisys::~TfmTWAAnalisys() {
  // The document belongs to the model.
  rvResults->setDocument(nullptr);
}

void TfmTWAAnalisys::FormCreate() {
  const auto texts = m_model->thresholdTexts();
  edAR_Threshold->setText(texts[0]);
  edEAR_Threshold->setText(texts[1]);
  edRI_Threshold->setText(texts[2]);
  edS_Threshold->setText(texts[3]);
  cbProcessChannel->clear();
  for (const std::string& n : alternansLeadNames(m_model->leadCount())) cbProcessChannel->addItem(QString::fromStdString(n));
  cbProcessChannel->setCurrentIndex(0);
  // The maximized flag is added to the present state, so other state flags are kept.
  setWindowState(windowState() | Qt::WindowMaximized);
}

void TfmTWAAnalisys::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window shown again after a finished analysis does not repeat it, and a timer already running
  // is not set back to its full interval.
  if (!m_model->processed() && !Starter->isActive()) Starter->start();
}

// The order AR, EAR, RI, S is the one that thresholdTexts() and takeThresholds() use; the values
// are matched by position only.
std::array<QString, 4> TfmTWAAnalisys::edits() const {
  return {edAR_Threshold->text(), edEAR_Threshold->text(), edRI_Threshold->text(), edS_Threshold->text()};
}

void TfmTWAAnalisys::error(const QString& text) {
  if (showError) showError(text);
  else QMessageBox::critical(this, windowTitle(), text);
}

void TfmTWAAnalisys::info(const QString& text) {
  if (showInfo) showInfo(text);
  else QMessageBox::information(this, windowTitle(), text);
}

void TfmTWAAnalisys::btnProcessTWAClick() {
  QString why;
  // A text that is no number ends the click before anything changes: the thresholds in force, the
  // report and the buttons stay as they were.
  if (!m_model->takeThresholds(edits(), &why)) {
    error(why);
    return;
  }
  btnProcessTWA->setEnabled(false);
  rvResults->show();
  try {
    // Lives inside the try block, so the hourglass is gone before the catch block opens an error
    // box.
    BusyCursor busy;
    m_model->process([this](int p) { gaugeProcessingProgress->setValue(p); });
  } catch (const std::exception& e) {
    // The button is enabled again on both ways out, otherwise a failed run could not be repeated
    // with other thresholds.
    btnProcessTWA->setEnabled(true);
    error(QString::fromStdString(e.what()));
    return;
  }
  btnProcessTWA->setEnabled(true);
  // Reached only without an exception. After a failure the print button keeps its state: disabled
  // if no run has succeeded yet, enabled if one has.
  btnPrint->setEnabled(true);
}

// Saving also puts the edited thresholds in force, though the report on screen is not computed
// anew.
void TfmTWAAnalisys::btnSaveSettingsClick() {
  QString why;
  if (!m_model->saveThresholds(edits(), &why)) error(why);
}

void TfmTWAAnalisys::btnRevertSettingsClick() {
  // The model changes first and the edits are refilled from it, so they show what is in force. The
  // report stays until the next processing.
  m_model->revertThresholds();
  const auto texts = m_model->thresholdTexts();
  edAR_Threshold->setText(texts[0]);
  edEAR_Threshold->setText(texts[1]);
  edRI_Threshold->setText(texts[2]);
  edS_Threshold->setText(texts[3]);
}

// True when the report was printed or written as a PDF; each failure is shown to the user before
// false is returned.
bool TfmTWAAnalisys::btnPrintClick() {
  std::unique_ptr<QPrinter> printer;
  std::filesystem::path pdf;
  if (makePrinter) {
    printer = makePrinter();
  } else {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!ApplyCurrentOfficePrinter(*printer)) {
      // No printer installed: the report is kept as a PDF file, as every office print is.
      const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyhhmmss"));
      // In the stamp MM is the month and mm the minutes. It is exact to the second, so two prints
      // within one second get the same file name.
      pdf = paths::programDir() / "PDF" / ("Отчёт_" + stamp.toStdString() + ".pdf");
      if (!RedirectToPdf(*printer, pdf)) {
        error(QString::fromStdString("Не могу создать каталог <" + pdf.parent_path().string() + ">!"));
        return false;
      }
    }
  }
  // A makePrinter hook may return null, which is reported like a failed print.
  if (!printer || !printReport(m_model->document(), *printer)) {
    error(QStringLiteral("Печать невозможна"));
    return false;
  }
  // pdf is set only on the way without an office printer, so an empty path means paper or a
  // printer from the hook. The message waits until printing has succeeded.
  if (!pdf.empty()) info(QString::fromStdString(SavedAsPdfText(pdf)));
  return true;
}

// Choosing and appending are separate steps, each with its own try block, so the hourglass covers
// the analysis but not the time the user spends in the list.
void TfmTWAAnalisys::RzButton1Click() {
  std::optional<OtherStudy> chosen;
  try {
    const std::vector<OtherStudy> studies = m_model->workplace().otherStudies();
    if (chooseStudy) {
      chosen = chooseStudy(studies);
    } else {
      OtherStudiesDialog list(studies, this);
      if (list.exec() == QDialog::Accepted) chosen = list.chosen();
    }
  } catch (const std::exception& e) {
    error(QString::fromStdString(e.what()));
    return;
  }
  // Closing the list without a choice and an id of 0 or less both end here without a message.
  if (!chosen || chosen->StudyID <= 0) return;
  try {
    BusyCursor busy;
    m_model->appendStudy(*chosen, [this](int p) { gaugeProcessingProgress->setValue(p); });
  } catch (const std::exception& e) {
    error(QString::fromStdString(e.what()));
  }
}

}  // namespace talvesk::twa

namespace talvesk::twa {

void TfmTWAAnalisys::btnHeartModelClick() {
  // The portrait is kept after closing, so a second click shows the same object again.
  if (!FHeart) {
    FHeart = new TFHeart(m_model->workplace(), m_model->session(), this);
    // Errors of the portrait go through error() of this window, so a showError hook set here
    // receives them too.
    FHeart->showError = [this](const QString& e) { error(e); };
  }
  // Set before every exec, not only when the portrait is made.
  FHeart->LoadHeartStudyList = true;
  FHeart->exec();
}

}  // namespace talvesk::twa
