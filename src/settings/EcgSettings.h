#pragma once
// The workstation's settings: every key of ecg.ini with its section, type and
// default, held in one object that start-up fills and every later reader asks.
// Members are named after their keys. The key table (keyTable()) is the single
// description of the file; loading, writing and the defaults all follow it, and
// SettingsFiles decides which of the three ecg.ini files holds each key.
//
// Text members are UTF-8; the file is Windows-1251 through IniFile.

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/SettingsFiles.h"

namespace talvesk {
class IniFile;
}

namespace talvesk::settings {

// A Windows colour value 0x00BBGGRR: red in the low byte, green in the next,
// blue in the third.
using Colour = std::int32_t;
constexpr Colour rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

inline constexpr int kColourCount = 13;
// The running colours, indexed 0..12 in the order of kColourKeys.
using ColourSet = std::array<Colour, kColourCount>;
extern const std::array<std::string_view, kColourCount> kColourKeys;
extern const ColourSet kDefaultColours;      // "по умолчанию"
extern const ColourSet kAlternativeColours;  // "альтернативные"
extern const ColourSet kScheme3Colours;      // "Цветовая схема 3"

// Date-times in ecg.ini are text "dd.MM.yyyy h:mm:ss"; an unreadable value is
// the zero date 30.12.1899 0:00:00.
using IniDateTime = std::chrono::local_seconds;
IniDateTime zeroIniDateTime();

struct LoadOptions {
  // Width of the screen in points; decides the default of `scanning`.
  int screenWidth = 1280;
  // A data folder was given on the command line: WorkBase and ExportCatalog
  // then stay empty.
  bool dataFolderGiven = false;
};

struct KeySpec;

class EcgSettings {
 public:
  // Every member holds its default.
  EcgSettings();

  // Reads every key from its file. A missing file or key gives the default; a
  // file that exists but is not text gives false with the reason, and the keys
  // of that file keep the values they had.
  bool load(const SettingsFiles& files, const LoadOptions& options = {}, std::string* error = nullptr);
  // Re-reads one key at the moment of use (keys whose value another window may
  // have changed). False for an unknown key or an unreadable file.
  bool refresh(const SettingsFiles& files, std::string_view key, std::string* error = nullptr);

  // Writes the current values of the named keys, each to its file. Every file
  // is written whole at once (keys, sections and comments the object does not
  // know stay as they were), so a refused write leaves that file unchanged.
  // Errors: "Unable to write to <file>", an unknown key, or a file that is not
  // text (it is never overwritten).
  bool write(const SettingsFiles& files, std::initializer_list<std::string_view> keys,
             std::string* error = nullptr) const;
  // With `withTestLeads`, TestLead1..TestLeadsCount are written from TestLeads
  // in the same replacement of their file.
  bool write(const SettingsFiles& files, std::span<const std::string_view> keys, std::string* error = nullptr,
             bool withTestLeads = false) const;
  bool writeAll(const SettingsFiles& files, std::string* error = nullptr) const;

  static std::span<const KeySpec> keyTable();
  // One key of `ini` as load() reads it, with the key table's default and
  // reading rule: for a reader that takes the file's value at the moment of
  // use. An unknown key, or one of another type, reads as false or 0.
  static bool readBoolKey(const IniFile& ini, std::string_view key);
  static int readIntegerKey(const IniFile& ini, std::string_view key, int screenWidth = 1280);
  // Case-insensitive; nullptr when the key is not a setting.
  static const KeySpec* findKey(std::string_view key);

  // Derived running values.
  bool cityArchiveAvailable() const { return ViewArchive == 0 && !Address.empty(); }
  ColourSet colours() const;
  void setColours(const ColourSet& set);
  // The test-lead mask as a lead set (bit k = lead k, 1..12) from TestLeads.
  std::uint16_t testLeadMask() const;
  // Stores the leads of a test recording as TestLead1..n and TestLeadsCount = n.
  // Keys TestLead<n> above the new count stay in the file.
  bool writeTestLeads(const SettingsFiles& files, const std::vector<int>& leads, std::string* error = nullptr);

  // [Common]
  std::string WorkBase, ExportCatalog, Address, DLLName;
  std::string ConName, ConUser, ConPassword, ConName2, ConUser2, ConPassword2;
  std::string DBAdminPassword;
  std::string MedAddress, MedOtdel, MedTel, MedKab;

  // [Options] registration data
  int PolIndex, ConstIndex, OneString;
  bool VvDiagnos, VvDiagnos2, VvSimptom, VvOtdel, VvPalata, ManualAreaInput, IncreaseDataForm;
  std::string LogotypeFilename;
  int AreaDefault, OtdelDefault;
  bool SelectPalata;

  // [Options] ECG registration
  bool RegWithOutChest, UseLeadsMask;
  int TestLeadsCount;
  // Values of TestLead1..TestLeadsCount (at most 12), an absent key n giving n.
  std::vector<int> TestLeads;
  bool ExtrMode, FullECGView, WithOutRLF, DoctorSelect;
  int RepeatRegistration;
  bool PrikrovatRezhim;
  std::string PrikrovatPath;
  int ECGDlitelnost;  // recording length in seconds: 10, 15, 20, 30 or 60
  int IgnoreLastSeconds;
  int program;

  // [Options] analysis and view
  int GridType, GridSize, PixelPerCentimetr, SerialAnalis;
  bool ZaklEdit;
  int scale, longscale;          // paper speed of the main and the long trace, 0..4
  int scanning, Longscanning;    // amplitude scale of the main and the long trace, 0..4
  int ShowCSS_RR;
  bool ShowCompZakl, GrRight, GlobalNumeration, FullDopProbes, screen, ZaklWithECGData, DoctorZaklPodpis, ShowRR;
  int VoltView;

