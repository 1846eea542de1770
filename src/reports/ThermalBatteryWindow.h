#pragma once
// The thermal printer's battery window: the charge in percent, whether the
// charger is on, and a button that switches it. The window's behaviour lives
// in AccumZaryadModel; TFAccumZaryad only shows it.
//
// The window runs on the GUI thread while a page may hold the printer for a
// minute and more, so it asks the printer only when the printer is free; a
// busy printer, or one that gave no complete reply, leaves the charge shown
// as unknown (an empty field) rather than as 0 %.

#include <QDialog>

#include <optional>
#include <string>

#include "reports/ThermalPrinter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace talvesk::reports {

class IBatteryWindowPrinter {
 public:
  virtual ~IBatteryWindowPrinter() = default;
  // The status command; nullopt while the printer is busy.
  virtual std::optional<BatteryReading> readStatus() = 0;
  // ESC 4 when charging is shown as on, else ESC 5; the command sent, or
  // nullopt while the printer is busy.
  virtual std::optional<int> toggleCharging(bool chargingShown) = 0;
};

// The window's link to the program's printer: acts only when it is free.
class ThermalBatteryAccess final : public IBatteryWindowPrinter {
 public:
  explicit ThermalBatteryAccess(ThermalPrinter& printer) : m_printer(printer) {}
  std::optional<BatteryReading> readStatus() override;
  std::optional<int> toggleCharging(bool chargingShown) override;

 private:
  ThermalPrinter& m_printer;
};

class AccumZaryadModel {
 public:
  static constexpr const char* kCaption = "Заряд аккумулятора";
  static constexpr const char* kPanelCaption = " Заряд аккумулятора ";
  static constexpr const char* kPercentUnit = " % ";
  static constexpr const char* kChargingOnLabel = "Зарядка включена";
  static constexpr const char* kChargingOffLabel = "Зарядка выключена";
  static constexpr const char* kSwitchOffButton = "Выкл. зарядку";
  static constexpr const char* kSwitchOnButton = "Вкл. зарядку";

  explicit AccumZaryadModel(IBatteryWindowPrinter& printer) : m_printer(printer) {}

  // The window is shown: read the printer's status.
  void FormShow();
  // The charging button: switch the charger the other way.
  void BtnZaryadClick();

  const std::string& edZaryad() const { return m_percentText; }  // empty while unknown
  const std::string& LblZaryad() const { return m_label; }
  const std::string& BtnZaryad() const { return m_button; }

 private:
  IBatteryWindowPrinter& m_printer;
  std::string m_percentText;
  std::string m_label = kChargingOffLabel;
  std::string m_button = kSwitchOnButton;
};

// The percent as the window's field writes it: digits, a negative number in
// parentheses, thousands grouped by `separator`.
std::string percentFieldText(int percent, const std::string& separator = "\u00a0");

class TFAccumZaryad : public QDialog {
 public:
  explicit TFAccumZaryad(IBatteryWindowPrinter& printer, QWidget* parent = nullptr);
  AccumZaryadModel& model() { return m_model; }

  QLineEdit* edZaryad;
  QLabel* LblZaryad;
  QPushButton* BtnZaryad;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();
  AccumZaryadModel m_model;
};

}  // namespace talvesk::reports
