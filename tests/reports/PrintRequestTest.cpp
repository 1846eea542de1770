// The print request without a screen: the pages each kind is built from (the
// masks, strips, speeds and flags handed to the page routines), the options
// in ecg.ini, the album copy, the saved files' names and folders, the manual
// duplex loop and the page counter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../support/TestSupport.h"
#include "core/IniFile.h"
#include "reports/PrintRequest.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

using T = BuildStep::Type;

// Keeps the planned order, so index 0 is the main ECG page and any strips follow it.
std::vector<BuildStep> ecgPages(const std::vector<BuildStep>& steps) {
  std::vector<BuildStep> out;
  for (const auto& s : steps)
    if (s.type == T::EcgPage) out.push_back(s);
  return out;
}

// Lead codes run 1 to n and the remaining slots are zero: leads(6) gives 1, 2, 3, 4, 5, 6 and then
// six zeros. Facts not set here keep their defaults.
PrintFacts leads(int n) {
  PrintFacts f;
  f.leadCount = n;
  for (int i = 0; i < 12; ++i) f.leadCodes[static_cast<std::size_t>(i)] = i < n ? i + 1 : 0;
  return f;
}

// Kind 0: the main page's masks by speed and the two-columns box, and the
// lead II and aVR strips by the record's lead count.
TEST(PrintRequest, TwelveLeadPageMasksAndStrips) {
  // `main` is the expected mask pair of the first page; `strips` lists the left masks of the pages
  // after it, in order. In a mask, lead code k is bit k, so 8190 is bits 1 to 12 (all twelve
  // leads) and 4 is bit 2 (lead II).
  struct Case {
    int speedIndex;
    bool twoColumns;
    int leadCount;
    MaskPair main;
    std::vector<std::uint16_t> strips;
  };
  const Case cases[] = {
      {0, true, 12, {0, 0}, {4}},       // 12.5 mm/s, two columns: the page chooses its columns
      {0, false, 12, {8190, 0}, {4}},   // one column
      {2, true, 12, {8190, 0}, {4}},    // 50 mm/s: always one column
      {1, true, 6, {0, 0}, {4, 32}},    // six leads: lead II and aVR strips
      {1, true, 4, {0, 0}, {}},         // four leads or fewer: no strip
  };
  for (const Case& c : cases) {
    PreviewOptions o;
    o.speedIndex = c.speedIndex;
    o.twoColumns = c.twoColumns;
    // A scale other than 0, so that the strips' scale of 0 below cannot have come from the
    // options.
    o.scale = 2;
    // The request stays the same in each case, so the differences in speed, masks and strips come
    // from the options and the lead count alone.
    const auto pages = ecgPages(PlanKind({0, 1, 4, false}, o, leads(c.leadCount)));
    // Has to be an ASSERT: the loop below indexes pages[i + 1] for each expected strip.
    ASSERT_EQ(pages.size(), 1 + c.strips.size()) << c.leadCount;
    EXPECT_EQ(pages[0].masks.left, c.main.left);
    EXPECT_EQ(pages[0].masks.right, c.main.right);
    EXPECT_EQ(pages[0].speed, SpeedOfIndex(c.speedIndex));
    EXPECT_EQ(pages[0].header, 1);
    for (std::size_t i = 0; i < c.strips.size(); ++i) {
      const auto& s = pages[i + 1];
      EXPECT_EQ(s.masks.left, c.strips[i]);
      // Strips run at 25 mm/s even when the main page is at 12.5 or 50.
      EXPECT_EQ(s.speed, 25);
      EXPECT_EQ(s.scale, 0) << "strips of the 12-lead page keep 1 mV = 1 cm";
      EXPECT_EQ(s.header, 0);
      EXPECT_TRUE(s.fromEnd);
    }
  }
}

