// The whole measurement (stages 1 to 4) beside the cardiologists' wave marks
// of the annotated ECGs: per record and in total the differences (program
// minus cardiologists, ms) of the global P duration, PR, QRS and QT, with mean
// and SD. Then, for the diagnosed ECGs, each record's labelled rhythm beside
// the program's rhythm kind (SummaryCodes[6]) and how many agree: a record
// labelled atrial fibrillation should come out as fibrillation or flutter, a
// sinus record should not. A record far off is a lead to a fault in the code,
// never a reason to bend a threshold to these records. Each record is
// measured as the work place measures a study: its leads in the stored form
// (the container's packing, III and aVL derived on reading) and its patient's
// age and sex from the .json.
//
// The cardiologists' values are the record values that come with the marks:
// per beat the second earliest onset and the second latest offset over the
// leads, the median over the beats. The program's are the column points of
// each normal cycle (QRS onset 6, QRS end 13, P onset 1, T end Xt) and, for
// the P duration, the averaged P duration of the leads (the median over the
// usable leads). Each value is the median over the beats. The totals are
// given once more for the record values the protocol reports (TC row 0's P,
// PQ, QRS and QT): the global intervals, the medians of the column points.
//
//   wave_accuracy [annotated folder [diagnosed folder]]
//   (default: the test data's annotated-ecg and real-ecg)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "RealEcg.h"
#include "TestSupport.h"
#include "WaveMarks.h"
#include "analysis/MeasurementDriver.h"
#include "analysis/NameTables.h"
#include "analysis/RecordLoading.h"
#include "core/Paths.h"

namespace {

using namespace talvesk;
namespace fs = std::filesystem;

constexpr double kMsPerSample = 4.0;
constexpr const char* kNames[4] = {"P", "PR", "QRS", "QT"};

std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Values = std::array<std::optional<double>, 4>;  // ms

Values cardiologists(const test::GlobalIntervals& g) { return {g.pDuration, g.pr, g.qrs, g.qt}; }

Values program(const analysis::WorkArea& wa) {
  std::array<std::vector<double>, 4> per;
  const auto& cp = wa.ColumnPoints;
  for (int ci = 1; ci <= wa.Cikl[1]; ++ci) {
    const int r = cp.Point6(1, ci);
    if (wa.Eks(1, ci) != 0 || r <= 0) continue;
    if (cp.Point1(1, ci) > 0) per[1].push_back(r - cp.Point1(1, ci));
    if (cp.Point13(1, ci) > r) per[2].push_back(cp.Point13(1, ci) - r);
    if (wa.Xt(1, ci) > r) per[3].push_back(wa.Xt(1, ci) - r);
  }
  for (int lead = 1; lead <= 12; ++lead)
    if (wa.LeadCycleClass(lead, 0) == 0 && wa.C3(lead, 0, 24) > 0) per[0].push_back(wa.C3(lead, 0, 24) * 250.0);
  Values v;
  for (int i = 0; i < 4; ++i)
    if (auto m = median(per[i])) v[i] = *m * kMsPerSample;
  return v;
}

// The record's values as the protocol reports them (TC row 0, seconds): the
// global P, PQ, QRS and QT from the column points of the normal cycles.
Values reported(const analysis::WorkArea& wa) {
  Values v;
  const int params[4] = {24, 25, 28, 29};
  for (int i = 0; i < 4; ++i)
    if (wa.TC(0, params[i]) > 0) v[i] = std::round(1000.0 * wa.TC(0, params[i]));
  return v;
}

// Mean and SD of each interval's differences, one line each.
void totals(const std::array<std::vector<double>, 4>& diffs) {
  std::printf("%-10s %5s %8s %8s\n", "interval", "n", "mean", "SD");
  for (int i = 0; i < 4; ++i) {
    const auto& d = diffs[i];
    double mean = 0, sd = 0;
    for (double x : d) mean += x;
    if (!d.empty()) mean /= d.size();
    for (double x : d) sd += (x - mean) * (x - mean);
    if (d.size() > 1) sd = std::sqrt(sd / (d.size() - 1));
    std::printf("%-10s %5zu %8.1f %8.1f\n", kNames[i], d.size(), mean, sd);
  }
}

// The rhythm the clinicians name (the first rhythm label), "-" when none.
std::string labelledRhythm(const std::vector<std::string>& tags) {
  for (const char* rhythm : {"AFIB", "AFLT", "SR", "SB", "STACH", "SARRH", "SVTAC", "ATACH", "PACE"})
    if (std::find(tags.begin(), tags.end(), rhythm) != tags.end()) return rhythm;
  return "-";
}

// Fibrillation and flutter kinds of SummaryCodes[6].
bool fibrillationKind(int kind) { return kind == 3 || kind == 9 || kind == 12 || kind == 13; }

std::vector<fs::path> csvFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".csv") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// `text` padded with blanks to `width` characters (the rhythm names are Cyrillic).
std::string padRight(std::string text, int width) {
  int chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80 ? 1 : 0;
  if (chars < width) text.append(static_cast<std::size_t>(width - chars), ' ');
  return text;
}

