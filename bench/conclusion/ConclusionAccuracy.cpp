// The accuracy of the automatic conclusion on real ECGs: for each record the
// clinicians' labels beside the program's statements, then per statement how
// many labelled records it found, missed, and how often it was stated without
// the label. It measures with the program's own stages, so it shows what the
// whole measurement and the authored rule set give together; a miss or a
// false statement is a lead to a fault in either, never a reason to bend a
// published criterion to these records. Each record is measured as the work
// place measures a study: its leads in the stored form and its patient's age
// and sex from the .json.
//
//   conclusion_accuracy [folder ...]   (default: the test data's real-ecg and annotated-ecg)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "AnalysisFixtures.h"
#include "RealEcg.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "conclusion/Conclusion.h"
#include "conclusion/KbSource.h"
#include "core/Paths.h"

namespace {

using namespace talvesk;
namespace fs = std::filesystem;

struct Statement {
  const char* name;
  std::set<std::string> tags;  // labels that mean it
  std::set<int> answers;       // conclusion codes that state it
};

const std::vector<Statement>& statements() {
  static const std::vector<Statement> s = {
      {"atrial fibrillation", {"AFIB", "AF"}, {35, 110}},
      {"atrial flutter", {"AFLT"}, {48, 49, 55}},
      {"complete LBBB", {"LBBB", "CLBBB"}, {25}},
      {"complete RBBB", {"RBBB", "CRBBB"}, {24}},
      {"AV block I", {"IAVB"}, {104}},
      {"sinus bradycardia", {"SB"}, {46}},
      {"sinus tachycardia", {"STACH"}, {34}},
      // Further labels of these records with a statement of their own.
      // The label is an axis beyond -30 degrees: the marked deviation.
      {"left axis deviation", {"LAD"}, {105}},
      {"LVH", {"LVH", "LVHV"}, {17}},
      {"incomplete RBBB", {"IRBBB"}, {73}},
      {"LAFB", {"LAFB"}, {99}},
      {"SV premature beats", {"PAC"}, {56}},
      {"V premature beats", {"PVC"}, {59}},
      {"sinus arrhythmia", {"SARRH"}, {8}},
      {"long QT", {"LQT"}, {39}},
  };
  return s;
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
  if (folders.empty()) folders = {fs::path(TALVESK_TEST_DATA_DIR) / "real-ecg", fs::path(TALVESK_TEST_DATA_DIR) / "annotated-ecg"};

  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  std::vector<std::string> errors;
  if (!conclusion::compileKnowledgeBase(TALVESK_KB_SOURCE, (tmp / "US").string(), errors)) {
    for (const auto& e : errors) std::cerr << e << "\n";
    return 1;
  }
  const conclusion::KnowledgeBase kb = conclusion::LoadKnowledgeBase(tmp / "US");
  conclusion::ConclusionEngine engine(kb);
  const conclusion::ConclusionInputs inputs;
  const auto stages = conclusion::stagesWithConclusion(engine, inputs);
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();

  struct Tally {
    int labelled = 0, found = 0, missed = 0, falseStated = 0;
  };
  std::vector<Tally> tallies(statements().size());
  int records = 0, refused = 0;
  std::printf("%-14s %-5s %-32s %s\n", "record", "grade", "labels", "statements");
  for (const auto& folder : folders) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".csv") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string error;
      const auto ecg = test::loadRealEcgCsv(file, &error);
      if (!ecg) {
        std::cerr << file << ": " << error << "\n";
        continue;
      }
      auto record = test::recordFrom(*ecg, ++records);
      analysis::AnalyseStudy(*wa, record, nullptr, stages);
      const auto tags = test::loadRealEcgLabels(file);
      std::vector<std::string> stated;
      std::set<int> codes;
      for (int k = 1; k <= 10; ++k) {
        const int code = wa->ConclusionResult[static_cast<std::size_t>(k)];
        if (code == 0) continue;
        codes.insert(code);
        stated.push_back(static_cast<std::size_t>(code) <= kb.answers.size() ? kb.answers[static_cast<std::size_t>(code - 1)].shortName
                                                                             : std::to_string(code));
      }
      if (wa->AnalysisFailed) {
        ++refused;
        stated = {"(отказ)"};
      } else if (stated.empty()) {
        stated = {"(нет утверждений)"};
      }
      std::printf("%-14s %-5d %-32s %s\n", ecg->name.c_str(), wa->ConclusionResult[0], joined(tags, " ").c_str(),
                  joined(stated, ", ").c_str());
      for (std::size_t i = 0; i < statements().size(); ++i) {
        const auto& s = statements()[i];
        const bool label = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return s.tags.count(t) > 0; });
        const bool said = std::any_of(codes.begin(), codes.end(), [&](int c) { return s.answers.count(c) > 0; });
        auto& t = tallies[i];
        t.labelled += label;
        t.found += label && said;
        t.missed += label && !said;
        t.falseStated += !label && said;
      }
    }
  }
  std::printf("\n%d records, %d refused\n\n%-22s %9s %6s %7s %6s\n", records, refused, "statement", "labelled", "found",
              "missed", "false");
  for (std::size_t i = 0; i < statements().size(); ++i) {
    const auto& t = tallies[i];
    std::printf("%-22s %9d %6d %7d %6d\n", statements()[i].name, t.labelled, t.found, t.missed, t.falseStated);
  }
  paths::overrideProgramDir({});
  return 0;
}
