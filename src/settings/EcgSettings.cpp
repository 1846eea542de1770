#include "settings/EcgSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <system_error>

#include "core/DbHelpers.h"
#include "core/IniFile.h"

namespace talvesk::settings {

const std::array<std::string_view, kColourCount> kColourKeys = {
    "BackgroundColor",    "KatalogListColor",     "LastRegistredColor",   "LimitedMatching",
    "ECGGridColor",       "ECGGraphicColor",      "ECGTextColor",         "ECGMeterLineColor",
    "DecisionBasicColor", "DecisionDetail1Color", "DecisionDetail2Color", "CSS_RRLabelColorOnECG",
    "ShadowColor"};

const ColourSet kDefaultColours = {
    rgb(0, 51, 102),    rgb(0, 255, 255),   rgb(255, 255, 0),   rgb(128, 128, 128), rgb(192, 192, 192),
    rgb(255, 255, 128), rgb(255, 255, 255), rgb(0, 255, 0),     rgb(0, 255, 255),   rgb(255, 255, 0),
    rgb(255, 255, 255), rgb(255, 255, 255), rgb(0, 0, 0)};
const ColourSet kAlternativeColours = {0xFFFFFF, 0x000000, 0x000079, 0x808080, 0x808080, 0x000000, 0x400000,
                                       0x0064C8, 0x000000, 0x800000, 0x004000, 0x000080, 0xFFFFFF};
const ColourSet kScheme3Colours = {0x9BC499, 0x000000, 0x000079, 0x808080, 0x808080, 0x002000, 0x400000,
                                   0x400000, 0x000000, 0x800000, 0x004000, 0x0000FF, 0xFFFFFF};

IniDateTime zeroIniDateTime() {
  using namespace std::chrono;
  return local_days{year{1899} / December / 30};
}

namespace {

using S = EcgSettings;
constexpr std::string_view kCommon = "Common";
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kAlternans = "AlternanceAnalisys";

KeySpec B(std::string_view section, std::string_view key, bool S::*m, bool def) { return {section, key, m, def}; }
KeySpec I(std::string_view section, std::string_view key, int S::*m, int def, ReadRule rule = ReadRule::None) {
  return {section, key, m, def, rule};
}
KeySpec T(std::string_view section, std::string_view key, std::string S::*m, std::string_view def = {}) {
  return {section, key, m, def};
}
KeySpec F(std::string_view section, std::string_view key, double S::*m, double def) { return {section, key, m, def}; }

std::vector<KeySpec> buildTable() {
  std::vector<KeySpec> t = {
      // [Common]
      T(kCommon, "WorkBase", &S::WorkBase), T(kCommon, "ExportCatalog", &S::ExportCatalog),
      T(kCommon, "Address", &S::Address), T(kCommon, "DLLName", &S::DLLName, "fbclient.dll"),
      T(kCommon, "ConName", &S::ConName), T(kCommon, "ConUser", &S::ConUser),
      T(kCommon, "ConPassword", &S::ConPassword), T(kCommon, "ConName2", &S::ConName2),
      T(kCommon, "ConUser2", &S::ConUser2), T(kCommon, "ConPassword2", &S::ConPassword2),
      // The database administrator password every connection passes with the
      // user "sysdba"; kept here rather than in the program text.
      T(kCommon, "DBAdminPassword", &S::DBAdminPassword, "plumwhist"),
      T(kCommon, "MedAddress", &S::MedAddress), T(kCommon, "MedOtdel", &S::MedOtdel),
      T(kCommon, "MedTel", &S::MedTel), T(kCommon, "MedKab", &S::MedKab),

      // registration data
      I(kOptions, "PolIndex", &S::PolIndex, 0), I(kOptions, "ConstIndex", &S::ConstIndex, 0),
      I(kOptions, "OneString", &S::OneString, 0), B(kOptions, "VvDiagnos", &S::VvDiagnos, true),
      B(kOptions, "VvDiagnos2", &S::VvDiagnos2, true), B(kOptions, "VvSimptom", &S::VvSimptom, true),
      B(kOptions, "VvOtdel", &S::VvOtdel, false), B(kOptions, "VvPalata", &S::VvPalata, false),
      B(kOptions, "ManualAreaInput", &S::ManualAreaInput, false),
      B(kOptions, "IncreaseDataForm", &S::IncreaseDataForm, false),
      T(kOptions, "LogotypeFilename", &S::LogotypeFilename), I(kOptions, "AreaDefault", &S::AreaDefault, 0),
      I(kOptions, "OtdelDefault", &S::OtdelDefault, 0), B(kOptions, "SelectPalata", &S::SelectPalata, true),

      // ECG registration
      B(kOptions, "RegWithOutChest", &S::RegWithOutChest, false),
      B(kOptions, "UseLeadsMask", &S::UseLeadsMask, false), I(kOptions, "TestLeadsCount", &S::TestLeadsCount, 3),
      B(kOptions, "ExtrMode", &S::ExtrMode, true), B(kOptions, "FullECGView", &S::FullECGView, false),
      B(kOptions, "WithOutRLF", &S::WithOutRLF, false), B(kOptions, "DoctorSelect", &S::DoctorSelect, false),
      I(kOptions, "RepeatRegistration", &S::RepeatRegistration, 0),
      B(kOptions, "PrikrovatRezhim", &S::PrikrovatRezhim, false), T(kOptions, "PrikrovatPath", &S::PrikrovatPath),
      I(kOptions, "ECGDlitelnost", &S::ECGDlitelnost, 10, ReadRule::RecordLength),
      I(kOptions, "IgnoreLastSeconds", &S::IgnoreLastSeconds, 0), I(kOptions, "program", &S::program, 0),

      // analysis and view
      I(kOptions, "GridType", &S::GridType, 1), I(kOptions, "GridSize", &S::GridSize, 0),
      I(kOptions, "PixelPerCentimetr", &S::PixelPerCentimetr, 50), I(kOptions, "SerialAnalis", &S::SerialAnalis, 1),
      B(kOptions, "ZaklEdit", &S::ZaklEdit, true), I(kOptions, "scale", &S::scale, 2, ReadRule::PaperSpeed),
      I(kOptions, "longscale", &S::longscale, 2, ReadRule::PaperSpeed),
      I(kOptions, "scanning", &S::scanning, 2, ReadRule::Amplitude),
      I(kOptions, "Longscanning", &S::Longscanning, 2, ReadRule::Amplitude),
      I(kOptions, "ShowCSS_RR", &S::ShowCSS_RR, 0), B(kOptions, "ShowCompZakl", &S::ShowCompZakl, true),
      B(kOptions, "GrRight", &S::GrRight, false), B(kOptions, "GlobalNumeration", &S::GlobalNumeration, true),
      B(kOptions, "FullDopProbes", &S::FullDopProbes, false), B(kOptions, "screen", &S::screen, false),
      B(kOptions, "ZaklWithECGData", &S::ZaklWithECGData, false),
      B(kOptions, "DoctorZaklPodpis", &S::DoctorZaklPodpis, false), B(kOptions, "ShowRR", &S::ShowRR, false),
      I(kOptions, "VoltView", &S::VoltView, 0),

      // printing
      I(kOptions, "BookProtocol", &S::BookProtocol, 0), B(kOptions, "PagePrint", &S::PagePrint, false),
      B(kOptions, "PrintGrid", &S::PrintGrid, true), B(kOptions, "FromTekPlace", &S::FromTekPlace, false),
      B(kOptions, "FromEndECG", &S::FromEndECG, false),
      B(kOptions, "PlaceProbesOnTitul", &S::PlaceProbesOnTitul, false),
      B(kOptions, "PrintStandardECG60OnSpeed5", &S::PrintStandardECG60OnSpeed5, false),
      B(kOptions, "Podpis", &S::Podpis, true), B(kOptions, "PrintElOsDirect", &S::PrintElOsDirect, true),
      B(kOptions, "PrintDlitOtvIIOnTermoprinter", &S::PrintDlitOtvIIOnTermoprinter, true),
      B(kOptions, "PrintDinamika", &S::PrintDinamika, true), I(kOptions, "ZaklPrint", &S::ZaklPrint, 0),
      I(kOptions, "PrintProtocol", &S::PrintProtocol, 0),
      T(kOptions, "CompZaklCaption", &S::CompZaklCaption, "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ"),
      T(kOptions, "DoctorZaklCaption", &S::DoctorZaklCaption, "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ"),
      T(kOptions, "DoctorPodpis", &S::DoctorPodpis, "Подпись врача"), I(kOptions, "Prokrutka", &S::Prokrutka, 3),
      I(kOptions, "PrintDensity", &S::PrintDensity, 20), I(kOptions, "TermoPrinter", &S::TermoPrinter, 1),
      T(kOptions, "PrinterName", &S::PrinterName), I(kOptions, "PrinterDuplex", &S::PrinterDuplex, 1),
      B(kOptions, "NotCheckTermoprinter", &S::NotCheckTermoprinter, false),

      // archive, backup and export
      I(kOptions, "ECGCountView", &S::ECGCountView, 100), B(kOptions, "VyvodCard", &S::VyvodCard, false),
      B(kOptions, "ShWork", &S::ShWork, false), B(kOptions, "ShSource", &S::ShSource, false),
      B(kOptions, "PacientsOtbor", &S::PacientsOtbor, true), B(kOptions, "ShowConsultant", &S::ShowConsultant, false),
      B(kOptions, "OnlyConsult", &S::OnlyConsult, false), I(kOptions, "KolDay", &S::KolDay, 30),
      I(kOptions, "KolECG", &S::KolECG, 1000), B(kOptions, "ArchiveOutput", &S::ArchiveOutput, false),
      B(kOptions, "ECGOutput", &S::ECGOutput, false), B(kOptions, "ImportXLS", &S::ImportXLS, false),
      // The exit copy writes these two in lower case (read in any case).
      KeySpec{kOptions, "lastbackup", &S::LastBackUp, zeroIniDateTime()}, I(kOptions, "lastecg", &S::lastECG, 1),
      I(kOptions, "BackUpCopy", &S::BackUpCopy, 2),

      // cardiographs, network and connection
      B(kOptions, "Ferun03", &S::Ferun03, false), B(kOptions, "Ferun06", &S::Ferun06, false),
      B(kOptions, "Ferun06TM", &S::Ferun06TM, false), B(kOptions, "Bormu02", &S::Bormu02, false),
      I(kOptions, "FerunPortNum", &S::FerunPortNum, 0), I(kOptions, "Ferun06PortNum", &S::Ferun06PortNum, 0),
      I(kOptions, "Ferun06TMPortNum", &S::Ferun06TMPortNum, 0), I(kOptions, "Bormu02PortNum", &S::Bormu02PortNum, 0),
      I(kOptions, "CONNECTION", &S::CONNECTION, 0), I(kOptions, "ViewServer", &S::ViewServer, 0),
      I(kOptions, "GlobPort", &S::GlobPort, 5001), I(kOptions, "LocPort", &S::LocPort, 1080),
      B(kOptions, "SelectCardiolog", &S::SelectCardiolog, false),
      B(kOptions, "AlwaysDoctorSelect", &S::AlwaysDoctorSelect, false),
      B(kOptions, "AutoLoadECGFromServer", &S::AutoLoadECGFromServer, false),
      B(kOptions, "InputPhoneNumber", &S::InputPhoneNumber, false), B(kOptions, "ParusFusion", &S::ParusFusion, false),
      T(kOptions, "ParusServerIP", &S::ParusServerIP), T(kOptions, "ParusWebService", &S::ParusWebService),
      T(kOptions, "ParusNamespace", &S::ParusNamespace, "http://tempuri.org/"), T(kOptions, "ParusUser", &S::ParusUser),
      T(kOptions, "ParusPassword", &S::ParusPassword), I(kOptions, "ParusTimeout", &S::ParusTimeout, 30),
      T(kOptions, "ParusOrgNumber", &S::ParusOrgNumber, "7730418862091"),
      T(kOptions, "ExpertFIODefault", &S::ExpertFIODefault), T(kOptions, "ExpertIDDefault", &S::ExpertIDDefault),
      T(kOptions, "CentreSite", &S::CentreSite),
      I(kOptions, "ProtokolMessage", &S::ProtokolMessage, 0), I(kOptions, "UrgencyStatus", &S::UrgencyStatus, 1),
      I(kOptions, "DispatchPolitic", &S::DispatchPolitic, 0), I(kOptions, "ModemPortNum", &S::ModemPortNum, 0),

      // security and main menu
      B(kOptions, "ZapretEdit", &S::ZapretEdit, false), B(kOptions, "ZapretCopy", &S::ZapretCopy, false),
      B(kOptions, "CMWork", &S::CMWork, true), B(kOptions, "ArchiveWork", &S::ArchiveWork, true),
      B(kOptions, "ECGJournal", &S::ECGJournal, true), B(kOptions, "Statistic", &S::Statistic, true),
      B(kOptions, "Print", &S::Print, true), B(kOptions, "Poverka", &S::Poverka, true),
      B(kOptions, "ShowSynchronyze", &S::ShowSynchronyze, false),

      // keys of the option flags
      B(kOptions, "MSK_PRINT_ECG_50_MM_SEK", &S::MSK_PRINT_ECG_50_MM_SEK, false),
      I(kOptions, "PacientSelect", &S::PacientSelect, 1), I(kOptions, "ViewArchive", &S::ViewArchive, 0),
      B(kOptions, "SetConnect", &S::SetConnect, false), B(kOptions, "NotShowNorma", &S::NotShowNorma, true),
      B(kOptions, "WorkPlace", &S::WorkPlace, true), B(kOptions, "IsoStabilisation", &S::IsoStabilisation, false),
      B(kOptions, "Card", &S::Card, false), B(kOptions, "SendECGToServer", &S::SendECGToServer, true),
      B(kOptions, "SendECGOnConsulting", &S::SendECGOnConsulting, false),

      // the cardiomodule
      I(kOptions, "cardiomodule", &S::cardiomodule, 2), B(kOptions, "UseSTMKVX", &S::UseSTMKVX, false),
      I(kOptions, "Port", &S::Port, 0),

      // the patients window: its working modes and the archive tool's two programs
      B(kOptions, "HolterMode", &S::HolterMode, false), B(kOptions, "ResearchMode", &S::ResearchMode, false),
      B(kOptions, "ExpertMode", &S::ExpertMode, false),
      T(kOptions, "ArchiveToolEcgProgram", &S::ArchiveToolEcgProgram, "ArchTool/EcgArchive"),
      T(kOptions, "ArchiveToolHolterProgram", &S::ArchiveToolHolterProgram, "ArchTool/HolterArchive"),

      // alternans thresholds
      F(kAlternans, "AR_Threshold", &S::AR_Threshold, 6), F(kAlternans, "AR_MinPatologyProcentage",
                                                            &S::AR_MinPatologyProcentage, 10),
      F(kAlternans, "EAR_Threshold", &S::EAR_Threshold, 6), F(kAlternans, "RI_Threshold", &S::RI_Threshold, 24),
      F(kAlternans, "S_Threshold", &S::S_Threshold, 7.3),
      F(kAlternans, "EAR_MinPatologyProcentage", &S::EAR_MinPatologyProcentage, 10),
  };
  // The colours, in the order of the running colour table.
  Colour S::*const colourMembers[kColourCount] = {
      &S::BackgroundColor,      &S::KatalogListColor,     &S::LastRegistredColor,    &S::LimitedMatching,
      &S::ECGGridColor,         &S::ECGGraphicColor,      &S::ECGTextColor,          &S::ECGMeterLineColor,
      &S::DecisionBasicColor,   &S::DecisionDetail1Color, &S::DecisionDetail2Color, &S::CSS_RRLabelColorOnECG,
      &S::ShadowColor};
  for (int i = 0; i < kColourCount; ++i) t.push_back(I(kOptions, kColourKeys[i], colourMembers[i], kDefaultColours[i]));
  return t;
}

const std::vector<KeySpec>& table() {
  static const std::vector<KeySpec> t = buildTable();
  return t;
}

bool sameAscii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

int amplitudeDefault(int screenWidth) { return screenWidth < 1025 ? 2 : 1; }

// "dd.MM.yyyy h:mm:ss"; the time may be missing (a date alone) or lack seconds.
std::optional<IniDateTime> parseDateTime(std::string_view text) {
  using namespace std::chrono;
  int v[6] = {0, 0, 0, 0, 0, 0};
  const char seps[6] = {'.', '.', ' ', ':', ':', '\0'};
  std::size_t pos = 0;
  int fields = 0;
  while (fields < 6) {
    while (fields == 3 && pos < text.size() && text[pos] == ' ') ++pos;
    auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v[fields]);
    if (ec != std::errc() || ptr == text.data() + pos) return std::nullopt;
    pos = static_cast<std::size_t>(ptr - text.data());
    ++fields;
    if (pos == text.size()) break;
    if (text[pos] != seps[fields - 1]) return std::nullopt;
    ++pos;
  }
  if (pos != text.size() || (fields != 3 && fields != 5 && fields != 6)) return std::nullopt;
  const auto ymd = calendarDate(v[2], v[1], v[0]);
  if (!ymd || v[3] < 0 || v[3] > 23 || v[4] < 0 || v[4] > 59 || v[5] < 0 || v[5] > 59) return std::nullopt;
  return local_days{*ymd} + hours{v[3]} + minutes{v[4]} + seconds{v[5]};
}

std::string formatDateTime(IniDateTime t) {
  using namespace std::chrono;
  auto d = floor<days>(t);
  year_month_day ymd{d};
  hh_mm_ss hms{t - d};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d %d:%02d:%02d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return buf;
}

void setDefault(EcgSettings& s, const KeySpec& k) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, std::string>)
          s.*member = std::string(std::get<std::string_view>(k.def));
        else
          s.*member = std::get<T>(k.def);
      },
      k.member);
}

