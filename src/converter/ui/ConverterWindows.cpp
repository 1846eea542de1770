#include "converter/ui/ConverterWindows.h"

#include "converter/SendingCopy.h"
#include "converter/ui/MergeListWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "converter/SendingCopy.h"
#include "converter/ui/MergeListWindow.h"

namespace talvesk::converter {
namespace {

const QString kTitle = QStringLiteral("Конвертирование");

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  for (auto* child : widgets) l->addWidget(child);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- conflict

ConflictDialog::ConflictDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("FInpType"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  m_text = new QLabel(this);
  layout->addWidget(m_text);
  auto* buttons = new QHBoxLayout;
  using A = copying::ConflictAnswer;
  const std::pair<const char*, A> answers[] = {
      {"Заменить", A::Replace}, {"Заменить все", A::ReplaceAll}, {"Пропустить", A::Skip}, {"Прервать", A::Abort}};
  for (const auto& [caption, answer] : answers) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    connect(b, &QPushButton::clicked, this, [this, a = answer] {
      m_choice = a;
      accept();
    });
    buttons->addWidget(b);
    m_buttons << b;
  }
  layout->addLayout(buttons);
}

void ConflictDialog::setTexts(const copying::ConflictTexts& texts) {
  m_text->setText(QStringLiteral(" Исследование: ") + texts.patient + QStringLiteral(" Дата: ") + texts.date +
                  QStringLiteral(" Г. р. ") + texts.birthYear + u' ');
}

QString ConflictDialog::text() const { return m_text->text(); }

QPushButton* ConflictDialog::button(copying::ConflictAnswer answer) const {
  const int i = static_cast<int>(answer);
  return i >= 0 && i < m_buttons.size() ? m_buttons[i] : nullptr;
}

void ConflictDialog::showEvent(QShowEvent* event) {
  // Closing the dialog any other way than by a button skips the study.
  m_choice = copying::ConflictAnswer::Skip;
  QDialog::showEvent(event);
}

// ---------------------------------------------------------------- messages

void QtConverterUi::message(const QString& text, MessageKind kind) {
  if (kind == MessageKind::Error)
    QMessageBox::warning(m_window, kTitle, text);
  else
    QMessageBox::information(m_window, kTitle, text);
}

bool QtConverterUi::question(const QString& text) {
  QMessageBox box(QMessageBox::Information, kTitle, text, QMessageBox::Yes | QMessageBox::No, m_window);
  return box.exec() == QMessageBox::Yes;
}

void QtConverterUi::mergeWindow(db::Connection& connection, MergeKind kind) {
  MergeListWindow window(connection, kind, *this, m_window);
  // At the dialog's top left corner, moved up when it would leave the screen.
  if (m_window) {
    QPoint at = m_window->mapToGlobal(QPoint(0, 0));
    if (const QScreen* screen = m_window->screen()) {
      const int bottom = screen->availableGeometry().bottom();
      if (at.y() + window.height() > bottom) at.setY(std::max(0, bottom - window.height()));
    }
    window.move(at);
  }
  window.exec();
}

void QtConverterUi::caption(const QString& text) {
  if (m_window) m_window->setWindowTitle(text);
  QApplication::processEvents();
}

void QtConverterUi::progress(int position, int maximum) {
  if (m_bar) {
    m_bar->setMaximum(maximum);
    m_bar->setValue(position);
  }
  QApplication::processEvents();
}

copying::ConflictAnswer QtConverterUi::resolve(const copying::ConflictTexts& texts) {
  ConflictDialog dialog(m_window);
  dialog.setTexts(texts);
  dialog.exec();
  return dialog.choice();
}

// ---------------------------------------------------------------- operations dialog

OperationsDialog::OperationsDialog(ConverterSetup setup, IConverterUi* ui, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)), m_ui(ui) {
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  m_keep = new QCheckBox(QStringLiteral("Сохранять нумерацию"), this);
  m_keepRow = row(this, {m_keep});

  m_from = new QLineEdit(this);
  auto* browseFrom = new QPushButton(QStringLiteral("Browse..."), this);
  m_critical = new QCheckBox(QStringLiteral("только критические"), this);
  m_critical->setChecked(true);
  m_sending = new QComboBox(this);
  m_sendingRow = row(this, {new QLabel(QStringLiteral("Номер посылки"), this), m_sending});
  m_settings = new QPushButton(QStringLiteral("Настройки"), this);
  m_fromRow = row(this, {new QLabel(QStringLiteral("Из: "), this), m_from, browseFrom, m_critical, m_sendingRow, m_settings});

  m_to = new QLineEdit(this);
  auto* browseTo = new QPushButton(QStringLiteral("Browse..."), this);
  m_toRow = row(this, {new QLabel(QStringLiteral("В: "), this), m_to, browseTo});

  m_all = new QCheckBox(QStringLiteral("Все ЭКГ"), this);
  m_all->setChecked(true);
  m_fromDate = new QDateEdit(QDate::currentDate(), this);
  m_tillDate = new QDateEdit(QDate::currentDate(), this);
  m_fromDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  m_tillDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  m_allRow = row(this, {m_all, new QLabel(QStringLiteral("С: "), this), m_fromDate, new QLabel(QStringLiteral("По: "), this),
                        m_tillDate});

  m_bar = new QProgressBar(this);
  m_barRow = row(this, {m_bar});

  m_begin = new QPushButton(QStringLiteral("Начать"), this);
  for (auto* w : rows()) layout->addWidget(w);
  layout->addWidget(m_begin);

  if (!m_ui) m_ui = m_ownUi = new QtConverterUi(this, m_bar);

  chooseFolder = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, QString(), current);
  };
  const auto browse = [this](QLineEdit* field) {
    const QString chosen = chooseFolder ? chooseFolder(field->text()) : QString();
    if (!chosen.isEmpty()) field->setText(chosen);
  };
  connect(browseFrom, &QPushButton::clicked, this, [this, browse] { browse(m_from); });
  connect(browseTo, &QPushButton::clicked, this, [this, browse] { browse(m_to); });
  connect(m_settings, &QPushButton::clicked, this, [this] {
    m_ui->message(notAvailableText(QStringLiteral("Настройки копирования")), MessageKind::Error);
  });
  connect(m_begin, &QPushButton::clicked, this, [this] { begin(); });
  // The sendings of the chosen source, listed anew on every change of the
  // field while the city archive's copy is chosen; the latest is selected.
  connect(m_from, &QLineEdit::textChanged, this, [this](const QString& folder) {
    if (m_operation != kCityArchiveCopy) return;
    m_sending->clear();
    QList<int> numbers;
    if (!sendingNumbers(folder, m_setup, &numbers, *m_ui)) return;
    for (qsizetype i = 0; i < numbers.size(); ++i) m_sending->addItem(QString::number(i + 1), numbers[i]);
    m_sending->setCurrentIndex(static_cast<int>(numbers.size()) - 1);
  });
}

