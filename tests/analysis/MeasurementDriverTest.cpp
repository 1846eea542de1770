#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/CoreServices.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/ResultsRecord.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

using test::readCp1251;
using test::readFile;

const std::string kFewComplexes = " Мало нормальных комплексов, ЭКГ не подлежит анализу ";

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::overrideProgramDir(tmp.path());
    MyExceptionLog().Open(tmp.path() / "Errors.log");
    wa = makeWorkArea();
    wa->DataPath = tmp.path();
    test::SyntheticEcgSpec spec;
    record = test::recordFrom(test::generateSyntheticEcg(spec), 123);
    LoadAnalysisRecord(*wa, record, true, false, noStages);
  }
  void TearDown() override { paths::overrideProgramDir({}); }

  // Stages that log their calls; stage `refuseAt` (1..4) refuses with `reason`.
  AnalysisStages loggingStages(int refuseAt = 0, std::string reason = kFewComplexes) {
    AnalysisStages s;
    auto stage = [this, refuseAt, reason](int k) {
      return [this, k, refuseAt, reason](WorkArea& w) {
        calls.push_back(k);
        if (k == refuseAt) RefuseAnalysis(w, reason);
      };
    };
    s.DetectCycles = stage(1);
    s.MeasureCycleWaves = stage(2);
    s.ApproximateLeadComplexes = stage(3);
    s.AnalyseRhythm = stage(4);
    return s;
  }

  std::string zakl() const { return readCp1251(tmp / "t_zakl.txt"); }
  std::string errorsLog() const { return readCp1251(tmp / "Errors.log"); }

  test::TempDir tmp;
  std::unique_ptr<WorkArea> wa;
  analysis::AnalysisRecord record;
  AnalysisStages noStages;
  std::vector<int> calls;
};

void expectStartValues(const WorkArea& wa) {
  for (int k = 1; k <= 34; ++k) {
    const int want = (k <= 6 || k == 10 || k == 15 || k == 16) ? 0 : 1;
    EXPECT_EQ(wa.SummaryCodes[k], want) << "summary code " << k;
  }
  for (int j = 0; j <= 12; ++j)
    for (int i = 1; i <= 46; ++i) ASSERT_EQ(wa.TC(j, i), 0.0f);
  for (int n = 1; n <= 12; ++n)
    for (int i = 1; i <= 15; ++i) ASSERT_EQ(wa.LeadComplexFlags(n, i), 0);
  for (auto b : wa.ConclusionResult) EXPECT_EQ(b, 0);
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(wa.FindingGrades[k], 0);
}

void dirtyResults(WorkArea& wa) {
  wa.TC(0, 31) = 75.0f;
  wa.TC(12, 46) = 1.0f;
  wa.LeadComplexFlags(3, 9) = 4;
  wa.SummaryCodes[2] = 5;
  wa.SummaryCodes[9] = 3;
  wa.ConclusionResult[0] = 7;
  wa.ConclusionResult[10] = 44;
  wa.FindingGrades[16] = 2;
}

TEST_F(Driver, AcceptedRecordLeavesBothFilesOpenForTheConclusion) {
  dirtyResults(*wa);
  RunMeasurement(*wa, loggingStages());
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(wa->AnalysisFailed, 0);
  EXPECT_TRUE(wa->ZaklFile.isOpen());
  EXPECT_TRUE(wa->DomFile.isOpen());
  EXPECT_EQ(readFile(tmp / "t_zakl.txt"), "1\r\n");
  EXPECT_EQ(readFile(tmp / "t_dom.txt"), "");
  expectStartValues(*wa);
  // The conclusion appends to the open file, in Windows-1251.
  WriteZaklLine(*wa, " Норма ");
  EXPECT_EQ(readFile(tmp / "t_zakl.txt"), "1\r\n" + cp::utf8ToCp1251(" Норма ") + "\r\n");
}

