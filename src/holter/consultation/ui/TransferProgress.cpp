/*
 * Shows how far a consultation transfer has got and lets the user cancel it. The constructor
 * builds both bar panels once; setMode then chooses the texts, shows at most one panel and resets
 * the bars and the cancel flag. The operation drives the window through ITransferProgress: a mode
 * first, then details and percentages, with pump() in between. Those calls to pump() let the
 * window repaint and the cancel click arrive while the operation holds the GUI thread.
 */
#include "holter/consultation/ui/TransferProgress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace talvesk::holter {
namespace {

// A null bar hides both panels; otherwise archive decides which panel is shown and which label
// gets the bar text.
struct ModeTexts {
  const char* mode;
  const char* bar;  // nullptr: no bar
  bool archive;
};

// A number outside the four cases, such as the 0 set by the constructor, gets the connection text
// and no bar.
ModeTexts textsOf(int mode) {
  switch (mode) {
    case 1: return {"Данные отправляются на сервер", "Передано ", false};
    case 2: return {"Данные принимаются с сервера", "Получено ", false};
    case 4: return {"Подготовка данных к отправке", "Упаковка ", true};
    case 5: return {"Сохранение полученных данных", "Сохранение ", true};
    default: return {"Cоединение с сервером...", nullptr, false};  // the first letter is a Latin C
  }
}

QProgressBar* bar(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, 100);
  b->setTextVisible(false);
  return b;
}

}  // namespace

TfmTransferProgress::TfmTransferProgress(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowModality(Qt::NonModal);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 4, 8, 4);
  title = new QLabel(this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  detail = new QLabel(this);
  auto* top = new QHBoxLayout;
  auto* lines = new QVBoxLayout;
  lines->addWidget(title);
  lines->addWidget(detail);
  top->addLayout(lines, 1);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  top->addWidget(btnCancel);
  root->addLayout(top);

  transferPanel = new QWidget(this);
  auto* t = new QHBoxLayout(transferPanel);
  t->setContentsMargins(0, 0, 0, 0);
  transferLabel = new QLabel(transferPanel);
  transferBar = bar(transferPanel);
  t->addWidget(transferLabel);
  t->addWidget(transferBar, 1);
  root->addWidget(transferPanel);

  archivePanel = new QWidget(this);
  auto* a = new QVBoxLayout(archivePanel);
  a->setContentsMargins(0, 0, 0, 0);
  archiveLabel = new QLabel(archivePanel);
  archiveBar = bar(archivePanel);
  entryBar = bar(archivePanel);
  a->addWidget(archiveLabel);
  a->addWidget(archiveBar);
  a->addWidget(entryBar);
  root->addWidget(archivePanel);

  // The click only raises a flag; nothing is interrupted until the operation next asks
  // cancelled().
  connect(btnCancel, &QPushButton::clicked, this, [this] { cancel(); });
  setMinimumWidth(420);
  // Comes last because setMode touches the labels, bars and panels created above.
  setMode(0);
}

// Entering a mode forgets an earlier cancel, so the operation has to look at cancelled() before it
// switches modes.
void TfmTransferProgress::setMode(int mode) {
  m_mode = mode;
  m_cancelled = false;
  const ModeTexts texts = textsOf(mode);
  setWindowTitle(QStringLiteral("Подождите!"));
  title->setText(QStringLiteral("Подождите! ") + QString::fromUtf8(texts.mode));
  detail->clear();
  transferBar->setValue(0);
  archiveBar->setValue(0);
  entryBar->setValue(0);
  const bool withBar = texts.bar != nullptr;
  transferPanel->setVisible(withBar && !texts.archive);
  archivePanel->setVisible(withBar && texts.archive);
  if (withBar) (texts.archive ? archiveLabel : transferLabel)->setText(QString::fromUtf8(texts.bar));
  // The window grows for its bars and shrinks back without them.
  setFixedHeight(withBar ? 120 : 50);
}

void TfmTransferProgress::show() { QWidget::show(); }
// Hiding keeps the widget and its children, so the same window can be shown again for the next
// transfer.
void TfmTransferProgress::close() { QWidget::hide(); }

void TfmTransferProgress::setDetail(const std::string& text) {
  // A carriage return alone starts a second line of the detail.
  QString t = QString::fromStdString(text);
  // A "\r\n" pair would become two line feeds and leave an empty line between the texts.
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  detail->setText(t);
}

// QProgressBar ignores a value outside its range, so without the clamp a 101 would leave the bar
// where it was instead of filling it.
void TfmTransferProgress::setTransfer(int percent) { transferBar->setValue(std::clamp(percent, 0, 100)); }
void TfmTransferProgress::setArchive(int percent) { archiveBar->setValue(std::clamp(percent, 0, 100)); }
void TfmTransferProgress::setEntry(int percent) { entryBar->setValue(std::clamp(percent, 0, 100)); }
// User input is processed too, so slots of this and other enabled windows can run inside this
// call.
void TfmTransferProgress::pump() { QCoreApplication::processEvents(); }

}  // namespace talvesk::holter
