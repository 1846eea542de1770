/*
 * Builds the text of an ecg.ini and the surroundings it refers to, for tests that load, show and
 * save settings. kEveryKey is the shared table; fileOf() turns entries into file text, and
 * fileWith() does so after replacing chosen values. furnish() prepares dictionaries, printers,
 * profile and record so that the table's ids and names can be found. It does not write ecg.ini, so
 * a test must do that itself. If AreaDefault, OtdelDefault or PrinterName changes in the table,
 * furnish() has to change with it.
 */
#pragma once
// An ecg.ini that holds every key the settings windows show, each at a valid
// value other than its default, and a workstation whose database and
// printers know what that file names.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SettingsFixture.h"
#include "core/CodePage.h"

namespace talvesk::test {

// One line of the file before encoding, in UTF-8. The views do not own their text: the literals in
// the table last for the whole run, but text built at run time must outlive the entry.
struct Entry {
  std::string_view section, key, value;
};

// Every [Common] and [Options] key the two windows show, each at a valid value
// other than its default, and the keys other parts of the program write.
inline constexpr Entry kEveryKey[] = {
    {"Common", "WorkBase", "/srv/ecg/other"},
    {"Common", "ExportCatalog", "/srv/ecg/export"},
    {"Common", "Address", "archive.city:/db/W12.fdb"},
    {"Common", "DLLName", "libfbclient.so.2"},
    {"Common", "ConName", "VPN Городской"},
    {"Common", "ConUser", "ecg"},
    {"Common", "ConPassword", "секрет 1"},
    {"Common", "ConName2", "Модем"},
    {"Common", "ConUser2", "ecg2"},
    {"Common", "ConPassword2", "секрет 2"},
    {"Common", "MedAddress", "ул. Ленина, 1"},
    {"Common", "MedOtdel", "Кардиология"},
    {"Common", "MedTel", "+7 495 000-00-00"},
    {"Common", "MedKab", "Кабинет 12"},
    // registration data
    {"Options", "PolIndex", "1"},
    {"Options", "ConstIndex", "2"},
    {"Options", "OneString", "1"},
    {"Options", "VvDiagnos", "0"},
    {"Options", "VvDiagnos2", "0"},
    {"Options", "VvSimptom", "0"},
    {"Options", "VvOtdel", "1"},
    {"Options", "VvPalata", "1"},
    {"Options", "ManualAreaInput", "1"},
    {"Options", "IncreaseDataForm", "1"},
    {"Options", "LogotypeFilename", "/srv/ecg/logo.bmp"},
    {"Options", "AreaDefault", "7"},
    {"Options", "OtdelDefault", "12"},
    {"Options", "SelectPalata", "0"},
    // ECG registration
    {"Options", "RegWithOutChest", "1"},
    {"Options", "UseLeadsMask", "1"},
    {"Options", "TestLeadsCount", "4"},
    {"Options", "TestLead1", "2"},
    {"Options", "TestLead2", "7"},
    {"Options", "TestLead3", "9"},
    {"Options", "TestLead4", "12"},
    {"Options", "ExtrMode", "0"},
    {"Options", "FullECGView", "1"},
    {"Options", "WithOutRLF", "1"},
    {"Options", "DoctorSelect", "1"},
    {"Options", "RepeatRegistration", "1"},
    {"Options", "PrikrovatRezhim", "1"},
    {"Options", "PrikrovatPath", "/opt/monitor"},
    // analysis and view
    {"Options", "GridType", "2"},
    {"Options", "GridSize", "1"},
    {"Options", "PixelPerCentimetr", "42"},
    {"Options", "SerialAnalis", "2"},
    {"Options", "ZaklEdit", "0"},
    {"Options", "scale", "3"},
    {"Options", "scanning", "3"},
    {"Options", "ShowCSS_RR", "3"},
    {"Options", "ShowCompZakl", "0"},
    {"Options", "GrRight", "1"},
    {"Options", "GlobalNumeration", "0"},
    {"Options", "FullDopProbes", "1"},
    {"Options", "screen", "1"},
    {"Options", "ZaklWithECGData", "1"},
    {"Options", "DoctorZaklPodpis", "1"},
    {"Options", "ShowRR", "1"},
    {"Options", "VoltView", "1"},
    // printing
    {"Options", "BookProtocol", "2"},
    {"Options", "PagePrint", "1"},
    {"Options", "PrintGrid", "0"},
    {"Options", "FromTekPlace", "1"},
    {"Options", "FromEndECG", "1"},
    {"Options", "PlaceProbesOnTitul", "1"},
    {"Options", "PrintStandardECG60OnSpeed5", "1"},
    {"Options", "Podpis", "0"},
    {"Options", "PrintElOsDirect", "0"},
    {"Options", "PrintDlitOtvIIOnTermoprinter", "0"},
    {"Options", "PrintDinamika", "0"},
    {"Options", "ZaklPrint", "2"},
    {"Options", "PrintProtocol", "1"},
    {"Options", "CompZaklCaption", "ЗАКЛЮЧЕНИЕ ПО ЭКГ"},
    {"Options", "DoctorZaklCaption", "ЗАКЛЮЧЕНИЕ ВРАЧА"},
    {"Options", "DoctorPodpis", "Врач-кардиолог"},
    {"Options", "Prokrutka", "5"},
    {"Options", "PrintDensity", "33"},
    {"Options", "TermoPrinter", "2"},
    {"Options", "PrinterName", "Office Laser"},
    {"Options", "PrinterDuplex", "2"},
    {"Options", "NotCheckTermoprinter", "1"},
    // archive, backup and export
    {"Options", "ECGCountView", "250"},
    {"Options", "VyvodCard", "1"},
    {"Options", "ShWork", "1"},
    {"Options", "ShSource", "1"},
    {"Options", "PacientsOtbor", "0"},
    {"Options", "ShowConsultant", "1"},
    {"Options", "OnlyConsult", "1"},
    {"Options", "KolDay", "14"},
    {"Options", "KolECG", "500"},
    {"Options", "ArchiveOutput", "1"},
    {"Options", "ECGOutput", "1"},
    {"Options", "ImportXLS", "1"},
    // cardiographs, network and connection
    {"Options", "Ferun03", "1"},
    {"Options", "Ferun06", "1"},
    {"Options", "Ferun06TM", "1"},
    {"Options", "Bormu02", "1"},
    {"Options", "FerunPortNum", "3"},
    {"Options", "Ferun06PortNum", "4"},
    {"Options", "Ferun06TMPortNum", "5"},
    {"Options", "Bormu02PortNum", "6"},
    {"Options", "CONNECTION", "1"},
    {"Options", "ViewServer", "0"},
    {"Options", "GlobPort", "5002"},
    {"Options", "LocPort", "1081"},
    {"Options", "SelectCardiolog", "1"},
    {"Options", "AlwaysDoctorSelect", "1"},
    {"Options", "AutoLoadECGFromServer", "1"},
    {"Options", "InputPhoneNumber", "1"},
    {"Options", "ParusFusion", "1"},
    {"Options", "ParusServerIP", "10.1.1.1"},
    {"Options", "ParusWebService", "http://parus.local/ws"},
    {"Options", "ExpertFIODefault", "Петров П. П."},
    {"Options", "ExpertIDDefault", "E-17"},
    {"Options", "ProtokolMessage", "2"},
    {"Options", "UrgencyStatus", "0"},
    {"Options", "DispatchPolitic", "1"},
    {"Options", "ModemPortNum", "2"},
    // security and main menu
    {"Options", "ZapretEdit", "1"},
    {"Options", "ZapretCopy", "1"},
    {"Options", "CMWork", "0"},
    {"Options", "ArchiveWork", "0"},
    {"Options", "ECGJournal", "0"},
    {"Options", "Statistic", "0"},
    {"Options", "Print", "0"},
    {"Options", "Poverka", "0"},
    {"Options", "ShowSynchronyze", "1"},
    // the option-flag keys
    {"Options", "MSK_PRINT_ECG_50_MM_SEK", "1"},
    {"Options", "PacientSelect", "0"},
    {"Options", "ViewArchive", "1"},
    {"Options", "SetConnect", "1"},
    {"Options", "NotShowNorma", "0"},
    {"Options", "WorkPlace", "0"},
    {"Options", "IsoStabilisation", "1"},
    {"Options", "Card", "1"},
    {"Options", "SendECGToServer", "0"},
    {"Options", "SendECGOnConsulting", "1"},
    // colours
    {"Options", "BackgroundColor", "1001"},
    {"Options", "KatalogListColor", "1002"},
    {"Options", "LastRegistredColor", "1003"},
    {"Options", "LimitedMatching", "1004"},
    {"Options", "ECGGridColor", "1005"},
    {"Options", "ECGGraphicColor", "1006"},
    {"Options", "ECGTextColor", "1007"},
    {"Options", "ECGMeterLineColor", "1008"},
    {"Options", "DecisionBasicColor", "1009"},
    {"Options", "DecisionDetail1Color", "1010"},
    {"Options", "DecisionDetail2Color", "1011"},
    {"Options", "CSS_RRLabelColorOnECG", "1012"},
    {"Options", "ShadowColor", "1013"},
    // written by the cardiomodule detection
    {"Options", "cardiomodule", "4"},
    {"Options", "UseSTMKVX", "1"},
};

// The file as the program writes it: [Common] first, CRLF lines.
inline std::string fileOf(std::span<const Entry> entries) {
  // Entries keep the order they are given in. A header is written when the section differs from
  // the previous one, so entries of one section must stand together; returning to an earlier
  // section would repeat its header. No entries give an empty string.
  std::string out;
  // Starts empty so that the first entry, whose section is Common in the table, differs from it
  // and gets its header.
  std::string_view section;
  for (const Entry& e : entries) {
    if (e.section != section) {
      // The blank line goes between sections and not before the first one, where out is still
      // empty.
      if (!out.empty()) out += "\r\n";
      out += "[" + std::string(e.section) + "]\r\n";
      section = e.section;
    }
    // Key and value are converted together to Windows-1251, the encoding of the settings files;
    // left in UTF-8, a Cyrillic value such as MedOtdel would load as other characters.
    out += cp::utf8ToCp1251(std::string(e.key) + "=" + std::string(e.value)) + "\r\n";
  }
  return out;
}

// kEveryKey with some values replaced.
inline std::string fileWith(std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
  // A copy, because the table is constexpr and shared, while the values below are replaced in
  // place.
  std::vector<Entry> entries(std::begin(kEveryKey), std::end(kEveryKey));
  // Matching is by key alone, without the section, and the line keeps its place: KolDay with 3
  // turns KolDay=14 into KolDay=3. A key the table lacks is ignored and not added. If a key is
  // given twice, the later value wins.
  for (const auto& [key, value] : changes)
    for (Entry& e : entries)
      if (e.key == key) e.value = value;
  // The new values are views into text the caller holds, so the file text is built here, before
  // they can go away.
  return fileOf(entries);
}

// A workstation whose database and printers know the ids and the printer the
// file names, so every list holds what the file stores.
inline void furnish(SettingsFixture& f) {
  // Each row is a name and its id. AreaDefault stores 7 and OtdelDefault 12; without these rows
  // the lists would have no item to show for them. The second row of each leaves another item to
  // choose.
  f.dictionaries.rows[settingsui::Dictionary::Areas] = {{"Центральный", 7}, {"Северный", 8}};
  f.dictionaries.rows[settingsui::Dictionary::Departments] = {{"Терапия", 12}, {"Хирургия", 13}};
  // The table's PrinterName must be in this list. It differs from the current printer below, so a
  // stored choice can be told from the system's default.
  f.printers.installed = {"Default Printer", "Office Laser"};
  f.printers.current = "Default Printer";  // the system's default before any choice
  // The connection profile is a file of its own, which is why Proxy, Host and Port are not keys in
  // the table above.
  writeFile(f.program / "Profile" / "DWRServerDevice.ini",
            "[START]\r\nServerIP=192.0.2.5\r\nProxy=1\r\nHost=proxy.local\r\nPort=3128\r\nName=ecg\r\nPassword=pw\r\n");
  // Zeros of full record size leave the flags off except those set next. Offset 245 is the low
  // byte of the word that the older window's tests check for flag 1.
  std::string record(settings::NastRecord::kSize, '\0');
  for (std::size_t offset : {245u, 257u, 303u}) record[offset] = 1;
  writeFile(f.settingsDir / "nast.nsi", record);
  // Loading follows the write so that f.record and the file on disk agree from the start.
  f.record.load(f.settingsDir);
}

}  // namespace talvesk::test
