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
// as they were), renewed where a rule changed: the moved T end.
const std::map<std::string, std::string>& recordedDigests() {
  static const std::map<std::string, std::string> digests = {
    {"real-ecg/cinc_E07500.csv", "dbbac33d4ff96b0e"},
    {"real-ecg/cinc_E07501.csv", "7383aceaea344840"},
    {"real-ecg/cinc_E07502.csv", "0ac4372184abfc1f"},
    {"real-ecg/cinc_E07503.csv", "de36995ea8048307"},
    {"real-ecg/cinc_E07504.csv", "8572525c460e14fb"},
    {"real-ecg/cinc_E07505.csv", "541d2be067ed8a62"},
    {"real-ecg/cinc_E07506.csv", "8921dd6e46e3788a"},
    {"real-ecg/cinc_E07507.csv", "70b8465a676b5ab6"},
    {"real-ecg/cinc_E07508.csv", "53a0ed3e7aedd4b4"},
    {"real-ecg/cinc_E07509.csv", "a91fc6c27d697cb0"},
    {"real-ecg/cinc_E07510.csv", "a91fc6c27d697cb0"},
    {"real-ecg/cinc_E07511.csv", "872d1b07aa5ef07e"},
    {"real-ecg/cinc_E07512.csv", "73d06498c4d1d637"},
    {"real-ecg/cinc_E07513.csv", "28f652c6da0cf6bf"},
    {"real-ecg/cinc_E07514.csv", "838a09ae3559f35a"},
    {"real-ecg/cinc_E07515.csv", "fb775e8d43910c4c"},
    {"real-ecg/cinc_E07516.csv", "08cb67f8c46a8aba"},
    {"real-ecg/cinc_E07517.csv", "a053066b6cbe8ce1"},
    {"real-ecg/cinc_E07518.csv", "a68eb08aa8b7c193"},
    {"real-ecg/cinc_E07519.csv", "c07375570a4fd600"},
    {"real-ecg/cinc_JS20000.csv", "a8189415360597fb"},
    {"real-ecg/cinc_JS20001.csv", "3e661d70e683d28f"},
    {"real-ecg/cinc_JS20002.csv", "82f31ee09b5038d2"},
    {"real-ecg/cinc_JS20003.csv", "39a07920311b9eb2"},
    {"real-ecg/cinc_JS20004.csv", "647e0b911ca0e5f1"},
    {"real-ecg/cinc_JS20005.csv", "d2504f2cd5345b44"},
    {"real-ecg/cinc_JS20006.csv", "ae6e6c660efe30d9"},
    {"real-ecg/cinc_JS20007.csv", "e4a95d58506876b5"},
    {"real-ecg/cinc_JS20008.csv", "e7de94404d21b8b2"},
    {"real-ecg/cinc_JS20009.csv", "da01df7ac0a1c493"},
    {"real-ecg/cinc_JS20010.csv", "feb80c7574efd1d2"},
    {"real-ecg/cinc_JS20011.csv", "f54a3aadf7cf290a"},
    {"real-ecg/cinc_JS20012.csv", "86d6d4b5ec87a772"},
    {"real-ecg/cinc_JS20013.csv", "e1789b390f933433"},
    {"real-ecg/cinc_JS20014.csv", "54afda0115656c2f"},
    {"real-ecg/cinc_JS20015.csv", "3988aa389f419152"},
    {"real-ecg/cinc_JS20016.csv", "bdca2d546f8f2411"},
    {"real-ecg/cinc_JS20017.csv", "75918a39f3241216"},
    {"real-ecg/cinc_JS20018.csv", "d64270b82bd94650"},
    {"real-ecg/cinc_JS20019.csv", "e821fb4966addcc3"},
    {"annotated-ecg/ludb_016.csv", "1557277ef5d7a847"},
    {"annotated-ecg/ludb_018.csv", "97d889d2b80de0c4"},
    {"annotated-ecg/ludb_025.csv", "9dd336e75be71846"},
    {"annotated-ecg/ludb_031.csv", "9e917e78328bf4fa"},
    {"annotated-ecg/ludb_032.csv", "603aae5f85d6ae47"},
    {"annotated-ecg/ludb_036.csv", "97e6d084101551ff"},
    {"annotated-ecg/ludb_043.csv", "d245d128fc0fa867"},
    {"annotated-ecg/ludb_046.csv", "f985a640324282fa"},
    {"annotated-ecg/ludb_048.csv", "aad22269627aed05"},
    {"annotated-ecg/ludb_058.csv", "a80fa61011faf118"},
    {"annotated-ecg/ludb_065.csv", "a06d7d33683cc734"},
    {"annotated-ecg/ludb_075.csv", "74b963916e84d0da"},
    {"annotated-ecg/ludb_079.csv", "1aa40afec240212a"},
    {"annotated-ecg/ludb_080.csv", "3fdb0e8ffddcc2be"},
    {"annotated-ecg/ludb_081.csv", "57b10654a5bb3a0e"},
    {"annotated-ecg/ludb_082.csv", "d30c8e03b30ba9c0"},
    {"annotated-ecg/ludb_085.csv", "55a6fca9fbeda559"},
    {"annotated-ecg/ludb_097.csv", "67aa27181d6e4e58"},
    {"annotated-ecg/ludb_098.csv", "052a8f2c1148a54c"},
    {"annotated-ecg/ludb_100.csv", "8a98ebdf0cc417f1"},
    {"annotated-ecg/ludb_102.csv", "230d8778948a8f79"},
    {"annotated-ecg/ludb_119.csv", "c52a2fd429e4cbf6"},
    {"annotated-ecg/ludb_126.csv", "cd4c94ef8727841d"},
    {"annotated-ecg/ludb_128.csv", "f78ee28a223b6a99"},
    {"annotated-ecg/ludb_135.csv", "6edf627648fac796"},
    {"annotated-ecg/ludb_138.csv", "2f882d90765764ed"},
    {"annotated-ecg/ludb_141.csv", "c23d384bcd49238c"},
    {"annotated-ecg/ludb_146.csv", "377c7e12da193578"},
    {"annotated-ecg/ludb_149.csv", "9fc4bcfa1109d507"},
    {"annotated-ecg/ludb_154.csv", "9d61f6b8d57e92a7"},
    {"annotated-ecg/ludb_156.csv", "b48dacde4159449e"},
    {"annotated-ecg/ludb_157.csv", "7523e74463980f85"},
    {"annotated-ecg/ludb_161.csv", "2a42bb2c73698839"},
    {"annotated-ecg/ludb_162.csv", "3182232918414b20"},
    {"annotated-ecg/ludb_164.csv", "72074a2b36816fa3"},
    {"annotated-ecg/ludb_176.csv", "03c62c2be38fee67"},
    {"annotated-ecg/ludb_178.csv", "c89fd3e06a4de316"},
    {"annotated-ecg/ludb_183.csv", "cc42cb175a2a274e"},
    {"annotated-ecg/ludb_185.csv", "81c7b9be71484ec4"},
    {"annotated-ecg/ludb_197.csv", "e4c40ff4fdc77c27"},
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
