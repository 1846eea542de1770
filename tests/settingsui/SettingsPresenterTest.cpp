/*
 * Runs the settings presenter through whole sessions: plant files and fakes, open a window, edit
 * the form, save or confirm, then compare files, messages and running settings. Three states are
 * kept apart throughout: the form with its pending edits, the stored files, and the running
 * settings, which a save updates only in part. File text has to be written before the window is
 * built, because the form is filled from it, and a second window on the same fixture shows what
 * was really stored. Many tests walk a table of cases with a new fixture per row, so no row sees
 * another's leftovers. The last two make the file system refuse the write.
 */
#include "settingsui/SettingsPresenter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "SettingsFixture.h"
#include "core/IniFile.h"
#include "settingsui/SettingsPages.h"

namespace talvesk::settingsui {
namespace {

using settings::EcgSettings;
using test::readFile;
using test::SettingsFixture;
using test::writeFile;

// Lead n is bit n, so bit 0 stays clear for leads counted from 1: {1, 2} gives 6 and {1, 2, 3}
// gives 14. Lead numbers must lie in 0 to 15 to fit the 16 bits.
std::uint16_t mask(std::initializer_list<int> leads) {
  std::uint16_t m = 0;
  for (int l : leads) m |= static_cast<std::uint16_t>(1u << l);
  return m;
}

struct Window {
  // The default width is the wide screen case. Width matters where the amplitude key is absent,
  // since its default then depends on it.
  explicit Window(SettingsFixture& f, int width = 1280) : p(f.ctx, width) {
    p.create();
    p.show();
  }
  SettingsPresenter p;
};

// Pages are found by caption rather than by a fixed number, so moving a page in the tree does not
// upset the tests that visit it.
const int kMaskPage = pageIndex(kRegistrationControlPage);
const int kAnalysisPage = pageIndex("Анализ и просмотр ЭКГ");

TEST(SettingsPages, TreeOfFortyFivePages) {
  auto pages = settingsPages();
  ASSERT_EQ(pages.size(), 45u);
  std::set<std::string_view> captions;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_FALSE(pages[i].caption.empty()) << i;
    captions.insert(pages[i].caption);
    if (pages[i].parent >= 0) {
      // A parent stands before its children, so the tree can be built in one pass. Together with
      // the next check this limits it to two levels.
      EXPECT_LT(pages[i].parent, static_cast<int>(i));
      EXPECT_EQ(pages[static_cast<std::size_t>(pages[i].parent)].parent, -1) << "one level of children";
    }
  }
  // A set drops duplicates, so a size of 45 means that no caption repeats. The lookup by caption
  // depends on that.
  EXPECT_EQ(captions.size(), 45u) << "every caption names one page";
  EXPECT_EQ(pages[0].caption, "Данные исследования");
  EXPECT_EQ(pages[static_cast<std::size_t>(pageIndex(kRegistrationPage))].parent, pageIndex("Работа в сети"));
  EXPECT_EQ(pages[static_cast<std::size_t>(pageIndex(kBookProtocolPage))].parent, pageIndex("Вывод на печать"));
}

TEST(SettingsWindow, LeadMaskGuardKeepsThePageAndWritesNothing) {
  SettingsFixture f;
  Window w(f);
  ASSERT_TRUE(w.p.choosePage(kMaskPage));
  // Two leads are one short of what the guard accepts; the same page with three leads is let go at
  // the end.
  w.p.form().leadMask = mask({1, 2});
  // Leaving through the tree keeps the page.
  EXPECT_FALSE(w.p.choosePage(kAnalysisPage));
  EXPECT_EQ(w.p.currentPage(), kMaskPage);
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kLeadMaskMessage});
  // "Применить" there does the same; "ОК" keeps the window open.
  EXPECT_EQ(w.p.save(), SettingsPresenter::SaveResult::Refused);
  EXPECT_FALSE(w.p.confirm());
  EXPECT_FALSE(std::filesystem::exists(f.ini()));
  // One message from each refusal: the tree, the save and the confirm.
  EXPECT_EQ(f.messages.entries.size(), 3u);
  // Three leads let the user go on.
  w.p.form().leadMask = mask({1, 2, 3});
  EXPECT_TRUE(w.p.choosePage(kAnalysisPage));
}

