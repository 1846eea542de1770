// The whole measurement (stages 1 to 4 through the program's own driver) of
// every real ECG: no good record is refused, and a measurement depends on
// nothing but its record and its work area, so eight work areas on eight
// threads give every record the results record and t_zakl.txt that one work
// area gives them in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/ResultsRecord.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

struct Ecg {
  std::string name;
  AnalysisRecord record;
  bool chestLeadMissing = false;  // a recorded lead that is all zeros
};

struct Outcome {
  ResultsBytes results{};
  std::string zakl;
  int failed = -1;
};

std::vector<Ecg> allRealEcgs() {
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  std::vector<Ecg> out;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    EXPECT_TRUE(ecg) << error;
    if (!ecg) continue;
    Ecg e{ecg->name, test::recordFrom(*ecg, static_cast<std::int32_t>(out.size()) + 1)};
    for (int lead : {2, 8, 9, 10, 11, 12})
      e.chestLeadMissing = e.chestLeadMissing || std::all_of(ecg->leads[lead - 1].begin(), ecg->leads[lead - 1].end(),
                                                             [](std::int16_t v) { return v == 0; });
    out.push_back(std::move(e));
  }
  return out;
}

Outcome measure(WorkArea& wa, const Ecg& ecg) {
  AnalysisRecord record = ecg.record;
  AnalyseStudy(wa, record, nullptr);
  wa.ZaklFile.close();
  wa.DomFile.close();
  return {serializeResults(currentResults(wa)), test::readFile(wa.DataPath / "t_zakl.txt"), wa.AnalysisFailed};
}

class WholeMeasurement : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::overrideProgramDir(tmp.path());
    MyExceptionLog().Open(tmp.path() / "Errors.log");
  }
  void TearDown() override { paths::overrideProgramDir({}); }

  // Work area `k` with a data folder of its own.
  std::unique_ptr<WorkArea> workArea(int k) {
    auto wa = makeWorkArea();
    wa->DataPath = tmp / ("data" + std::to_string(k));
    std::filesystem::create_directories(wa->DataPath);
    return wa;
  }

  test::TempDir tmp;
};

TEST_F(WholeMeasurement, EightThreadsGiveWhatOneWorkAreaGivesInTurn) {
  const std::vector<Ecg> ecgs = allRealEcgs();
  ASSERT_EQ(ecgs.size(), 80u);

  std::vector<Outcome> serial;
  auto one = workArea(0);
  for (const auto& ecg : ecgs) {
    serial.push_back(measure(*one, ecg));
    // Only the records with a lead that was not recorded are refused (by stage 3).
    EXPECT_EQ(serial.back().failed, ecg.chestLeadMissing ? 1 : 0) << ecg.name << ": " << serial.back().zakl;
  }

  // Each thread takes the next record still to do, from the last one back,
  // so the work areas see other records before each one than the serial run.
  std::vector<Outcome> parallel(ecgs.size());
  std::atomic<int> next{static_cast<int>(ecgs.size())};
  std::vector<std::thread> threads;
  for (int t = 1; t <= 8; ++t)
    threads.emplace_back([&, wa = workArea(t)]() {
      for (int i = --next; i >= 0; i = --next) parallel[static_cast<std::size_t>(i)] = measure(*wa, ecgs[static_cast<std::size_t>(i)]);
    });
  for (auto& t : threads) t.join();

  for (std::size_t i = 0; i < ecgs.size(); ++i) {
    EXPECT_EQ(parallel[i].failed, serial[i].failed) << ecgs[i].name;
    EXPECT_TRUE(parallel[i].results == serial[i].results) << ecgs[i].name;
    EXPECT_EQ(parallel[i].zakl, serial[i].zakl) << ecgs[i].name;
  }
}

}  // namespace
}  // namespace talvesk::analysis
