// Drawing a 10-second 12-lead page at 25 mm/s and 10 mm/mV into a 1920 x 1080
// image (grid, traces, captions, labels, buttons), and scrolling a 60-second
// record by 5 mm in the view that keeps its paper in tiles. The best of 30
// runs is printed against the target of one frame at 60 Hz (16 ms).
// Exit code 1 when the page misses it.

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "SyntheticEcg.h"
#include "core/PacientInfo.h"
#include "tracedraw/TracePainter.h"
#include "workplace/trace/TraceView.h"

using namespace talvesk;
using namespace talvesk::trace;

namespace {

test::SyntheticEcg ecg(int samples) {
  test::SyntheticEcgSpec spec;
  spec.samples = samples;
  spec.rr = {210};
  spec.tremor = 3;
  return test::generateSyntheticEcg(spec);
}

template <class F>
double bestMs(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f(i);
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto page = ecg(2500);
  TraceModel m;
  std::vector<int> leads;
  std::vector<std::vector<std::int16_t>> s;
  for (int l = 1; l <= 12; ++l) leads.push_back(l), s.push_back(page.leads[std::size_t(l - 1)]);
  m.loadChannels(leads, s, 250);
  m.setPictureSize(1920, 1080);
  m.setScanning(TScanning::vs1);
  QImage img(1920, 1080, QImage::Format_RGB32);
  TracePainter tp(m, TraceColours{});
  const double pageMs = bestMs(30, [&](int) {
    QPainter p(&img);
    tp.paintAll(p);
  });

  const auto longEcg = ecg(15000);
  TPacientInfo r;
  r.LeadList.fill(0);
  for (int k = 1; k <= 12; ++k) r.LeadList[std::size_t(k)] = std::int16_t(k);
  r.LeadList[15] = 1;
  r.RecordSeconds = 60;
  for (int l = 1; l <= 12; ++l)
    std::copy(longEcg.leads[std::size_t(l - 1)].begin(), longEcg.leads[std::size_t(l - 1)].end(), r.WorkSamples().lead(l).begin());
  TraceView v;
  v.resize(1920, 1095);
  v.loadPacientECG(r, 1);
  v.setScanning(TScanning::vs1);
  v.setActive(true);
  const int tilesBefore = v.tilesRendered();
  const double scrollMs = bestMs(30, [&](int i) { v.setScrollPosition(5 * (i + 1)); });
  std::printf("12-lead page, 10 s at 25 mm/s, 1920x1080: %.2f ms (target 16 ms)\n", pageMs);
  std::printf("scroll of a 60 s record by 5 mm:          %.2f ms, %d paper tiles rendered over 30 scrolls\n", scrollMs,
              v.tilesRendered() - tilesBefore);
  return pageMs <= 16.0 ? 0 : 1;
}