TEST(PrintRequest, ChosenLeadsPrintOnePage) {
  PreviewOptions o;
  // The third field is the lead mask: 6 = 2 + 4, bits 1 and 2. Unlike kind 0, this kind puts the
  // requested mask on the page itself and adds no strip.
  const auto steps = PlanKind({2, 1, 6, false}, o, leads(12));  // {I, II}
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].masks.left, 6);
  EXPECT_EQ(steps[0].masks.right, 0);
}

// Kind 1: a 60-second ECG at 5 mm/s with the record's own leads in one mask;
// a strip of lead II from the cardiograph's end; probes; the protocol text
// with the conclusion position.
TEST(PrintRequest, ProtocolKind) {
  PreviewOptions o;
  o.decisionPos = 1;
  PrintFacts f = leads(12);
  // The 5 mm/s page depends on the flag on the next line as well as on the length; the last check
  // of this test clears the flag, leaves the 60 seconds, and gets the two-column mask back.
  f.seconds = 60;
  f.standard60OnSpeed5 = true;
  f.ferun = true;
  f.modeCode = 1;
  f.probeCount = 2;
  const auto steps = PlanKind({1, 1, 4, false}, o, f);
  std::vector<T> types;
  for (const auto& s : steps) types.push_back(s.type);
  // This order fixes the indices used below: 2 is the main ECG page, 3 the lead II strip, 4 and 5
  // one page for each of the two probes, 6 the protocol text.
  EXPECT_EQ(types, (std::vector<T>{T::Portrait, T::PlanPage, T::EcgPage, T::EcgPage, T::ProbePage, T::ProbePage,
                                   T::ProtocolText}));
  EXPECT_EQ(steps[2].speed, 5);
  EXPECT_EQ(steps[2].masks.left, 8190);
  EXPECT_EQ(steps[2].masks.right, 0);
  EXPECT_EQ(steps[3].masks.left, 4);
  EXPECT_TRUE(steps[3].fromEnd);
  // decisionPos 1 moves the text to a new page but keeps the conclusion in it; position 2 is the
  // one that drops the conclusion.
  EXPECT_TRUE(steps[6].newPage);
  EXPECT_FALSE(steps[6].noConclusion);
  // The book protocol leaves strips, probes and protocol text to its own pages.
  o.bookProtocol = 1;
  // Of the two ECG pages planned above only the main one is left, the strip being gone.
  EXPECT_EQ(ecgPages(PlanKind({1, 1, 4, false}, o, f)).size(), 1u);
  // At 25 mm/s with two columns the page chooses its columns.
  f.standard60OnSpeed5 = false;
  o.bookProtocol = 0;
  EXPECT_EQ(ecgPages(PlanKind({1, 1, 4, false}, o, f))[0].masks.left, 0);
}

TEST(PrintRequest, KindsWithoutEcg) {
  PreviewOptions o;
  PrintFacts f = leads(12);
  const auto conclusion = PlanKind({3, 1, 4, false}, o, f);
  ASSERT_EQ(conclusion.size(), 1u);
  EXPECT_EQ(conclusion[0].type, T::ProtocolText);
  // With nothing planned before it, the text starts on the current page.
  EXPECT_FALSE(conclusion[0].newPage);
  EXPECT_FALSE(conclusion[0].noConclusion);
  EXPECT_EQ(PlanKind({6, 1, 4, false}, o, f).front().type, T::Landscape);
  EXPECT_EQ(PlanKind({5, 1, 4, false}, o, f).front().type, T::Portrait);
  // Kinds 7 and 8 plan no steps, so callers must cope with an empty list.
  EXPECT_TRUE(PlanKind({7, 1, 4, false}, o, f).empty());
  EXPECT_TRUE(PlanKind({8, 1, 4, false}, o, f).empty());
  f.thermal = true;
  // On the thermal path the last step carries the kind number itself.
  EXPECT_EQ(PlanKind({4, 1, 4, false}, o, f).back().thermalKind, 4);
}