TEST(SettingsWindow, LeadKeysAreWrittenOnlyFromTheirPage) {
  SettingsFixture f;
  {
    // The mask is edited on its page, but the save happens from another page. The edit passes the
    // guard and is still not stored, because the lead keys are written only while their page is
    // the current one.
    Window w(f);
    ASSERT_TRUE(w.p.choosePage(kMaskPage));
    w.p.form().leadMask = mask({1, 2, 7, 8, 9});
    ASSERT_TRUE(w.p.choosePage(kAnalysisPage));
    ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
    IniFile ini(f.ini());
    EXPECT_FALSE(ini.valueExists("Options", "TestLead1"));
    EXPECT_FALSE(ini.valueExists("Options", "TestLeadsCount"));
  }
  // A new window reads the file again, so the unsaved lead choice is gone and the default mask
  // shows.
  Window w(f);
  EXPECT_EQ(w.p.form().leadMask, mask({1, 2, 3})) << "absent keys: leads I, II, III";
  ASSERT_TRUE(w.p.choosePage(kMaskPage));
  w.p.form().leadMask = mask({1, 2, 7, 8, 9});
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(f.ini());
  // TestLeadN holds the number of the N-th chosen lead, not a flag for lead N: with this mask
  // TestLead3 is 7 and TestLeadsCount is 5.
  const int expected[] = {1, 2, 7, 8, 9};
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(ini.readInteger("Options", "TestLead" + std::to_string(n), 0), expected[n - 1]);
  EXPECT_EQ(ini.readInteger("Options", "TestLeadsCount", 0), 5);
}

TEST(SettingsWindow, ConnectionChoiceAndItsDependentFlags) {
  // The pairs stand for flags 12, 19 and 21, each with its enabled state. Choice 0 clears and
  // locks all three, choice 1 keeps flag 19 set but locked, and choice 2 drops flag 12 and leaves
  // the other two open.
  struct Case {
    int choice;
    bool viewArchive, viewEnabled, sendArchive, sendArchiveEnabled, consult, consultEnabled;
  };
  // Starting from all three set and enabled.
  const Case cases[] = {
      {0, false, false, false, false, false, false},
      {1, true, true, true, false, false, false},
      {2, false, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    writeFile(f.ini(), "[Options]\r\nCONNECTION=0\r\nViewServer=1\r\nViewArchive=1\r\nSendECGOnConsulting=1\r\n");
    Window w(f);
    // All three start set and enabled, so every false in a row must come from `setConnection` and
    // not from the state the window opened with.
    for (int n : {12, 19, 21}) w.p.form().flagEnabled[static_cast<std::size_t>(n)] = true;
    w.p.form().flags[12] = w.p.form().flags[19] = w.p.form().flags[21] = true;
    w.p.setConnection(c.choice);
    const auto& fm = w.p.form();
    EXPECT_EQ(fm.flags[12], c.viewArchive) << c.choice;
    EXPECT_EQ(fm.flagEnabled[12], c.viewEnabled) << c.choice;
    EXPECT_EQ(fm.flags[19], c.sendArchive) << c.choice;
    EXPECT_EQ(fm.flagEnabled[19], c.sendArchiveEnabled) << c.choice;
    EXPECT_EQ(fm.flags[21], c.consult) << c.choice;
    EXPECT_EQ(fm.flagEnabled[21], c.consultEnabled) << c.choice;
    // The path field does not follow the choice: it stays enabled in all three rows.
    EXPECT_TRUE(fm.cityArchivePathEnabled);
  }
}

TEST(SettingsWindow, DispatcherWinsAndNoConnectionClearsTheSendingFlags) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nCONNECTION=1\r\nViewServer=1\r\n");
  {
    Window w(f);
    // With both keys at 1 the form shows choice 2. Saving it unchanged settles the conflict in the
    // file as CONNECTION=0 and ViewServer=1.
    EXPECT_EQ(w.p.form().connection, 2);
    ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
    IniFile ini(f.ini());
    EXPECT_EQ(ini.readInteger("Options", "CONNECTION", -1), 0);
    EXPECT_EQ(ini.readInteger("Options", "ViewServer", -1), 1);
  }
  Window w(f);
  w.p.setConnection(0);
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(f.ini());
  // The keys are written as 0, not removed. The fallback of -1 tells a stored zero from a missing
  // key.
  for (const char* key : {"CONNECTION", "ViewServer", "ViewArchive", "SendECGToServer", "SendECGOnConsulting"})
    EXPECT_EQ(ini.readInteger("Options", key, -1), 0) << key;
  EXPECT_EQ(f.running.CONNECTION, 0);
  EXPECT_FALSE(f.running.SendECGToServer);
}

