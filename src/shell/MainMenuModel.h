#pragma once
// What the main menu shows and decides, apart from its widgets: the column of
// numbered buttons and their placement for a set of switches, the choice of
// the cardiograph to work with, the scale coefficient of a verification
// recording, and the names of a quick registration.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "core/W12ECGObj.h"

namespace talvesk::app {

enum class MenuButton {
  Registration,
  FerunWork,
  Catalog,
  NetCatalog,
  Log,
  Statistic,
  PrintAppointmentCard,
  Setup,
  Verification,
  CompareDiagnostic,
  Synchronyze,
  Exit,
};

struct MenuButtonInfo {
  MenuButton id;
  const char* objectName;  // "BtnRegistration" ...
  const char* caption;
  const char* shortcut;  // key of its action, "" for none
};

// The twelve buttons in the order of the column.
const std::array<MenuButtonInfo, 12>& menuButtons();
const MenuButtonInfo& menuButton(MenuButton id);

inline constexpr const char* kSynchronyzeCaption = " 8. Синхронизация с сервером";

// The switches of ecg.ini (and the build) that decide the column.
struct MenuSwitches {
  bool CMWork = true;
  bool ArchiveWork = true;
  bool CityArchiveAvailable = false;
  bool ECGJournal = true;
  bool Statistic = true;
  bool Print = true;
  bool Poverka = true;
  bool IsDebugBuild = false;
  bool ShowSynchronyze = false;
  int ViewArchive = 0;  // 1: city-archive view, registration disabled
};

struct ButtonPlacement {
  MenuButton id;
  bool visible = false;
  bool enabled = false;
  int left = 0, top = 0, width = 0, height = 0;
};

struct MenuLayout {
  int menuLeft = 0, menuTop = 50, menuWidth = 0, menuHeight = 0;
  std::vector<ButtonPlacement> buttons;  // all twelve, in column order
  // The thermal-printer panel left of the column (TermoPrinter 0).
  int termoLeft = 0, termoWidth = 0;
};

// The menu is half the screen wide and centred; visible buttons are stacked at
// left 8, 40 high, 4 apart, the exit button 20 further down.
MenuLayout layoutMainMenu(const MenuSwitches& s, int screenWidth);
// The visible buttons, top to bottom.
std::vector<MenuButton> visibleButtons(const MenuLayout& layout);

// " 8. Синхронизация с сервером (n ЭКГ)" and its hint.
std::string synchronyzeCaption(int unsentCount);
std::string synchronyzeHint(int unsentCount);

// The cardiograph work action.
struct FerunChoice {
  enum Kind { NotConfigured, FerunList, Ferun06List, AskUser } kind = NotConfigured;
  int Ferun06Model = 0;  // 1 Ferun-06, 2 Bormu-02, 3 Ferun-06TM
};
FerunChoice chooseFerun(const IniFile& settings);
// After the choice dialog: item 0 the first family, 1..3 the models of the second.
FerunChoice ferunFromDialog(int itemIndex);
inline constexpr const char* kFerunNotConfigured =
    "Необходимо установить настройки для работы с кардиографом Ферун!";

// The verification recording lowers the monitor's scale coefficient
// (KVXScaleCoef of the settings file) for the recording and restores it
// afterwards. `cardiomodule` is the detected device code (2 when unknown).
// Returns the coefficient to restore.
double lowerScaleCoefForVerification(IniFile& settings, int cardiomodule, int firmwareNumber);
void restoreScaleCoef(IniFile& settings, double coef);

// A finished verification recording becomes the current record the work place
// measures: dated today, named "ПОВЕРКА", birth year 0, samples 1..2700 of the
// twelve leads of `ecg` (0 beyond the recording) and a 12-lead table of an
// ordinary ECG.
inline constexpr int kVerificationSamples = 2700;
void fillVerificationRecord(TPacientInfo& record, const TW12ECGObj& ecg, std::chrono::local_days today);

// Quick registration: the patient's name fields from the local time, numbers
// without leading zeros.
struct QuickNames {
  std::string surname, firstName, patronymic;
};
QuickNames quickRegistrationNames(int year, int month, int day, int hour, int minute, int second, bool oneString);

}  // namespace talvesk::app
