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
    {"real-ecg/cinc_E07500.csv", "a2c7cd1a8f91681c"},
    {"real-ecg/cinc_E07501.csv", "a77cb149e58bcd69"},
    {"real-ecg/cinc_E07502.csv", "d148d976e4d65161"},
    {"real-ecg/cinc_E07503.csv", "e787f8c7b3a1073e"},
    {"real-ecg/cinc_E07504.csv", "7f97739bb0031369"},
    {"real-ecg/cinc_E07505.csv", "d62352c7843a412b"},
    {"real-ecg/cinc_E07506.csv", "ff10ceff91bad4dc"},
    {"real-ecg/cinc_E07507.csv", "c02396699f83eeb2"},
    {"real-ecg/cinc_E07508.csv", "b5751807b3747448"},
    {"real-ecg/cinc_E07509.csv", "bd466f7f6ad2e1df"},
    {"real-ecg/cinc_E07510.csv", "bd466f7f6ad2e1df"},
    {"real-ecg/cinc_E07511.csv", "cfbbf05ccaae4d7a"},
    {"real-ecg/cinc_E07512.csv", "4e0c17f6e6e7e2a8"},
    {"real-ecg/cinc_E07513.csv", "62b7b4dcea7d2ec2"},
    {"real-ecg/cinc_E07514.csv", "da60c2c875a7102d"},
    {"real-ecg/cinc_E07515.csv", "8105670805b9a227"},
    {"real-ecg/cinc_E07516.csv", "bd0ba804487aaca1"},
    {"real-ecg/cinc_E07517.csv", "d3d445e79f951369"},
    {"real-ecg/cinc_E07518.csv", "9756ba3d0bb6b63f"},
    {"real-ecg/cinc_E07519.csv", "f941400a2b79d965"},
    {"real-ecg/cinc_JS20000.csv", "ebd88f1a591f2ffa"},
    {"real-ecg/cinc_JS20001.csv", "59cb31a8e826f9b5"},
    {"real-ecg/cinc_JS20002.csv", "63da783663c6457b"},
    {"real-ecg/cinc_JS20003.csv", "05d93170ad670b15"},
    {"real-ecg/cinc_JS20004.csv", "af1ec171d7ccbcce"},
    {"real-ecg/cinc_JS20005.csv", "6bb29339c0394a22"},
    {"real-ecg/cinc_JS20006.csv", "d088b6d989933b77"},
    {"real-ecg/cinc_JS20007.csv", "a1982c65268f9e71"},
    {"real-ecg/cinc_JS20008.csv", "b24e55223d1edbf8"},
    {"real-ecg/cinc_JS20009.csv", "7c7bfb76db4f03cd"},
    {"real-ecg/cinc_JS20010.csv", "73046bb6ca52f1e0"},
    {"real-ecg/cinc_JS20011.csv", "37cd45fbed273a37"},
    {"real-ecg/cinc_JS20012.csv", "d79cf553c3523ad5"},
    {"real-ecg/cinc_JS20013.csv", "5cb9548ba123b10a"},
    {"real-ecg/cinc_JS20014.csv", "85a9640b01b81019"},
    {"real-ecg/cinc_JS20015.csv", "e8fbc63cd33ce1b9"},
    {"real-ecg/cinc_JS20016.csv", "f23d0a95eb25cc63"},
    {"real-ecg/cinc_JS20017.csv", "a9c8f596a721f8ad"},
    {"real-ecg/cinc_JS20018.csv", "f604bacd4db4f125"},
    {"real-ecg/cinc_JS20019.csv", "4cabd29176173cd5"},
    {"annotated-ecg/ludb_016.csv", "df4eafd8543ae102"},
    {"annotated-ecg/ludb_018.csv", "8f0d8ea5893bea6e"},
    {"annotated-ecg/ludb_025.csv", "19f36a6e24cc7709"},
    {"annotated-ecg/ludb_031.csv", "898c4e006efc76ba"},
    {"annotated-ecg/ludb_032.csv", "74686a08c6c56bf7"},
    {"annotated-ecg/ludb_036.csv", "2fc7cef3d006497f"},
    {"annotated-ecg/ludb_043.csv", "2bddc915d7ace36f"},
    {"annotated-ecg/ludb_046.csv", "64e45dbcb484dff2"},
    {"annotated-ecg/ludb_048.csv", "8cb81263c9be1220"},
    {"annotated-ecg/ludb_058.csv", "664a90895d6a438d"},
    {"annotated-ecg/ludb_065.csv", "89e98da50d3c27a1"},
    {"annotated-ecg/ludb_075.csv", "d6d882b2885f754a"},
    {"annotated-ecg/ludb_079.csv", "ca4920468da7ed17"},
    {"annotated-ecg/ludb_080.csv", "4c46a34cb3905ab1"},
    {"annotated-ecg/ludb_081.csv", "2530f640de6628b2"},
    {"annotated-ecg/ludb_082.csv", "f2ed376bde8b863e"},
    {"annotated-ecg/ludb_085.csv", "e377bee636758d85"},
    {"annotated-ecg/ludb_097.csv", "e7916a81cf5dcab8"},
    {"annotated-ecg/ludb_098.csv", "2cda79ee804a32bb"},
    {"annotated-ecg/ludb_100.csv", "b4e6d15b4d2a9ccf"},
    {"annotated-ecg/ludb_102.csv", "80a955245d271a56"},
    {"annotated-ecg/ludb_119.csv", "979d2d060ea8b6cb"},
    {"annotated-ecg/ludb_126.csv", "d0236270c8f27176"},
    {"annotated-ecg/ludb_128.csv", "d4b7a42ea24278d3"},
    {"annotated-ecg/ludb_135.csv", "61953dafb72f9b15"},
    {"annotated-ecg/ludb_138.csv", "1f16a55560db7480"},
    {"annotated-ecg/ludb_141.csv", "a65472e129bfcb60"},
    {"annotated-ecg/ludb_146.csv", "393e14b30aeb445a"},
    {"annotated-ecg/ludb_149.csv", "fe6e47a27f897249"},
    {"annotated-ecg/ludb_154.csv", "d22937943737ab8e"},
    {"annotated-ecg/ludb_156.csv", "e9b781707ed20233"},
    {"annotated-ecg/ludb_157.csv", "4bfcf97a5a44fdd8"},
    {"annotated-ecg/ludb_161.csv", "6f36ea6efe8f4488"},
    {"annotated-ecg/ludb_162.csv", "4d31de5a0b14472b"},
    {"annotated-ecg/ludb_164.csv", "42d387dd5299ef94"},
    {"annotated-ecg/ludb_176.csv", "5f3c5ecc8f9cf892"},
    {"annotated-ecg/ludb_178.csv", "423d51218ec3997a"},
    {"annotated-ecg/ludb_183.csv", "bdf52a89679ecf91"},
    {"annotated-ecg/ludb_185.csv", "ffe6a664a4f200fa"},
    {"annotated-ecg/ludb_197.csv", "6f969fa46cb7b107"},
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