// The rhythm section over the diagnosed ECGs.
void rhythms(analysis::WorkArea& wa, const fs::path& folder) {
  std::printf("\n%-12s %-6s %-28s %s\n", "record", "label", "program rhythm (code 6)", "labels");
  int fibrillation = 0, fibrillationFound = 0, sinus = 0, sinusKept = 0, refused = 0;
  for (const auto& file : csvFiles(folder)) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    if (!ecg) {
      std::printf("%-12s %s\n", file.stem().c_str(), error.c_str());
      continue;
    }
    const auto tags = test::loadRealEcgLabels(file);
    auto record = test::recordFrom(*ecg);
    analysis::LoadAnalysisRecord(wa, record, true, false);
    analysis::RunMeasurement(wa);
    const std::string label = labelledRhythm(tags);
    std::string allTags;
    for (const auto& t : tags) allTags += t + " ";
    if (wa.AnalysisFailed) {
      ++refused;
      std::printf("%-12s %-6s %-28s %s\n", ecg->name.c_str(), label.c_str(), "refused", allTags.c_str());
      continue;
    }
    const int kind = wa.SummaryCodes[6];
    const std::string program = std::to_string(kind) + " " + std::string(analysis::RhythmNames(kind).value_or("?"));
    std::string verdict;
    if (label == "AFIB") {
      ++fibrillation;
      fibrillationFound += fibrillationKind(kind) ? 1 : 0;
      verdict = fibrillationKind(kind) ? "" : "  <- fibrillation not found";
    } else if (label == "SR" || label == "SB" || label == "STACH" || label == "SARRH") {
      ++sinus;
      sinusKept += fibrillationKind(kind) ? 0 : 1;
      verdict = fibrillationKind(kind) ? "  <- fibrillation in a sinus record" : "";
    }
    std::printf("%-12s %-6s %s %s%s\n", ecg->name.c_str(), label.c_str(), padRight(program, 28).c_str(), allTags.c_str(),
                verdict.c_str());
  }
  std::printf("\nAF-labelled as fibrillation or flutter: %d of %d\n", fibrillationFound, fibrillation);
  std::printf("sinus-labelled not as fibrillation or flutter: %d of %d\n", sinusKept, sinus);
  std::printf("agree: %d of %d; refused: %d\n", fibrillationFound + sinusKept, fibrillation + sinus, refused);
}

std::string show(const std::optional<double>& v) {
  char b[16];
  if (!v) return "     -";
  std::snprintf(b, sizeof b, "%6.0f", *v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : test::annotatedEcgDir();
  const fs::path diagnosed = argc > 2 ? fs::path(argv[2]) : test::realEcgDir();
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();
  std::array<std::vector<double>, 4> diffs, reportedDiffs;
  std::printf("%-10s %s\n", "record", "  P prog/card/diff   PR prog/card/diff  QRS prog/card/diff   QT prog/card/diff");
  const std::vector<fs::path> files = csvFiles(folder);
  int refused = 0;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    const auto reference = test::loadGlobalIntervals(file, &error);
    if (!ecg || !reference) {
      std::printf("%-10s %s\n", file.stem().c_str(), error.c_str());
      continue;
    }
    auto record = test::recordFrom(*ecg);
    analysis::LoadAnalysisRecord(*wa, record, true, false);
    analysis::RunMeasurement(*wa);
    const Values card = cardiologists(*reference);
    if (wa->AnalysisFailed) {
      ++refused;
      std::printf("%-10s refused:%s\n", ecg->name.c_str(), test::readCp1251(tmp / "t_zakl.txt").c_str());
      continue;
    }
    const Values prog = program(*wa);
    const Values rep = reported(*wa);
    for (int i = 0; i < 4; ++i)
      if (rep[i] && card[i]) reportedDiffs[i].push_back(*rep[i] - *card[i]);
    std::string line;
    bool far = false;
    for (int i = 0; i < 4; ++i) {
      std::optional<double> d;
      if (prog[i] && card[i]) {
        d = *prog[i] - *card[i];
        diffs[i].push_back(*d);
        far = far || (i == 2 && std::fabs(*d) > 40) || (i == 3 && std::fabs(*d) > 60);
      }
      line += " " + show(prog[i]) + show(card[i]) + show(d);
    }
    std::printf("%-10s%s%s\n", ecg->name.c_str(), line.c_str(), far ? "  far" : "");
  }
  std::printf("\ncolumn points (stage 3) minus cardiologists\n");
  totals(diffs);
  std::printf("\nreported record values (stage 4) minus cardiologists\n");
  totals(reportedDiffs);
  std::printf("refused: %d of %zu\n", refused, files.size());
  rhythms(*wa, diagnosed);
  paths::overrideProgramDir({});
  return 0;
}
