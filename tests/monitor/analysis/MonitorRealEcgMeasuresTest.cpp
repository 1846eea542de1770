// Every real ECG through the live analysis at 200 per second beside the work
// place's own measurement of the same record (stored form, the patient's age
// and sex). The printed table is a check on the window's QRS, PQ and QT, not
// a target: the test asserts only what must hold of any measurement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "MonitorSignals.h"
#include "StoredForm.h"
#include "TestSupport.h"
#include "analysis/MeasurementDriver.h"
#include "core/ErrorLog.h"
#include "core/Paths.h"
#include "monitor/analysis/MonitorFeeding.h"

namespace talvesk::test {
namespace {

// Means over the windows of a record that measured the value (seconds).
struct LiveMeans {
  double qrs = 0, pq = 0, qt = 0, windowPq = 0, windowQrs = 0;
  int nQrs = 0, nPq = 0, nQt = 0, nWindowPq = 0, nWindowQrs = 0, windows = 0;
};

// The window marks give the QRS (onset to end), the PQ (P onset to QRS
// onset, when a P onset was found) and the QT (QRS onset to T end).
LiveMeans liveMeasures(const std::array<std::vector<std::int16_t>, 12>& leads, int leadCount) {
  auto a = newWorkArea(leadCount);
  const auto shown = monitorLeads(leadCount);
  std::vector<std::int16_t> selection(shown.size());
  LiveMeans m;
  const int n = static_cast<int>(leads[0].size());
  for (int i = 1; i <= n; ++i) {
    for (std::size_t r = 0; r < shown.size(); ++r)
      selection[r] = leads[static_cast<std::size_t>(shown[r] - 1)][static_cast<std::size_t>(i - 1)];
    monitor::PutMonitorSelection(*a, selection);
    if (i % 800 != 0) continue;
    ++m.windows;
    monitor::AnalyzeWindow(*a);
    if (a->MonitorAnalysisFailed != 0) continue;
    const auto& k = a->CycleMarksMean;
    if (k[2] > k[1]) {
      m.qrs += (k[2] - k[1]) / 200.0;
      ++m.nQrs;
    }
    if (k[0] != k[1] - 20 && k[1] > k[0]) {
      m.pq += (k[1] - k[0]) / 200.0;
      ++m.nPq;
    }
    if (k[4] > k[1]) {
      m.qt += (k[4] - k[1]) / 200.0;
      ++m.nQt;
    }
    // Stage 4's PQ of the window and its widest QRS of a lead (seconds).
    if (a->LeadParams(0, 25) > 0) {
      m.windowPq += a->LeadParams(0, 25);
      ++m.nWindowPq;
    }
    float widest = 0;
    for (int l = 1; l <= leadCount; ++l) widest = std::max(widest, a->LeadParams(l, 28));
    if (widest > 0) {
      m.windowQrs += widest;
      ++m.nWindowQrs;
    }
  }
  return m;
}

struct StationMeasures {
  double qrs = 0, pq = 0, qt = 0;
};

StationMeasures stationMeasures(const RealEcg& ecg, const std::filesystem::path& dataPath) {
  auto record = recordFrom(ecg);
  auto wa = analysis::makeWorkArea();
  wa->DataPath = dataPath;
  analysis::AnalyseStudy(*wa, record, nullptr);
  StationMeasures s;
  s.qrs = wa->Qs00 / 250.0;
  s.qt = wa->RecordQT;
  double sum = 0;
  int n = 0;
  for (int c = 1; c <= analysis::cycleCount(*wa, 1); ++c)
    if (wa->Dpq(1, c) > 0) {
      sum += wa->Dpq(1, c);
      ++n;
    }
  s.pq = n > 0 ? sum / n : 0;
  return s;
}

double mean(double sum, int n) { return n > 0 ? sum / n : 0; }

TEST(MonitorRealEcgMeasures, WindowBesideTheWorkstationPerRecordAndInTotal) {
  TempDir tmp;
  paths::overrideProgramDir(tmp.path());
  MyExceptionLog().Open(tmp.path() / "Errors.log");
  std::vector<std::filesystem::path> files = realEcgFiles();
  const auto annotated = annotatedEcgFiles();
  files.insert(files.end(), annotated.begin(), annotated.end());
  ASSERT_GE(files.size(), 80u);

  std::printf("%-24s %5s | %6s %6s %6s %6s %6s | %6s %6s %6s  (seconds; live 12 leads, mean of windows: marks, "
              "then stage 4's widest lead QRS4 and window PQ4 | the workstation)\n",
              "record", "win", "QRS", "PQ", "QT", "QRS4", "PQ4", "QRS", "PQ", "QT");
  double dQrs = 0, dPq = 0, dQt = 0, dQrs4 = 0, dPq4 = 0;
  int nQrs = 0, nPq = 0, nQt = 0, nQrs4 = 0, nPq4 = 0, measured = 0;
  for (const auto& file : files) {
    std::string error;
    const auto loaded = loadRealEcgCsv(file, &error);
    ASSERT_TRUE(loaded.has_value()) << error;
    const StationMeasures s = stationMeasures(*loaded, tmp.path());
    const LiveMeans m = liveMeasures(at200(storedForm(*loaded)), 12);
    const double qrs = mean(m.qrs, m.nQrs), pq = mean(m.pq, m.nPq), qt = mean(m.qt, m.nQt);
    const double qrs4 = mean(m.windowQrs, m.nWindowQrs), pq4 = mean(m.windowPq, m.nWindowPq);
    std::printf("%-24s %2d/%2d | %6.3f %6.3f %6.3f %6.3f %6.3f | %6.3f %6.3f %6.3f\n", file.filename().string().c_str(),
                m.nQrs, m.windows, qrs, pq, qt, qrs4, pq4, s.qrs, s.pq, s.qt);
    if (m.nWindowQrs > 0 && s.qrs > 0) {
      dQrs4 += std::fabs(qrs4 - s.qrs);
      ++nQrs4;
    }
    if (m.nWindowPq > 0 && s.pq > 0) {
      dPq4 += std::fabs(pq4 - s.pq);
      ++nPq4;
    }
    if (m.nQrs > 0) ++measured;
    // Durations the live analysis gives lie inside the window.
    EXPECT_LT(qrs, 0.4);
    EXPECT_LT(qt, 1.0);
    if (m.nQrs > 0 && s.qrs > 0) {
      dQrs += std::fabs(qrs - s.qrs);
      ++nQrs;
    }
    if (m.nPq > 0 && s.pq > 0) {
      dPq += std::fabs(pq - s.pq);
      ++nPq;
    }
    if (m.nQt > 0 && s.qt > 0) {
      dQt += std::fabs(qt - s.qt);
      ++nQt;
    }
  }
  std::printf("total: %d of %zu records measured live; mean |live - workstation|: QRS %.3f s (%d), PQ %.3f s (%d), "
              "QT %.3f s (%d); stage 4's window QRS %.3f s (%d), PQ %.3f s (%d)\n",
              measured, files.size(), mean(dQrs, nQrs), nQrs, mean(dPq, nPq), nPq, mean(dQt, nQt), nQt,
              mean(dQrs4, nQrs4), nQrs4, mean(dPq4, nPq4), nPq4);
  paths::overrideProgramDir({});
  EXPECT_GT(measured, 0);
}

}  // namespace
}  // namespace talvesk::test