TEST(SettingsWindow, ColourButtonsAndSets) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nShadowColor=12345\r\nECGGridColor=grey\r\n");
  Window w(f);
  EXPECT_EQ(f.running.ShadowColor, 12345) << "creation reads the running colours";
  EXPECT_EQ(f.running.ECGGridColor, settings::kDefaultColours[4]) << "a colour that is no number reads as its default";
  // Starts at a value that the file does not hold, so a picker that is never called cannot pass
  // for one that was offered the stored colour.
  settings::Colour offered = -1;
  // Buttons count from 1 and the colour array from 0, so button 13 changes `colours[12]`. The
  // picker receives the present colour and returns the new one, or nothing to cancel.
  w.p.chooseColour(13, [&](settings::Colour c) {
    offered = c;
    return settings::Colour{0x010203};
  });
  EXPECT_EQ(offered, 12345);
  w.p.chooseColour(14, [](settings::Colour) { return settings::Colour{7}; });  // no such button
  w.p.chooseColour(12, [](settings::Colour) { return std::nullopt; });       // cancelled
  // Taken after the window is built, since building it puts 12345 and the default for the
  // unreadable grid colour into the running settings.
  auto expected = f.running.colours();
  expected[12] = 0x010203;
  EXPECT_EQ(w.p.form().colours, expected) << "the shadow button changes only ShadowColor";
  EXPECT_EQ(f.running.ShadowColor, 12345) << "nothing changes before the save";
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_EQ(f.running.colours(), expected);

  // A set replaces the whole array in the form, including the colour picked above, and the same
  // window can be saved again.
  w.p.setColourSet(settings::kScheme3Colours);
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(f.ini());
  for (int i = 0; i < settings::kColourCount; ++i)
    EXPECT_EQ(ini.readInteger("Options", settings::kColourKeys[i], -1), settings::kScheme3Colours[i]) << i;
}

TEST(SettingsWindow, PrinterChoiceAndItsKeys) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nPrinterName=Office 2\r\nPrinterDuplex=3\r\n");
  f.printers.installed = {"Office 1", "Office 2"};
  f.printers.current = "Office 1";
  Window w(f);
  // The stored name and duplex value are passed to the printer service, and the form then shows
  // the service's current name: it was "Office 1", and "Office 2" is installed, so the choice
  // moves to it.
  w.p.choosePrinter();
  EXPECT_EQ(f.printers.asked, (std::pair<std::string, int>{"Office 2", 3}));
  EXPECT_EQ(w.p.form().printerName, "Office 2");
  // Changed after the choice to show that the save asks the service again: the file gets 2, not
  // the 3 it held before.
  f.printers.currentDuplexValue = 2;
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(f.ini());
  EXPECT_EQ(ini.readString("Options", "PrinterName"), "Office 2");
  EXPECT_EQ(ini.readInteger("Options", "PrinterDuplex", 0), 2);
  EXPECT_EQ(f.running.PrinterName, "") << "the printer takes effect where it is next read";

  // Without printers the keys stay as stored.
  SettingsFixture g;
  // `installed` is empty here, so the printer count is 0 and the save must skip both keys.
  // Otherwise the service's empty current name would replace "Gone".
  writeFile(g.ini(), "[Options]\r\nPrinterName=Gone\r\n");
  Window w2(g);
  ASSERT_EQ(w2.p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_EQ(IniFile(g.ini()).readString("Options", "PrinterName"), "Gone");
  EXPECT_FALSE(IniFile(g.ini()).valueExists("Options", "PrinterDuplex"));
}

TEST(SettingsWindow, DensityGoesToTheThermalPrinterOnlyWhenChangedAndInUse) {
  // The density is sent when the running TermoPrinter is 0 and the value differs from the running
  // one. 20 equals the running density, so the first row sends nothing; 33 is sent once; the rows
  // with 1 and 2 send nothing although the value changes.
  struct Case {
    int termoPrinter;
    int newDensity;
    std::vector<int> sent;
  };
  const Case cases[] = {{0, 20, {}}, {0, 33, {33}}, {1, 33, {}}, {2, 5, {}}};
  for (const Case& c : cases) {
    SettingsFixture f;
    f.running.TermoPrinter = c.termoPrinter;
    Window w(f);
    w.p.form().values.PrintDensity = c.newDensity;
    w.p.form().values.TermoPrinter = 1;  // the choice changed in the same save: the old one counts
    ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
    EXPECT_EQ(f.thermal.sent, c.sent) << c.termoPrinter << " " << c.newDensity;
    // The running density follows the form even in the rows where nothing goes to the printer.
    EXPECT_EQ(f.running.PrintDensity, c.newDensity);
  }
}

