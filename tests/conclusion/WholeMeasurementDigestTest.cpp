// The whole measurement of every real ECG, pinned by a digest: stages 1 to 4
// and the conclusion from the authored rule set, as the program runs them.
// The digest covers the stored results record, t_zakl.txt, t_dom.txt, the
// conclusion's codes and summary, and the cycle, QRS and isoline tables of
// stages 1 and 2. A change meant to leave the measurement as it is (a faster
// search, a table no longer cleared) must keep every digest; a change of a
// rule changes some, and the new digests are recorded with it
// (TALVESK_PRINT_DIGESTS=1 prints them).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ByteDigest.h"
#include "ConclusionFixtures.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/ResultsRecord.h"
#include "conclusion/Conclusion.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"

namespace talvesk::conclusion {
namespace {

std::string wholeMeasurementDigest(const analysis::WorkArea& wa) {
  test::ByteDigest d;
  const analysis::ResultsBytes results = analysis::serializeResults(analysis::currentResults(wa));
  d.add(results.data(), results.size());
  d.add(test::readFile(wa.DataPath / "t_zakl.txt"));
  d.add(test::readFile(wa.DataPath / "t_dom.txt"));
  d.add(wa.ConclusionResult.data(), wa.ConclusionResult.size());
  d.add(wa.RecordHeader.data(), wa.RecordHeader.size());
  d.table(wa.Cikl);
  d.table(wa.RR);
  d.table(wa.Eks);
  d.table(wa.Arit);
  d.table(wa.isk);
  d.table(wa.X6);
  d.table(wa.X13);
  d.table(wa.Xt);
  d.table(wa.CycleQT);
  for (const auto* t : {&wa.Qn, &wa.Q0, &wa.R1, &wa.S1, &wa.R, &wa.S0, &wa.R2, &wa.S2, &wa.ST, &wa.izl, &wa.diz})
    d.table(*t);
  d.table(wa.uiz);
  d.table(wa.Trem);
  d.table(wa.KeyPoints);
  d.table(wa.C3);
  d.table(wa.TC);
  d.table(wa.LeadComplexFlags);
  d.table(wa.SummaryCodes);
  d.table(wa.Epiz);
  for (const std::int16_t v : {wa.R_R, wa.NormalRR, wa.Css, wa.micss, wa.macss, wa.Ekstr, wa.trepet, wa.TypicalQT})
    d.add(&v, sizeof v);
  d.add(&wa.AnalysisFailed, sizeof wa.AnalysisFailed);
  return d.hex();
}

// Recorded from the measurement as it stood when the digest was introduced.
const std::map<std::string, std::string>& recordedDigests() {
  static const std::map<std::string, std::string> digests = {
    {"real-ecg/cinc_E07500.csv", "134743bf702726f0"},
    {"real-ecg/cinc_E07501.csv", "3c2e48c626b8c3df"},
    {"real-ecg/cinc_E07502.csv", "4631a3a0ed7f3059"},
    {"real-ecg/cinc_E07503.csv", "70cf4cb4630a9427"},
    {"real-ecg/cinc_E07504.csv", "d630224367440ea6"},
    {"real-ecg/cinc_E07505.csv", "78d93cb6e7d08498"},
    {"real-ecg/cinc_E07506.csv", "131cfde90a586a2f"},
    {"real-ecg/cinc_E07507.csv", "a2c943d2b7df0ebc"},
    {"real-ecg/cinc_E07508.csv", "25fa64287fe8ba50"},
    {"real-ecg/cinc_E07509.csv", "83d1dd92aa92117b"},
    {"real-ecg/cinc_E07510.csv", "83d1dd92aa92117b"},
    {"real-ecg/cinc_E07511.csv", "402a52b469ea9d32"},
    {"real-ecg/cinc_E07512.csv", "3f708d6ef6ce77d1"},
    {"real-ecg/cinc_E07513.csv", "2d15b52d58a9c397"},
    {"real-ecg/cinc_E07514.csv", "55d26c9d22d99c06"},
    {"real-ecg/cinc_E07515.csv", "3df7e437e95d4345"},
    {"real-ecg/cinc_E07516.csv", "a29d58ec3ae11e69"},
    {"real-ecg/cinc_E07517.csv", "1c665c4d6bcfb1b1"},
    {"real-ecg/cinc_E07518.csv", "7471952282a36b2d"},
    {"real-ecg/cinc_E07519.csv", "955e5073ae8542c9"},
    {"real-ecg/cinc_JS20000.csv", "c102c32ee7e238b8"},
    {"real-ecg/cinc_JS20001.csv", "618e00be564e531d"},
    {"real-ecg/cinc_JS20002.csv", "7e8d01cbf16094eb"},
    {"real-ecg/cinc_JS20003.csv", "c8eb52d00c0a0c8f"},
    {"real-ecg/cinc_JS20004.csv", "41ae0f69ed577bf3"},
    {"real-ecg/cinc_JS20005.csv", "5651a2f5f98c1326"},
    {"real-ecg/cinc_JS20006.csv", "d3d83e3067146655"},
    {"real-ecg/cinc_JS20007.csv", "36064ec05020abe1"},
    {"real-ecg/cinc_JS20008.csv", "eabcc89b83016d3e"},
    {"real-ecg/cinc_JS20009.csv", "020e10264b334c02"},
    {"real-ecg/cinc_JS20010.csv", "79063a22600ce067"},
    {"real-ecg/cinc_JS20011.csv", "c6fddb737e6a5c6a"},
    {"real-ecg/cinc_JS20012.csv", "840b42e1950f6a4a"},
    {"real-ecg/cinc_JS20013.csv", "0b4a1b1017f0c66f"},
    {"real-ecg/cinc_JS20014.csv", "b5f8d8ff0b0a974b"},
    {"real-ecg/cinc_JS20015.csv", "8460eca95fef2957"},
    {"real-ecg/cinc_JS20016.csv", "dc226b7994db1361"},
    {"real-ecg/cinc_JS20017.csv", "f0e5311de172ca68"},
    {"real-ecg/cinc_JS20018.csv", "cf3323d02c07117d"},
    {"real-ecg/cinc_JS20019.csv", "0b7b684d22ba83c8"},
    {"annotated-ecg/ludb_016.csv", "ab8fe1f3335e680c"},
    {"annotated-ecg/ludb_018.csv", "a39b88658c0c4efd"},
    {"annotated-ecg/ludb_025.csv", "bd1d0b6b3ff8db99"},
    {"annotated-ecg/ludb_031.csv", "5113d18a1f462e70"},
    {"annotated-ecg/ludb_032.csv", "437251881842d1f5"},
    {"annotated-ecg/ludb_036.csv", "551c03d88c575a25"},
    {"annotated-ecg/ludb_043.csv", "07b2d2f3de000a35"},
    {"annotated-ecg/ludb_046.csv", "3260355f69d56fac"},
    {"annotated-ecg/ludb_048.csv", "280f99790e2181eb"},
    {"annotated-ecg/ludb_058.csv", "665aa379b3409a72"},
    {"annotated-ecg/ludb_065.csv", "ad45308d3f254e3f"},
    {"annotated-ecg/ludb_075.csv", "40c7064cdd394eb8"},
    {"annotated-ecg/ludb_079.csv", "2c0fd682458f8ecf"},
    {"annotated-ecg/ludb_080.csv", "0e94962b1b4bcfeb"},
    {"annotated-ecg/ludb_081.csv", "ff98970fe0fc2aae"},
    {"annotated-ecg/ludb_082.csv", "0c06fd7f70260eed"},
    {"annotated-ecg/ludb_085.csv", "c3fdec54128df6b1"},
    {"annotated-ecg/ludb_097.csv", "600857466814f4c5"},
    {"annotated-ecg/ludb_098.csv", "ba13df3cd3bddebc"},
    {"annotated-ecg/ludb_100.csv", "3ddf6fce517f9413"},
    {"annotated-ecg/ludb_102.csv", "fa63e1481f74ac6b"},
    {"annotated-ecg/ludb_119.csv", "bd78af116c118d30"},
    {"annotated-ecg/ludb_126.csv", "e457617bd3d36044"},
    {"annotated-ecg/ludb_128.csv", "4196f8a11b5ac6b7"},
    {"annotated-ecg/ludb_135.csv", "b4dcabf70d28e8c7"},
    {"annotated-ecg/ludb_138.csv", "e35ef85efcd6e453"},
    {"annotated-ecg/ludb_141.csv", "88ea73f0ba69efae"},
    {"annotated-ecg/ludb_146.csv", "9f55ac864a45a20a"},
    {"annotated-ecg/ludb_149.csv", "0adc8f4eb7abbd8b"},
    {"annotated-ecg/ludb_154.csv", "bae1be722b6a8ffb"},
    {"annotated-ecg/ludb_156.csv", "868329073a76d895"},
    {"annotated-ecg/ludb_157.csv", "f008fd8e3ef2165a"},
    {"annotated-ecg/ludb_161.csv", "767a8e98d0a0fe7d"},
    {"annotated-ecg/ludb_162.csv", "6141bb18b0340fec"},
    {"annotated-ecg/ludb_164.csv", "59feba7e1c852597"},
    {"annotated-ecg/ludb_176.csv", "e8dd38559fabcb7a"},
    {"annotated-ecg/ludb_178.csv", "591ed475eae2029d"},
    {"annotated-ecg/ludb_183.csv", "6a8911828e9a5289"},
    {"annotated-ecg/ludb_185.csv", "75fb716539308a8d"},
    {"annotated-ecg/ludb_197.csv", "7fc4f5c7e6571cb0"},
  };
  return digests;
}

TEST(WholeMeasurementDigest, EveryRealEcgKeepsItsResultsAndConclusion) {
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  ConclusionEngine engine(test::authoredKnowledgeBase());
  const ConclusionInputs inputs;
  const analysis::AnalysisStages stages = stagesWithConclusion(engine, inputs, analysis::defaultStages());
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  ASSERT_EQ(files.size(), 80u);
  const bool print = std::getenv("TALVESK_PRINT_DIGESTS") != nullptr;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    ASSERT_TRUE(ecg) << error;
    auto record = test::recordFrom(*ecg);
    auto wa = analysis::makeWorkArea();  // fresh, so every table starts from zero
    wa->DataPath = tmp.path();
    analysis::AnalyseStudy(*wa, record, nullptr, stages);
    wa->ZaklFile.close();
    wa->DomFile.close();
    const std::string key = file.parent_path().filename().string() + "/" + file.filename().string();
    const std::string digest = wholeMeasurementDigest(*wa);
    if (print) {
      std::printf("    {\"%s\", \"%s\"},\n", key.c_str(), digest.c_str());
      continue;
    }
    const auto it = recordedDigests().find(key);
    ASSERT_NE(it, recordedDigests().end()) << key;
    EXPECT_EQ(digest, it->second) << key;
  }
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::conclusion