  // [Options] printing
  int BookProtocol;
  bool PagePrint, PrintGrid, FromTekPlace, FromEndECG, PlaceProbesOnTitul, PrintStandardECG60OnSpeed5, Podpis,
      PrintElOsDirect, PrintDlitOtvIIOnTermoprinter, PrintDinamika;
  int ZaklPrint, PrintProtocol;
  std::string CompZaklCaption, DoctorZaklCaption, DoctorPodpis;
  int Prokrutka, PrintDensity, TermoPrinter;
  std::string PrinterName;
  int PrinterDuplex;
  bool NotCheckTermoprinter;

  // [Options] archive, backup and export
  int ECGCountView;
  bool VyvodCard, ShWork, ShSource, PacientsOtbor, ShowConsultant, OnlyConsult;
  int KolDay, KolECG;
  bool ArchiveOutput, ECGOutput, ImportXLS;
  // Backup state, kept in the data folder's ecg.ini.
  IniDateTime LastBackUp;
  int lastECG, BackUpCopy;

  // [Options] cardiographs, network and connection
  bool Ferun03, Ferun06, Ferun06TM, Bormu02;
  int FerunPortNum, Ferun06PortNum, Ferun06TMPortNum, Bormu02PortNum;
  int CONNECTION, ViewServer, GlobPort, LocPort;
  bool SelectCardiolog, AlwaysDoctorSelect, AutoLoadECGFromServer, InputPhoneNumber, ParusFusion;
  std::string ParusServerIP, ParusWebService, ExpertFIODefault, ExpertIDDefault;
  std::string CentreSite;  // where the consultation centre registers workstations
  // The hospital system's SOAP service beside ParusWebService: the namespace of
  // its operations, the HTTP user and password (none when the user is empty),
  // the wait for an answer in seconds, and the 13-digit organisation number
  // of the referrals' encounter OID.
  std::string ParusNamespace, ParusUser, ParusPassword, ParusOrgNumber;
  int ParusTimeout;
  int ProtokolMessage, UrgencyStatus, DispatchPolitic, ModemPortNum;

  // [Options] security and main menu
  bool ZapretEdit, ZapretCopy, CMWork, ArchiveWork, ECGJournal, Statistic, Print, Poverka, ShowSynchronyze;

  // [Options] keys of the option flags 9..21
  bool MSK_PRINT_ECG_50_MM_SEK;
  int PacientSelect, ViewArchive;
  bool SetConnect, NotShowNorma, WorkPlace, IsoStabilisation, Card, SendECGToServer, SendECGOnConsulting;
  // The running switch that prints the word "Норма": the inverse of NotShowNorma.
  bool ShowNorma;

  // [Options] colours, Windows colour values
  Colour BackgroundColor, KatalogListColor, LastRegistredColor, LimitedMatching, ECGGridColor, ECGGraphicColor,
      ECGTextColor, ECGMeterLineColor, DecisionBasicColor, DecisionDetail1Color, DecisionDetail2Color,
      CSS_RRLabelColorOnECG, ShadowColor;

  // [Options] the cardiomodule (written by the detection)
  int cardiomodule;  // 2 USB cardiomodule, 4 serial-port cardiomodule
  bool UseSTMKVX;
  int Port;

  // [Options] the patients window: HolterMode makes it the home screen,
  // ResearchMode shows its research layout; the archive tool's programs for
  // ECG and for Holter studies, relative to the program folder.
  bool HolterMode, ResearchMode;
  // [Options] ExpertMode: the centre's features connect with the expert
  // profile of the Servers folder instead of the device profile.
  bool ExpertMode;
  std::string ArchiveToolEcgProgram, ArchiveToolHolterProgram;

  // [AlternanceAnalisys] thresholds of the alternans analysis
  double AR_Threshold, AR_MinPatologyProcentage, EAR_Threshold, RI_Threshold, S_Threshold,
      EAR_MinPatologyProcentage;

 private:
  void applyDerived();
  void writeTestLeadKeys(IniFile& ini) const;
  int m_screenWidth = 1280;
};

enum class KeyType { Bool, Integer, String, Float, DateTime };

// Keys whose stored value is checked on reading.
enum class ReadRule {
  None,
  PaperSpeed,    // 0..4 stand; another value reads as the default 2
  Amplitude,     // 0..4 stand; default (and another value) 2 on a screen narrower than 1025 points, else 1
  RecordLength,  // 15, 20, 30, 60 stand; another value reads as 10
};

struct KeySpec {
  using Member = std::variant<bool EcgSettings::*, int EcgSettings::*, std::string EcgSettings::*,
                              double EcgSettings::*, IniDateTime EcgSettings::*>;
  using Default = std::variant<bool, int, std::string_view, double, IniDateTime>;

  std::string_view section;
  std::string_view key;
  Member member;
  Default def;
  ReadRule rule = ReadRule::None;

  KeyType type() const { return static_cast<KeyType>(member.index()); }
};

// Encodings the settings windows show.
// "Подключение": 0 none, 1 direct access (CONNECTION), 2 through the dispatcher
// (ViewServer, which wins when both are set).
int connectionChoice(int connection, int viewServer);
struct ConnectionKeys {
  int CONNECTION;
  int ViewServer;
};
ConnectionKeys connectionKeysOfChoice(int choice);

// The older window's check box "Термопринтер": checked stores 0; unchecked keeps
// an office printer already chosen (1 or 2) and otherwise stores 1.
int termoPrinterOfCheckBox(bool checked, int stored);

}  // namespace talvesk::settings
