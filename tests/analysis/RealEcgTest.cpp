#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "AnalysisFixtures.h"
#include "StoredForm.h"
#include "TestSupport.h"
#include "WaveMarks.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/QtEnd.h"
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

// Every real ECG is measured with its patient: the age and sex of its .json
// reach PatientAge and the header's sex letter, so the summary codes the sex
// and the QT norm and fibrillation scoring see the true age. Both folders
// spell the sex their own way; a file that does not give it leaves it unknown.
TEST(RealEcg, ThePatientsAgeAndSexReachTheRecord) {
  struct Case {
    std::filesystem::path csv;
    int age;
    char sex;
  };
  const Case cases[] = {
      {test::realEcgDir() / "cinc_E07500.csv", 78, 'M'},      // "sex": "Male"
      {test::annotatedEcgDir() / "ludb_016.csv", 60, 'M'},  // "sex": "M"
  };
  for (const Case& c : cases) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(c.csv, &error);
    ASSERT_TRUE(ecg) << error;
    EXPECT_EQ(ecg->age, c.age) << c.csv;
    EXPECT_EQ(ecg->sex, c.sex) << c.csv;
    const auto record = test::recordFrom(*ecg);
    EXPECT_EQ(record.PatientAge, c.age);
    EXPECT_EQ(HeaderSexCode(record.Header), 1) << c.csv;
  }
  // Female in either spelling, and a file without the patient.
  test::TempDir tmp;
  const std::string csv = "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6\n1,2,3,4,5,6,7,8,9,10,11,12\n";
  for (const auto& [name, json, age, sex] :
       {std::tuple<const char*, const char*, int, char>{"f1", R"({"labels": {"age": "61", "sex": "Female"}})", 61, 'F'},
        {"f2", R"({"patient": {"age": 7, "sex": "F"}})", 7, 'F'},
        {"none", R"({"labels": {"tags": ["SR"]}})", 0, 0}}) {
    test::writeFile(tmp / (std::string(name) + ".csv"), csv);
    test::writeFile(tmp / (std::string(name) + ".json"), json);
    const auto ecg = test::loadRealEcgCsv(tmp / (std::string(name) + ".csv"));
    ASSERT_TRUE(ecg) << name;
    EXPECT_EQ(ecg->age, age) << name;
    EXPECT_EQ(ecg->sex, sex) << name;
    auto record = test::recordFrom(*ecg);
    EXPECT_EQ(HeaderSexCode(record.Header), sex == 'F' ? 2 : 0) << name;
  }
}

// The record measured is the stored one: the container keeps ten leads from
// their first sample and derives III and aVL on reading, which can differ by
// a unit or two from the CSV file's own III and aVL.
TEST(RealEcg, TheRecordMeasuredIsTheStoredForm) {
  const auto ecg = test::loadRealEcgCsv(test::realEcgDir() / "cinc_E07500.csv");
  ASSERT_TRUE(ecg);
  const test::RealEcg stored = test::storedForm(*ecg);
  const auto record = test::recordFrom(*ecg);
  int derivedDiffer = 0;
  for (int i = 1; i <= ecg->samples; ++i) {
    for (int lead : {1, 2, 4, 6, 7, 12})  // stored leads follow the CSV from its first sample
      ASSERT_EQ(stored.sample(lead, i), ecg->sample(lead, i) - ecg->sample(lead, 1)) << lead << " " << i;
    ASSERT_EQ(stored.sample(3, i), stored.sample(2, i) - stored.sample(1, i)) << i;
    ASSERT_EQ(stored.sample(5, i), -stored.sample(4, i) - stored.sample(6, i)) << i;
    for (int lead = 1; lead <= 12; ++lead) ASSERT_EQ(record.sample(lead, i), stored.sample(lead, i));
    derivedDiffer += stored.sample(3, i) != ecg->sample(3, i) - ecg->sample(3, 1) ? 1 : 0;
  }
  EXPECT_GT(derivedDiffer, 0) << "the file's III is not the derived one";
  EXPECT_EQ(stored.age, ecg->age);
  EXPECT_EQ(stored.sex, ecg->sex);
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

// The cardiologists' record values are each interval's median, read within
// that interval's own object: not its mean, and not a later interval's median
// when its own has none.
TEST(RealEcg, RecordValuesAreEachIntervalsMedian) {
  std::string error;
  const auto real = test::loadGlobalIntervals(test::annotatedEcgDir() / "ludb_065.csv", &error);
  ASSERT_TRUE(real) << error;
  EXPECT_DOUBLE_EQ(real->pDuration, 142.0);
  EXPECT_DOUBLE_EQ(real->pr, 186.0);
  EXPECT_DOUBLE_EQ(real->qrs, 121.0);
  EXPECT_DOUBLE_EQ(real->qt, 382.0);

  test::TempDir tmp;
  auto values = [&](const std::string& qt) {
    return "{\"reference\": {\"global_intervals\": {\"p_dur_ms\": {\"mean\": 99.0, \"median\": 100.5}, "
           "\"pr_ms\": {\"median\": 160.0}, \"qrs_ms\": {\"sd\": 3, \"median\": 96.0}, \"qt_ms\": " +
           qt + "}, \"later\": {\"median\": 7.0}}}";
  };
  test::writeFile(tmp / "ok.json", values("{\"median\": 404.0, \"mean\": 1.0}"));
  test::writeFile(tmp / "nomedian.json", values("{\"mean\": 404.0}"));
  test::writeFile(tmp / "null.json", values("{\"median\": null}"));
  const auto ok = test::loadGlobalIntervals(tmp / "ok.csv", &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_DOUBLE_EQ(ok->pDuration, 100.5);
  EXPECT_DOUBLE_EQ(ok->pr, 160.0);
  EXPECT_DOUBLE_EQ(ok->qrs, 96.0);
  EXPECT_DOUBLE_EQ(ok->qt, 404.0);
  for (const char* bad : {"nomedian.csv", "null.csv", "missing.csv"})
    EXPECT_FALSE(test::loadGlobalIntervals(tmp / bad, &error)) << bad;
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
