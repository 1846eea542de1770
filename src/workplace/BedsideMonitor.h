#pragma once
// Handing the patient of the recording window to the bedside-monitor
// program: the start record filled from the entry frame, the chosen chest
// leads as the monitor's lead order, the start file Temp/prikrovat.xml
// (Windows-1251) and the program's start through the archive's launcher.

#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "exchange/StartXml.h"

namespace talvesk::platform {
class ProgramLauncher;
}

namespace talvesk::workplace {

// The patient data of a start file (the study exchange reads the same files).
using exchange::StartXmlObject;

// The fields of the recording window's entry frame, as typed.
struct RegistrationPatient {
  QString card;
  QString surname, name, patronymic;  // with OneString the whole name in `surname`
  QString birthDay, birthMonth, birthYear;
  int genderIndex = 0;        // 0 "М", 1 "Ж"
  int constitutionIndex = 0;  // 0 normosthenic, 1 hypersthenic, 2 asthenic
  int ads = 0, add = 0;
  QString doctor, diagnosis1, otdel, area, address, workPlace, policy, medic;
};

StartXmlObject FillStartXmlObject(const RegistrationPatient& p, bool oneString, bool vvPalata, int currentYear);

// The monitor's lead order: the six limb leads, then the chosen chest leads
// (bit n of `chestMask` = Vn) as 7..12, the rest 0.
std::array<std::uint8_t, 12> prikrovatLeadOrder(std::uint16_t chestMask);

// The start file as Windows-1251 bytes.
std::string prikrovatXml(const StartXmlObject& o, const std::array<std::uint8_t, 12>& leadOrder);

inline const QString kBedsideProgram = QStringLiteral("TalveskPrikrovat");

struct BedsideStart {
  std::filesystem::path programFolder;  // Temp/prikrovat.xml below it
  QString PrikrovatPath;                // the folder of the bedside-monitor program
  bool OneString = false, VvPalata = false;
  int currentYear = 2026;
  const platform::ProgramLauncher& launcher;
  std::function<void(const QString&)> message;
  // The chest-lead choice; nothing when cancelled.
  std::function<std::optional<std::uint16_t>()> selectChestLeads;
  std::function<void(int mode)> setWorkMode;
};

// "Прикроватный": checks the entry, writes the start file, starts the
// program, waits for its end and leaves for the main menu. False when the
// entry check or the lead choice stopped it (nothing written or started) or
// when the file could not be written or the program not started (the reason
// shown; the work place stays).
bool BtnPrikrovatMonitorClick(const BedsideStart& s, const RegistrationPatient& patient);

}  // namespace talvesk::workplace
