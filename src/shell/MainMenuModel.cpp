/*
 * Keeps the menu's decisions free of widgets, as plain functions over switches, numbers and a
 * settings file. The button table feeds layoutMainMenu, whose result the window applies as it
 * stands. The cardiograph choice is made from the settings file or, when that leaves it open, from
 * a dialog index, and both routes give the same FerunChoice. The scale coefficient functions work
 * as a pair: the value returned by the first must be handed to the second once the recording ends.
 */
#include "shell/MainMenuModel.h"

#include <cmath>

namespace talvesk::app {

const std::array<MenuButtonInfo, 12>& menuButtons() {
  static const std::array<MenuButtonInfo, 12> buttons{{
      {MenuButton::Registration, "BtnRegistration", " 1. Работа с кардиомодулем", "1"},
      {MenuButton::FerunWork, "BtnFerunWork", " A. Работа с кардиографом \"Ферун\"", "A"},
      {MenuButton::Catalog, "BtnCatalog", " 2. Работа с архивом", "2"},
      {MenuButton::NetCatalog, "BtnNetCatalog", " А. Работа с сетевым архивом", ""},
      {MenuButton::Log, "BtnLog", " 3. Журнал регистрации ЭКГ", "3"},
      {MenuButton::Statistic, "BtnStatistic", " 4. Статистика обследований", "4"},
      {MenuButton::PrintAppointmentCard, "BtnPrintAppointmentCard", " 5. Печать направлений", "5"},
      {MenuButton::Setup, "BtnSetup", " 6. Настройка системы", "6"},
      {MenuButton::Verification, "BtnVerification", " 7. Поверка", "7"},
      {MenuButton::CompareDiagnostic, "BtnCompareDiagnostic", " 9. Сравнить диагностику", ""},
      {MenuButton::Synchronyze, "BtnSynchronyze", kSynchronyzeCaption, "8"},
      {MenuButton::Exit, "BtnExit", " 0. Выход", "0"},
  }};
  return buttons;
}

// Indexes the table by the enumerator's value, so the rows of menuButtons() must stay in the order
// of MenuButton.
const MenuButtonInfo& menuButton(MenuButton id) { return menuButtons()[static_cast<std::size_t>(id)]; }

// With a screen 1920 wide the menu is 960 wide at left 480. With the default switches nine buttons
// show: the first eight have tops 8, 52, up to 316, leaving pos at 360, so Exit lands at 380 and
// menuHeight becomes 428.
MenuLayout layoutMainMenu(const MenuSwitches& s, int screenWidth) {
  MenuLayout l;
  l.menuWidth = screenWidth / 2;
  l.menuLeft = (screenWidth - l.menuWidth) / 2;
  l.menuTop = 50;
  auto visibleWhen = [&](MenuButton id) {
    switch (id) {
      case MenuButton::Registration: return s.CMWork;
      case MenuButton::Catalog: return s.ArchiveWork;
      case MenuButton::NetCatalog: return s.CityArchiveAvailable;
      case MenuButton::Log: return s.ECGJournal;
      case MenuButton::Statistic: return s.Statistic;
      case MenuButton::PrintAppointmentCard: return s.Print;
      case MenuButton::Verification: return s.Poverka;
      case MenuButton::CompareDiagnostic: return s.IsDebugBuild;
      case MenuButton::Synchronyze: return s.ShowSynchronyze;
      case MenuButton::FerunWork:
      case MenuButton::Setup:
      case MenuButton::Exit: return true;
    }
    return false;
  };
  int pos = 8;
  for (const MenuButtonInfo& info : menuButtons()) {
    ButtonPlacement b;
    b.id = info.id;
    b.visible = visibleWhen(info.id);
    // ViewArchive 1 greys the registration button but keeps its place in the column; the other
    // visible buttons stay enabled.
    b.enabled = b.visible && !(info.id == MenuButton::Registration && s.ViewArchive == 1);
    if (b.visible) {
      if (info.id == MenuButton::Exit) pos += 20;
      b.left = 8;
      b.width = l.menuWidth - 16;
      b.height = 40;
      b.top = pos;
      pos = b.top + b.height + 4;
    }
    // Hidden buttons are pushed too, with zero geometry, so the window finds an entry for each
    // button and can hide it.
    l.buttons.push_back(b);
  }
  l.menuHeight = pos + 4;
  // The panel is sized from the free strip left of the menu: menuLeft 480 gives width 384 at left
  // 48.
  l.termoWidth = static_cast<int>(std::nearbyint(l.menuLeft * 0.8));
  l.termoLeft = static_cast<int>(std::nearbyint(l.menuLeft * 0.1));
  return l;
}

std::vector<MenuButton> visibleButtons(const MenuLayout& layout) {
  std::vector<MenuButton> out;
  for (const ButtonPlacement& b : layout.buttons)
    if (b.visible) out.push_back(b.id);
  return out;
}

std::string synchronyzeCaption(int unsentCount) {
  return std::string(kSynchronyzeCaption) + " (" + std::to_string(unsentCount) + " ЭКГ)";
}

std::string synchronyzeHint(int unsentCount) {
  return "Синхронизировать неотправленные ЭКГ (" + std::to_string(unsentCount) + " шт.)";
}

FerunChoice chooseFerun(const IniFile& ini) {
  // A missing flag reads as off and a missing port as 0, so both must be set for a model to count.
  auto configured = [&](const char* flag, const char* port) {
    return ini.readBool("options", flag, false) && ini.readInteger("options", port, 0) > 0;
  };
  const bool f03 = configured("ferun03", "ferunportnum");
  const bool f06 = configured("ferun06", "ferun06portnum");
  const bool f06tm = configured("ferun06TM", "ferun06TMportnum");
  const bool b02 = configured("bormu02", "bormu02portnum");
  const int n = int{f03} + int{f06} + int{f06tm} + int{b02};
  FerunChoice c;
  if (n == 0) return c;
  if (n > 1) {
    c.kind = FerunChoice::AskUser;
    return c;
  }
  // Exactly one model is configured (flag and port): that one is used. A model
  // switched on without a port is not counted, so it must not take the
  // workstation to its list either (that would open the first family's list
  // and then at once the second's, over a cardiograph it cannot reach).
  if (f03) {
    c.kind = FerunChoice::FerunList;
  } else {
    c.kind = FerunChoice::Ferun06List;
    // Only one of the three remaining flags can be true here, so the order of the tests does not
    // matter and 3 can only mean f06tm.
    c.Ferun06Model = f06 ? 1 : b02 ? 2 : 3;
  }
  return c;
}

// An index outside 0..3 leaves the choice at NotConfigured.
FerunChoice ferunFromDialog(int itemIndex) {
  FerunChoice c;
  if (itemIndex == 0) {
    c.kind = FerunChoice::FerunList;
  } else if (itemIndex >= 1 && itemIndex <= 3) {
    c.kind = FerunChoice::Ferun06List;
    c.Ferun06Model = itemIndex;
  }
  return c;
}

// For code 2 the base is written first: 1.0 for firmware 3 or above 12, otherwise 0.51, which also
// covers an unread firmware of -1. Code 2 with firmware 13 stores 1.0, then 0.97, and returns 1.0.
// Code 3 over a stored 0.51 leaves 0.50 and returns 0.51. Codes from 4 up are lowered by 0.03.
double lowerScaleCoefForVerification(IniFile& ini, int c, int firmwareNumber) {
  if (c == 2) ini.writeFloat("Options", "KVXScaleCoef", (firmwareNumber == 3 || firmwareNumber > 12) ? 1.0 : 0.51);
  const double k = ini.readFloat("Options", "KVXScaleCoef", 0.51);
  const int kind = c >= 4 ? 1 : c;
  ini.writeFloat("Options", "KVXScaleCoef", kind == 3 ? k - 0.01 : k - 0.03);
  return k;
}

void restoreScaleCoef(IniFile& ini, double coef) { ini.writeFloat("Options", "KVXScaleCoef", coef); }

void fillVerificationRecord(TPacientInfo& record, const TW12ECGObj& ecg, std::chrono::local_days today) {
  record.setInputDate(std::chrono::local_seconds(today));
  record.setFIO("ПОВЕРКА");
  record.setBirthYear(0);
  // GetSample counts samples from 1 while LeadSamples counts them from 0, hence i - 1; leads count
  // from 1 in both.
  LeadSamples samples;
  for (int lead = 1; lead <= kRecordLeads; ++lead)
    for (int i = 1; i <= kVerificationSamples; ++i)
      samples.at(lead, i - 1) = ecg.GetSample(static_cast<std::uint8_t>(lead), i);
  record.SetLeads(samples);
  record.LeadList[0] = 12;  // twelve leads recorded
  for (int k = 1; k <= kRecordLeads; ++k) record.LeadList[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k);
  record.LeadList[15] = 0;  // recorded by the cardiomodule
}

// 7 March 2024, 9:05:04 gives "202437", "95" and "4", or the single surname "202437 95 4" with
// oneString.
QuickNames quickRegistrationNames(int year, int month, int day, int hour, int minute, int second, bool oneString) {
  const std::string date = std::to_string(year) + std::to_string(month) + std::to_string(day);
  const std::string time = std::to_string(hour) + std::to_string(minute);
  const std::string sec = std::to_string(second);
  if (oneString) return {date + " " + time + " " + sec, "", ""};
  return {date, time, sec};
}

}  // namespace talvesk::app