TEST(PrintRequest, KindWordsAndSpeeds) {
  // Each word starts with a space because file names append it straight after the date. The loop
  // indexes this array up to kPrintKinds, so a new kind needs an entry here too.
  const char* words[] = {" макет", " макет+заключение", " ЭКГ", " заключение", " таблица", " проба", " длительное", "",
                         ""};
  for (int k = 0; k < kPrintKinds; ++k) EXPECT_EQ(KindFileWord(k), words[k]) << k;
  EXPECT_EQ(SpeedOfIndex(0), 12.5);
  EXPECT_EQ(SpeedOfIndex(1), 25);
  EXPECT_EQ(SpeedOfIndex(2), 50);
  EXPECT_EQ(SpeedOfIndex(3), 5);
  // An index outside the known ones falls back to 25 mm/s.
  EXPECT_EQ(SpeedOfIndex(7), 25);
}

// The keys are read every preparation; a file that cannot be written keeps
// the stored speed and scale and the other keys unread, and testing it
// writes nothing.
TEST(PrintRequest, OptionsFromEcgIni) {
  test::TempDir dir;
  const auto path = dir / "ecg.ini";
  test::writeFile(path,
                  "[Options]\nPageOrient=0\nPrintSpeed=2\nPrintScale=1\nDecisionPos=2\n"
                  "BookProtocol=1\nPrintProbes=0\nFromEndECG=1\nPrintDinamika=0\n");
  // Taken before the writability test, so that the comparison after it shows the file's bytes
  // unchanged.
  const std::string before = test::readFile(path);
  ASSERT_TRUE(SettingsWritable(path));
  EXPECT_EQ(test::readFile(path), before);
  IniFile ini(path);
  PreviewOptions o;
  ReadPreviewOptions(ini, true, o);
  EXPECT_EQ(o.speedIndex, 2);
  EXPECT_EQ(o.scale, 1);
  EXPECT_TRUE(o.noConclusion());
  EXPECT_EQ(o.bookProtocol, 1);
  // The file says PageOrient=0, so the 1 here comes from BookProtocol=1 overriding the stored
  // orientation.
  EXPECT_EQ(o.orientation, 1) << "the book protocol is landscape";
  EXPECT_FALSE(o.printProbes);
  EXPECT_TRUE(o.fromEndECG);
  EXPECT_FALSE(o.printDinamika);

  // Speed and scale start at values that differ from the file's 2 and 1, so a read that ignored
  // the `false` argument would show.
  PreviewOptions kept;
  kept.speedIndex = 0;
  kept.scale = 2;
  ReadPreviewOptions(ini, false, kept);
  EXPECT_EQ(kept.speedIndex, 0);
  EXPECT_EQ(kept.scale, 2);
  EXPECT_EQ(kept.bookProtocol, 0);
  // Root may write a file whatever its permission bits, so the read-only check would fail when run
  // as root.
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(SettingsWritable(path));
    ::chmod(path.c_str(), 0644);
  }
}

TEST(PrintRequest, OptionChangesStoreTheirKeys) {
  test::TempDir dir;
  IniFile ini(dir / "ecg.ini");
  PreviewOptions o;
  // The model works on the caller's `o` rather than on a copy, as the album test below relies on,
  // so `o` must outlive it.
  PreviewOptionsModel m(ini, o);
  int rebuilds = 0;
  m.rebuild = [&] { ++rebuilds; };
  m.setOrientation(1);
  m.setSpeed(2);
  m.setScale(1);
  m.setDecisionPos(1);
  m.setProtocolType(2);
  m.setPrintProbes(false);
  m.setFromEndECG(true);
  m.setPrintDinamika(false);
  // The second argument is the print kind. Kind 1 is not a long-lead print, so the label mode
  // still triggers a rebuild, the ninth, but writes no dlitRR.
  m.setLabelMode(3, 1);
  EXPECT_EQ(rebuilds, 9);
  // A second IniFile reads the keys back from disk, which shows that the setters write at once.
  // The fallbacks (-1, or the opposite boolean) differ from the expected values, so a missing key
  // fails the check.
  IniFile back(dir / "ecg.ini");
  EXPECT_EQ(back.readInteger("options", "PageOrient", -1), 1);
  EXPECT_EQ(back.readInteger("options", "PrintSpeed", -1), 2);
  EXPECT_EQ(back.readInteger("options", "PrintScale", -1), 1);
  EXPECT_EQ(back.readInteger("options", "DecisionPos", -1), 1);
  EXPECT_EQ(back.readInteger("options", "BookProtocol", -1), 2);
  EXPECT_FALSE(back.readBool("options", "PrintProbes", true));
  EXPECT_TRUE(back.readBool("options", "FromEndECG", false));
  EXPECT_FALSE(back.readBool("options", "PrintDinamika", true));
  EXPECT_FALSE(back.valueExists("options", "dlitRR")) << "only long-lead prints store the label mode";
  m.setLabelMode(2, 6);
  EXPECT_EQ(IniFile(dir / "ecg.ini").readInteger("options", "dlitRR", -1), 2);
}

