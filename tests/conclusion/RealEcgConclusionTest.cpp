#include <gtest/gtest.h>

#include <algorithm>

#include "ConclusionFixtures.h"
#include "analysis/MeasurementDriver.h"
#include "conclusion/Conclusion.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::conclusion {
namespace {

// Every real recording (both sets) is measured with the program's stages and
// concluded from the authored rule set: no refusal, a conclusion with a grade,
// the text file closed, nothing in Errors.log.
TEST(RealEcgConclusion, EveryRecordIsConcluded) {
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp / "Errors.log");
  ConclusionEngine engine(test::authoredKnowledgeBase());
  const ConclusionInputs inputs;
  const auto stages = stagesWithConclusion(engine, inputs);
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  for (const auto& entry : std::filesystem::directory_iterator(test::testDataDir() / "annotated-ecg"))
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  ASSERT_EQ(files.size(), 80u);
  int number = 1;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    auto record = test::recordFrom(*ecg, number++);
    analysis::AnalyseStudy(*wa, record, nullptr, stages);
    // A record whose lead II or a chest lead V2..V6 was not recorded (all
    // samples 0) is refused by stage 3 and gets no conclusion.
    bool unrecorded = false;
    for (int lead : {2, 8, 9, 10, 11, 12})
      unrecorded = unrecorded || std::all_of(ecg->leads[lead - 1].begin(), ecg->leads[lead - 1].end(), [](std::int16_t v) { return v == 0; });
    if (unrecorded) {
      EXPECT_EQ(wa->AnalysisFailed, 1) << ecg->name;
      continue;
    }
    EXPECT_EQ(wa->AnalysisFailed, 0) << ecg->name;
    EXPECT_GE(wa->ConclusionResult[0], 1) << ecg->name;
    EXPECT_FALSE(wa->ZaklFile.isOpen()) << ecg->name;
    const auto lines = test::zaklLines(tmp.path());
    ASSERT_GE(lines.size(), 3u) << ecg->name;
    EXPECT_EQ(lines.front(), "1") << ecg->name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "Errors.log"));
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::conclusion