OperationsDialog::~OperationsDialog() { delete m_ownUi; }

void OperationsDialog::prepare(int number) {
  m_operation = number;
  const auto* info = findOperation(number);
  if (!info) return;
  for (auto* w : rows()) w->hide();
  m_critical->setVisible(info->criticalOnly);
  m_settings->setVisible(info->copySettings);
  m_sendingRow->setVisible(info->sendingList);
  setWindowTitle(info->dialogCaption);
  m_keepRow->setVisible(info->keepNumbering);
  m_fromRow->setVisible(info->from);
  m_toRow->setVisible(info->to);
  m_allRow->setVisible(info->dateRange);
  m_barRow->setVisible(info->progressBar);
  m_bar->setValue(0);

  FolderFields fields{m_from->text(), m_to->text()};
  applyDefaultFolders(number, m_setup.dataFolder, fields);
  m_from->setText(fields.from);
  m_to->setText(fields.to);
  adjustSize();
  m_begin->setFocus();
}

RunResult OperationsDialog::begin() {
  // One run at a time: a second press while it runs is not taken.
  if (m_running) return {RunEnd::Stopped, QString()};
  m_running = true;
  m_begin->setEnabled(false);
  OperationInput input;
  input.folders = {m_from->text(), m_to->text()};
  input.keepNumbering = m_keep->isChecked();
  input.allStudies = m_all->isChecked();
  input.fromDate = m_fromDate->date();
  input.tillDate = m_tillDate->date();
  input.criticalOnly = m_critical->isChecked();
  if (m_sending->currentIndex() >= 0) input.sending = m_sending->currentData().toInt();
  const RunResult result = runOperation(m_operation, input, m_setup, *m_ui);
  m_begin->setEnabled(true);
  m_running = false;
  if (result.end == RunEnd::Done) accept();
  return result;
}

// ---------------------------------------------------------------- main window

ConverterMainWindow::ConverterMainWindow(ConverterSetup setup, QWidget* parent) : QWidget(parent) {
  setWindowTitle(kTitle);
  auto* layout = new QVBoxLayout(this);
  m_dialog = new OperationsDialog(std::move(setup), nullptr, this);
  showDialog = [](OperationsDialog& d) { d.exec(); };
  for (const auto& op : operationTable()) {
    auto* b = new QPushButton(op.buttonCaption, this);
    b->setProperty("operation", op.number);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(b, &QPushButton::clicked, this, [this, n = op.number] {
      m_dialog->prepare(n);
      if (showDialog) showDialog(*m_dialog);
    });
    layout->addWidget(b);
    m_buttons << b;
  }
}

}  // namespace talvesk::converter
