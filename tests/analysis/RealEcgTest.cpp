#include <gtest/gtest.h>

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
    EXPECT_EQ(wa->AnalysisFailed, 0) << ecg->name << ": " << test::readCp1251(tmp / "t_zakl.txt");
    EXPECT_EQ(wa->AnalysisSampleCount, 2500) << ecg->name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "Errors.log"));
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::analysis
