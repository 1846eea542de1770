// The work place's print commands against a preview that records what it was
// asked: the request of every command, tag and setting, the double-print
// guard on a clock the test moves, the sending to the centre, and the
// protocol of another study.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/CodePage.h"
#include "core/OperationsLog.h"
#include "core/Paths.h"
#include "shell/AppMessages.h"
#include "workplace/WorkplacePrint.h"

namespace talvesk::workplace {
namespace {

struct FakePreview final : IPrintPreview {
  std::vector<std::string> calls;
  bool thermalGoesThrough = true;
  std::optional<LoadedStudy> study = LoadedStudy{"СИДОРОВ С С", false};
  void PreparePrint(const reports::PrintRequest& r) override {
    calls.push_back("prepare " + std::to_string(r.kind) + "," + std::to_string(r.speedIndex) + "," +
                    std::to_string(r.leadsMask) + "," + (r.doctor ? "doctor" : "comp") + (r.speedFixed ? " fixed" : ""));
  }
  void showModal() override { calls.push_back("show"); }
  void printOffice() override { calls.push_back("office"); }
  bool printThermal(const std::string& kind, int n) override {
    calls.push_back("thermal " + kind + " " + std::to_string(n));
    return thermalGoesThrough;
  }
  void saveRtf() override { calls.push_back("rtf"); }
  void useDoctorConclusion() override { calls.push_back("doctor"); }
  std::optional<LoadedStudy> loadStudyForPrint(int n) override {
    calls.push_back("load " + std::to_string(n));
    return study;
  }
  // The study whose stored protocol was read, and how many calls came before.
  std::vector<std::pair<int, std::size_t>> storedReads;
  void readStoredProtocol(int n) override { storedReads.emplace_back(n, calls.size()); }
};

struct Bench {
  FakePreview preview;
  app::RecordingMessages messages;
  std::int64_t clock = 1'000'000;
  int current = 17;
  bool fresh = true, consulted = false, answers = true, dinamika = true;
  int sent = 0, closed = 0;
  std::vector<std::string> log;
  WorkplacePrinting::Context context() {
    WorkplacePrinting::Context c;
    c.preview = &preview;
    c.messages = &messages;
    c.now = [this] { return clock; };
    c.currentStudy = [this] { return current; };
    c.currentName = [] { return std::string("ПЕТРОВ И И"); };
    c.workMode = [] { return 7; };
    c.newRegistration = [this] { return fresh; };
    c.sentForConsultation = [this] { return consulted; };
    c.centreAnswers = [this] { return answers; };
    c.sendPackage = [this] { ++sent; };
    c.closeWorkplace = [this] { ++closed; };
    c.openLog = [this](const std::string& kind, const std::string&) { log.push_back(kind); };
    c.printDinamika = [this] { return dinamika; };
    c.storePrintDinamika = [this](bool on) {
      dinamika = on;
      preview.calls.push_back(on ? "dinamika on" : "dinamika off");
    };
    return c;
  }
};

using Calls = std::vector<std::string>;

TEST(WorkplacePrintTest, ProtocolCommandByTagExtrModeAndPrintProtocol) {
  struct Case {
    bool extrMode;
    int printProtocol, termoPrinter;
    std::optional<int> tag;
    Calls calls;
    int closed;
  };
  const std::string plain = "prepare 1,1,4,comp";
  const std::vector<Case> cases = {
      // ExtrMode on: every item is the plain button.
      {true, 0, 1, 1, {plain, "show"}, 0},
      {true, 0, 1, 2, {plain, "show"}, 0},
      {true, 0, 1, 4, {plain, "show"}, 0},
      {true, 0, 1, std::nullopt, {plain, "show"}, 0},
      {true, 1, 1, 0, {plain, "office"}, 0},
      {true, 2, 1, 0, {plain, "office"}, 1},
      {true, 2, 0, 0, {plain, "thermal BtnProtocolClick 17"}, 1},
      {true, 3, 1, 0, {plain, "show"}, 0},
      // ExtrMode off: the items have their own requests and outputs.
      {false, 0, 1, 1, {"prepare 1,1,4,comp fixed", "office"}, 0},
      {false, 0, 1, 2, {"prepare 1,2,4,comp fixed", "office"}, 0},
      {false, 2, 1, 3, {plain, "show"}, 0},
      {false, 2, 1, 4, {plain, "rtf"}, 0},
      {false, 2, 1, 0, {plain, "office"}, 1},
  };
  for (const Case& c : cases) {
    Bench b;
    PrintSettings s;
    s.ExtrMode = c.extrMode;
    s.PrintProtocol = c.printProtocol;
    s.TermoPrinter = c.termoPrinter;
    WorkplacePrinting p(b.context(), s);
    p.BtnProtokolClick(c.tag);
    const std::string what = "ExtrMode " + std::to_string(c.extrMode) + " PrintProtocol " +
                             std::to_string(c.printProtocol) + " tag " + std::to_string(c.tag.value_or(-1));
    EXPECT_EQ(b.preview.calls, c.calls) << what;
    EXPECT_EQ(b.closed, c.closed) << what;
  }
}

TEST(WorkplacePrintTest, EveryProtocolCommandFirstReadsTheStudysStoredProtocol) {
  for (const std::optional<int> tag : {std::optional<int>(0), std::optional<int>(1), std::optional<int>(3),
                                       std::optional<int>(4), std::optional<int>()}) {
    Bench b;
    PrintSettings s;
    s.ExtrMode = false;
    WorkplacePrinting p(b.context(), s);
    p.BtnProtokolClick(tag);
    const std::vector<std::pair<int, std::size_t>> once = {{17, 0}};
    EXPECT_EQ(b.preview.storedReads, once) << tag.value_or(-1);  // before the document is prepared
  }
  // Refused by the guard, it has still read the protocol of the study now open.
  Bench b;
  PrintSettings s;
  s.ExtrMode = false;
  WorkplacePrinting p(b.context(), s);
  p.BtnProtokolClick(Protocol25);
  b.current = 18;
  p.BtnProtokolClick(Protocol25);
  ASSERT_EQ(b.preview.storedReads.size(), 2u);
  EXPECT_EQ(b.preview.storedReads[1].first, 18);
  // The other prints use what the protocol command read.
  p.BtnPrintDecisionClick(0);
  p.BtnPrintECGClick(0, {});
  EXPECT_EQ(b.preview.storedReads.size(), 2u);
}

TEST(WorkplacePrintTest, AStoppedThermalPrintKeepsTheWorkPlaceOpen) {
  Bench b;
  b.preview.thermalGoesThrough = false;  // "Отсутствует бумага!" came from the printer
  PrintSettings s;
  s.PrintProtocol = 2;
  s.TermoPrinter = 0;
  WorkplacePrinting p(b.context(), s);
  p.BtnProtokolClick(0);
  EXPECT_EQ(b.closed, 0);
}

TEST(WorkplacePrintTest, TheSameDirectPrintWithinFiveSecondsIsRefused) {
  Bench b;
  PrintSettings s;
  s.ExtrMode = false;
  WorkplacePrinting p(b.context(), s);
  p.BtnProtokolClick(Protocol25);
  b.clock += 4999;
  p.BtnProtokolClick(Protocol25);
  ASSERT_EQ(b.messages.entries.size(), 1u);
  EXPECT_EQ(b.messages.entries[0].kind, "warning");
  EXPECT_EQ(b.messages.entries[0].text, "Протокол уже отправлен на печать!");
  EXPECT_EQ(std::count(b.preview.calls.begin(), b.preview.calls.end(), "office"), 1);

  // 50 right after 25 is another command: it prints, and disarms the 25.
  p.BtnProtokolClick(Protocol50);
  EXPECT_EQ(std::count(b.preview.calls.begin(), b.preview.calls.end(), "office"), 2);
  // Five seconds on the guard has run out.
  b.clock += 5000;
  p.BtnProtokolClick(Protocol50);
  EXPECT_EQ(std::count(b.preview.calls.begin(), b.preview.calls.end(), "office"), 3);
  EXPECT_EQ(b.messages.entries.size(), 1u);
}

TEST(WorkplacePrintTest, AnAnswerPrintArmsTheGuardForThePlainButton) {
  Bench b;
  PrintSettings s;
  s.PrintProtocol = 1;
  WorkplacePrinting p(b.context(), s);
  p.PrintDecision(23);  // guard tag 0
  b.clock += 1000;
  p.BtnProtokolClick(0);
  ASSERT_EQ(b.messages.entries.size(), 1u);
  EXPECT_EQ(b.messages.entries[0].text, "Протокол уже отправлен на печать!");
}

TEST(WorkplacePrintTest, AFreshRegistrationGoesToTheCentreBeforeItsFirstProtocol) {
  struct Case {
    bool setConnect;
    std::string conName;
    bool fresh, toServer, onConsulting, consulted, answers;
    int sent;
  };
  const std::vector<Case> cases = {
      {false, "", true, true, false, false, true, 1},
      {false, "  ", true, true, false, false, true, 1},      // a blank name is no dial-up line
      {false, "modem", true, true, false, false, true, 0},   // a dial-up line that was not made
      {true, "modem", true, true, false, false, true, 1},
      {false, "", false, true, false, false, true, 0},       // not a fresh registration
      {false, "", true, false, false, false, true, 0},
      {false, "", true, false, true, false, true, 1},
      {false, "", true, true, false, true, true, 0},         // already sent for consultation
      {false, "", true, true, false, false, false, 0},       // the centre does not answer: nothing said
  };
  for (const Case& c : cases) {
    Bench b;
    b.fresh = c.fresh;
    b.consulted = c.consulted;
    b.answers = c.answers;
    PrintSettings s;
    s.SetConnect = c.setConnect;
    s.ConName = c.conName;
    s.SendECGToServer = c.toServer;
    s.SendECGOnConsulting = c.onConsulting;
    WorkplacePrinting p(b.context(), s);
    p.BtnProtokolClick(0);
    EXPECT_EQ(b.sent, c.sent) << "'" << c.conName << "' fresh " << c.fresh;
    EXPECT_TRUE(b.messages.entries.empty());
    EXPECT_EQ(b.preview.calls.back(), "show");
  }
}

TEST(WorkplacePrintTest, EcgPrintRequestByDisplayMode) {
  EcgPrintFacts f;
  f.viewMask = 6;  // I, II
  struct Case {
    int mode;
    EcgPrintFacts facts;
    std::optional<std::pair<int, int>> kindMask;
  };
  EcgPrintFacts probes = f, longLead = f, long60 = f;
  probes.testEcgType = 3;
  longLead.longLeadReg = 1;
  long60.longLeadReg60 = true;
  const std::vector<Case> cases = {
      {0, f, std::pair{0, 4}},       {1, f, std::pair{2, 6}},        {2, f, std::pair{2, 6}},
      {3, f, std::pair{2, 6}},       {4, f, std::pair{2, 6}},        {5, f, std::nullopt},
      {5, probes, std::pair{5, 4}},  {7, f, std::nullopt},           {7, longLead, std::pair{6, 4}},
      {8, long60, std::pair{6, 4}},  {8, longLead, std::nullopt},    {6, f, std::nullopt},
      {9, f, std::nullopt},          {12, f, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = EcgPrintRequest(c.mode, c.facts);
    ASSERT_EQ(r.has_value(), c.kindMask.has_value()) << "mode " << c.mode;
    if (!r) continue;
    EXPECT_EQ(r->kind, c.kindMask->first) << "mode " << c.mode;
    EXPECT_EQ(r->leadsMask, c.kindMask->second) << "mode " << c.mode;
    EXPECT_EQ(r->speedIndex, 1);
    EXPECT_FALSE(r->doctor);
  }

  // A comparison mode has no print of its own: the last request is built again
  // for the study now open (at first the protocol the work place opens with),
  // so the preview never shows a document left from another study.
  Bench b;
  WorkplacePrinting p(b.context(), {});
  p.BtnPrintECGClick(6, f);
  EXPECT_EQ(b.preview.calls, (Calls{"prepare 1,1,4,comp", "show"}));
  b.preview.calls.clear();
  p.BtnPrintECGClick(4, f);
  p.BtnPrintECGClick(9, f);
  EXPECT_EQ(b.preview.calls, (Calls{"prepare 2,1,6,comp", "show", "prepare 2,1,6,comp", "show"}));
}

TEST(WorkplacePrintTest, ConclusionPrintRequestByTab) {
  struct Case {
    int serial, tab, kind;
    bool doctor;
  };
  const std::vector<Case> cases = {
      {0, 0, 3, false}, {0, 1, 3, true},  {0, 2, 3, false}, {0, 3, 4, false}, {1, 3, 4, false},
      {2, 0, 3, false}, {2, 1, 3, true},  {2, 2, 8, false}, {2, 3, 3, false}, {2, 5, 4, false},
      {3, 2, 8, false},
  };
  for (const Case& c : cases) {
    const reports::PrintRequest r = DecisionPrintRequest(c.tab, c.serial);
    EXPECT_EQ(r.kind, c.kind) << "serial " << c.serial << " tab " << c.tab;
    EXPECT_EQ(r.doctor, c.doctor) << "serial " << c.serial << " tab " << c.tab;
    EXPECT_EQ(r.leadsMask, 0);
    EXPECT_EQ(r.speedIndex, 1);
  }
}

TEST(WorkplacePrintTest, PrintDecisionPrintsAnotherStudyWithoutTouchingTheOpenOne) {
  for (const int termo : {1, 0}) {
    Bench b;
    b.preview.study = FakePreview::LoadedStudy{"СИДОРОВ С С", true};
    PrintSettings s;
    s.TermoPrinter = termo;
    WorkplacePrinting p(b.context(), s);
    p.PrintDecision(23);
    const Calls expected = {"load 23", "prepare 1,1,4,comp", "doctor",
                            termo ? "office" : "thermal PrintDecision 23"};
    EXPECT_EQ(b.preview.calls, expected);
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0],
              " PrintDecision WorkMode=7 PacientNum=17 UpdID=23 tekName=ПЕТРОВ И И Name=СИДОРОВ С С ");
    EXPECT_EQ(p.protocolTimer().enabled(), termo != 0);
  }
  // A study that cannot be loaded prints nothing.
  Bench b;
  b.preview.study.reset();
  WorkplacePrinting p(b.context(), {});
  p.PrintDecision(99);
  EXPECT_EQ(b.preview.calls, (Calls{"load 99"}));
}

// "Печатать" over the comparison trace: the comparison study's protocol in the
// preview, prepared while "Печатать динамику" is off, the setting back as it
// was once the preview has closed, the open study untouched.
TEST(WorkplacePrintTest, TheComparisonStudyIsPrintedWithoutItsDynamicsAndTheSettingComesBack) {
  struct Case {
    bool dinamika, doctor;
    Calls calls;
  } const cases[] = {
      {true, false, {"load 31", "dinamika off", "prepare 1,1,4,comp", "show", "dinamika on"}},
      {false, true, {"load 31", "dinamika off", "prepare 1,1,4,comp", "doctor", "show", "dinamika off"}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.dinamika = c.dinamika;
    b.preview.study = FakePreview::LoadedStudy{"СИДОРОВ С С", c.doctor};
    WorkplacePrinting p(b.context(), {});
    p.PrintComparisonStudy(31);
    EXPECT_EQ(b.preview.calls, c.calls);
    EXPECT_EQ(b.dinamika, c.dinamika);
    EXPECT_EQ(b.current, 17);
  }
  // No comparison study, or one that cannot be loaded: nothing is shown and
  // the setting is not touched.
  Bench b;
  WorkplacePrinting p(b.context(), {});
  p.PrintComparisonStudy(0);
  EXPECT_TRUE(b.preview.calls.empty());
  b.preview.study.reset();
  p.PrintComparisonStudy(31);
  EXPECT_EQ(b.preview.calls, (Calls{"load 31"}));
  EXPECT_TRUE(b.dinamika);
}

// One study of the archive's print of the listed studies: its protocol at
// speed index 1 with lead II, the doctor's conclusion when it has one, on the
// printer the settings name, after the line in Operations.log.
TEST(WorkplacePrintTest, PrintStudyPrintsTheListedStudysProtocol) {
  test::TempDir program;
  paths::overrideProgramDir(program.path());
  struct Case {
    int termo;
    bool doctor, thermalGoesThrough, printed;
    Calls calls;
  } const cases[] = {
      {1, false, true, true, {"load 23", "prepare 1,1,4,comp", "office"}},
      {1, true, true, true, {"load 23", "prepare 1,1,4,comp", "doctor", "office"}},
      {0, false, true, true, {"load 23", "prepare 1,1,4,comp", "thermal PrintECG 23"}},
      {0, false, false, false, {"load 23", "prepare 1,1,4,comp", "thermal PrintECG 23"}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.preview.study = FakePreview::LoadedStudy{"СИДОРОВ С С", c.doctor};
    b.preview.thermalGoesThrough = c.thermalGoesThrough;
    PrintSettings s;
    s.TermoPrinter = c.termo;
    WorkplacePrinting p(b.context(), s);
    EXPECT_EQ(p.PrintStudy(23), c.printed);
    EXPECT_EQ(b.preview.calls, c.calls);
    EXPECT_FALSE(p.protocolTimer().enabled()) << "a batch print arms no guard";
  }
  const auto lines = ReadLogNewestFirst(program / "Operations.log");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(cp::cp1251ToUtf8(lines[0]).find("PrintECG, Начало печати ЭКГ № 23 "), std::string::npos) << lines[0];
  // A study that cannot be loaded prints nothing.
  Bench b;
  b.preview.study.reset();
  WorkplacePrinting p(b.context(), {});
  EXPECT_FALSE(p.PrintStudy(99));
  EXPECT_EQ(b.preview.calls, (Calls{"load 99"}));
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::workplace
