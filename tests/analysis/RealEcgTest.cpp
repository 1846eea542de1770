#include <gtest/gtest.h>

#include <algorithm>

#include "AnalysisFixtures.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

TEST(RealEcg, LoaderReadsTwelveLeadsOfIntegers) {
  const auto files = test::realEcgFiles();
  ASSERT_EQ(files.size(), 40u);
  std::string error;
  const auto ecg = test::loadRealEcgCsv(files.front(), &error);
  ASSERT_TRUE(ecg) << error;
  EXPECT_EQ(ecg->leadNames.front(), "I");
  EXPECT_EQ(ecg->leadNames.back(), "V6");
  EXPECT_EQ(ecg->samples, 2500);
  for (const auto& lead : ecg->leads) EXPECT_EQ(lead.size(), 2500u);
}

TEST(RealEcg, AnnotatedRecordsAreReadByTheSameLoader) {
  const auto files = test::annotatedEcgFiles();
  ASSERT_EQ(files.size(), 40u);
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    EXPECT_EQ(ecg->samples, 2500) << ecg->name;
  }
}

TEST(RealEcg, LoaderRejectsMalformedFiles) {
  test::TempDir tmp;
  test::writeFile(tmp / "short.csv", "I,II\n1,2\n");
  test::writeFile(tmp / "bad.csv", "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n1,2,3,4,5,6,7,8,9,10,11,x\n");
  std::string error;
  EXPECT_FALSE(test::loadRealEcgCsv(tmp / "short.csv", &error));
  EXPECT_FALSE(test::loadRealEcgCsv(tmp / "bad.csv", &error));
  EXPECT_NE(error.find("bad value"), std::string::npos);
  EXPECT_FALSE(test::loadRealEcgCsv(tmp / "missing.csv", &error));
}

// Every real recording goes through loading and the measurement with the
// program's own stages, without a refusal.
TEST(RealEcg, EveryRecordIsMeasuredWithoutRefusal) {
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  auto wa = makeWorkArea();
  wa->DataPath = tmp.path();
  int number = 1;
  for (const auto& file : test::realEcgFiles()) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    auto record = test::recordFrom(*ecg, number++);
    AnalyseStudy(*wa, record, nullptr);
    // A few records carry chest leads that were not recorded (all samples 0):
    // such a record is refused for the first of them in the lead order.
    std::vector<int> flat;
    for (int lead : {2, 8, 9, 10, 11, 12})
      if (std::all_of(ecg->leads[lead - 1].begin(), ecg->leads[lead - 1].end(), [](std::int16_t v) { return v == 0; }))
        flat.push_back(lead);
    if (!flat.empty()) {
      EXPECT_EQ(wa->AnalysisFailed, 1) << ecg->name;
      const std::string zakl = test::readCp1251(tmp / "t_zakl.txt");
      bool named = false;
      for (int lead : flat)
        named = named || zakl.find(" Мало нормальных комплексов в отведении " + wa->LeadNames[lead]) != std::string::npos;
      EXPECT_TRUE(named) << ecg->name << ": " << zakl;
      continue;
    }
    EXPECT_EQ(wa->AnalysisFailed, 0) << ecg->name << ": " << test::readCp1251(tmp / "t_zakl.txt");
    EXPECT_EQ(wa->AnalysisSampleCount, 2500) << ecg->name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "Errors.log"));
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::analysis
