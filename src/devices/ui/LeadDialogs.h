#pragma once
// The lead dialogs of the recordings: the test leads of a functional test
// ("Выберите отведения"), the long lead of the 30-second and 1-minute
// recordings ("Выбор длит. отведения") and the chest leads handed to the
// bedside monitor ("Выбор отведений").

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace talvesk {
class IniFile;
}

namespace talvesk::devices {

// The results of the test-lead dialog.
inline constexpr int kTestLeadsStandard = 1;  // F1: I, II, III
inline constexpr int kTestLeadsCancel = 2;
inline constexpr int kTestLeadsOther = 4;     // F3: II, V1, V6
inline constexpr int kTestLeadsMasked = 5;    // F4: the ticked leads
inline constexpr int kTestLeadsNehb = 6;      // F2

class TFSelectLeadsForTest : public QDialog {
  Q_OBJECT
 public:
  TFSelectLeadsForTest(IniFile& settings, int& testLeadsCount, int& probeLeadCount, QWidget* parent = nullptr);

  // Loads the stored leads; `longThreeLeads`: the long 3-lead recording's
  // choices (F2 I, II, aVF; F3 enabled). `nehbEnabled` enables F2.
  void prepare(bool longThreeLeads, bool nehbEnabled = true);
  std::uint16_t mask() const;  // the ticked leads, bit n = lead n
  // The informations the dialog shows (a message box unless the caller sets it).
  std::function<void(const QString&)> inform;

  QPushButton* BtnStdLeads = nullptr;
  QPushButton* BtnNeb = nullptr;
  QPushButton* V6Leads = nullptr;
  QPushButton* BtnMaskedLeads = nullptr;
  QPushButton* BtnExit = nullptr;
  std::array<QCheckBox*, 12> leads{};

 public slots:
  void aMaskedLeadsExecute();

 private:
  IniFile& m_settings;
  int& m_testLeadsCount;
  int& m_probeLeadCount;
};

class TFSelectLongLead : public QDialog {
  Q_OBJECT
 public:
  explicit TFSelectLongLead(QWidget* parent = nullptr);
  int ItemIndex() const;
  void setItemIndex(int item);
  std::array<QRadioButton*, 12> items{};
};

class TFPrikrovatLeads : public QDialog {
  Q_OBJECT
 public:
  explicit TFPrikrovatLeads(QWidget* parent = nullptr);
  std::uint16_t ChestMask = 0;  // bit n = Vn, n = 1..6
  std::array<QCheckBox*, 6> grLeadsMask{};
  QPushButton* BtnSelectAll = nullptr;
  QPushButton* BtnDeselectAll = nullptr;
  QPushButton* BtnSelect = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();
};

}  // namespace talvesk::devices
