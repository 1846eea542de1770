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

// Feeds everything into one running digest, so the order of the calls is part of the result:
// moving, adding or dropping a line changes every recorded value. The two text files are read back
// from DataPath, so the caller must have closed them first.
std::string wholeMeasurementDigest(const analysis::WorkArea& wa) {
  test::ByteDigest d;
  // The results go in as their serialized bytes, so a change of the stored format alters the
  // digest even when the measured values stay the same.
  const analysis::ResultsBytes results = analysis::serializeResults(analysis::currentResults(wa));
  d.add(results.data(), results.size());
  d.add(test::readFile(wa.DataPath / "t_zakl.txt"));
  d.add(test::readFile(wa.DataPath / "t_dom.txt"));
  // The conclusion codes are added as well as the text, so a changed code shows up even if the
  // wording stays the same.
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
  // Goes through pointers so that the tables are not copied. The braces need one common type,
  // which is why tables of another type have calls of their own.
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
  // Each value goes in as the raw bytes of a 16-bit integer, so its width and byte order are part
  // of the digest. Widening one of these fields needs care, because the list would have to change
  // type with it.
  for (const std::int16_t v : {wa.R_R, wa.NormalRR, wa.Css, wa.micss, wa.macss, wa.Ekstr, wa.trepet, wa.TypicalQT})
    d.add(&v, sizeof v);
  // Added so that a measurement that was refused differs from one that was completed, even where
  // their tables agree.
  d.add(&wa.AnalysisFailed, sizeof wa.AnalysisFailed);
  return d.hex();
}