// The album copy's landscape, 12.5 mm/s, 1 mV = 1 cm and next-page
// conclusion hold through the rebuild's reading of ecg.ini.
TEST(PrintRequest, AlbumChoicesHoldThroughRebuild) {
  test::TempDir dir;
  // Each stored value differs from the album's choice, so both the override and the later return
  // to the file can be seen.
  test::writeFile(dir / "ecg.ini", "[Options]\nPageOrient=0\nPrintSpeed=2\nPrintScale=2\nDecisionPos=0\n");
  IniFile ini(dir / "ecg.ini");
  PreviewOptions o;
  PreviewOptionsModel m(ini, o);
  m.setAlbum(true);
  // Reads the file again as a rebuild does; the album's values must win over the stored ones while
  // the album is on.
  m.reread(true);
  EXPECT_EQ(o.orientation, 1);
  EXPECT_EQ(o.speedIndex, 0);
  EXPECT_EQ(o.scale, 0);
  EXPECT_TRUE(o.conclusionNextPage());
  EXPECT_EQ(IniFile(dir / "ecg.ini").readInteger("Options", "PrintSpeed", -1), 2) << "album choices are not stored";
  m.setAlbum(false);
  // With the album off, this reading brings all four options back from the file, which was never
  // changed.
  m.reread(true);
  EXPECT_EQ(o.orientation, 0);
  EXPECT_EQ(o.speedIndex, 2);
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.decisionPos, 0);
}

TEST(PrintRequest, FileNames) {
  ReportFileFacts f{"17", "Иванов Иван Иванович", "14.03.1961", "05.01.2010", 1, false};
  // The RTF name holds the birth date before the record date; the PDF name below leaves the birth
  // date out.
  EXPECT_EQ(RtfFileName(f), "№17 Иванов Иван Иванович 14.03.1961 05.01.2010 макет+заключение.rtf");
  EXPECT_EQ(PdfFileName(f), "№17 Иванов Иван Иванович 05.01.2010 макет+заключение.pdf");
  f.album = true;
  f.kind = 2;
  // An album copy drops the patient's name but keeps the number and both dates.
  EXPECT_EQ(RtfFileName(f), "№17 14.03.1961 05.01.2010 ЭКГ.rtf");
  f.album = false;
  f.name = "Петров/Водкин: \"А\"";
  // The slash, the colon and each quote become one underscore, while spaces stay. A slash left in
  // would split the name into a folder and a file.
  EXPECT_EQ(PdfFileName(f), "№17 Петров_Водкин_ _А_ 05.01.2010 ЭКГ.pdf");
}