TEST(SettingsWindow, WorkplaceLayoutFollowsTheDynamics) {
  // SerialAnalis 0 and 1 share one layout, while 2 switches to the series layout with its wider
  // button and extra tabs. Within the series layout TermoPrinter picks the captions: 0 gives
  // shorter ones and fills tab 1, 1 leaves that tab empty.
  struct Case {
    int serialAnalis, termoPrinter;
    const char *tab0, *tab1, *tab2, *tab3, *tab4, *button;
    int width;
    bool series;
  };
  const Case cases[] = {
      {0, 1, "Компьютерное заключение", "", "В динамике", "Таблица", "", "В дин.", 0, false},
      {1, 0, "Компьютерное заключение", "", "В динамике", "Таблица", "", "В дин.", 0, false},
      {2, 1, "Такт. действ.", "", "Ср. с баз. ЭКГ", "Ср. с пред. ЭКГ", "Комп. закл.", "Ср. с базовой", 90, true},
      {2, 0, "Тактика", "Врач", "С баз. ЭКГ", "С пред. ЭКГ", "Комп. закл.", "Ср. с базовой", 90, true},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    f.running.TermoPrinter = c.termoPrinter;
    Window w(f);
    w.p.form().values.SerialAnalis = c.serialAnalis;
    ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
    // One save applies the layout exactly once; the assertion also guards the element access
    // below.
    ASSERT_EQ(f.workplace.layouts.size(), 1u);
    const DynamicsLayout& l = f.workplace.layouts[0];
    EXPECT_EQ(l.tab0, c.tab0);
    EXPECT_EQ(l.tab1, c.tab1);
    EXPECT_EQ(l.tab2, c.tab2);
    EXPECT_EQ(l.tab3, c.tab3);
    EXPECT_EQ(l.tab4, c.tab4);
    EXPECT_EQ(l.dynamicsButton, c.button);
    EXPECT_EQ(l.dynamicsButtonWidth, c.width);
    EXPECT_FALSE(l.otherDynamicsVisible);
    EXPECT_EQ(l.compareWithPreviousVisible, c.series);
    EXPECT_EQ(l.previousNextVisible, c.series);
    EXPECT_EQ(l.tabs4And5Visible, c.series);
    // The two values move together: 0 and 1 give true and mode 0, while 2 gives false and mode 2.
    EXPECT_EQ(f.values.AnalisDin, c.serialAnalis < 2);
    EXPECT_EQ(f.values.AnalysisDynamicsMode, c.serialAnalis == 2 ? 2 : 0);
  }
}

TEST(SettingsWindow, SaveCopiesMostKeysIntoTheRunningSettings) {
  SettingsFixture f;
  Window w(f);
  // A reference into the presenter's form, so these edits are what the save sees. The later checks
  // sort them into values applied at once and values that reach only the file.
  auto& v = w.p.form().values;
  v.ZapretEdit = true;          // applied at once
  v.Address = "arch:/db";       // the city archive path, applied
  v.ExportCatalog = "/export";  // applied
  v.KolDay = 7;                 // next read
  v.DoctorPodpis = "Врач";      // next read
  v.ConPassword = "secret";     // next read
  w.p.form().flags[11] = false;  // PacientSelect: read where used
  w.p.form().flags[12] = true;   // ViewArchive: applied (connection choice "direct")
  w.p.setConnection(1);
  // Set again because `setConnection` rewrites the dependent flags itself; an edit made before it
  // may not survive.
  w.p.form().flags[12] = true;
  w.p.form().flags[15] = false;  // print "Норма"
  w.p.form().flags[4] = true;    // record flag
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_TRUE(f.running.ZapretEdit);
  EXPECT_EQ(f.running.Address, "arch:/db");
  EXPECT_EQ(f.running.ExportCatalog, "/export");
  // Still the value from before the save, although the file already holds 7. A change that applied
  // this key at once would fail here.
  EXPECT_EQ(f.running.KolDay, 30);
  EXPECT_EQ(f.running.DoctorPodpis, "Подпись врача");
  EXPECT_EQ(f.running.ConPassword, "");
  EXPECT_EQ(f.running.PacientSelect, 1);
  EXPECT_EQ(f.running.ViewArchive, 1);
  // The flag works the other way round: form flag 15 stands for the key NotShowNorma, so clearing
  // it turns ShowNorma on.
  EXPECT_TRUE(f.running.ShowNorma);
  EXPECT_EQ(f.running.CONNECTION, 1);
  // Form flag 4 is kept in the record rather than in ecg.ini. The record is saved once, and its
  // file always has the full fixed size.
  EXPECT_EQ(f.record.word(251), 1);
  EXPECT_EQ(f.recordSaves, 1);
  EXPECT_EQ(readFile(f.settingsDir / "nast.nsi").size(), settings::NastRecord::kSize);
  IniFile ini(f.ini());
  EXPECT_EQ(ini.readInteger("Options", "KolDay", 0), 7);
  EXPECT_EQ(ini.readString("Common", "ConPassword"), "secret");
  EXPECT_EQ(ini.readInteger("Options", "PacientSelect", -1), 0);
  EXPECT_EQ(std::filesystem::status(f.ini()).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none)
      << "a file holding a password is kept from other users";
}