TEST_F(Driver, EachStageRefusalStopsTheRunAndFinishesTheFile) {
  for (int refuseAt = 1; refuseAt <= 4; ++refuseAt) {
    SCOPED_TRACE(refuseAt);
    calls.clear();
    dirtyResults(*wa);
    RunMeasurement(*wa, loggingStages(refuseAt));
    std::vector<int> expected;
    for (int k = 1; k <= refuseAt; ++k) expected.push_back(k);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(wa->AnalysisFailed, 1);
    EXPECT_FALSE(wa->ZaklFile.isOpen());
    EXPECT_FALSE(wa->DomFile.isOpen());  // closed too, not left to the next run
    EXPECT_EQ(readFile(tmp / "t_zakl.txt"), cp::utf8ToCp1251("1\r\n" + kFewComplexes + "\r\n2\r\nОтказ\r\n"));
    expectStartValues(*wa);
  }
}

TEST_F(Driver, NextRunClosesAndRewritesBothFiles) {
  RunMeasurement(*wa, loggingStages());
  WriteZaklLine(*wa, "conclusion of the first run");
  wa->DomFile.writeLine("trace");
  RunMeasurement(*wa, loggingStages());
  EXPECT_EQ(readFile(tmp / "t_zakl.txt"), "1\r\n");
  EXPECT_EQ(readFile(tmp / "t_dom.txt"), "");
}

TEST_F(Driver, UnwritableDataFolderRefusesTheRecordAndLogsIt) {
  wa->DataPath = tmp / "no such folder";
  dirtyResults(*wa);
  RunMeasurement(*wa, loggingStages());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_FALSE(wa->ZaklFile.isOpen());
  EXPECT_FALSE(wa->DomFile.isOpen());
  expectStartValues(*wa);
  const auto log = errorsLog();
  EXPECT_NE(log.find("(RunMeasurement) "), std::string::npos) << log;
  EXPECT_NE(log.find("t_zakl.txt"), std::string::npos) << log;
}

TEST_F(Driver, ChannelCountOutsideOneToTwelveIsRefused) {
  for (int channels : {0, 13}) {
    SCOPED_TRACE(channels);
    calls.clear();
    auto rec = test::flatRecord(channels, 10);
    LoadAnalysisRecord(*wa, rec, true, false, noStages);
    RunMeasurement(*wa, loggingStages());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(wa->AnalysisFailed, 1);
    EXPECT_EQ(zakl(), "1\r\n" + std::string(kInvalidLeadSetReason) + "\r\n2\r\nОтказ\r\n");
  }
}

