/*
 * Passes the patient typed in the recording window to the bedside-monitor program by way of an XML
 * start file. BtnPrikrovatMonitorClick drives the steps: it checks the entry, has
 * FillStartXmlObject build the patient data, asks for the chest leads, writes the bytes made by
 * prikrovatXml and starts the program with the file's path. The file must be complete and closed
 * before the start, and each step that fails ends the sequence.
 */
#include "workplace/BedsideMonitor.h"

#include <QByteArray>

#include <pugixml.hpp>

#include <fstream>
#include <limits>

#include "archive/PatientEntry.h"
#include "platform/ProgramLauncher.h"
#include "core/Xml1251.h"

namespace talvesk::workplace {
namespace fs = std::filesystem;

StartXmlObject FillStartXmlObject(const RegistrationPatient& p, bool oneString, bool vvPalata, int currentYear) {
  StartXmlObject o;
  o.Amcart = p.card;
  o.Fio = oneString ? p.surname : p.surname + QLatin1Char(' ') + p.name + QLatin1Char(' ') + p.patronymic;
  // An empty or non-numeric field converts to 0 and is raised to 1, so the date keeps its form:
  // "5", "" and "1950" give 05.01.1950.
  const int day = std::max(1, p.birthDay.trimmed().toInt());
  const int month = std::max(1, p.birthMonth.trimmed().toInt());
  // A four-digit year stays as typed; two digits take the century that keeps
  // the birth in the past.
  const int year = archive::fullBirthYear(p.birthYear.trimmed().toInt(), currentYear);
  o.Birthday = QStringLiteral("%1.%2.%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year, 4, 10, QLatin1Char('0'));
  o.Pol = p.genderIndex == 1 ? QStringLiteral("Ж") : QStringLiteral("М");
  o.Constitution = p.constitutionIndex == 1   ? QStringLiteral("ГИПЕРСТЕНИК")
                   : p.constitutionIndex == 2 ? QStringLiteral("АСТЕНИК")
                                              : QStringLiteral("НОРМОСТЕНИК");
  o.ADS = p.ads;
  o.ADD = p.add;
  // Joins the two pressures with a dot, 120 and 80 as 120.80.
  o.AD = QStringLiteral("%1.%2").arg(p.ads).arg(p.add);
  o.Doctor = p.doctor;
  o.Diagnosys = p.diagnosis1;
  o.Otdel = p.otdel;
  (vvPalata ? o.Palata : o.Area) = p.area;
  o.Address = p.address;
  o.Workplace = p.workPlace;
  o.Policy = p.policy;
  o.Medic = p.medic;
  return o;
}

// Bits 1 to 6 are read and others ignored, so at most six leads follow the limb leads and the
// array cannot overflow. V2 and V5 (mask 0x24) give 1 to 6, then 8, 11 and four zeros.
std::array<std::uint8_t, 12> prikrovatLeadOrder(std::uint16_t chestMask) {
  std::array<std::uint8_t, 12> order{1, 2, 3, 4, 5, 6};
  std::size_t next = 6;
  for (int v = 1; v <= 6; ++v)
    if (chestMask & (1u << v)) order[next++] = static_cast<std::uint8_t>(v + 6);
  return order;
}

std::string prikrovatXml(const StartXmlObject& o, const std::array<std::uint8_t, 12>& leadOrder) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  auto text = [](pugi::xml_node parent, const char* name, const QString& value) {
    parent.append_child(name).text().set(value.toStdString().c_str());
  };
  text(root, "Code", o.Code);
  pugi::xml_node data = root.append_child("DataPacient");
  // Holds pointers into o, so no text is copied. The order here is the element order in the file,
  // and an empty value still gets its element.
  const std::pair<const char*, const QString*> fields[] = {
      {"Amcart", &o.Amcart},   {"Fio", &o.Fio},         {"Birthday", &o.Birthday}, {"Pol", &o.Pol},
      {"Constitution", &o.Constitution}, {"AD", &o.AD}, {"Doctor", &o.Doctor},     {"Diagnosys", &o.Diagnosys},
      {"Otdel", &o.Otdel},     {"Area", &o.Area},       {"Palata", &o.Palata},     {"Address", &o.Address},
      {"Workplace", &o.Workplace}, {"Policy", &o.Policy}, {"Medic", &o.Medic},
  };
  for (const auto& [name, value] : fields) text(data, name, *value);
  pugi::xml_node leads = data.append_child("Leads");
  leads.append_attribute("xmlns:dt") = "urn:schemas-microsoft-com:datatypes";
  leads.append_attribute("dt:dt") = "bin.base64";
  const QByteArray raw(reinterpret_cast<const char*>(leadOrder.data()), static_cast<qsizetype>(leadOrder.size()));
  // The twelve order bytes become 16 base64 characters, matching the type declared in the
  // attribute above.
  leads.text().set(raw.toBase64().constData());
  return compactXml1251Bytes(doc);
}

// Leaves the work mode alone on every false return; the callbacks in s may be empty.
bool BtnPrikrovatMonitorClick(const BedsideStart& s, const RegistrationPatient& patient) {
  auto tell = [&](const QString& text) {
    if (s.message) s.message(text);
  };
  archive::EntryInput entry{patient.surname, patient.name,     patient.patronymic, patient.birthYear,
                            patient.birthDay, patient.birthMonth, patient.genderIndex};
  bool onlyBirthYear = false;
  const archive::EntryCheck check = archive::CheckRequiredFields(entry, s.OneString, &onlyBirthYear);
  if (!check.ok) {
    tell(check.message);
    return false;
  }
  const StartXmlObject start = FillStartXmlObject(patient, s.OneString, s.VvPalata, s.currentYear);
  const fs::path temp = s.programFolder / "Temp";
  std::error_code ec;
  // An error is not examined here, because a missing folder shows up when the file is written
  // below.
  fs::create_directories(temp, ec);
  const std::optional<std::uint16_t> chest = s.selectChestLeads ? s.selectChestLeads() : std::nullopt;
  // A missing selectChestLeads counts as a cancelled choice. No message is shown, since the user
  // made the decision.
  if (!chest) return false;
  const fs::path file = temp / "prikrovat.xml";
  {
    const std::string bytes = prikrovatXml(start, prikrovatLeadOrder(*chest));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out write errors still held back by the buffer, and also catches a file that
    // did not open. The enclosing block then closes the file before the program reads it.
    if (!out.flush()) {
      tell(QStringLiteral("Не удалось записать файл %1").arg(QString::fromStdString(file.string())));
      return false;
    }
  }
  // A copy takes the program path and timeout, so the shared launcher, held by const reference,
  // keeps its own settings.
  platform::ProgramLauncher launcher = s.launcher;
  launcher.setProgramPath(kBedsideProgram, s.PrikrovatPath + QLatin1Char('/') + kBedsideProgram);
  // The monitor watches the patient for as long as the doctor needs it.
  launcher.setTimeoutMs(std::numeric_limits<int>::max());
  const auto run = launcher.run(kBedsideProgram, {QStringLiteral("-STARTXML"), QString::fromStdString(file.string()),
                                                  QStringLiteral("-LEADS12")});
  // Only a failed start counts as an error; how the program ended is not looked at.
  if (!run.started) {
    tell(run.error);
    return false;
  }
  if (s.setWorkMode) s.setWorkMode(0);
  return true;
}

}  // namespace talvesk::workplace