// Saving, closing and starting again shows what was saved.
TEST(SettingsWindow, SavedValuesAreShownAgainAfterARestart) {
  SettingsFixture f;
  SettingsForm saved;
  {
    Window w(f);
    auto& fm = w.p.form();
    fm.values.CompZaklCaption = "ЗАКЛЮЧЕНИЕ ПО ЭКГ";
    fm.values.MedAddress = "ул. Ленина, 1";
    fm.values.VvPalata = true;
    fm.values.PolIndex = 1;
    fm.values.GridType = 2;
    fm.values.SerialAnalis = 2;
    fm.values.TermoPrinter = 2;
    fm.values.PrintDensity = 31;
    fm.values.KolECG = 250;
    fm.values.ExpertFIODefault = "Петров";
    fm.values.scale = 3;     // 50 mm/s
    fm.values.scanning = 1;  // 2 mV/cm
    fm.flags[2] = fm.flags[9] = fm.flags[17] = true;
    fm.flags[16] = false;
    fm.colours = settings::kAlternativeColours;
    fm.profile.serverAddress = "192.0.2.7";
    fm.profile.proxy = true;
    fm.profile.host = "proxy.local";
    fm.profile.port = "3128";
    fm.profile.password = "пароль";
    // The mask page must be the current one when the window is confirmed, or the lead keys are not
    // written and the mask would come back as the default.
    ASSERT_TRUE(w.p.choosePage(kMaskPage));
    fm.leadMask = mask({1, 2, 7, 12});
    ASSERT_TRUE(w.p.confirm());
    // Copied while the window is alive, because `fm` refers to the form inside the presenter,
    // which goes at the end of this block.
    saved = fm;
  }
  // A new start: fresh running settings and record from the files.
  settings::EcgSettings restarted;
  // Loads for width 1280, the same as the default of `Window`, so defaults that depend on the
  // width agree.
  ASSERT_TRUE(restarted.load(f.files, {1280}));
  // Assigned into the fixture's object, because `ctx` is tied to that object and would not see a
  // separate one.
  f.running = restarted;
  settings::NastRecord record;
  ASSERT_TRUE(record.load(f.settingsDir));
  f.record = record;
  Window w(f);
  const auto& fm = w.p.form();
  for (const std::string_view key : settingsWindowKeys()) {
    // Each key's specification holds a pointer to its settings member in a variant, one
    // alternative per value type; the visit compares that member in both forms. Every key of the
    // window must be known to `findKey`, since the result is used unchecked.
    const settings::KeySpec* k = EcgSettings::findKey(key);
    std::visit([&](auto m) { EXPECT_EQ(fm.values.*m, saved.values.*m) << key; }, k->member);
  }
  EXPECT_EQ(fm.flags, saved.flags);
  EXPECT_EQ(fm.colours, saved.colours);
  EXPECT_EQ(fm.leadMask, saved.leadMask);
  EXPECT_EQ(fm.profile.serverAddress, "192.0.2.7");
  EXPECT_TRUE(fm.profile.proxy);
  EXPECT_EQ(fm.profile.host, "proxy.local");
  EXPECT_EQ(fm.profile.port, "3128");
  EXPECT_EQ(fm.profile.password, "пароль");
  // Not stored itself: the title follows from the saved VvPalata.
  EXPECT_EQ(fm.areasTitle, "Палаты");
}