// Recorded from the measurement as it stood when the digest was introduced.
const std::map<std::string, std::string>& recordedDigests() {
  // Keyed by directory and file name, the same form the test builds for each recording. Being
  // static, the map is built on the first call, and later calls return the same object, so
  // iterators from separate calls can be compared.
  static const std::map<std::string, std::string> digests = {
    {"real-ecg/cinc_E07500.csv", "71e097c4444dce3b"},
    {"real-ecg/cinc_E07501.csv", "3f5f7b84d67fcabf"},
    {"real-ecg/cinc_E07502.csv", "110c24578b8bddc2"},
    {"real-ecg/cinc_E07503.csv", "4ca2a4931183e278"},
    {"real-ecg/cinc_E07504.csv", "7f97739bb0031369"},
    {"real-ecg/cinc_E07505.csv", "52127f0cf6d373c2"},
    {"real-ecg/cinc_E07506.csv", "ff10ceff91bad4dc"},
    {"real-ecg/cinc_E07507.csv", "32904e3caa75f4dc"},
    {"real-ecg/cinc_E07508.csv", "aa12168374f6a2e9"},
    {"real-ecg/cinc_E07509.csv", "563dd96c57cae425"},
    {"real-ecg/cinc_E07510.csv", "563dd96c57cae425"},
    {"real-ecg/cinc_E07511.csv", "dc08f753526a2a10"},
    {"real-ecg/cinc_E07512.csv", "502a23a1549c7086"},
    {"real-ecg/cinc_E07513.csv", "aabdeec552b81a0b"},
    {"real-ecg/cinc_E07514.csv", "12725d042844cd38"},
    {"real-ecg/cinc_E07515.csv", "8105670805b9a227"},
    {"real-ecg/cinc_E07516.csv", "bd0ba804487aaca1"},
    {"real-ecg/cinc_E07517.csv", "2c2bedf291506cc2"},
    {"real-ecg/cinc_E07518.csv", "9756ba3d0bb6b63f"},
    {"real-ecg/cinc_E07519.csv", "b94021395eb79c62"},
    {"real-ecg/cinc_JS20000.csv", "f7e1a0f7591b4332"},
    {"real-ecg/cinc_JS20001.csv", "9b9a30bec47b964f"},
    {"real-ecg/cinc_JS20002.csv", "790664bc51343a33"},
    {"real-ecg/cinc_JS20003.csv", "cb75719b3b24199e"},
    {"real-ecg/cinc_JS20004.csv", "af1ec171d7ccbcce"},
    {"real-ecg/cinc_JS20005.csv", "7f3c7e387d3c5aed"},
    {"real-ecg/cinc_JS20006.csv", "bcbac7654619be46"},
    {"real-ecg/cinc_JS20007.csv", "ecb378ec7437a9c3"},
    {"real-ecg/cinc_JS20008.csv", "b24e55223d1edbf8"},
    {"real-ecg/cinc_JS20009.csv", "af3e3825cb6b5878"},
    {"real-ecg/cinc_JS20010.csv", "f5925737782629c1"},
    {"real-ecg/cinc_JS20011.csv", "37cd45fbed273a37"},
    {"real-ecg/cinc_JS20012.csv", "87330143dbe15d90"},
    {"real-ecg/cinc_JS20013.csv", "fb89b1c057633286"},
    {"real-ecg/cinc_JS20014.csv", "023b58d9fec32595"},
    {"real-ecg/cinc_JS20015.csv", "ee43d753b8e1ecea"},
    {"real-ecg/cinc_JS20016.csv", "a14987aba5890ca3"},
    {"real-ecg/cinc_JS20017.csv", "b48c7951966c9e67"},
    {"real-ecg/cinc_JS20018.csv", "35621e0dfa310590"},
    {"real-ecg/cinc_JS20019.csv", "f6cd9102baec2393"},
    {"annotated-ecg/ludb_016.csv", "df4eafd8543ae102"},
    {"annotated-ecg/ludb_018.csv", "8f0d8ea5893bea6e"},
    {"annotated-ecg/ludb_025.csv", "315a27eafd1f8e25"},
    {"annotated-ecg/ludb_031.csv", "ba0da78fc9ba8b08"},
    {"annotated-ecg/ludb_032.csv", "74686a08c6c56bf7"},
    {"annotated-ecg/ludb_036.csv", "2fc7cef3d006497f"},
    {"annotated-ecg/ludb_043.csv", "2bddc915d7ace36f"},
    {"annotated-ecg/ludb_046.csv", "1a3ff6702e0b6c73"},
    {"annotated-ecg/ludb_048.csv", "2703a32f388ffdbe"},
    {"annotated-ecg/ludb_058.csv", "664a90895d6a438d"},
    {"annotated-ecg/ludb_065.csv", "541e8393e66a35d5"},
    {"annotated-ecg/ludb_075.csv", "d6d882b2885f754a"},
    {"annotated-ecg/ludb_079.csv", "092546fcbe4332f7"},
    {"annotated-ecg/ludb_080.csv", "7f5e1d9008f0a8ba"},
    {"annotated-ecg/ludb_081.csv", "307984bba118e884"},
    {"annotated-ecg/ludb_082.csv", "0f2788c4e24c2d78"},
    {"annotated-ecg/ludb_085.csv", "f246b5e2435fbf3c"},
    {"annotated-ecg/ludb_097.csv", "1739adac2dc77fab"},
    {"annotated-ecg/ludb_098.csv", "2cda79ee804a32bb"},
    {"annotated-ecg/ludb_100.csv", "b22528b3d85a8244"},
    {"annotated-ecg/ludb_102.csv", "80a955245d271a56"},
    {"annotated-ecg/ludb_119.csv", "979d2d060ea8b6cb"},
    {"annotated-ecg/ludb_126.csv", "4de5c3b9f0f4adb1"},
    {"annotated-ecg/ludb_128.csv", "6a82521fab82c99c"},
    {"annotated-ecg/ludb_135.csv", "61953dafb72f9b15"},
    {"annotated-ecg/ludb_138.csv", "af6233d4186e1702"},
    {"annotated-ecg/ludb_141.csv", "a65472e129bfcb60"},
    {"annotated-ecg/ludb_146.csv", "28561790e200ea8b"},
    {"annotated-ecg/ludb_149.csv", "fe6e47a27f897249"},
    {"annotated-ecg/ludb_154.csv", "d22937943737ab8e"},
    {"annotated-ecg/ludb_156.csv", "36b71b23b66b7679"},
    {"annotated-ecg/ludb_157.csv", "fcc8e7cbe43df66e"},
    {"annotated-ecg/ludb_161.csv", "6f36ea6efe8f4488"},
    {"annotated-ecg/ludb_162.csv", "4d31de5a0b14472b"},
    {"annotated-ecg/ludb_164.csv", "a1eeba1243e57b83"},
    {"annotated-ecg/ludb_176.csv", "5f3c5ecc8f9cf892"},
    {"annotated-ecg/ludb_178.csv", "423d51218ec3997a"},
    {"annotated-ecg/ludb_183.csv", "53ac78d507c8fc76"},
    {"annotated-ecg/ludb_185.csv", "385264a5b49fde94"},
    {"annotated-ecg/ludb_197.csv", "6f969fa46cb7b107"},
  };
  return digests;
}

