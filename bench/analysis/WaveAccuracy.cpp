// The measurement of stages 1 to 3 beside the cardiologists' wave marks of the
// annotated ECGs: per record and in total the differences (program minus
// cardiologists, ms) of the global P duration, PR, QRS and QT, with mean and
// SD. A record far off is a lead to a fault in the code, never a reason to bend
// a threshold to these records.
//
// The cardiologists' global boundaries of a beat are the earliest onset and
// the latest offset over the leads; the program's are the column points of
// each normal cycle (QRS onset 6, QRS end 13, P onset 1, T end Xt) and, for
// the P duration, the averaged P duration of the leads (the median over the
// usable leads). Each value is the median over the beats.
//
//   wave_accuracy [folder]   (default: the test data's annotated-ecg)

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

// Global marks of each beat: the QRS of the lead with most QRS marks, joined
// with the other leads' QRS, P and T marks that belong to it.
Values cardiologists(const std::array<test::LeadWaveMarks, 12>& marks) {
  int ref = 0;
  for (int l = 1; l < 12; ++l)
    if (marks[l].qrs.size() > marks[ref].qrs.size()) ref = l;
  std::array<std::vector<double>, 4> per;
  for (const auto& q : marks[ref].qrs) {
    int qOn = q.onset, qOff = q.offset, pOn = 0, pOff = 0, tOff = 0;
    for (const auto& lead : marks) {
      for (const auto& o : lead.qrs)
        if (std::abs(o.onset - q.onset) <= 30) qOn = std::min(qOn, o.onset), qOff = std::max(qOff, o.offset);
    }
    for (const auto& lead : marks) {
      for (const auto& p : lead.p)
        if (p.offset <= qOn + 5 && p.onset > qOn - 120) pOn = pOn ? std::min(pOn, p.onset) : p.onset, pOff = std::max(pOff, p.offset);
      for (const auto& t : lead.t)
        if (t.onset >= qOff - 10 && t.offset < qOn + 200) tOff = std::max(tOff, t.offset);
    }
    if (pOn) per[0].push_back(pOff - pOn), per[1].push_back(qOn - pOn);
    per[2].push_back(qOff - qOn);
    if (tOff) per[3].push_back(tOff - qOn);
  }
  Values v;
  for (int i = 0; i < 4; ++i)
    if (auto m = median(per[i])) v[i] = *m * kMsPerSample;
  return v;
}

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

std::string show(const std::optional<double>& v) {
  char b[16];
  if (!v) return "     -";
  std::snprintf(b, sizeof b, "%6.0f", *v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path folder = test::annotatedEcgDir();
  for (int i = 1; i < argc; ++i) folder = argv[i];
  test::TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  auto wa = analysis::makeWorkArea();
  wa->DataPath = tmp.path();
  std::array<std::vector<double>, 4> diffs;
  std::printf("%-10s %s\n", "record", "  P prog/card/diff   PR prog/card/diff  QRS prog/card/diff   QT prog/card/diff");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".csv") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int refused = 0;
  for (const auto& file : files) {
    std::string error;
    const auto ecg = test::loadRealEcgCsv(file, &error);
    const auto marks = test::loadWaveMarks(file, &error);
    if (!ecg || !marks) {
      std::printf("%-10s %s\n", file.stem().c_str(), error.c_str());
      continue;
    }
    auto record = test::recordFrom(*ecg);
    analysis::LoadAnalysisRecord(*wa, record, true, false);
    analysis::RunMeasurement(*wa);
    const Values card = cardiologists(*marks);
    if (wa->AnalysisFailed) {
      ++refused;
      std::printf("%-10s refused:%s\n", ecg->name.c_str(), test::readCp1251(tmp / "t_zakl.txt").c_str());
      continue;
    }
    const Values prog = program(*wa);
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
  std::printf("\n%-10s %5s %8s %8s\n", "interval", "n", "mean", "SD");
  for (int i = 0; i < 4; ++i) {
    const auto& d = diffs[i];
    double mean = 0, sd = 0;
    for (double x : d) mean += x;
    if (!d.empty()) mean /= d.size();
    for (double x : d) sd += (x - mean) * (x - mean);
    if (d.size() > 1) sd = std::sqrt(sd / (d.size() - 1));
    std::printf("%-10s %5zu %8.1f %8.1f\n", kNames[i], d.size(), mean, sd);
  }
  std::printf("refused: %d of %zu\n", refused, files.size());
  paths::overrideProgramDir({});
  return 0;
}
