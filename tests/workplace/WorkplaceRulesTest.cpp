/*
 * Feeds plain values to the functions that decide what the work place shows, and compares the
 * returned structures with literal expectations. Several tests keep one input structure and change
 * a field or two between calls, so each later expectation depends on the assignments above it. The
 * report folder and settings tests work on real files in a temporary directory. The settings test
 * also rewrites its ini file halfway, and its last checks need a reader opened after that.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "settings/EcgSettings.h"
#include "workplace/WorkplaceModel.h"
#include "workplace/WorkplacePrint.h"
#include "workplace/WorkplaceRules.h"

namespace talvesk::workplace {
namespace {

TEST(WorkplaceRulesTest, TabCaptionsPerSerialModeAndPrinter) {
  struct Case {
    int serial, termo;
    std::array<const char*, 6> captions;
    bool serialTabs;
    const char* din;
  };
  // Rows 0/0 and 1/1 expect identical texts. With serial 2 the termo value picks the wording: 0
  // gives "Врач" for the second tab, 1 gives "Закл. врача".
  const Case cases[] = {
      {1, 1, {"Компьютерное заключение", "Закл. врача", "В динамике", "Таблица", "Комп. закл.", "Табл."}, false, "В дин."},
      {0, 0, {"Компьютерное заключение", "Закл. врача", "В динамике", "Таблица", "Комп. закл.", "Табл."}, false, "В дин."},
      {2, 0, {"Тактика", "Врач", "С баз. ЭКГ", "С пред. ЭКГ", "Комп. закл.", "Табл."}, true, "Ср. с базовой"},
      {2, 1, {"Такт. действ.", "Закл. врача", "Ср. с баз. ЭКГ", "Ср. с пред. ЭКГ", "Комп. закл.", "Табл."}, true, "Ср. с базовой"},
  };
  for (const Case& c : cases) {
    const TabCaptions t = tabCaptions(c.serial, c.termo);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(t.caption[static_cast<std::size_t>(i)], QString::fromUtf8(c.captions[static_cast<std::size_t>(i)]))
          << c.serial << "/" << c.termo << " tab " << i;
    // Tabs 4 and 5 carry captions in every row, but they are shown just for serial 2, so a filled
    // caption does not mean a visible tab.
    EXPECT_EQ(t.visible[4], c.serialTabs);
    EXPECT_EQ(t.visible[5], c.serialTabs);
    EXPECT_FALSE(t.visible[6]);
    EXPECT_EQ(t.dinButton, QString::fromUtf8(c.din));
  }
}

TEST(WorkplaceRulesTest, ToolButtonsByScreenAndWayIn) {
  ShowContext narrowRegistration{1024, 10, 1, false, false, false};
  ToolState t = toolState(narrowRegistration);
  EXPECT_TRUE(t.TBLeads);
  EXPECT_FALSE(t.BtnAllLead);
  EXPECT_FALSE(t.Btn6Leads || t.Btn1Lead || t.BtnCustomLeads);
  EXPECT_EQ(t.PnlTopToolsHeight, 54);
  EXPECT_EQ(t.BtnNotSave.caption, QStringLiteral("Не сохр."));
  EXPECT_TRUE(t.BtnNextRecordVisible && t.BtnReregisterEcg);
  EXPECT_FALSE(t.BtnNextECG);

  ShowContext wideStored{1280, 10, 3, false, false, false};
  t = toolState(wideStored);
  EXPECT_TRUE(t.BtnAllLead && t.Btn6Leads && t.Btn1Lead && t.BtnCustomLeads);
  EXPECT_TRUE(t.BtnPrevECG && t.BtnNextECG);
  EXPECT_FALSE(t.BtnNextRecordVisible || t.BtnNotSaveVisible || t.BtnReregisterEcg);
  EXPECT_EQ(t.PnlTopToolsHeight, 33);
  EXPECT_EQ(t.BtnExit.caption, QStringLiteral("Закрыть"));
  EXPECT_EQ(t.BtnExit.width, 85);

  // As wide as the previous context, yet the panel is 54 high again and the exit button loses its
  // text: width alone does not decide the layout.
  ShowContext smallScreen{1280, 5, 1, false, false, false};
  t = toolState(smallScreen);
  EXPECT_EQ(t.PnlTopToolsHeight, 54);
  EXPECT_TRUE(t.BtnExit.caption.isEmpty());
  EXPECT_EQ(t.BtnProtokol.caption, QStringLiteral("Прот."));

  // Differs from wideStored in the last flag alone, and that is enough to take away BtnNextECG,
  // which was shown there.
  ShowContext single{1280, 10, 3, false, false, true};
  t = toolState(single);
  EXPECT_FALSE(t.BtnNextECG || t.BtnConsult);
}

TEST(WorkplaceRulesTest, FramesPerDisplayMode) {
  FrameInputs in;
  // An odd width shows the rounding: (1001 - 2) / 2 gives 499 for each half, the second half
  // starts at 501, and one pixel at the right edge stays unused.
  in.W = 1001;
  in.H = 600;
  in.dinVisible = true;
  in.longVisible = true;
  in.longPixelsPerCm = 37.2;  // 2 x 37.2 rounded up is 75, the strip 90 high
  in.viewMode = 0;
  FramePlacement p = ArrangeFrames(in);
  // The strip sits at the bottom, 600 - 90 = 510. The halves above it end at 508, which leaves a
  // gap of two pixels.
  EXPECT_EQ(p.longStrip, (FrameRect{0, 510, 1001, 90, true}));
  EXPECT_EQ(p.main, (FrameRect{0, 0, 499, 508, true}));
  EXPECT_EQ(p.din, (FrameRect{501, 0, 499, 508, true}));
  EXPECT_FALSE(p.dinScaleButtons);

  // Without the strip its gap goes too: the halves take the full 600, not 598.
  in.longVisible = false;
  p = ArrangeFrames(in);
  EXPECT_FALSE(p.longStrip.placed);
  EXPECT_EQ(p.main.height, 600);
  EXPECT_EQ(p.din.height, 600);

  // dinVisible is still true here, so the mode overrides the flag and the main frame gets the
  // whole width.
  in.viewMode = 1;
  p = ArrangeFrames(in);
  EXPECT_EQ(p.main, (FrameRect{0, 0, 1001, 600, true}));
  EXPECT_FALSE(p.din.placed);

  // The halves change sides against mode 0: the din frame moves to the left edge and the main one
  // to 501.
  in.viewMode = 6;
  p = ArrangeFrames(in);
  EXPECT_EQ(p.main, (FrameRect{501, 0, 499, 600, true}));
  EXPECT_EQ(p.din, (FrameRect{0, 0, 499, 600, true}));
  EXPECT_TRUE(p.dinScaleButtons);

  in.viewMode = 5;
  in.FullDopProbes = true;
  EXPECT_EQ(ArrangeFrames(in).din.width, 1000);
}

TEST(WorkplaceRulesTest, KeysAndFirstMode) {
  // The second argument changes what a key means: F4 does nothing without it and exits with it,
  // while F3 turns from printing into the protocol.
  EXPECT_EQ(keyAction(Qt::Key_Escape, false), KeyAction::Exit);
  EXPECT_EQ(keyAction(Qt::Key_F4, false), KeyAction::None);
  EXPECT_EQ(keyAction(Qt::Key_F4, true), KeyAction::Exit);
  EXPECT_EQ(keyAction(Qt::Key_F3, true), KeyAction::Protokol);
  EXPECT_EQ(keyAction(Qt::Key_F3, false), KeyAction::Print50);
  EXPECT_EQ(keyAction(Qt::Key_F1, false), KeyAction::Print25);

  FirstModeInputs registration{1, false, 4};
  EXPECT_EQ(firstViewMode(registration), 1);  // not all twelve leads: LastWorkMode does not apply
  registration.allTwelveLeads = true;
  EXPECT_EQ(firstViewMode(registration), 4);
  FirstModeInputs stored;
  EXPECT_EQ(firstViewMode(stored), 0);
  stored.BtnDinEnabled = true;
  stored.PrevStudyID = 5;
  EXPECT_EQ(firstViewMode(stored), 9);
  // BtnDinEnabled and PrevStudyID are still set and would give 9; a remembered view mode goes
  // before them.
  stored.LastViewMode = 6;
  EXPECT_EQ(firstViewMode(stored), 6);
}

TEST(WorkplaceRulesTest, PrintRtfArguments) {
  const std::filesystem::path exe = "/opt/t";
  std::string message;
  // With no further argument the study passed in, 40, is kept and the folder is "rtf" under the
  // program's path.
  auto t = printRtfTarget({"-PRINTRTF"}, 40, exe, &message);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->study, 40);
  EXPECT_EQ(t->folder, exe / "rtf");
  t = printRtfTarget({"-PRINTRTF", "12"}, 40, exe, &message);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->study, 12);
  // A single argument that is not a number is taken as the folder, and the study stays 40.
  t = printRtfTarget({"-PRINTRTF", "/tmp/out"}, 40, exe, &message);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->study, 40);
  EXPECT_EQ(t->folder, std::filesystem::path("/tmp/out"));
  // With two arguments the first must be the study number, so "abc" is refused here, not read as a
  // folder, and the message quotes it.
  EXPECT_FALSE(printRtfTarget({"-PRINTRTF", "abc", "12"}, 40, exe, &message));
  EXPECT_EQ(message, "Неправильно введен № исследования abc");
  EXPECT_EQ(missingStudyMessage(77), "Исследование №77 не существует!");

  test::TempDir dir;
  // The trailing slash matters: paths "b/" and "b" compare unequal, so the check below proves that
  // the call rewrites its argument without the slash. Both levels, "a" and "b", have to be
  // created.
  std::filesystem::path folder = dir.path() / "a" / "b/";
  EXPECT_TRUE(makeReportFolder(folder, &message));
  EXPECT_EQ(folder, dir.path() / "a" / "b");
  // A regular file stands where a parent directory would be needed, which makes creating "sub"
  // beneath it fail.
  std::filesystem::path blocked = dir.path() / "a" / "b" / "file";
  { std::ofstream(blocked.string()) << "x"; }
  std::filesystem::path under = blocked / "sub";
  EXPECT_FALSE(makeReportFolder(under, &message));
  EXPECT_EQ(message, "Каталог \"" + under.string() + "\" не создан!");
}

TEST(WorkplaceRulesTest, ModeButtonsAndComparisonStepsPerMode) {
  struct ButtonCase {
    int mode;
    ModeButton button;
  };
  const ButtonCase buttons[] = {{0, ModeButton::Maket},       {1, ModeButton::AllLead}, {2, ModeButton::SixLeads},
                                {3, ModeButton::OneLead},     {4, ModeButton::CustomLeads}, {5, ModeButton::Maket},
                                {6, ModeButton::Din},         {9, ModeButton::PredDin}, {21, ModeButton::Maket}};
  for (const ButtonCase& c : buttons) {
    EXPECT_EQ(modeButton(c.mode), c.button) << c.mode;
    // Modes 5 and 21 share the Maket button with mode 0, so the way back from the button gives 0
    // and cannot return them.
    if (c.mode != 5 && c.mode != 21) {
      EXPECT_EQ(modeOfButton(c.button), c.mode) << c.mode;
    }
  }

  // Studies of the patient, oldest first, the current one last.
  struct StepCase {
    int mode, index, count;
    bool pred, next;
  };
  // The last index, count - 1, is the current study, so a later step needs index + 1 < count - 1.
  // With four studies index 1 passes (2 < 3) and index 2 does not (3 < 3); with two studies index
  // 0 already fails.
  const StepCase steps[] = {
      {1, 1, 4, false, false},  // outside the comparison modes nothing steps
      {0, 0, 4, false, false},
      {6, 0, 4, false, true},   // the oldest study: nothing earlier
      {6, 1, 4, true, true},
      {6, 2, 4, true, false},   // the study just before the current one: nothing later
      {9, 0, 4, true, true},    // mode 9 keeps the earlier step
      {9, 0, 2, true, false},
  };
  for (const StepCase& c : steps) {
    const ComparisonSteps s = comparisonStepsInMode(c.mode, c.index, c.count);
    EXPECT_EQ(s.ShowPred, c.pred) << c.mode << "/" << c.index << "/" << c.count;
    EXPECT_EQ(s.ShowNext, c.next) << c.mode << "/" << c.index << "/" << c.count;
  }

  // A mask of one lead is kept as the start; a mask of several leads or of none falls back to lead
  // I.
  EXPECT_EQ(oneLeadStart(trace::masks::kLeadII), trace::masks::kLeadII);
  EXPECT_EQ(oneLeadStart(trace::masks::kTwelve), 2);  // lead I
  EXPECT_EQ(oneLeadStart(0), 2);
}

}  // namespace
}  // namespace talvesk::workplace

namespace talvesk::workplace {
namespace {

// OK in the settings window on an empty ecg.ini writes the program's
// defaults; every reader of the work place must already show them, on a
// narrow screen and a wide one: the word "Норма" left out, the signature
// line, the dynamics, the amplitude of the traces by the screen's width.
TEST(WorkplaceSettingsReaders, AnEmptyEcgIniReadsAsTheProgramsDefaults) {
  test::TempDir dir;
  const std::filesystem::path ini = dir.path() / "ecg.ini";
  // The temporary stream closes at the end of this statement, so the file exists and is complete
  // before anything reads it.
  std::ofstream(ini) << "";
  const settings::SettingsFiles files(dir.path(), dir.path(), dir.path());
  struct Case {
    int screenWidth, scanning;
  } const cases[] = {{1024, 2}, {1280, 1}, {1920, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screenWidth);
    // Built anew for each width, so no value loaded for one screen can carry over to the next.
    settings::EcgSettings s;
    ASSERT_TRUE(s.load(files, {c.screenWidth}));
    const WorkplaceOptions o = readWorkplaceOptions(s, ini);
    // The option is the inverse of the stored key: NotShowNorma reads true below, and ShowNorma is
    // false here.
    EXPECT_FALSE(o.ShowNorma);
    EXPECT_EQ(o.SerialAnalis, 1);
    EXPECT_EQ(o.scale, 2);
    EXPECT_EQ(o.scanning, c.scanning);
    EXPECT_EQ(o.longscanning, c.scanning);
    EXPECT_EQ(o.TermoPrinter, 1);
    EXPECT_TRUE(o.ExtrMode);
    EXPECT_EQ(o.LastWorkMode, 1);
    EXPECT_TRUE(o.UseCode && o.AnalisDin);
  }
  EXPECT_EQ(readPrintSettings(ini).SerialAnalis, 1);
  // The keys the print preview reads again at every print.
  const IniFile file(ini);
  EXPECT_TRUE(settings::EcgSettings::readBoolKey(file, "Podpis"));
  EXPECT_TRUE(settings::EcgSettings::readBoolKey(file, "NotShowNorma"));
  // The caller passes the screen width because this key's default depends on it: 2 at 1024, 1 at
  // 1280.
  EXPECT_EQ(settings::EcgSettings::readIntegerKey(file, "scanning", 1024), 2);
  EXPECT_EQ(settings::EcgSettings::readIntegerKey(file, "scanning", 1280), 1);
  // A stored value wins over the default, as the program reads it.
  std::ofstream(ini) << "[options]\r\nPodpis=0\r\nSerialAnalis=2\r\nscanning=7\r\n";
  // Opened after the rewrite, so these checks do not depend on whether the earlier reader notices
  // a changed file.
  const IniFile stored(ini);
  EXPECT_FALSE(settings::EcgSettings::readBoolKey(stored, "Podpis"));
  EXPECT_EQ(readPrintSettings(ini).SerialAnalis, 2);
  // The stored 7 is discarded, not clamped: clamping would give 4, while 2 is the default for a
  // width of 1024.
  EXPECT_EQ(settings::EcgSettings::readIntegerKey(stored, "scanning", 1024), 2);  // out of 0..4: the default
}

}  // namespace
}  // namespace talvesk::workplace
