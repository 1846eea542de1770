/*
 * Keeps a small battery window in step with the printer. Showing the window or clicking its button
 * makes the model ask the printer, and refresh then copies the model's three texts into the
 * widgets. The model holds no separate charging flag: the button's text is the state that decides
 * the next command, so texts and state have to change together.
 */
#include "reports/ThermalBatteryWindow.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace talvesk::reports {

std::optional<BatteryReading> ThermalBatteryAccess::readStatus() {
  std::optional<BatteryReading> reading;
  // While the printer is busy the callback does not run, and the empty optional is the answer.
  m_printer.ifIdle([&](ThermalPrinter& p) { reading = p.ReadVoltage(); });
  return reading;
}

std::optional<int> ThermalBatteryAccess::toggleCharging(bool chargingShown) {
  std::optional<int> command;
  m_printer.ifIdle([&](ThermalPrinter& p) { command = p.toggleCharging(chargingShown); });
  return command;
}

std::string percentFieldText(int percent, const std::string& separator) {
  std::string digits = std::to_string(std::abs(percent));
  // Inserting from the right keeps the positions still to come valid: 1234567 gets its separators
  // at 4 and then at 1.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), separator);
  return percent < 0 ? "(" + digits + ")" : digits;
}

void AccumZaryadModel::FormShow() {
  const auto reading = m_printer.readStatus();
  // A busy printer and an incomplete reply both end here: the charge is emptied, while the label
  // and the button keep their last state.
  if (!reading || !reading->read) {
    m_percentText.clear();
    return;
  }
  m_percentText = percentFieldText(reading->percent);
  m_label = reading->charging ? kChargingOnLabel : kChargingOffLabel;
  m_button = reading->charging ? kSwitchOffButton : kSwitchOnButton;
}

void AccumZaryadModel::BtnZaryadClick() {
  const auto command = m_printer.toggleCharging(m_button == kSwitchOffButton);
  if (!command) return;
  // Command 5 switches charging on and 4 switches it off, so the texts follow the command sent,
  // not a new status reading.
  const bool on = *command == 5;
  m_label = on ? kChargingOnLabel : kChargingOffLabel;
  m_button = on ? kSwitchOffButton : kSwitchOnButton;
}

TFAccumZaryad::TFAccumZaryad(IBatteryWindowPrinter& printer, QWidget* parent) : QDialog(parent), m_model(printer) {
  setWindowTitle(QString::fromUtf8(AccumZaryadModel::kCaption));
  auto* RzPanel1 = new QGroupBox(this);
  auto* row1 = new QHBoxLayout(RzPanel1);
  row1->addWidget(new QLabel(QString::fromUtf8(AccumZaryadModel::kPanelCaption), RzPanel1));
  edZaryad = new QLineEdit(RzPanel1);
  edZaryad->setReadOnly(true);
  edZaryad->setAlignment(Qt::AlignRight);
  row1->addWidget(edZaryad);
  row1->addWidget(new QLabel(QString::fromUtf8(AccumZaryadModel::kPercentUnit), RzPanel1));
  auto* RzPanel2 = new QGroupBox(this);
  auto* row2 = new QHBoxLayout(RzPanel2);
  LblZaryad = new QLabel(RzPanel2);
  BtnZaryad = new QPushButton(RzPanel2);
  row2->addWidget(LblZaryad);
  row2->addWidget(BtnZaryad);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RzPanel1);
  layout->addWidget(RzPanel2);
  connect(BtnZaryad, &QPushButton::clicked, this, [this] {
    m_model.BtnZaryadClick();
    refresh();
  });
  refresh();
}

void TFAccumZaryad::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Comes before refresh, which would otherwise show the texts of the previous reading.
  m_model.FormShow();
  refresh();
  activateWindow();
}

void TFAccumZaryad::refresh() {
  edZaryad->setText(QString::fromStdString(m_model.edZaryad()));
  LblZaryad->setText(QString::fromStdString(m_model.LblZaryad()));
  BtnZaryad->setText(QString::fromStdString(m_model.BtnZaryad()));
}

}  // namespace talvesk::reports
