/*
 * Builds the cardiomodule window and turns a button click, a key in the mode field or the quick
 * start into one call of the registration routine. The caller runs prepare first, which sets
 * working mode, options and recording length. The start paths then meet in the member StartReg,
 * which checks the entry in mode 1, fills a setup and blocks the window while the free function
 * StartReg runs. The record, the ECG object and the globals belong to the caller and are held by
 * reference.
 */
#include "devices/ui/RegCMWindow.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/IniFile.h"

namespace talvesk::devices {

// Entry, globals, record, ECG object and settings are kept as references, so they must outlive the
// window; the services are held by value.
TFRegCM::TFRegCM(IRegistrationEntry& entry, RegistrationServices services, RecordingGlobals& globals,
                 TPacientInfo& record, TW12ECGObj& ecg, IniFile& settings, QWidget* parent)
    : QWidget(parent),
      m_entry(entry),
      m_services(std::move(services)),
      m_globals(globals),
      m_record(record),
      m_ecg(ecg),
      m_settings(settings) {
  setObjectName(QStringLiteral("FRegCM"));
  auto* layout = new QVBoxLayout(this);
  LblCaption = new QLabel(QStringLiteral("Работа с кардиомодулем ГФЦ"), this);
  layout->addWidget(LblCaption, 0, Qt::AlignHCenter);
  layout->addWidget(m_entry.widget());

  auto* mode = new QHBoxLayout;
  mode->addWidget(new QLabel(QStringLiteral("Режим регистрации ЭКГ"), this));
  eSelectedRegMode = new QLineEdit(this);
  eSelectedRegMode->setObjectName(QStringLiteral("eSelectedRegMode"));
  eSelectedRegMode->setMaxLength(1);
  eSelectedRegMode->setFixedWidth(30);
  // The filter sees the keys before the line edit does, so eventFilter decides what a key press
  // puts into the field.
  eSelectedRegMode->installEventFilter(this);
  mode->addWidget(eSelectedRegMode);
  auto* lengths = new QGroupBox(this);
  auto* lengthRow = new QHBoxLayout(lengths);
  rgECGDlitelnost = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(QStringLiteral("%1 сек").arg(secondsOfLengthItem(i)), lengths);
    rgECGDlitelnost->addButton(b, i);
    lengthRow->addWidget(b);
  }
  // idClicked comes from clicks and not from setChecked, so prepare can select a button without
  // writing the settings.
  connect(rgECGDlitelnost, &QButtonGroup::idClicked, this, [this](int item) { rgECGDlitelnostChanging(item); });
  mode->addWidget(lengths);
  layout->addLayout(mode);

