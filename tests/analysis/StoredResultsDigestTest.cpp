// The stored stage-3 results of every real ECG, pinned by a digest: the key
// points, the column points and Op values, the per-lead parameters and flags,
// the P amplitudes and Har, as stage 3 leaves them (stage 4 goes on to settle
// the averaged parameters and some cycle flags, so it does not run here). A change that is meant to leave the measurement as
// it is (a faster loop, a table no longer cleared) must keep every digest; a
// change of a rule changes some, and the new digests are recorded with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "AnalysisFixtures.h"
#include "ByteDigest.h"
#include "TestSupport.h"
#include "analysis/LeadComplexes.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/TremorCheck.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::analysis {
namespace {

using Digest = test::ByteDigest;

std::string stageThreeDigest(const WorkArea& wa) {
  Digest d;
  d.table(wa.KeyPoints);
  for (const auto* t : {&wa.ColumnPoints.Point1, &wa.ColumnPoints.Point5, &wa.ColumnPoints.Point6,
                        &wa.ColumnPoints.Point13, &wa.ColumnPoints.Point15, &wa.ColumnPoints.Point18,
                        &wa.ColumnPoints.Point20})
    d.table(*t);
  for (std::int16_t op : {wa.Op1, wa.Op13, wa.Op15, wa.Op18, wa.Op20}) d.add(&op, sizeof op);
  d.table(wa.C3);
  d.table(wa.P3);
  d.table(wa.PAmplitudeTP);
  d.table(wa.PAmplitudeBL);
  d.table(wa.Har);
  d.add(&wa.AnalysisFailed, sizeof wa.AnalysisFailed);
  return d.hex();
}

// Digests recorded before the stage-3 driver was made faster (which left them
// as they were), renewed where a rule changed: the moved T end; every record
// measured in its stored form with its patient's age and sex.
const std::map<std::string, std::string>& recordedDigests() {
  static const std::map<std::string, std::string> digests = {
    {"real-ecg/cinc_E07500.csv", "d95f77f5b5dad57c"},
    {"real-ecg/cinc_E07501.csv", "c90c9a4dc7e95b55"},
    {"real-ecg/cinc_E07502.csv", "f94c9a6333bbc1fc"},
    {"real-ecg/cinc_E07503.csv", "c30b61b39db52e55"},
    {"real-ecg/cinc_E07504.csv", "9635550515f69c11"},
    {"real-ecg/cinc_E07505.csv", "3cceb4c361408483"},
    {"real-ecg/cinc_E07506.csv", "8738e991560d761d"},
    {"real-ecg/cinc_E07507.csv", "477e805239edddef"},
    {"real-ecg/cinc_E07508.csv", "0b40a1204d834628"},
    {"real-ecg/cinc_E07509.csv", "49893e06962c9c21"},
    {"real-ecg/cinc_E07510.csv", "49893e06962c9c21"},
    {"real-ecg/cinc_E07511.csv", "3d980d3ebb2f0aab"},
    {"real-ecg/cinc_E07512.csv", "dc7ea572d1378c49"},
    {"real-ecg/cinc_E07513.csv", "9690277c7d5d6c71"},
    {"real-ecg/cinc_E07514.csv", "6103fee99bcec9a2"},
    {"real-ecg/cinc_E07515.csv", "6639f90f5bcc280e"},
    {"real-ecg/cinc_E07516.csv", "b849884ec7fd4faa"},
    {"real-ecg/cinc_E07517.csv", "96a4d809b7756e61"},
    {"real-ecg/cinc_E07518.csv", "13857b9dafc733dd"},
    {"real-ecg/cinc_E07519.csv", "6be8520fade0d598"},
    {"real-ecg/cinc_JS20000.csv", "4dde439bc0e01794"},
    {"real-ecg/cinc_JS20001.csv", "00ddcc73772a490d"},
    {"real-ecg/cinc_JS20002.csv", "9896cf42b01adbdb"},
    {"real-ecg/cinc_JS20003.csv", "130720b6493828e7"},
    {"real-ecg/cinc_JS20004.csv", "746669270c73ccc0"},
    {"real-ecg/cinc_JS20005.csv", "b1edf173ab0835c9"},
    {"real-ecg/cinc_JS20006.csv", "246c9f3d18ce28a5"},
    {"real-ecg/cinc_JS20007.csv", "f855740bb4d40bf8"},
    {"real-ecg/cinc_JS20008.csv", "1f97993eb7f73145"},
    {"real-ecg/cinc_JS20009.csv", "431c4e1955651746"},
    {"real-ecg/cinc_JS20010.csv", "7441959f50025212"},
    {"real-ecg/cinc_JS20011.csv", "f18af39bd3a3ba7f"},
    {"real-ecg/cinc_JS20012.csv", "1af911d5c2a3bb17"},
    {"real-ecg/cinc_JS20013.csv", "132595d4f58fca42"},
    {"real-ecg/cinc_JS20014.csv", "ff6608269695252c"},
    {"real-ecg/cinc_JS20015.csv", "927d5ad291de7a71"},
    {"real-ecg/cinc_JS20016.csv", "64c6ade8f43caaab"},
    {"real-ecg/cinc_JS20017.csv", "3a3b9f291227de06"},
    {"real-ecg/cinc_JS20018.csv", "3e458e7ea8e5ca0a"},
    {"real-ecg/cinc_JS20019.csv", "67ee17e837fd55e8"},
    {"annotated-ecg/ludb_016.csv", "e3f7fecd379301d6"},
    {"annotated-ecg/ludb_018.csv", "10bc83b0f80411f9"},
    {"annotated-ecg/ludb_025.csv", "ddfe9f648eea88c1"},
    {"annotated-ecg/ludb_031.csv", "2cee0892953462c8"},
    {"annotated-ecg/ludb_032.csv", "32eda4d5726aae27"},
    {"annotated-ecg/ludb_036.csv", "03d7a8f2b918a25b"},
    {"annotated-ecg/ludb_043.csv", "40c1e711e7847454"},
    {"annotated-ecg/ludb_046.csv", "b9d4a604a7016a1e"},
    {"annotated-ecg/ludb_048.csv", "fecb28d24070d6e6"},
    {"annotated-ecg/ludb_058.csv", "a4dbff86c1d10843"},
    {"annotated-ecg/ludb_065.csv", "6abd2ab458b59b84"},
    {"annotated-ecg/ludb_075.csv", "08ecf2eab1056e86"},
    {"annotated-ecg/ludb_079.csv", "095503f58754183c"},
    {"annotated-ecg/ludb_080.csv", "743e45d7fd752cf4"},
    {"annotated-ecg/ludb_081.csv", "dd89b9cfaa25807b"},
    {"annotated-ecg/ludb_082.csv", "bbbf175eaa2eb8c3"},
    {"annotated-ecg/ludb_085.csv", "cbddd77904ea83a0"},
    {"annotated-ecg/ludb_097.csv", "52940e99ec44436a"},
    {"annotated-ecg/ludb_098.csv", "e1d62ef007473f38"},
    {"annotated-ecg/ludb_100.csv", "9a634721dc153938"},
    {"annotated-ecg/ludb_102.csv", "afdc83510a010c0a"},
    {"annotated-ecg/ludb_119.csv", "85bf1ae971baf35f"},
    {"annotated-ecg/ludb_126.csv", "703e3eb71d4071cc"},
    {"annotated-ecg/ludb_128.csv", "a45f1bcd4e248cba"},
    {"annotated-ecg/ludb_135.csv", "91dcf1e2af4aaab9"},
    {"annotated-ecg/ludb_138.csv", "c797975029c4f415"},
    {"annotated-ecg/ludb_141.csv", "03ef28c9146bfd1e"},
    {"annotated-ecg/ludb_146.csv", "85ce37420776df71"},
    {"annotated-ecg/ludb_149.csv", "4c42017b6d18470a"},
    {"annotated-ecg/ludb_154.csv", "7df23e20f962ec3f"},
    {"annotated-ecg/ludb_156.csv", "cabaec3cc8189644"},
    {"annotated-ecg/ludb_157.csv", "a3821ef4082770a5"},
    {"annotated-ecg/ludb_161.csv", "f561ce85cbcdd6c0"},
    {"annotated-ecg/ludb_162.csv", "619fc8924f060c9e"},
    {"annotated-ecg/ludb_164.csv", "b4e2cf9d7e47fd3a"},
    {"annotated-ecg/ludb_176.csv", "3ef403a5961ddf1b"},
    {"annotated-ecg/ludb_178.csv", "11221b2bef6c0121"},
    {"annotated-ecg/ludb_183.csv", "0ea7d4f9746e702a"},
    {"annotated-ecg/ludb_185.csv", "0360313136b84707"},
    {"annotated-ecg/ludb_197.csv", "4508e99b4924c91d"},
  };
  return digests;
}

// Stages 1 to 3 (`stage3` for stage 3) of every real ECG, each in a fresh
// work area so that every table starts from zero; `check` gets the record's
// key and digest.
void measureEveryRealEcg(const StageRoutine& stage3, const std::function<void(const std::string&, const std::string&)>& check) {
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  ASSERT_EQ(files.size(), 80u);
  AnalysisStages stages = defaultStages();
  stages.AnalyseRhythm = nullptr;
  stages.ApproximateLeadComplexes = stage3;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    auto record = test::recordFrom(*ecg);
    auto wa = makeWorkArea();
    wa->DataPath = tmp.path();
    AnalyseStudy(*wa, record, nullptr, stages);
    check(file.parent_path().filename().string() + "/" + file.filename().string(), stageThreeDigest(*wa));
  }
  paths::overrideProgramDir({});
}

