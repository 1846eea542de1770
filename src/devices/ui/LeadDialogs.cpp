#include "devices/ui/LeadDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "devices/LeadChoice.h"

namespace talvesk::devices {

namespace {

const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

QPushButton* resultButton(QDialog* dialog, QBoxLayout* layout, const QString& text, Qt::Key key, int result) {
  auto* b = new QPushButton(text, dialog);
  layout->addWidget(b);
  QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
  auto* shortcut = new QShortcut(QKeySequence(key), dialog);
  QObject::connect(shortcut, &QShortcut::activated, b, [b] {
    if (b->isEnabled()) b->click();
  });
  return b;
}

}  // namespace

TFSelectLeadsForTest::TFSelectLeadsForTest(IniFile& settings, int& testLeadsCount, int& probeLeadCount,
                                           QWidget* parent)
    : QDialog(parent, Qt::Tool),
      m_settings(settings),
      m_testLeadsCount(testLeadsCount),
      m_probeLeadCount(probeLeadCount) {
  setWindowTitle(QStringLiteral("Выберите отведения"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Снимать отведения:"), this));
  BtnStdLeads = resultButton(this, layout, QStringLiteral("F1. Стандартные (I, II, III)"), Qt::Key_F1, kTestLeadsStandard);
  BtnNeb = resultButton(this, layout, QStringLiteral("F2. По Небу"), Qt::Key_F2, kTestLeadsNehb);
  V6Leads = resultButton(this, layout, QStringLiteral("F3. II, V1, V6"), Qt::Key_F3, kTestLeadsOther);
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  for (int i = 0; i < 12; ++i) {
    leads[static_cast<std::size_t>(i)] = new QCheckBox(QString::fromLatin1(kLeadNames[i]), frame);
    grid->addWidget(leads[static_cast<std::size_t>(i)], i % 6, i / 6);
  }
  layout->addWidget(frame);
  BtnMaskedLeads = new QPushButton(QStringLiteral("F4. Отведения по маске"), this);
  layout->addWidget(BtnMaskedLeads);
  connect(BtnMaskedLeads, &QPushButton::clicked, this, &TFSelectLeadsForTest::aMaskedLeadsExecute);
  connect(new QShortcut(QKeySequence(Qt::Key_F4), this), &QShortcut::activated, this,
          &TFSelectLeadsForTest::aMaskedLeadsExecute);
  BtnExit = resultButton(this, layout, QStringLiteral("Отмена"), Qt::Key_Escape, kTestLeadsCancel);
}

void TFSelectLeadsForTest::prepare(bool longThreeLeads, bool nehbEnabled) {
  const std::uint16_t stored = LoadTestLeads(m_settings);
  for (int i = 0; i < 12; ++i) {
    leads[static_cast<std::size_t>(i)]->setEnabled(true);
    leads[static_cast<std::size_t>(i)]->setChecked(stored & (1u << (i + 1)));
  }
  V6Leads->setEnabled(longThreeLeads);
  BtnNeb->setText(longThreeLeads ? QStringLiteral("F2. I, II, aVF") : QStringLiteral("F2. По Небу"));
  BtnNeb->setEnabled(nehbEnabled);
}

std::uint16_t TFSelectLeadsForTest::mask() const {
  std::uint16_t m = 0;
  for (int i = 0; i < 12; ++i)
    if (leads[static_cast<std::size_t>(i)]->isChecked()) m |= static_cast<std::uint16_t>(1u << (i + 1));
  return m;
}

void TFSelectLeadsForTest::aMaskedLeadsExecute() {
  if (StoreTestLeads(m_settings, mask(), m_testLeadsCount, m_probeLeadCount)) {
    done(kTestLeadsMasked);
    return;
  }
  const QString text = QString::fromUtf8(kTooFewTestLeads);
  if (inform) inform(text);
  else QMessageBox::information(this, windowTitle(), text);
}

TFSelectLongLead::TFSelectLongLead(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Выбор длит. отведения"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Длительное отведение"), this);
  auto* grid = new QGridLayout(group);
  const char* const marks = "123456789abc";
  for (int i = 0; i < 12; ++i) {
    items[static_cast<std::size_t>(i)] =
        new QRadioButton(QStringLiteral("%1. %2").arg(QLatin1Char(marks[i])).arg(QLatin1String(kLeadNames[i])), group);
    grid->addWidget(items[static_cast<std::size_t>(i)], i % 6, i / 6);
  }
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  auto* go = new QPushButton(QStringLiteral("Продолжить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  buttons->addWidget(go);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(go, &QPushButton::clicked, this, [this] { done(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

int TFSelectLongLead::ItemIndex() const {
  for (int i = 0; i < 12; ++i)
    if (items[static_cast<std::size_t>(i)]->isChecked()) return i;
  return -1;
}

void TFSelectLongLead::setItemIndex(int item) {
  if (item >= 0 && item < 12) items[static_cast<std::size_t>(item)]->setChecked(true);
}

TFPrikrovatLeads::TFPrikrovatLeads(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Выбор отведений"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* column = new QVBoxLayout(group);
  for (int n = 1; n <= 6; ++n) {
    auto* box = new QCheckBox(QStringLiteral("V%1").arg(n), group);
    grLeadsMask[static_cast<std::size_t>(n - 1)] = box;
    column->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, n](bool on) {
      if (on) ChestMask = static_cast<std::uint16_t>(ChestMask | (1u << n));
      else ChestMask = static_cast<std::uint16_t>(ChestMask & ~(1u << n));
      redraw();
    });
  }
  layout->addWidget(group);
  auto* row = new QHBoxLayout;
  BtnSelectAll = new QPushButton(QStringLiteral("Выбрать все"), this);
  BtnDeselectAll = new QPushButton(QStringLiteral("Убрать все"), this);
  BtnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
  BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {BtnSelectAll, BtnDeselectAll, BtnSelect, BtnCancel}) row->addWidget(b);
  layout->addLayout(row);
  connect(BtnSelectAll, &QPushButton::clicked, this, [this] {
    ChestMask = 0x7E;
    redraw();
  });
  connect(BtnDeselectAll, &QPushButton::clicked, this, [this] {
    ChestMask = 0;
    redraw();
  });
  connect(BtnSelect, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFPrikrovatLeads::showEvent(QShowEvent* event) {
  ChestMask = 0x7E;  // every show starts with all six chest leads
  redraw();
  QDialog::showEvent(event);
}

void TFPrikrovatLeads::redraw() {
  for (int n = 1; n <= 6; ++n) {
    QCheckBox* box = grLeadsMask[static_cast<std::size_t>(n - 1)];
    const QSignalBlocker quiet(box);
    box->setChecked(ChestMask & (1u << n));
  }
}

}  // namespace talvesk::devices