void readKey(EcgSettings& s, const KeySpec& k, const IniFile& ini, int screenWidth) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, bool>) {
          s.*member = ini.readBool(k.section, k.key, std::get<bool>(k.def));
        } else if constexpr (std::is_same_v<T, int>) {
          int def = std::get<int>(k.def);
          if (k.rule == ReadRule::Amplitude) def = amplitudeDefault(screenWidth);
          int v = ini.readInteger(k.section, k.key, def);
          switch (k.rule) {
            case ReadRule::PaperSpeed:
            case ReadRule::Amplitude:
              if (v < 0 || v > 4) v = def;
              break;
            case ReadRule::RecordLength:
              if (v != 15 && v != 20 && v != 30 && v != 60) v = 10;
              break;
            case ReadRule::None: break;
          }
          s.*member = v;
        } else if constexpr (std::is_same_v<T, std::string>) {
          s.*member = ini.readString(k.section, k.key, std::get<std::string_view>(k.def));
        } else if constexpr (std::is_same_v<T, double>) {
          s.*member = ini.readFloat(k.section, k.key, std::get<double>(k.def));
        } else {
          if (!ini.valueExists(k.section, k.key)) {
            s.*member = std::get<IniDateTime>(k.def);
          } else {
            s.*member = parseDateTime(ini.readString(k.section, k.key)).value_or(zeroIniDateTime());
          }
        }
      },
      k.member);
}