TEST(StoredResultsDigest, EveryRealEcgKeepsItsStageThreeResults) {
  const bool print = std::getenv("TALVESK_PRINT_DIGESTS") != nullptr;
  measureEveryRealEcg(defaultStages().ApproximateLeadComplexes, [print](const std::string& key, const std::string& digest) {
    if (print) {
      std::printf("    {\"%s\", \"%s\"},\n", key.c_str(), digest.c_str());
      return;
    }
    const auto it = recordedDigests().find(key);
    ASSERT_NE(it, recordedDigests().end()) << key;
    EXPECT_EQ(digest, it->second) << key;
  });
}

// A lead-cycle's results are its own lead's: the point heights are not
// cleared between lead-cycles, and a search that ends early (a P onset not
// before its apex) once left the QRS measures the heights of the lead before
// it. Whatever heights a lead-cycle starts from, every real ECG keeps its
// stage-3 results.
TEST(StoredResultsDigest, NoLeadCycleReadsTheHeightsAnotherLeft) {
  for (const std::int16_t left : {std::int16_t{23130}, std::int16_t{-23131}}) {
    // Nothing of a lead-cycle writes a height before its first tremor check.
    LeadCycleSearches searches = BuiltLeadCycleSearches();
    searches.CheckTremor = [left](WorkArea& wa, int lead, int cycle, int dir) {
      if (dir < 0) wa.Approx.PointHeights.fill(left);
      CheckTremor(wa, lead, cycle, dir);
    };
    measureEveryRealEcg([&searches](WorkArea& wa) { ApproximateLeadComplexes(wa, searches); },
                        [left](const std::string& key, const std::string& digest) {
                          const auto it = recordedDigests().find(key);
                          ASSERT_NE(it, recordedDigests().end()) << key;
                          EXPECT_EQ(digest, it->second) << key << " with heights " << left;
                        });
  }
}

}  // namespace
}  // namespace talvesk::analysis
