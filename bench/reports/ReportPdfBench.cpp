// Prints a protocol (forty text lines) and the 12-lead page of a 10-s study
// to a PDF at 600 dpi and reports the time in milliseconds; the goal is 300.

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "reports/EcgPageDrawing.h"

using namespace talvesk;
using namespace talvesk::reports;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TPacientInfo r;
  r.LeadList[0] = 12;
  r.setSamplesPerLead(2500);
  r.PacientNum = 1;
  r.setFIO("Петров Петр Петрович");
  // A beat a second: a 1.2 mV R wave on a gentle wander.
  for (int lead = 1; lead <= 12; ++lead)
    for (int i = 0; i < 2500; ++i) {
      const int phase = i % 250;
      const double r_wave = phase >= 100 && phase < 110 ? 120.0 * (1 - std::abs(phase - 105) / 5.0) : 0;
      r.WorkSamples().at(lead, i) = static_cast<std::int16_t>(r_wave + 10 * std::sin(i / 300.0) * (lead % 3));
    }
  QTemporaryDir dir;
  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    ReportDocument doc;
    for (int i = 0; i < 40; ++i) doc.addParagraph("ЧСС 60 уд/мин, PQ 0.16 с, QRS 0.08 с, QT 0.38 с", i % 3, 0);
    EcgPageOptions o;
    o.metrics = PageMetrics{600, 600, 210.0, true};
    PrintEcgPages(doc, r, MaskPair{}, o);
    if (!SaveReportPdf(doc, dir.filePath(QStringLiteral("bench.pdf")), true, 600)) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("protocol + 12-lead page to PDF: median %.1f ms (best %.1f, goal 300)\n", ms[ms.size() / 2], ms[0]);
  return 0;
}