TEST(SettingsWindow, EmptyFileShowsDefaultsAndSaveWritesEveryKey) {
  SettingsFixture f;
  Window w(f);
  const auto& fm = w.p.form();
  EXPECT_EQ(fm.values.CompZaklCaption, "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ");
  EXPECT_EQ(fm.values.GridType, 1);
  EXPECT_TRUE(fm.flags[15]) << "NotShowNorma absent: set";
  EXPECT_FALSE(f.running.ShowNorma);
  EXPECT_EQ(fm.connection, 0);
  EXPECT_FALSE(fm.flagEnabled[0]);
  // No profile file exists yet, so the address comes from the context's centre address.
  EXPECT_EQ(fm.profile.serverAddress, "10.0.0.1");
  EXPECT_EQ(fm.profile.host, "127.0.0.1");
  EXPECT_EQ(fm.profile.port, "1080");
  EXPECT_EQ(fm.profile.name, "SocketUser");
  EXPECT_EQ(fm.areasTitle, "Участки");
  EXPECT_EQ(fm.selectAreaCaption, "Предлагать выбор участка");
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(f.ini());
  // A save writes keys that were never edited as well, so afterwards the file no longer leans on
  // built-in defaults.
  for (std::string_view key : settingsWindowKeys()) {
    const auto* k = EcgSettings::findKey(key);
    EXPECT_TRUE(ini.valueExists(k->section, key)) << key;
  }
  for (const char* key : {"WorkBase", "ExportCatalog", "SerialAnalis", "GridSize", "ShadowColor", "NotShowNorma",
                          "SendECGOnConsulting", "MSK_PRINT_ECG_50_MM_SEK"})
    EXPECT_TRUE(ini.valueExists(EcgSettings::findKey(key)->section, key)) << key;
  EXPECT_FALSE(ini.valueExists("Options", "GlobPort"));
  // The lead keys stay absent because the save did not come from their page.
  EXPECT_FALSE(ini.valueExists("Options", "TestLeadsCount"));
  IniFile profile(f.program / "Profile" / "DWRServerDevice.ini");
  EXPECT_EQ(profile.readString("START", "ServerIP"), "10.0.0.1");
  EXPECT_FALSE(profile.valueExists("START", "Host")) << "proxy keys only while the proxy is used";
}

// "Скорость" and "Масштаб" show the steps the work place reads, whatever the
// screen's width: 2 is 25 mm/s and 1 mV/cm, 3 is 50 mm/s and 0.5 mV/cm.
TEST(SettingsWindow, PaperSpeedAndAmplitudeAreTheViewsOwnSteps) {
  const ControlSpec& speed = *controlOfKey("scale");
  const ControlSpec& amplitude = *controlOfKey("scanning");
  // Gives an empty text when the stored step has no item, so "" in the table means that nothing is
  // selected.
  auto shown = [](const SettingsPresenter& p, const ControlSpec& c) -> std::string {
    const int i = p.choiceIndexOf(c);
    return i < 0 ? "" : std::string(p.choiceItems(c)[static_cast<std::size_t>(i)].text);
  };
  struct Case {
    int width;
    std::string file;
    const char *speedShown, *amplitudeShown;
  };
  const Case cases[] = {
      {1280, "scale=2\r\nscanning=2\r\n", "25 мм/сек", "1 мВ/см"},
      {1024, "scale=2\r\nscanning=2\r\n", "25 мм/сек", "1 мВ/см"},
      {1280, "scale=3\r\nscanning=3\r\n", "50 мм/сек", "0.5 мВ/см"},
      {1280, "scanning=1\r\n", "25 мм/сек", "2 мВ/см"},
      {1280, "", "25 мм/сек", "2 мВ/см"},  // absent: the start-up's 2 and, on a wide screen, 1
      {1024, "", "25 мм/сек", "1 мВ/см"},  // and 2 on a narrow one
      {1280, "scale=1\r\nscanning=4\r\n", "", ""},  // 12.5 mm/s and 0.25 mV/cm: no item
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    writeFile(f.ini(), "[Options]\r\n" + c.file);
    Window w(f, c.width);
    EXPECT_EQ(shown(w.p, speed), c.speedShown) << c.width << " " << c.file;
    EXPECT_EQ(shown(w.p, amplitude), c.amplitudeShown) << c.width << " " << c.file;
    // Saved without a change, the program reads what it read before.
    EcgSettings before, after;
    // Must be read before the save to have something to compare with. In the row with scale 1 and
    // scanning 4 no item is selected, and saving must still leave both steps unchanged instead of
    // replacing them with a listed one.
    before.load(f.files, {c.width});
    ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
    after.load(f.files, {c.width});
    EXPECT_EQ(after.scale, before.scale) << c.width << " " << c.file;
    EXPECT_EQ(after.scanning, before.scanning) << c.width << " " << c.file;
  }
  // A choice stores the step of its item.
  SettingsFixture f;
  Window w(f, 1280);
  // The index of an item is not its step: speed item 1 is stored as 3, and amplitude item 0 is
  // stored as 3 as well.
  w.p.chooseItem(speed, 1);
  w.p.chooseItem(amplitude, 0);
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "scale", 0), 3);
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "scanning", 0), 3);
}