TEST_F(Driver, PacedFlagDoesNotLeakIntoTheNextRecord) {
  auto paced = record;
  setHeaderWord(paced.Header, header::DiagnosCode1, kPacingDiagnosisCode);
  auto ordinary = record;
  std::vector<int> seen;
  AnalysisStages s;
  s.DetectCycles = [&](WorkArea& w) { seen.push_back(w.PacedMode); };
  for (auto* r : {&paced, &ordinary, &paced, &ordinary}) {
    LoadAnalysisRecord(*wa, *r, true, false, s);
    RunMeasurement(*wa, s);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(Driver, VerificationMeasuresAPacedReferralAsAnOrdinaryRecord) {
  setHeaderWord(record.Header, header::DiagnosCode2, kPacingDiagnosisCode);
  wa->VerificationMode = 1;
  LoadAnalysisRecord(*wa, record, true, false, noStages);
  int paced = -1, code2 = -1;
  AnalysisStages s;
  s.DetectCycles = [&](WorkArea& w) {
    paced = w.PacedMode;
    code2 = headerWord(w.RecordHeader, header::DiagnosCode2);
  };
  RunMeasurement(*wa, s);
  EXPECT_EQ(paced, 0);
  EXPECT_EQ(code2, 0);
}

TEST_F(Driver, ARefusalWithoutAReasonStillGetsOne) {
  AnalysisStages s;
  s.DetectCycles = [](WorkArea& w) { w.AnalysisFailed = 1; };
  RunMeasurement(*wa, s);
  EXPECT_EQ(zakl(), "1\r\n" + kFewComplexes + "\r\n2\r\nОтказ\r\n");
}

TEST_F(Driver, AStageThatThrowsRefusesTheRecordAndIsLogged) {
  AnalysisStages s = loggingStages();
  s.MeasureCycleWaves = [](WorkArea& w) { (void)w.Eks(3, 1); throw std::out_of_range("table index 3 outside 1..2"); };
  RunMeasurement(*wa, s);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(zakl(), "1\r\n" + kFewComplexes + "\r\n2\r\nОтказ\r\n");
  EXPECT_NE(errorsLog().find("(RunMeasurement) MeasureCycleWaves: table index 3 outside 1..2"), std::string::npos);
}

// A record of another kind whose lead order names lead I twice is refused
// as a bad lead set by the program's own stages, like other bad lead sets.
TEST_F(Driver, LeadOrderNamingALeadTwiceIsRefused) {
  test::SyntheticEcgSpec spec;
  record = test::recordFrom(test::generateSyntheticEcg(spec), 5);
  record.LeadList[0] = 3;
  record.RecordKind = 1;
  record.LeadOrder = {1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int conclusions = 0;
  AnalysisStages s = defaultStages();
  s.MakeConclusion = [&](WorkArea&) { ++conclusions; };
  AnalyseStudy(*wa, record, nullptr, s);
  EXPECT_EQ(wa->AnalysisFailed, 1);
  EXPECT_EQ(conclusions, 0);
  EXPECT_EQ(zakl(), "1\r\n" + std::string(kInvalidLeadSetReason) + "\r\n2\r\nОтказ\r\n");
}

// Whatever the preparation or the conclusion throws stays inside: the record
// is refused with a reason line and the failure is logged.
TEST_F(Driver, NothingThrownLeavesAnalyseStudy) {
  struct Case {
    const char* name;
    bool throwInPreparation;
    std::string logged;
  };
  const Case cases[] = {
      {"preparation", true, "(AnalyseStudy) LoadAnalysisRecord: table index 0 outside 1..12"},
      {"conclusion", false, "(AnalyseStudy) MakeConclusion: table index 0 outside 1..12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisStages s = loggingStages();
    const auto fail = [](auto&&...) { throw std::out_of_range("table index 0 outside 1..12"); };
    if (c.throwInPreparation) s.PrepareColumnSignals = fail;
    s.MakeConclusion = [&](WorkArea& w) {
      if (c.throwInPreparation) return;
      WriteZaklLine(w, " Норма ");
      fail();
    };
    calls.clear();
    EXPECT_NO_THROW(AnalyseStudy(*wa, record, nullptr, s));
    EXPECT_EQ(wa->AnalysisFailed, 1);
    EXPECT_FALSE(wa->ZaklFile.isOpen());
    EXPECT_EQ(calls, c.throwInPreparation ? std::vector<int>{} : (std::vector<int>{1, 2, 3, 4}));
    const std::string tail = kFewComplexes + "\r\n2\r\nОтказ\r\n";
    EXPECT_EQ(zakl(), "1\r\n" + std::string(c.throwInPreparation ? "" : " Норма \r\n") + tail);
    EXPECT_NE(errorsLog().find(c.logged), std::string::npos) << errorsLog();
  }
}

TEST_F(Driver, TraceHeaderOnlyWhenAStageTraceIsOn) {
  struct Case {
    int word;
    bool header;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {6, true}};
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    wa->DebugSink = [&](std::string_view l) { lines.emplace_back(l); };
    wa->StageTraceLevels.fill(0);
    if (c.word) wa->StageTraceLevels[c.word] = 1;
    wa->AnalysedStudyNumber = 4711;
    RunMeasurement(*wa, noStages);
    SCOPED_TRACE(c.word);
    if (c.header) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "4711 " + std::string(86, '-'));
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

// ---- A study with a comparison ECG -----------------------------------------

// A stage 4 that writes TC from the study number, so each record's results are known.
void fakeRhythm(WorkArea& w) {
  for (int j = 0; j <= 12; ++j)
    for (int i = 1; i <= 46; ++i) w.TC(j, i) = static_cast<float>(w.AnalysedStudyNumber * 100 + i);
  w.LeadComplexFlags(2, 3) = static_cast<std::int16_t>(w.AnalysedStudyNumber);
  w.SummaryCodes[33] = static_cast<std::int16_t>(w.AnalysedStudyNumber);
  w.SummaryCodes[34] = static_cast<std::int16_t>(w.AnalysedStudyNumber);
}

TEST_F(Driver, ComparisonRecordIsMeasuredFirstAndKeptAsReference) {
  auto current = test::flatRecord(12, 10, 0, 7);
  auto comparison = test::flatRecord(12, 10, 0, 3);
  comparison.InputDate = 44000.0;
  std::vector<std::pair<int, int>> loads;  // (study number, comparison pass) as the preparation saw them
  int conclusions = 0;
  AnalysisStages s;
  s.PrepareColumnSignals = [&](WorkArea& w, int) { loads.emplace_back(w.AnalysedStudyNumber, w.ComparisonPass); };
  s.AnalyseRhythm = fakeRhythm;
  s.MakeConclusion = [&](WorkArea&) { ++conclusions; };
  AnalyseStudy(*wa, current, &comparison, s);
  EXPECT_EQ(loads, (std::vector<std::pair<int, int>>{{3, 1}, {7, 2}}));
  EXPECT_EQ(conclusions, 2);
  EXPECT_EQ(wa->ComparisonNumber, 3);
  EXPECT_DOUBLE_EQ(wa->ComparisonDate, 44000.0);
  // TP holds the comparison ECG's columns 1..39 only; TC the current ECG.
  EXPECT_EQ(wa->TP.TC(0, 1), 301.0f);
  EXPECT_EQ(wa->TP.TC(12, 39), 339.0f);
  EXPECT_EQ(wa->TP.TC(5, 40), 0.0f);
  EXPECT_EQ(wa->TP.LeadComplexFlags(2, 3), 3);
  EXPECT_EQ(wa->TP.SummaryCodes[33], 3);
  EXPECT_EQ(wa->TP.SummaryCodes[34], 0);
  EXPECT_EQ(wa->TP.StudyNumber, 7);
  EXPECT_EQ(wa->TC(0, 40), 740.0f);
  EXPECT_EQ(wa->AnalysedStudyNumber, 7);
}

TEST_F(Driver, RefusedComparisonLeavesTheReferenceAlone) {
  auto current = test::flatRecord(12, 10, 0, 7);
  auto comparison = test::flatRecord(12, 10, 0, 3);
  int conclusions = 0;
  AnalysisStages s;
  s.DetectCycles = [](WorkArea& w) {
    if (w.ComparisonPass == 1) RefuseAnalysis(w, kFewComplexes);
  };
  s.AnalyseRhythm = fakeRhythm;
  s.MakeConclusion = [&](WorkArea&) { ++conclusions; };
  AnalyseStudy(*wa, current, &comparison, s);
  EXPECT_EQ(conclusions, 1);
  EXPECT_EQ(wa->TP.TC(0, 1), 0.0f);
  EXPECT_EQ(wa->TP.StudyNumber, 0);
  EXPECT_EQ(wa->TC(0, 1), 701.0f);
  EXPECT_EQ(wa->ComparisonPass, 2);
}

TEST_F(Driver, WithoutComparisonThePassIsZero) {
  int pass = -1;
  AnalysisStages s;
  s.DetectCycles = [&](WorkArea& w) { pass = w.ComparisonPass; };
  wa->ComparisonPass = 2;
  AnalyseStudy(*wa, record, nullptr, s);
  EXPECT_EQ(pass, 0);
}

// The program's own stages give the same result bytes and files for the same
// record, whatever was measured before it.
TEST_F(Driver, SameRecordMeasuredTwiceGivesIdenticalResults) {
  test::SyntheticEcgSpec a;
  a.tremor = 4;
  a.seed = 11;
  test::makePremature(a, 5, 0.6);
  test::SyntheticEcgSpec b;
  b.rr = {150};
  b.flutterPeriod = 55;
  b.flutterAmplitude = 30;
  auto recA = test::recordFrom(test::generateSyntheticEcg(a), 10);
  auto recB = test::recordFrom(test::generateSyntheticEcg(b), 20);
  setHeaderWord(recB.Header, header::DiagnosCode1, kPacingDiagnosisCode);

  auto measure = [&](AnalysisRecord& r) {
    AnalyseStudy(*wa, r, nullptr);
    wa->ZaklFile.close();
    wa->DomFile.close();
    return std::make_pair(serializeResults(currentResults(*wa)), readFile(tmp / "t_zakl.txt"));
  };
  const auto first = measure(recA);
  measure(recB);
  const auto second = measure(recA);
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  EXPECT_EQ(wa->AnalysisFailed, 0);
}

}  // namespace
}  // namespace talvesk::analysis