void writeKey(const EcgSettings& s, const KeySpec& k, IniFile& ini) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, bool>)
          ini.writeBool(k.section, k.key, s.*member);
        else if constexpr (std::is_same_v<T, int>)
          ini.writeInteger(k.section, k.key, s.*member);
        else if constexpr (std::is_same_v<T, std::string>)
          ini.writeString(k.section, k.key, s.*member);
        else if constexpr (std::is_same_v<T, double>)
          ini.writeFloat(k.section, k.key, s.*member);
        else
          ini.writeString(k.section, k.key, formatDateTime(s.*member));
      },
      k.member);
}

constexpr int kMaxTestLeadKeys = 12;

std::string testLeadKey(int n) { return "TestLead" + std::to_string(n); }

void readTestLeads(EcgSettings& s, const IniFile& ini) {
  s.TestLeads.clear();
  const int count = std::clamp(s.TestLeadsCount, 0, kMaxTestLeadKeys);
  for (int n = 1; n <= count; ++n) s.TestLeads.push_back(ini.readInteger(kOptions, testLeadKey(n), n));
}

// A settings file that holds a password is kept from other users of the machine.
void restrictIfSecret(const std::filesystem::path& file, const std::vector<const KeySpec*>& keys) {
  bool secret = std::any_of(keys.begin(), keys.end(),
                            [](const KeySpec* k) { return k->key.find("Password") != std::string_view::npos; });
  if (!secret) return;
  std::error_code ec;
  std::filesystem::permissions(file, std::filesystem::perms::others_all, std::filesystem::perm_options::remove, ec);
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

EcgSettings::EcgSettings() {
  for (const KeySpec& k : table()) setDefault(*this, k);
  readTestLeads(*this, IniFile{});
  applyDerived();
}

std::span<const KeySpec> EcgSettings::keyTable() { return table(); }

const KeySpec* EcgSettings::findKey(std::string_view key) {
  for (const KeySpec& k : table())
    if (sameAscii(k.key, key)) return &k;
  return nullptr;
}

void EcgSettings::applyDerived() { ShowNorma = !NotShowNorma; }

bool EcgSettings::readBoolKey(const IniFile& ini, std::string_view key) {
  const KeySpec* k = findKey(key);
  if (!k || k->type() != KeyType::Bool) return false;
  EcgSettings s;
  readKey(s, *k, ini, 1280);
  return s.*std::get<bool EcgSettings::*>(k->member);
}

int EcgSettings::readIntegerKey(const IniFile& ini, std::string_view key, int screenWidth) {
  const KeySpec* k = findKey(key);
  if (!k || k->type() != KeyType::Integer) return 0;
  EcgSettings s;
  readKey(s, *k, ini, screenWidth);
  return s.*std::get<int EcgSettings::*>(k->member);
}

bool EcgSettings::load(const SettingsFiles& files, const LoadOptions& options, std::string* error) {
  m_screenWidth = options.screenWidth;
  std::map<std::filesystem::path, IniFile> opened;
  std::string problems;
  for (const KeySpec& k : table()) {
    auto path = files.fileFor(k.key);
    auto it = opened.find(path);
    if (it == opened.end()) {
      it = opened.emplace(path, IniFile(path)).first;
      if (!it->second.loaded()) problems += (problems.empty() ? "" : "; ") + it->second.lastError();
    }
    if (!it->second.loaded()) continue;
    readKey(*this, k, it->second, m_screenWidth);
  }
  const IniFile& main = opened.at(files.settingsFile());
  if (main.loaded()) readTestLeads(*this, main);
  if (options.dataFolderGiven) {
    WorkBase.clear();
    ExportCatalog.clear();
  }
  applyDerived();
  setError(error, problems);
  return problems.empty();
}

bool EcgSettings::refresh(const SettingsFiles& files, std::string_view key, std::string* error) {
  const KeySpec* k = findKey(key);
  if (!k) {
    setError(error, "Unknown setting " + std::string(key));
    return false;
  }
  IniFile ini(files.fileFor(k->key));
  if (!ini.loaded()) {
    setError(error, ini.lastError());
    return false;
  }
  readKey(*this, *k, ini, m_screenWidth);
  if (sameAscii(k->key, "TestLeadsCount")) readTestLeads(*this, ini);
  applyDerived();
  return true;
}

bool EcgSettings::write(const SettingsFiles& files, std::initializer_list<std::string_view> keys,
                        std::string* error) const {
  return write(files, std::span<const std::string_view>(keys.begin(), keys.size()), error);
}

bool EcgSettings::write(const SettingsFiles& files, std::span<const std::string_view> keys, std::string* error,
                        bool withTestLeads) const {
  // Group the keys by their file, keeping the order of first appearance.
  std::vector<std::pair<std::filesystem::path, std::vector<const KeySpec*>>> groups;
  const auto leadsFile = files.fileFor("TestLeadsCount");
  if (withTestLeads) groups.push_back({leadsFile, {}});
  for (std::string_view name : keys) {
    const KeySpec* k = findKey(name);
    if (!k) {
      setError(error, "Unknown setting " + std::string(name));
      return false;
    }
    auto path = files.fileFor(k->key);
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == path; });
    if (g == groups.end()) {
      groups.push_back({path, {}});
      g = groups.end() - 1;
    }
    g->second.push_back(k);
  }
  for (const auto& [path, specs] : groups) {
    IniFile ini(path);
    if (!ini.loaded()) {
      setError(error, ini.lastError() + "; nothing written to it");
      return false;
    }
    ini.setAutoSave(false);
    for (const KeySpec* k : specs) writeKey(*this, *k, ini);
    if (withTestLeads && path == leadsFile) writeTestLeadKeys(ini);
    if (!ini.save()) {
      setError(error, "Unable to write to " + path.string());
      return false;
    }
    restrictIfSecret(path, specs);
  }
  return true;
}

