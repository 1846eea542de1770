// Stage 1 over the real 12-lead ECGs: every record is accepted within a short
// time, and where the clinicians' rhythm statement is clear the heart rate
// agrees with it.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "CycleFixtures.h"
#include "RealEcg.h"

namespace talvesk::analysis {
namespace {

// The tags of a record's statement (labels.tags of its .json file).
std::set<std::string> statementTags(const std::filesystem::path& csv) {
  auto json = csv;
  json.replace_extension(".json");
  const std::string text = test::readFile(json);
  std::set<std::string> tags;
  const auto key = text.find("\"tags\"");
  if (key == std::string::npos) return tags;
  const auto open = text.find('[', key), close = text.find(']', key);
  for (auto q = text.find('"', open); q != std::string::npos && q < close;) {
    const auto end = text.find('"', q + 1);
    tags.insert(text.substr(q + 1, end - q - 1));
    q = text.find('"', end + 1);
  }
  return tags;
}

// Ectopic beats and irregular rhythms make the dominant rate differ from the
// overall one, so the rate class of such a statement is not checked.
bool rhythmIsClear(const std::set<std::string>& tags) {
  for (const char* t : {"PAC", "PVC", "AFIB", "AFLT", "ATACH", "SARRH", "ESCAPE"})
    if (tags.count(t)) return false;
  return true;
}

TEST(StageOneRealEcg, EveryRecordIsAcceptedWithAPlausibleRate) {
  int checked = 0;
  for (const auto& file : test::realEcgFiles()) {
    const auto ecg = test::loadRealEcgCsv(file);
    ASSERT_TRUE(ecg) << file;
    auto record = test::recordFrom(*ecg);
    auto wa = makeWorkArea();
    LoadAnalysisRecord(*wa, record, true, false);
    const auto start = std::chrono::steady_clock::now();
    const auto run = test::runStageOne(std::move(wa));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(20)) << ecg->name;
    ASSERT_EQ(run.wa->AnalysisFailed, 0) << ecg->name << ": " << (run.zakl.empty() ? "" : run.zakl[0]);
    EXPECT_TRUE(run.zakl.empty()) << ecg->name;
    const int css = run.wa->Css;
    EXPECT_GE(css, 30) << ecg->name;
    EXPECT_LE(css, 200) << ecg->name;
    EXPECT_LE(run.wa->micss, css) << ecg->name;
    EXPECT_GE(run.wa->macss, css) << ecg->name;

    const auto tags = statementTags(file);
    if (!rhythmIsClear(tags)) continue;
    if (tags.count("SB")) {
      EXPECT_LT(css, 60) << ecg->name;
      ++checked;
    } else if (tags.count("STACH")) {
      EXPECT_GT(css, 100) << ecg->name;
      ++checked;
    } else if (tags.count("SR")) {
      EXPECT_GE(css, 60) << ecg->name;
      EXPECT_LE(css, 100) << ecg->name;
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);  // the statements of enough records are clear
}

}  // namespace
}  // namespace talvesk::analysis