TEST(SettingsWindow, BadProxyPortIsRefusedBeforeAnythingIsWritten) {
  SettingsFixture f;
  writeFile(f.ini(), "[Options]\r\nKolDay=5\r\n");
  const std::string before = readFile(f.ini());
  Window w(f);
  w.p.form().profile.proxy = true;
  // An empty text is no integer. The port has to be converted before the first write, otherwise
  // KolDay=9 or part of the profile would already be on disk when the save fails.
  w.p.form().profile.port = "";
  w.p.form().values.KolDay = 9;
  EXPECT_EQ(w.p.save(), SettingsPresenter::SaveResult::Failed);
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{"'' is not a valid integer value"});
  // Compares the whole text, so even a rewrite with the same values in another form would show.
  EXPECT_EQ(readFile(f.ini()), before);
  EXPECT_FALSE(std::filesystem::exists(f.program / "Profile" / "DWRServerDevice.ini"));
  EXPECT_FALSE(w.p.confirm()) << "the window stays open";
}

TEST(SettingsWindow, ProxyUntickedKeepsTheStoredProxyKeys) {
  SettingsFixture f;
  const auto profileFile = f.program / "Profile" / "DWRServerDevice.ini";
  // The section is written as "Start" and read as "START", so the lookup has to ignore case.
  writeFile(profileFile, "[Start]\r\nProxy=1\r\nHost=h\r\nPort=99\r\nName=n\r\nPassword=p\r\nServerPort=6000\r\n");
  Window w(f);
  EXPECT_TRUE(w.p.form().profile.proxy);
  w.p.form().profile.proxy = false;
  // This edit must be dropped: with the proxy off the save writes the Proxy key and leaves the
  // host, port and other proxy keys as stored.
  w.p.form().profile.host = "other";
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  IniFile ini(profileFile);
  EXPECT_FALSE(ini.readBool("START", "Proxy", true));
  EXPECT_EQ(ini.readString("START", "Host"), "h");
  EXPECT_EQ(ini.readInteger("START", "Port", 0), 99);
  EXPECT_EQ(ini.readInteger("START", "ServerPort", 0), 6000);
  // The profile names no server address, so the centre address is used and reaches the running
  // values.
  EXPECT_EQ(f.values.ServerIP, "10.0.0.1");
}

TEST(SettingsWindow, ExpertModeWithoutServersFolderSavesNothing) {
  SettingsFixture f;
  f.ctx.expertMode = true;
  Window w(f);
  EXPECT_EQ(w.p.save(), SettingsPresenter::SaveResult::Refused);
  EXPECT_EQ(f.messageTexts(), std::vector<std::string>{kNoServersFolder});
  EXPECT_FALSE(std::filesystem::exists(f.ini()));

  // The same window is saved again once the folders exist, so the refusal leaves nothing behind
  // that blocks a retry. The profile goes into the server's own subfolder.
  std::filesystem::create_directories(f.program / "Servers" / "a");
  std::filesystem::create_directories(f.program / "Servers" / "b");
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  EXPECT_TRUE(std::filesystem::exists(f.program / "Servers" / "b" / "Profile" / "DWRServerExpert.ini"));
}

TEST(SettingsWindow, DefaultAreaNoLongerInTheTableShowsNotDefined) {
  SettingsFixture f;
  // Areas are listed by name with the entry for 0 in front. Area 9 is not among them and falls
  // back to 0, while department 5 exists and is kept.
  f.dictionaries.rows[Dictionary::Areas] = {{"Второй", 2}, {"Первый", 1}};
  f.dictionaries.rows[Dictionary::Departments] = {{"Хирургия", 5}};
  writeFile(f.ini(), "[Options]\r\nAreaDefault=9\r\nOtdelDefault=5\r\n");
  Window w(f);
  EXPECT_EQ(w.p.form().areaChoices,
            (std::vector<NamedId>{{"не определено", 0}, {"Второй", 2}, {"Первый", 1}}));
  EXPECT_EQ(w.p.form().values.AreaDefault, 0);
  EXPECT_EQ(w.p.form().values.OtdelDefault, 5);
  ASSERT_EQ(w.p.save(), SettingsPresenter::SaveResult::Saved);
  // The fallback is not just for display: the save replaces the stored 9 with 0.
  EXPECT_EQ(IniFile(f.ini()).readInteger("Options", "AreaDefault", -1), 0);
}