// Runs each recording through the measurement and the conclusion, and compares the digest of the
// outcome with the recorded one. A mismatch tells which recording changed but not which table, so
// the cause has to be looked for from there.
TEST(WholeMeasurementDigest, EveryRealEcgKeepsItsResultsAndConclusion) {
  test::TempDir tmp;
  // The program directory points to the temporary one while the test runs, and the error log is
  // opened there too, which keeps the test's output out of the real program directory.
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  // One engine serves all recordings in turn, so anything it carried over from one conclusion to
  // the next could show up as a changed digest.
  ConclusionEngine engine(test::authoredKnowledgeBase());
  const ConclusionInputs inputs;
  // The conclusion is added to the default measurement stages. The engine and the inputs are
  // declared earlier and so outlive the stages that use them.
  const analysis::AnalysisStages stages = stagesWithConclusion(engine, inputs, analysis::defaultStages());
  std::vector<std::filesystem::path> files = test::realEcgFiles();
  const auto annotated = test::annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  // Forty recordings come from each set. Without the count, a missing data file would simply be
  // left out and the test would still pass; a new recording needs this number raised and a digest
  // recorded.
  ASSERT_EQ(files.size(), 80u);
  // Only the presence of the variable is tested, so any value, even 0, switches to printing.
  const bool print = std::getenv("TALVESK_PRINT_DIGESTS") != nullptr;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    // A file that cannot be read ends the test here with the loader's message, before the empty
    // result is used.
    ASSERT_TRUE(ecg) << error;
    auto record = test::recordFrom(*ecg);
    auto wa = analysis::makeWorkArea();  // fresh, so every table starts from zero
    wa->DataPath = tmp.path();
    analysis::AnalyseStudy(*wa, record, nullptr, stages);
    // Closing writes out any text still buffered. Both files are read again by name for the
    // digest, which would otherwise cover only part of them.
    wa->ZaklFile.close();
    wa->DomFile.close();
    // The directory name is kept in the key so that files of the two sets cannot collide, while
    // the path above it, which differs between machines, is left out.
    const std::string key = file.parent_path().filename().string() + "/" + file.filename().string();
    const std::string digest = wholeMeasurementDigest(*wa);
    // In this mode each line comes out in the form of an entry of the map above, ready to be
    // pasted in, and nothing is compared, so a run that prints does not show that the digests
    // still hold.
    if (print) {
      std::printf("    {\"%s\", \"%s\"},\n", key.c_str(), digest.c_str());
      continue;
    }
    const auto it = recordedDigests().find(key);
    // Checked before the entry is read, because a recording without a digest has no value to
    // compare. This ends the test at once, while a digest that differs is reported and the
    // remaining recordings are still measured.
    ASSERT_NE(it, recordedDigests().end()) << key;
    EXPECT_EQ(digest, it->second) << key;
  }
  // The empty path lifts the override, so tests that run later in the same process do not point to
  // a directory belonging to this one.
  paths::overrideProgramDir({});
}

}  // namespace
}  // namespace talvesk::conclusion