TEST(PrintRequest, SaveRtfIntoDecisionAndExportCopy) {
  test::TempDir dir;
  // The export folder is made beforehand, whereas Decision is left for the save to create.
  std::filesystem::create_directory(dir / "export");
  ReportDocument doc;
  doc.addParagraph("ЗАКЛЮЧЕНИЕ", 2, 0);
  app::RecordingMessages msgs;
  // Choice 0 answers the question about opening the file with yes, so the opener below is called.
  msgs.nextChoice = 0;
  std::filesystem::path opened;
  const ReportFileFacts f{"5", "Сидоров С С", "01.02.1970", "03.04.2020", 3, false};
  // The opener returns an error text. It is shown as a message, but the save still counts and the
  // path is returned.
  const auto path = SaveDecisionRtf(doc, true, dir.path(), f, dir / "export", msgs, [&](const auto& p) {
    opened = p;
    return std::string("нет программы");
  });
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path, dir / "Decision" / "№5 Сидоров С С 01.02.1970 03.04.2020 заключение.rtf");
  const std::string rtf = test::readFile(path);
  // RTF sizes are in twips, 1440 to the inch: 16840 by 11907 is A4 on its side, 297 by 210 mm.
  EXPECT_NE(rtf.find("\\paperw16840\\paperh11907\\margl363\\margr363\\margt323\\margb386\\lndscpsxn"),
            std::string::npos);
  EXPECT_EQ(test::readFile(dir / "export" / path.filename()), rtf);
  EXPECT_EQ(opened, path);
  // The question comes first, then the opener's error; a successful export copy adds no message.
  ASSERT_EQ(msgs.entries.size(), 2u);
  EXPECT_EQ(msgs.entries[0].text, "Файл <" + path.string() + "> записан. Открыть его в Word'е?");
  EXPECT_EQ(msgs.entries[1].kind, "error");
  EXPECT_EQ(msgs.entries[1].text, "нет программы");
}

TEST(PrintRequest, FolderThatCannotBeMadeSavesNothing) {
  test::TempDir dir;
  // A plain file with the folder's name makes creating the directory fail, even for root.
  test::writeFile(dir / "Decision", "a file in the way");
  app::RecordingMessages msgs;
  ReportDocument doc;
  const auto path = SaveDecisionRtf(doc, false, dir.path(), {"1", "А", "", "", 1, false}, {}, msgs, {});
  EXPECT_TRUE(path.empty());
  ASSERT_EQ(msgs.entries.size(), 1u);
  EXPECT_EQ(msgs.entries[0].text, "Не могу создать каталог <" + (dir / "Decision").string() +
                                      ">! Заключение не записано!");
}

TEST(PrintRequest, ManualDuplexAsksBetweenPagesOnly) {
  struct Case {
    int pages;
    std::optional<int> answer;
    int printed, asked;
  };
  // The fields are pages, answer, pages printed and questions asked. Three pages with answer 0 ask
  // twice, after pages 1 and 2; a single page asks nothing. Answer 1 or no answer stops after the
  // first page, and the return value counts the pages actually printed.
  for (const Case c : {Case{3, 0, 3, 2}, Case{1, 0, 1, 0}, Case{3, 1, 1, 1}, Case{3, std::nullopt, 1, 1}}) {
    app::RecordingMessages msgs;
    msgs.nextChoice = c.answer;
    std::vector<int> got;
    EXPECT_EQ(PrintPagesOneByOne(c.pages, [&](int p) { got.push_back(p); }, msgs), c.printed);
    EXPECT_EQ(static_cast<int>(got.size()), c.printed);
    EXPECT_EQ(static_cast<int>(msgs.entries.size()), c.asked);
  }
}

TEST(PrintRequest, PageCounter) {
  // Pages count from 1. The previous button is off on the first page and the next button on the
  // last, so a single page has both off.
  const PageCounter a = PageCounterOf(1, 3), b = PageCounterOf(3, 3), c = PageCounterOf(1, 1);
  EXPECT_EQ(a.text, "Страница 1 из 3");
  EXPECT_TRUE(!a.prev && a.next);
  EXPECT_TRUE(b.prev && !b.next);
  EXPECT_TRUE(!c.prev && !c.next);
}

}  // namespace
}  // namespace talvesk::reports