TEST(SettingsWindow, ShowingFollowsTheRunningSettings) {
  SettingsFixture f;
  f.running.TermoPrinter = 0;
  f.running.VvPalata = true;
  Window w(f);
  EXPECT_TRUE(w.p.form().maximised);
  EXPECT_EQ(w.p.form().areasTitle, "Палаты");
  EXPECT_EQ(w.p.form().selectAreaCaption, "Предлагать выбор палаты");
  EXPECT_EQ(w.p.form().institutionName, "ГКБ №1");
  // Goes through the setter, because it also sets flag 5; writing the value into the form directly
  // would not.
  w.p.setVvPalata(true);
  EXPECT_TRUE(w.p.form().flags[5]) << "checking Палата checks the area list";
  f.running.TermoPrinter = 1;
  // The window state is worked out on showing, so a changed TermoPrinter takes effect at the next
  // `show`: 0 is maximised, 1 is not.
  w.p.show();
  EXPECT_FALSE(w.p.form().maximised);
}

// A save the file system refuses: the message names the file; ecg.ini, the
// record and the running settings stay as they were.
void expectRefusedWriteKeepsEverything(SettingsFixture& f, const std::function<void(SettingsPresenter&)>& save) {
  // Written before the presenter is built, so the form starts from this text and the comparison
  // below has a known base.
  writeFile(f.ini(), "[Options]\r\nKolDay=5\r\nZapretEdit=0\r\n");
  const std::string before = readFile(f.ini());
  // The presenter lives until the end of this statement, so it is already destroyed when the
  // checks run.
  save(*std::make_unique<SettingsPresenter>(f.ctx, 1280));
  EXPECT_EQ(readFile(f.ini()), before);
  EXPECT_FALSE(f.running.ZapretEdit);
  EXPECT_EQ(f.recordSaves, 0);
}

TEST(SettingsWindow, FullDiskKeepsTheOldFileWhole) {
  SettingsFixture f;
  expectRefusedWriteKeepsEverything(f, [&](SettingsPresenter& p) {
    p.show();
    p.form().values.ZapretEdit = true;
    // Plain ASCII, so the caption takes 4000 bytes in any single-byte code page or UTF-8 and
    // passes the limit of 3000 by itself.
    p.form().values.CompZaklCaption = std::string(4000, 'x');
    // The profile is small; ecg.ini with the long caption does not fit.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowers the soft limit and leaves the hard one alone, so the old value can be put back
    // without privileges.
    small.rlim_cur = 3000;
    // Writing beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result = p.save();
    // Restored before the expectations, since the limit holds for the whole process, including any
    // file the test runner writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, SettingsPresenter::SaveResult::Failed);
    EXPECT_EQ(f.messageTexts(), std::vector<std::string>{"Unable to write to " + f.ini().string()});
  });
}

TEST(SettingsWindow, ReadOnlyFolderKeepsTheOldFileWhole) {
  SettingsFixture f;
  // The file and the Profile folder have to be made while the folders are still writable.
  writeFile(f.ini(), "[Options]\r\nKolDay=5\r\nZapretEdit=0\r\n");
  std::filesystem::create_directories(f.program / "Profile");
  const std::string before = readFile(f.ini());
  // The folder is read-only for the user who saves (root ignores modes, so the
  // save then runs as an unprivileged user in a child process).
  namespace fs = std::filesystem;
  // The folders on the way must let other users enter, or the child would fail on the path instead
  // of on the write under test.
  for (const auto& p : {f.dir.path(), f.program, f.settingsDir, f.program / "Profile"})
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(f.program / "Profile", fs::perms::owner_all | fs::perms::others_all);  // the profile may change
  // Without write permission no file can be created, replaced or renamed in the folder, so a save
  // by way of a temporary file there fails too.
  fs::permissions(f.settingsDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped first, because after `setuid` the process has no right to change it.
    // Code 3 marks a failure to drop privileges, apart from 1 for a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    SettingsPresenter p(f.ctx, 1280);
    p.show();
    p.form().values.ZapretEdit = true;
    // The child works on its own copy of memory, so its messages and settings never reach the
    // parent; the verdict travels as the exit code.
    const bool failed = p.save() == SettingsPresenter::SaveResult::Failed;
    const bool told = !f.messages.entries.empty() &&
                      f.messages.entries.back().text == "Unable to write to " + f.ini().string();
    const bool runningKept = !f.running.ZapretEdit;
    // `_exit` runs no destructors or exit handlers, so the child cannot clean up the fixture that
    // the parent still uses.
    _exit(failed && told && runningKept ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Comes after the wait, so the child sees the folder read-only throughout, and before the
  // assertion, which may leave the test early with the folder still locked against clean-up.
  fs::permissions(f.settingsDir, fs::perms::owner_all);
  // A child ended by a signal has no exit code and fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "refused save, its message and the unchanged running settings";
  EXPECT_EQ(readFile(f.ini()), before);
}

}  // namespace
}  // namespace talvesk::settingsui
