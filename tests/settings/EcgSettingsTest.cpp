/*
 * Checks how the workstation settings are read from ini text, corrected where a value is unusable,
 * and written back. Tests that touch the disk build their paths with filesIn inside a TempDir,
 * load or change an EcgSettings object, and look at its members or at the file, read again through
 * IniFile or readFile. kExpectedDefaults is the yardstick for both the key table and a load
 * without a file, so a new key has to be entered there too. The screen width and the command-line
 * flag given to load affect some results, and tests that depend on them pass both.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/IniFile.h"
#include "settings/EcgSettings.h"

using namespace talvesk::settings;
using talvesk::IniFile;
using namespace talvesk::test;
namespace cp = talvesk::cp;

namespace {

// Every key with the default the settings file description gives, written the
// way the file stores it. Typed out here on its own so that a slip in the key
// table shows up as a difference.
const char* const kExpectedDefaults = R"(
[Common]
WorkBase= ExportCatalog= Address= DLLName=fbclient.dll ConName= ConUser= ConPassword= ConName2= ConUser2=
ConPassword2= DBAdminPassword=plumwhist MedAddress= MedOtdel= MedTel= MedKab=
[Options]
PolIndex=0 ConstIndex=0 OneString=0 VvDiagnos=1 VvDiagnos2=1 VvSimptom=1 VvOtdel=0 VvPalata=0 ManualAreaInput=0
IncreaseDataForm=0 LogotypeFilename= AreaDefault=0 OtdelDefault=0 SelectPalata=1
RegWithOutChest=0 UseLeadsMask=0 TestLeadsCount=3 ExtrMode=1 FullECGView=0 WithOutRLF=0 DoctorSelect=0
RepeatRegistration=0 PrikrovatRezhim=0 PrikrovatPath= ECGDlitelnost=10 IgnoreLastSeconds=0 program=0
GridType=1 GridSize=0 PixelPerCentimetr=50 SerialAnalis=1 ZaklEdit=1 scale=2 longscale=2 scanning=1 Longscanning=1
ShowCSS_RR=0 ShowCompZakl=1 GrRight=0 GlobalNumeration=1 FullDopProbes=0 screen=0 ZaklWithECGData=0
DoctorZaklPodpis=0 ShowRR=0 VoltView=0
BookProtocol=0 PagePrint=0 PrintGrid=1 FromTekPlace=0 FromEndECG=0 PlaceProbesOnTitul=0
PrintStandardECG60OnSpeed5=0 Podpis=1 PrintElOsDirect=1 PrintDlitOtvIIOnTermoprinter=1 PrintDinamika=1
ZaklPrint=0 PrintProtocol=0 CompZaklCaption=КОМПЬЮТЕРНОЕ_ЗАКЛЮЧЕНИЕ DoctorZaklCaption=ВРАЧЕБНОЕ_ЗАКЛЮЧЕНИЕ
DoctorPodpis=Подпись_врача Prokrutka=3 PrintDensity=20 TermoPrinter=1 PrinterName= PrinterDuplex=1
NotCheckTermoprinter=0
ECGCountView=100 VyvodCard=0 ShWork=0 ShSource=0 PacientsOtbor=1 ShowConsultant=0 OnlyConsult=0
ArchiveOutput=0 ECGOutput=0 ImportXLS=0
Ferun03=0 Ferun06=0 Ferun06TM=0 Bormu02=0 FerunPortNum=0 Ferun06PortNum=0 Ferun06TMPortNum=0 Bormu02PortNum=0
CONNECTION=0 ViewServer=0 GlobPort=5001 LocPort=1080 SelectCardiolog=0 AlwaysDoctorSelect=0
AutoLoadECGFromServer=0 InputPhoneNumber=0 ParusFusion=0 ParusServerIP= ParusWebService= ExpertFIODefault=
ParusNamespace=http://tempuri.org/ ParusUser= ParusPassword= ParusTimeout=30 ParusOrgNumber=7730418862091
ExpertIDDefault= CentreSite= ProtokolMessage=0 UrgencyStatus=1 DispatchPolitic=0 ModemPortNum=0
ZapretEdit=0 ZapretCopy=0 CMWork=1 ArchiveWork=1 ECGJournal=1 Statistic=1 Print=1 Poverka=1 ShowSynchronyze=0
MSK_PRINT_ECG_50_MM_SEK=0 PacientSelect=1 ViewArchive=0 SetConnect=0 NotShowNorma=1 WorkPlace=1
IsoStabilisation=0 Card=0 SendECGToServer=1 SendECGOnConsulting=0
BackgroundColor=6697728 KatalogListColor=16776960 LastRegistredColor=65535 LimitedMatching=8421504
ECGGridColor=12632256 ECGGraphicColor=8454143 ECGTextColor=16777215 ECGMeterLineColor=65280
DecisionBasicColor=16776960 DecisionDetail1Color=65535 DecisionDetail2Color=16777215
CSS_RRLabelColorOnECG=16777215 ShadowColor=0
cardiomodule=2 UseSTMKVX=0 Port=0
HolterMode=0 ResearchMode=0 ExpertMode=0 ArchiveToolEcgProgram=ArchTool/EcgArchive ArchiveToolHolterProgram=ArchTool/HolterArchive
KolDay=30 KolECG=1000 LastBackUp=30.12.1899_0:00:00 lastECG=1 BackUpCopy=2
[AlternanceAnalisys]
AR_Threshold=6 AR_MinPatologyProcentage=10 EAR_Threshold=6 RI_Threshold=24 S_Threshold=7.3
EAR_MinPatologyProcentage=10
)";

// section -> key -> value ("_" in the text above stands for a blank).
std::map<std::string, std::map<std::string, std::string>> expectedDefaults() {
  // Splits the text above at white space, so line breaks there carry no meaning and a value cannot
  // hold a real blank. Each word has to be either a section in brackets or key=value, and a
  // section must come before its first key.
  std::map<std::string, std::map<std::string, std::string>> out;
  std::istringstream in(kExpectedDefaults);
  std::string word, section;
  while (in >> word) {
    if (word.front() == '[') {
      // Drops the two brackets: [Common] has 8 characters, and the 6 after the first are the name.
      section = word.substr(1, word.size() - 2);
      continue;
    }
    // Only the first equals sign separates, so a value may contain more of them. Nothing after the
    // sign gives an empty string, which is the expected default of keys such as Address.
    auto eq = word.find('=');
    std::string value = word.substr(eq + 1);
    // Only the value is changed; keys such as MSK_PRINT_ECG_50_MM_SEK keep their underscores.
    // 30.12.1899_0:00:00 becomes 30.12.1899 0:00:00. A default with a real underscore cannot be
    // expressed in this table.
    for (char& c : value)
      if (c == '_') c = ' ';
    out[section][word.substr(0, eq)] = value;
  }
  return out;
}

// Keeps every path below the caller's own temporary folder, so tests do not see each other's
// settings.
SettingsFiles filesIn(const TempDir& dir) {
  return SettingsFiles(dir / "prog/DTAFB", dir / "etc", dir / "prog/DTAFB");
}

}  // namespace

// Names are compared in upper case and without their section, because write and refresh take a
// bare key name and refresh accepts it in any letter case. Two entries that differ only in case or
// section would be ambiguous there.
TEST(EcgSettings, KeyTableNamesEveryKeyOnce) {
  std::set<std::string> seen;
  for (const KeySpec& k : EcgSettings::keyTable()) {
    std::string upper = cp::upperUtf8(k.key);
    EXPECT_TRUE(seen.insert(upper).second) << "twice: " << k.key;
  }
  // The count catches a key that is in the table but not in the expected text. The opposite case,
  // an expected key that is never written, fails in the next test.
  std::size_t expected = 0;
  for (const auto& [section, keys] : expectedDefaults()) expected += keys.size();
  EXPECT_EQ(seen.size(), expected);
}

// Loading without a file gives every default; writing them all stores the
// values the settings description gives, key by key.
TEST(EcgSettings, MissingFileGivesEveryDefaultAndWritesThem) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  EcgSettings s;
  std::string error;
  // The width matters: at 1280 the default of scanning is 1, as the expected text says, while at
  // 1024 it would be 2.
  ASSERT_TRUE(s.load(files, {1280, false}, &error)) << error;
  ASSERT_TRUE(s.writeAll(files, &error)) << error;
  IniFile written(files.settingsFile());
  for (const auto& [section, keys] : expectedDefaults())
    for (const auto& [key, value] : keys) {
      // Presence is checked apart from the value because many defaults are empty, and an empty
      // value alone would not prove that the line was written.
      ASSERT_TRUE(written.valueExists(section, key)) << section << "/" << key;
      EXPECT_EQ(written.readString(section, key), value) << section << "/" << key;
    }
  EXPECT_EQ(s.colours(), kDefaultColours);
  EXPECT_FALSE(s.ShowNorma);  // NotShowNorma defaults to set: "Норма" is not printed
  // The count defaults to 3 and the file has no TestLead keys, so each position stands for the
  // lead of the same number.
  EXPECT_EQ(s.TestLeads, (std::vector<int>{1, 2, 3}));
  // Bit n stands for lead n, which gives 2 + 4 + 8 = 14 and leaves bit 0 unused.
  EXPECT_EQ(s.testLeadMask(), (1 << 1) | (1 << 2) | (1 << 3));
}

TEST(EcgSettings, ColourSetsAreTheWindowsColourValues) {
  // The default set given as red, green, blue must be the 0xBBGGRR values.
  const ColourSet hex = {0x663300, 0xFFFF00, 0x00FFFF, 0x808080, 0xC0C0C0, 0x80FFFF, 0xFFFFFF,
                         0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF, 0xFFFFFF, 0x000000};
  // The comparison goes by position, so it also fixes the order of the colours in a set, from
  // BackgroundColor first to ShadowColor last.
  EXPECT_EQ(kDefaultColours, hex);
  // Blue is the high byte and red the low one: 102 is 0x66, 51 is 0x33 and 0 is 0x00. In decimal
  // this is 6697728, the BackgroundColor of the expected defaults.
  EXPECT_EQ(rgb(0, 51, 102), 0x663300);
  EcgSettings s;
  s.setColours(kScheme3Colours);
  EXPECT_EQ(s.BackgroundColor, 0x9BC499);
  // Pure red, since red sits in the lowest byte; a set built with red and blue swapped would give
  // 0xFF0000.
  EXPECT_EQ(s.CSS_RRLabelColorOnECG, 0x0000FF);
  s.setColours(kAlternativeColours);
  EXPECT_EQ(s.ECGMeterLineColor, 0x0064C8);
  // colours() must collect the members in the same order in which setColours spreads them, or the
  // set would not come back equal.
  EXPECT_EQ(s.colours(), kAlternativeColours);
}

TEST(EcgSettings, ReadsValuesAndDefaultsAsTheFileHoldsThem) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  // One file gathers the odd forms a hand-edited file may have: other letter case, empty and
  // unreadable values, values out of range, gaps in the lead list and a repeated section. It is
  // stored as Windows-1251 with CRLF line ends, so the Cyrillic texts also test the decoding.
  writeFile(files.settingsFile(), cp::utf8ToCp1251(
                                      "; workstation settings\r\n"
                                      "[COMMON]\r\n"
                                      "medaddress=ул. Ленина, 5\r\n"
                                      "DLLNAME=\r\n"
                                      "[options]\r\n"
                                      "KOLDAY=abc\r\n"
                                      "ECGCountView=$20\r\n"
                                      "GlobPort=0x1F\r\n"
                                      "LocPort=\r\n"
                                      "VvDiagnos=0\r\n"
                                      "ZapretEdit=2\r\n"
                                      "ECGDlitelnost=25\r\n"
                                      "scale=7\r\n"
                                      "longscale=0\r\n"
                                      "Longscanning=4\r\n"
                                      "BackgroundColor=green\r\n"
                                      "ShadowColor=255\r\n"
                                      "NotShowNorma=0\r\n"
                                      "CompZaklCaption=Заключение ЭВМ\r\n"
                                      "TestLeadsCount=4\r\n"
                                      "TestLead1=2\r\nTestLead2=7\r\nTestLead4=12\r\n"
                                      "[Options]\r\n"
                                      "ViewArchive=1\r\n"
                                      "[alternanceanalisys]\r\n"
                                      "S_Threshold=8,5\r\n"));
  EcgSettings s;
  std::string error;
  // The width of 1024 is what makes the missing scanning key come out as 2 further down.
  ASSERT_TRUE(s.load(files, {1024, false}, &error)) << error;
  EXPECT_EQ(s.MedAddress, "ул. Ленина, 5");          // Windows-1251 value, lower-case section and key
  EXPECT_EQ(s.DLLName, "");                           // present but empty string stays empty
  EXPECT_EQ(s.KolDay, 30);                            // bad number -> default
  EXPECT_EQ(s.ECGCountView, 32);                      // $ hex
  EXPECT_EQ(s.GlobPort, 31);                          // 0x hex
  EXPECT_EQ(s.LocPort, 1080);                         // empty number -> default
  EXPECT_FALSE(s.VvDiagnos);
  EXPECT_TRUE(s.ZapretEdit);                          // any integer other than 0 is true
  EXPECT_EQ(s.ECGDlitelnost, 10);                     // 25 is not a recording length
  EXPECT_EQ(s.scale, 2);                              // outside 0..4 -> default
  // 0 is the lowest valid choice and must not be mistaken for a missing value, whose default would
  // be 2.
  EXPECT_EQ(s.longscale, 0);
  EXPECT_EQ(s.scanning, 2);                           // missing, narrow screen
  EXPECT_EQ(s.Longscanning, 4);
  EXPECT_EQ(s.BackgroundColor, 0x663300);             // not a number -> default colour
  EXPECT_EQ(s.ShadowColor, 255);
  EXPECT_FALSE(s.NotShowNorma);
  // ShowNorma has no key of its own; load derives it as the opposite of NotShowNorma.
  EXPECT_TRUE(s.ShowNorma);
  EXPECT_EQ(s.CompZaklCaption, "Заключение ЭВМ");
  EXPECT_EQ(s.DoctorZaklCaption, "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ");  // missing key -> default
  EXPECT_EQ(s.TestLeads, (std::vector<int>{2, 7, 3, 12}));  // absent TestLead3 counts as lead 3
  // The mask depends only on which leads are named, while TestLeads keeps the order of the file.
  EXPECT_EQ(s.testLeadMask(), (1 << 2) | (1 << 3) | (1 << 7) | (1 << 12));
  EXPECT_EQ(s.ViewArchive, 0);   // a second [Options] header is not read: the first one wins
  // The file has 8,5, so a decimal comma is accepted as well as a point.
  EXPECT_DOUBLE_EQ(s.S_Threshold, 8.5);
  EXPECT_DOUBLE_EQ(s.RI_Threshold, 24);
}

TEST(EcgSettings, ScreenWidthDecidesTheAmplitudeDefault) {
  struct Case { int width; const char* text; int expected; };
  // The default changes between 1024 and 1025. Values outside the range, 9 and -1, fall back to
  // the default of the given width and not to a fixed one, while the valid 0 and 3 win at either
  // width.
  const Case cases[] = {
      {1024, "", 2}, {1025, "", 1}, {1280, "", 1}, {1280, "scanning=9\r\n", 1}, {1024, "scanning=-1\r\n", 2},
      {1280, "scanning=0\r\n", 0}, {1024, "scanning=3\r\n", 3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SettingsFiles files = filesIn(dir);
    writeFile(files.settingsFile(), std::string("[Options]\r\n") + c.text);
    EcgSettings s;
    ASSERT_TRUE(s.load(files, {c.width, false}));
    EXPECT_EQ(s.scanning, c.expected) << c.width << " " << c.text;
  }
}

TEST(EcgSettings, RecordLengthKeepsOnlyTheKnownLengths) {
  struct Case { const char* value; int expected; };
  // An unknown length is not moved to the nearest known one: 25 lies between 20 and 30 and still
  // gives 10. The sign counts as well, so -60 is not taken for 60.
  const Case cases[] = {{"10", 10}, {"15", 15}, {"20", 20}, {"30", 30}, {"60", 60},
                        {"25", 10}, {"0", 10},  {"-60", 10}, {"x", 10}};
  for (const Case& c : cases) {
    TempDir dir;
    SettingsFiles files = filesIn(dir);
    writeFile(files.settingsFile(), std::string("[options]\r\nECGDlitelnost=") + c.value + "\r\n");
    EcgSettings s;
    ASSERT_TRUE(s.load(files));
    EXPECT_EQ(s.ECGDlitelnost, c.expected) << c.value;
  }
}

TEST(EcgSettings, DataFolderOnTheCommandLineLeavesWorkBaseEmpty) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  writeFile(files.settingsFile(), "[Common]\r\nWorkBase=/srv/ecg\r\nExportCatalog=/srv/out\r\nAddress=/srv/city\r\n");
  EcgSettings s;
  // The second value says that the data folder came from the command line. WorkBase and
  // ExportCatalog then stay empty although the file has both, while Address is still read.
  ASSERT_TRUE(s.load(files, {1280, true}));
  EXPECT_EQ(s.WorkBase, "");
  EXPECT_EQ(s.ExportCatalog, "");
  EXPECT_EQ(s.Address, "/srv/city");
  EXPECT_TRUE(s.cityArchiveAvailable());
  // The address alone is not enough: with ViewArchive at 1 the city archive counts as unavailable
  // even though Address is set.
  s.ViewArchive = 1;
  EXPECT_FALSE(s.cityArchiveAvailable());
  // Loading again into the same object brings WorkBase back, so the flag affects only the members
  // and the line in the file is still there.
  ASSERT_TRUE(s.load(files, {1280, false}));
  EXPECT_EQ(s.WorkBase, "/srv/ecg");
}

TEST(EcgSettings, BackupTimeIsDateTimeText) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  using namespace std::chrono;
  struct Case { const char* text; local_seconds expected; };
  const local_seconds march5 = local_days{year{2024} / March / 5};
  // Leading zeros, seconds and the whole time of day may be missing. A date that does not exist,
  // such as 31 February, gives the zero time and is not shifted into March. The last three rows
  // are chosen to look valid once cut to fewer bits: 257 - 256 = 1, 67536 - 65536 = 2000 and 261 -
  // 256 = 5. The range therefore has to be checked before the numbers become calendar types.
  const Case cases[] = {
      {"05.03.2024 9:07:30", march5 + hours{9} + minutes{7} + seconds{30}},
      {"5.3.2024 21:07", march5 + hours{21} + minutes{7}},
      {"05.03.2024", march5},
      {"31.02.2024 1:00:00", zeroIniDateTime()},
      {"yesterday", zeroIniDateTime()},
      // Out of range, not narrowed into a valid date (January, 2000).
      {"05.257.2024 9:07:30", zeroIniDateTime()},
      {"05.03.67536 9:07:30", zeroIniDateTime()},
      {"261.03.2024", zeroIniDateTime()},
  };
  for (const Case& c : cases) {
    // The backup time is looked up in the data file, so the text has to go there and not into
    // settingsFile().
    writeFile(files.dataFile(), std::string("[options]\r\nlastbackup=") + c.text + "\r\n");
    EcgSettings s;
    ASSERT_TRUE(s.load(files));
    EXPECT_EQ(s.LastBackUp, c.expected) << c.text;
  }
  EcgSettings s;
  s.LastBackUp = march5 + hours{9} + minutes{7} + seconds{3};
  ASSERT_TRUE(s.write(files, {"LastBackUp"}));
  // Day and month are padded to two digits and the hour is not, the same form as the first row
  // above.
  EXPECT_EQ(IniFile(files.dataFile()).readString("options", "LastBackUp"), "05.03.2024 9:07:03");
}

// Writing keys replaces their lines and adds missing ones; everything else of
// the file (comments, unknown keys, other sections, letter case) stays.
TEST(EcgSettings, WritingKeepsEveryOtherLine) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  // Kept as bytes in the file's own encoding, because the final comparison is made on the raw file
  // and not on parsed values.
  const std::string before = cp::utf8ToCp1251(
      "; настройки рабочего места\r\n"
      "[options]\r\n"
      "termoprinter=0\r\n"
      "UnknownKey=keep me\r\n"
      "\r\n"
      "[Other]\r\n"
      "a=1\r\n"
      "[Common]\r\n"
      "MedKab=101\r\n");
  writeFile(files.settingsFile(), before);
  EcgSettings s;
  ASSERT_TRUE(s.load(files));
  EXPECT_EQ(s.TermoPrinter, 0);
  s.TermoPrinter = 2;
  s.MedKab = "Кабинет №3";
  s.ZapretCopy = true;
  std::string error;
  // write takes the current members but stores only the keys named here, so every other default
  // that load filled in stays out of the file.
  ASSERT_TRUE(s.write(files, {"TermoPrinter", "MedKab", "ZapretCopy"}, &error)) << error;
  // A replaced line keeps the spelling the file already had, here termoprinter in lower case. A
  // new key goes after the last line of its section, before the blank line that separates it from
  // [Other]. MedKab is found in [Common] without the caller naming a section.
  const std::string expected = cp::utf8ToCp1251(
      "; настройки рабочего места\r\n"
      "[options]\r\n"
      "termoprinter=2\r\n"
      "UnknownKey=keep me\r\n"
      "ZapretCopy=1\r\n"
      "\r\n"
      "[Other]\r\n"
      "a=1\r\n"
      "[Common]\r\n"
      "MedKab=Кабинет №3\r\n");
  EXPECT_EQ(readFile(files.settingsFile()), expected);
  // An unknown name makes the call fail, the message names it, and the file stays byte for byte as
  // it was.
  EXPECT_FALSE(s.write(files, {"NoSuchKey"}, &error));
  EXPECT_NE(error.find("NoSuchKey"), std::string::npos);
  EXPECT_EQ(readFile(files.settingsFile()), expected);
}

TEST(EcgSettings, RefreshReadsOneKeyAtTheMomentOfUse) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  EcgSettings s;
  // There is no file yet, so ViewArchive starts from its default 0.
  ASSERT_TRUE(s.load(files));
  writeFile(files.settingsFile(), "[Options]\r\nViewArchive=1\r\nKolDay=5\r\n");
  // Writing the file does not change an object already loaded; the new value arrives only with
  // refresh.
  EXPECT_EQ(s.ViewArchive, 0);
  ASSERT_TRUE(s.refresh(files, "viewarchive"));
  EXPECT_EQ(s.ViewArchive, 1);
  EXPECT_FALSE(s.refresh(files, "NoSuchKey"));
}

// A value holding a zero byte (or the overlong form C0 80, which decodes to
// one) must not cost the other settings: it is written as a blank, and a
// line damaged by other means is skipped while the rest of the file counts.
TEST(EcgSettings, ValueWithAZeroByteKeepsEveryOtherSetting) {
  TempDir dir;
  // Opens the log inside the temporary folder, so anything reported about the damaged values ends
  // up there.
  talvesk::MyExceptionLog().Open(dir / "Errors.log");
  SettingsFiles files = filesIn(dir);
  // The explicit length 11 (2 + 1 + 8) is needed because building the string from the bare literal
  // would stop at the zero and leave only HP. The second name needs no length, as C0 80 contains
  // no zero byte.
  for (const std::string& name : {std::string("HP\0LaserJet", 11), std::string("HP\xC0\x80LaserJet")}) {
    EcgSettings s;
    ASSERT_TRUE(s.load(files));
    s.PrinterName = name;
    s.KolDay = 5;
    std::string error;
    ASSERT_TRUE(s.writeAll(files, &error)) << error;
    EcgSettings again;
    ASSERT_TRUE(again.load(files, {}, &error)) << error;
    EXPECT_EQ(again.KolDay, 5);
    EXPECT_EQ(again.PrinterName.find('\0'), std::string::npos);
    // The replacement keeps the length: the first name comes back with 11 bytes and the second
    // with 12, so C0 80 takes two bytes after reading as well.
    EXPECT_EQ(again.PrinterName.size(), name.size());
    again.ECGCountView = 77;
    // The file just produced must also stay writable, since a save works on the existing lines.
    EXPECT_TRUE(again.write(files, {"ECGCountView"}, &error)) << error;
  }
  // Damages the file directly, past the cleaning that writeAll does. The length is 11 + 10 + 17 +
  // 10 = 48 bytes; it must follow any change of the text, or the string would be cut or run past
  // the literal.
  writeFile(files.settingsFile(), std::string("[Options]\r\nKolDay=5\r\nPrinterName=HP\0\r\nKolECG=7\r\n", 48));
  EcgSettings s;
  ASSERT_TRUE(s.load(files));
  EXPECT_EQ(s.KolDay, 5);
  EXPECT_EQ(s.KolECG, 7);
  // The damaged line is dropped as a whole, so the default appears and not the readable part HP.
  // KolECG after it proves that reading goes on.
  EXPECT_EQ(s.PrinterName, "");
}

TEST(EcgSettings, RefusedWriteSaysUnableToWrite) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  std::filesystem::create_directories(files.settingsFile());  // a folder where the file should be
  EcgSettings s;
  std::string error;
  EXPECT_FALSE(s.write(files, {"TermoPrinter"}, &error));
  // The failure comes back as a return value and a message with the full path, not as an
  // exception.
  EXPECT_EQ(error, "Unable to write to " + files.settingsFile().string());
}

TEST(EcgSettings, FileWithAPasswordIsNotReadableByOthers) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  EcgSettings s;
  s.ConPassword = "secret";
  ASSERT_TRUE(s.write(files, {"ConName", "ConPassword"}));
  auto perms = std::filesystem::status(files.settingsFile()).permissions();
  // Only the rights of other users are checked; those of the owner and the group are left open by
  // this test.
  EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none);
  // A later save of other keys keeps the password file closed.
  ASSERT_TRUE(s.write(files, {"TermoPrinter", "KolDay"}));
  perms = std::filesystem::status(files.settingsFile()).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::others_all, std::filesystem::perms::none);
}

TEST(EcgSettings, TestLeadsAreWrittenWithTheirCount) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  writeFile(files.settingsFile(), "[Options]\r\nTestLead5=9\r\n");
  EcgSettings s;
  ASSERT_TRUE(s.load(files));
  // Writes the count together with TestLead1 to TestLead4. The two belong together, because load
  // reads only as many leads as the count says.
  ASSERT_TRUE(s.writeTestLeads(files, {6, 7, 9, 11}));
  IniFile ini(files.settingsFile());
  EXPECT_EQ(ini.readInteger("options", "TestLeadsCount", 0), 4);
  EXPECT_EQ(ini.readInteger("options", "TestLead1", 0), 6);
  EXPECT_EQ(ini.readInteger("options", "TestLead4", 0), 11);
  EXPECT_EQ(ini.readInteger("options", "TestLead5", 0), 9);  // above the count: left as it was
  EcgSettings again;
  ASSERT_TRUE(again.load(files));
  // The leftover TestLead5 does no harm: the count of 4 ends the list before it.
  EXPECT_EQ(again.TestLeads, (std::vector<int>{6, 7, 9, 11}));
}

TEST(EcgSettings, HugeTestLeadCountReadsAtMostTwelveKeys) {
  TempDir dir;
  SettingsFiles files = filesIn(dir);
  writeFile(files.settingsFile(), "[Options]\r\nTestLeadsCount=2000000000\r\nTestLead1=99\r\n");
  EcgSettings s;
  ASSERT_TRUE(s.load(files));
  // The count from the file is cut to 12 before the list is built; otherwise this line would ask
  // for two billion entries.
  EXPECT_EQ(s.TestLeads.size(), 12u);
  // Lead 99 still takes a place in the list but sets no bit, as a shift by 99 is undefined for an
  // int. Bits 2 to 12 remain: 0x1FFF without bits 0 and 1 is 0x1FFC.
  EXPECT_EQ(s.testLeadMask(), 0x1FFC);  // 99 names no lead; 2..12 default to themselves
}

// Two stored keys stand for one choice of three. Converting back never sets both: choice 2 stores
// CONNECTION as 0, so a file that had 1 and 1 ends up with one of them. For the thermal printer a
// ticked box means 0, and clearing it keeps a current value other than 0 and turns 0 into 1.
TEST(EcgSettingsEncodings, ConnectionAndThermalPrinter) {
  EXPECT_EQ(connectionChoice(0, 0), 0);
  EXPECT_EQ(connectionChoice(1, 0), 1);
  EXPECT_EQ(connectionChoice(1, 1), 2);  // the dispatcher wins
  EXPECT_EQ(connectionKeysOfChoice(2).CONNECTION, 0);
  EXPECT_EQ(connectionKeysOfChoice(2).ViewServer, 1);
  EXPECT_EQ(connectionKeysOfChoice(1).CONNECTION, 1);
  EXPECT_EQ(connectionKeysOfChoice(0).ViewServer, 0);
  EXPECT_EQ(termoPrinterOfCheckBox(true, 2), 0);
  EXPECT_EQ(termoPrinterOfCheckBox(false, 2), 2);  // an A3 printer stays A3
  EXPECT_EQ(termoPrinterOfCheckBox(false, 0), 1);
  EXPECT_EQ(termoPrinterOfCheckBox(false, 1), 1);
}