bool EcgSettings::writeAll(const SettingsFiles& files, std::string* error) const {
  std::vector<std::string_view> names;
  for (const KeySpec& k : table()) names.push_back(k.key);
  return write(files, names, error);
}

ColourSet EcgSettings::colours() const {
  ColourSet out{};
  for (int i = 0; i < kColourCount; ++i) out[i] = this->*std::get<int S::*>(findKey(kColourKeys[i])->member);
  return out;
}

void EcgSettings::setColours(const ColourSet& set) {
  for (int i = 0; i < kColourCount; ++i) this->*std::get<int S::*>(findKey(kColourKeys[i])->member) = set[i];
}

std::uint16_t EcgSettings::testLeadMask() const {
  std::uint16_t mask = 0;
  for (int lead : TestLeads)
    if (lead >= 1 && lead <= 12) mask |= static_cast<std::uint16_t>(1u << lead);
  return mask;
}

void EcgSettings::writeTestLeadKeys(IniFile& ini) const {
  const int count = static_cast<int>(std::min<std::size_t>(TestLeads.size(), kMaxTestLeadKeys));
  for (int n = 1; n <= count; ++n) ini.writeInteger(kOptions, testLeadKey(n), TestLeads[n - 1]);
  ini.writeInteger(kOptions, "TestLeadsCount", count);
}

bool EcgSettings::writeTestLeads(const SettingsFiles& files, const std::vector<int>& leads, std::string* error) {
  EcgSettings next = *this;
  next.TestLeads.assign(leads.begin(), leads.begin() + std::min<std::size_t>(leads.size(), kMaxTestLeadKeys));
  next.TestLeadsCount = static_cast<int>(next.TestLeads.size());
  if (!next.write(files, std::span<const std::string_view>(), error, true)) return false;
  TestLeadsCount = next.TestLeadsCount;
  TestLeads = next.TestLeads;
  return true;
}

int connectionChoice(int connection, int viewServer) {
  if (viewServer != 0) return 2;
  if (connection != 0) return 1;
  return 0;
}

ConnectionKeys connectionKeysOfChoice(int choice) { return {choice == 1 ? 1 : 0, choice == 2 ? 1 : 0}; }

int termoPrinterOfCheckBox(bool checked, int stored) {
  if (checked) return 0;
  return stored == 1 || stored == 2 ? stored : 1;
}

}  // namespace talvesk::settings