  auto* buttons = new QHBoxLayout;
  const QString groups = QStringLiteral("Регистрировать ЭКГ группами по 6 отведений\n1-я группа I, II, III, V1, V2, V3\n"
                                        "2-я группа aVR, aVL, aVF, V4, V5, V6");
  RzBitBtn1 = new QPushButton(QStringLiteral(" 1. 12 отведений"), this);
  RzBitBtn1->setToolTip(QStringLiteral("Регистрировать все 12 отведений синхронно"));
  RzBitBtn2 = new QPushButton(QStringLiteral(" 2. По группам"), this);
  RzBitBtn2->setToolTip(groups);
  RzBitBtn5 = new QPushButton(QStringLiteral(" 3. Без груш"), this);
  RzBitBtn5->setToolTip(groups);
  BtnPrikrovat = new QPushButton(QStringLiteral("Прикроватный монитор"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {RzBitBtn1, RzBitBtn2, RzBitBtn5, BtnPrikrovat, BtnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  layout->addStretch(1);

  connect(RzBitBtn1, &QPushButton::clicked, this, [this] { StartReg(1); });
  connect(RzBitBtn2, &QPushButton::clicked, this, [this] { StartReg(2); });
  connect(RzBitBtn5, &QPushButton::clicked, this, [this] { StartReg(3); });
  connect(BtnPrikrovat, &QPushButton::clicked, this, [this] {
    if (bedsideStart) bedsideStart();
  });
  connect(BtnCancel, &QPushButton::clicked, this, [this] {
    if (cancel) cancel();
    // Mode 2 goes back to working mode 7 and mode 1 to 0, after the cancel callback has run.
    if (m_services.setWorkMode) m_services.setWorkMode(m_workMode == 2 ? 7 : 0);
  });
}

TFRegCM::~TFRegCM() = default;

void TFRegCM::prepare(int workMode, const RegCMOptions& options, int openStudyId) {
  m_workMode = workMode;
  m_options = options;
  m_openStudyId = openStudyId;
  const int item = lengthItemOf(m_settings.readInteger("options", "ECGDlitelnost", 10));
  rgECGDlitelnost->button(item)->setChecked(true);
  // Takes the seconds of the checked button and not the stored number, so the global and the
  // buttons agree.
  m_globals.ECGDlitelnost = secondsOfLengthItem(item);
  RzBitBtn5->setVisible(options.RegWithOutChest);
  BtnPrikrovat->setVisible(options.bedside);
  m_entry.widget()->setVisible(workMode == 1);
  // In mode 2 the entry stays hidden and untouched, because the study already exists.
  if (workMode == 1) m_entry.prepareNewStudy();
  eSelectedRegMode->setText(QStringLiteral("1"));
}

void TFRegCM::rgECGDlitelnostChanging(int item) {
  const int seconds = secondsOfLengthItem(item);
  m_settings.writeInteger("options", "ECGDlitelnost", seconds);  // a settings file that cannot be written is no reason to refuse
  m_globals.ECGDlitelnost = seconds;
}

RegistrationOutcome TFRegCM::StartReg(int regMethod) {
  // A second call during a recording gets a default outcome; disabling the window stops clicks and
  // keys but not direct calls.
  if (m_running) return {};
  RegistrationSetup setup;
  setup.RegMethod = regMethod;
  setup.workMode = m_workMode;
  setup.ExtrMode = m_options.ExtrMode;
  setup.RepeatRegistration = m_options.RepeatRegistration == 1;
  setup.existingStudyId = m_openStudyId;
  // Mode 2 short-circuits past the check, so BirthDatePartial keeps its default there.
  if (m_workMode == 1 && !m_entry.check(&setup.BirthDatePartial)) return {};
  eSelectedRegMode->setText(QString::number(regMethod));
  // Only this local copy gets the storeEntry hook; m_services stays unchanged.
  RegistrationServices services = m_services;
  services.storeEntry = [this](TPacientInfo& record, QString* error) { return m_entry.store(record, error); };
  m_running = true;
  setEnabled(false);
  // The devices:: prefix is needed: inside the class the plain name finds the member StartReg.
  const RegistrationOutcome outcome = devices::StartReg(services, setup, m_globals, m_record, m_ecg);
  setEnabled(true);
  m_running = false;
  return outcome;
}

void TFRegCM::showEvent(QShowEvent* event) {
  if (aboutToShow) aboutToShow();
  QWidget::showEvent(event);
}

RegistrationOutcome TFRegCM::quickRegistration(const QString& surname, const QString& name, const QString& patronymic) {
  m_entry.showQuickNames(surname, name, patronymic);
  eSelectedRegMode->setText(QStringLiteral("1"));
  return StartReg(1);
}

bool TFRegCM::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eSelectedRegMode && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // With "2" in the field Enter calls StartReg(2); a "3" left there by the third button is
    // cleared instead.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const QString text = eSelectedRegMode->text();
      if (text == QStringLiteral("1") || text == QStringLiteral("2")) StartReg(text.toInt());
      else eSelectedRegMode->clear();
    } else if (key->text() == QStringLiteral("1") || key->text() == QStringLiteral("2")) {
      // Replaces the text, so typing 2 over 1 gives 2 although the field holds one character.
      eSelectedRegMode->setText(key->text());
    } else if (!key->text().isEmpty()) {
      eSelectedRegMode->clear();
    } else {
      return QWidget::eventFilter(watched, event);  // moving keys
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace talvesk::devices
