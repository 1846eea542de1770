/*
 * Keeps the page tree and the key lists that decide what the two settings windows write and when a
 * new value starts to count. The presenter looks pages up by caption and, during a save, walks the
 * key list to collect values and then asks key by key whether the running settings may take them.
 * The two windows answer that question from opposite sides: the settings window lists the keys
 * that wait, the older one the keys that apply at once. A key missing from those lists is thus
 * applied by the first window and left waiting by the second.
 */
#include "settingsui/SettingsPages.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace talvesk::settingsui {
namespace {

// Top-level nodes carry parent -1; children follow their node.
constexpr std::array<PageSpec, 45> kPages = {{
    {"Данные исследования", -1},
    {"Участки", 0},
    {"Врачи", 0},
    {"Доп. диагнозы", 0},
    {"Медикаменты", 0},
    {"Отделения", 0},
    {"Регистрация ЭКГ (контроль ЭКГ)", -1},
    {"Анализ и просмотр ЭКГ", -1},
    {"Вывод на печать", -1},
    {"Экспорт (rtf, pdf, tif, jpg)", 8},
    {"Принтер настройки", 8},
    {"Протокол А4 портретный", 8},
    {"Протокол А4 альбомный", 8},
    {"Книжный протокол", 8},
    {"Для альбома", 8},
    {"Архив ЭКГ", -1},
    {"Синхронизация", 15},
    {"Резервное копирование", 15},
    {"Импорт/Экспорт", 15},
    {"Выгрузка данных .xls", 15},
    {"Горячие клавиши", -1},
    {"Дополнительные электрокардиографы", -1},
    {"Талвеск", 21},
    {"Ферун", 21},
    {"Борму", 21},
    {"Работа в сети", -1},
    {"Регистрация", 25},
    {"Сетевое подключение (модем, VPN)", 25},
    {"Прокси соединение", 25},
    {"Язык/Language", -1},
    {"Цвет/Шрифт", -1},
    {"Окно работы с архивом", 30},
    {"Окно работы с ЭКГ", 30},
    {"Данные мед. учреждения", -1},
    {"Шаблоны заключений врача", -1},
    {"Обновление", -1},
    {"Безопасность", -1},
    {"Настройки сервера", 36},
    {"Главное меню", -1},
    {"Работа с кардиомодулем", 38},
    {"Работа с архивом", 38},
    {"Журнал регистрации ЭКГ", 38},
    {"Статистика обследований", 38},
    {"Печать направлений", 38},
    {"Поверка", 38},
}};

// Some of these keys have no row in the control table, such as DLLName, ECGCountView and the Parus
// keys. The form still holds them, because show() loads every key from the files, so the save
// writes back what was read. CONNECTION and ViewServer are replaced during the save by the values
// of the connection choice.
constexpr std::string_view kSettingsKeys[] = {
    // [Common]
    "Address", "DLLName", "ConName", "ConUser", "ConPassword", "ConName2", "ConUser2", "ConPassword2", "MedAddress",
    "MedOtdel", "MedTel", "MedKab",
    // registration data
    "PolIndex", "ConstIndex", "OneString", "VvDiagnos", "VvDiagnos2", "VvSimptom", "VvOtdel", "VvPalata",
    "ManualAreaInput", "IncreaseDataForm", "LogotypeFilename", "AreaDefault", "OtdelDefault", "SelectPalata",
    // ECG registration
    "RegWithOutChest", "UseLeadsMask", "ExtrMode", "FullECGView", "WithOutRLF", "DoctorSelect", "RepeatRegistration",
    "PrikrovatRezhim", "PrikrovatPath",
    // analysis and view
    "ZaklEdit", "scale", "scanning", "ShowCSS_RR", "ShowCompZakl", "GrRight", "GlobalNumeration", "FullDopProbes",
    "screen", "ZaklWithECGData", "DoctorZaklPodpis", "ShowRR",
    // printing
    "BookProtocol", "PagePrint", "PrintGrid", "FromTekPlace", "FromEndECG", "PlaceProbesOnTitul",
    "PrintStandardECG60OnSpeed5", "Podpis", "PrintElOsDirect", "PrintDlitOtvIIOnTermoprinter", "PrintDinamika",
    "ZaklPrint", "PrintProtocol", "CompZaklCaption", "DoctorZaklCaption", "DoctorPodpis", "Prokrutka",
    "PrintDensity", "TermoPrinter", "NotCheckTermoprinter",
    // archive, backup and export
    "ECGCountView", "VyvodCard", "ShWork", "ShSource", "PacientsOtbor", "ShowConsultant", "KolDay", "KolECG",
    "ArchiveOutput", "ECGOutput", "ImportXLS",
    // cardiographs, network and connection
    "Ferun03", "Ferun06", "Ferun06TM", "Bormu02", "FerunPortNum", "Ferun06PortNum", "Ferun06TMPortNum",
    "Bormu02PortNum", "CONNECTION", "ViewServer", "SelectCardiolog", "AlwaysDoctorSelect", "AutoLoadECGFromServer",
    "InputPhoneNumber", "ParusFusion", "ParusServerIP", "ParusWebService", "ExpertFIODefault", "ExpertIDDefault",
    "ProtokolMessage", "UrgencyStatus", "DispatchPolitic", "ModemPortNum",
    // security and main menu
    "ZapretEdit", "ZapretCopy", "CMWork", "ArchiveWork", "ECGJournal", "Statistic", "Print", "Poverka",
    "ShowSynchronyze",
};

// This list is asked about every key a save has written, not only those of kSettingsKeys. That is
// why WorkBase, PrinterName and PrinterDuplex stand here although other steps of the save add
// them.
constexpr std::string_view kSettingsDeferred[] = {
    "WorkBase",       "ConName",       "ConUser",          "ConPassword",    "ConName2",     "ConUser2",
    "ConPassword2",   "DLLName",       "KolDay",           "KolECG",         "Ferun03",      "Ferun06",
    "Ferun06TM",      "Bormu02",       "FerunPortNum",     "Ferun06PortNum", "Ferun06TMPortNum", "Bormu02PortNum",
    "ModemPortNum",   "ShowCSS_RR",    "DoctorPodpis",     "OtdelDefault",   "AreaDefault",  "PrinterName",
    "PrinterDuplex",  "TestLeadsCount",
};

// LocPort, VoltView and OnlyConsult occur only in this window's list, so the settings window does
// not write them.
constexpr std::string_view kOlderKeys[] = {
    "WorkBase", "ConName", "ConUser", "ConPassword", "DLLName", "Address", "MedAddress", "MedOtdel", "MedTel",
    "MedKab", "KolDay", "KolECG", "FerunPortNum", "Ferun06PortNum", "Bormu02PortNum", "Ferun03", "Ferun06",
    "Bormu02", "LocPort", "ECGCountView", "VoltView", "screen", "GrRight", "VvPalata", "SelectPalata", "VvOtdel",
    "VyvodCard", "TermoPrinter", "FromTekPlace", "Podpis", "VvDiagnos", "VvSimptom", "PrintDinamika", "ShWork",
    "ImportXLS", "OnlyConsult",
};

// A subset of kOlderKeys. A key added there but not here is written to the file while the running
// settings keep their value, as happens with KolDay or LocPort.
constexpr std::string_view kOlderApplied[] = {
    "Address", "MedAddress", "MedOtdel", "MedTel", "MedKab", "ECGCountView", "screen", "GrRight", "VvPalata",
    "SelectPalata", "VvOtdel", "VyvodCard", "TermoPrinter", "FromTekPlace", "Podpis", "VvDiagnos", "VvSimptom",
    "PrintDinamika", "ShWork", "ImportXLS", "OnlyConsult",
};

// Needs equal length as well as equal letters, so "Ferun06" is not taken for "Ferun06TM". The
// casts keep bytes above 127 from reaching std::toupper as negative numbers.
bool sameAscii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// The array is taken by reference so that its length N is deduced; lists of different length can
// share this one search.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view key) {
  return std::any_of(std::begin(list), std::end(list), [key](std::string_view k) { return sameAscii(k, key); });
}

}  // namespace

// A parent is given by its position in the array, so inserting a page shifts every later index. A
// page put in front of position 8, for example, requires the parents 8, 15, 21, 25, 30, 36 and 38
// to be raised by one.
std::span<const PageSpec> settingsPages() { return kPages; }

// The caption has to match exactly, including case and spaces. "Регистрация" therefore finds
// position 26 and not the longer "Регистрация ЭКГ (контроль ЭКГ)" at position 6.
int pageIndex(std::string_view caption) {
  for (std::size_t i = 0; i < kPages.size(); ++i)
    if (kPages[i].caption == caption) return static_cast<int>(i);
  return -1;
}

std::span<const std::string_view> settingsWindowKeys() { return kSettingsKeys; }
bool settingsWindowDefersKey(std::string_view key) { return listed(kSettingsDeferred, key); }
std::span<const std::string_view> olderWindowKeys() { return kOlderKeys; }
bool olderWindowAppliesKey(std::string_view key) { return listed(kOlderApplied, key); }

}  // namespace talvesk::settingsui
