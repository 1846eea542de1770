// What the trace view draws, measured in the picture: the calibration pulse
// is 1 mV high at the shown amplitude, also in true millimetres at a printer's
// resolution; major grid lines have their colour; the rulers read "1.00 мв";
// heart-rate labels; a release outside a button changes nothing; scrolling
// renders only the paper that came into view. The screenshots a doctor looks
// at are written to the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "../../shell/QtTestApp.h"
#include "SyntheticEcg.h"
#include "core/PacientInfo.h"
#include "tracedraw/TracePainter.h"
#include "workplace/trace/TraceView.h"

using namespace talvesk;
using namespace talvesk::trace;

namespace {

constexpr int kBar = 20;

// A synthetic 12-lead ECG at 60 beats per minute (RR 250 samples).
test::SyntheticEcg ecg(int samples) {
  test::SyntheticEcgSpec spec;
  spec.samples = samples;
  spec.rr = {250};
  return test::generateSyntheticEcg(spec);
}

void loadEcg(TraceModel& m, const test::SyntheticEcg& e) {
  std::vector<int> leads;
  std::vector<std::vector<std::int16_t>> s;
  for (int l = 1; l <= 12; ++l) leads.push_back(l), s.push_back(e.leads[std::size_t(l - 1)]);
  m.loadChannels(leads, s, 250);
}

void loadRecord(TPacientInfo& r, const test::SyntheticEcg& e) {
  r.LeadList.fill(0);
  r.LeadList[0] = 12;
  for (int k = 1; k <= 12; ++k) r.LeadList[std::size_t(k)] = std::int16_t(k);
  r.LeadList[15] = 1;
  r.RecordSeconds = e.samples / 250;
  r.PacientNum = 1234;
  r.setInputDate(std::chrono::local_days(std::chrono::year{2024} / 3 / 5) + std::chrono::hours(10));
  for (int l = 1; l <= 12; ++l) {
    std::copy(e.leads[std::size_t(l - 1)].begin(), e.leads[std::size_t(l - 1)].end(), r.WorkSamples().lead(l).begin());
    std::copy(e.leads[std::size_t(l - 1)].begin(), e.leads[std::size_t(l - 1)].end(), r.MainSamples().lead(l).begin());
  }
}

QImage render(const TraceModel& m, const TracePainter& tp) {
  QImage img(m.pictureWidth(), m.pictureHeight(), QImage::Format_RGB32);
  QPainter p(&img);
  tp.paintAll(p);
  return img;
}

// Rows from the top of `x` whose pixel is the text colour (within 60 per channel).
int whiteRunFrom(const QImage& img, int x, int y) {
  int n = 0;
  while (y + n < img.height()) {
    const QColor c = img.pixelColor(x, y + n);
    if (c.red() < 195 || c.green() < 195 || c.blue() < 195) break;
    ++n;
  }
  return n;
}

QString artefactDir() {
  const QString dir = QStringLiteral(TRACE_ARTEFACT_DIR);
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

TEST(TracePaint, CalibrationPulseIsOneMillivoltHigh) {
  test::qtApp();
  const auto e = ecg(2500);
  struct Case {
    TScanning scanning;
    double dpc;  // 0 = fitted to the width
  } const cases[] = {{TScanning::vs2, 0}, {TScanning::vs1, 0}, {TScanning::vs05, 0}, {TScanning::vs1, 300 / 2.54}};
  for (const auto& c : cases) {
    TraceModel m;
    loadEcg(m, e);
    m.ShowLeads(masks::kLimb);
    m.setPictureSize(c.dpc > 0 ? 3600 : 1920, c.dpc > 0 ? 2400 : 1080, c.dpc);
    m.setScanning(c.scanning);
    TracePainter tp(m, TraceColours{});
    const QImage img = render(m, tp);
    const ButtonRects r = tp.buttonRects(QFontMetrics(traceFont(m), &img));
    const int x = r.pulse.left() + static_cast<int>(std::round(m.pixelsPerMm()));
    const int height = whiteRunFrom(img, x, r.pulse.top()) - 1;
    EXPECT_EQ(height, std::lround(m.DotsPerCentimeter() / mvPerCm(c.scanning))) << "scanning " << int(c.scanning);
    if (c.dpc > 0) {
      EXPECT_NEAR(height / m.pixelsPerMm(), 10.0, 0.05);  // 10 mm at 10 mm/mV on the page
    }
  }
}

// The calibration pulse and the buttons beside it stand at the top left of
// the traces; the leads are laid out below them, so a beat at the very start
// of the top lead is never hidden, at any amplitude.
TEST(TracePaint, CalibrationPulseStandsClearOfTheFirstBeat) {
  test::qtApp();
  TPacientInfo r;
  loadRecord(r, ecg(2500));
  // A 2 mV R wave in lead I 0.08 s after the start.
  for (int k = 0; k < 2500; ++k) r.WorkSamples().lead(1)[std::size_t(k)] = 0;
  for (int k = 15; k <= 25; ++k) r.WorkSamples().lead(1)[std::size_t(k)] = std::int16_t(200 - 40 * std::abs(k - 20));
  for (TScanning scanning : {TScanning::vs2, TScanning::vs1}) {
    for (TLeadsMask leads : {masks::kTwelve, leadBit(1)}) {
      SCOPED_TRACE(std::to_string(int(scanning)) + " / " + std::to_string(leads));
      TraceView v;
      v.resize(1280, 700);
      v.loadPacientECG(r, 1);
      v.showLeads(leads);
      v.setScanning(scanning);
      v.setActive(true);
      const ButtonRects b = v.buttonRects();
      const int bottom = std::max({b.amplitudeMinus.bottom(), b.pulse.bottom(), b.speedLabel.bottom()});
      const TraceModel& m = v.model();
      const int base = m.pixelBaselines()[0];
      EXPECT_GT(m.levelOf(base, 200), bottom) << "the R peak lies under the buttons";
      // Nothing of the trace's colour inside the pulse's box.
      const QImage& img = v.picture();
      int traced = 0;
      for (int y = b.pulse.top(); y <= b.pulse.bottom(); ++y)
        for (int x = b.pulse.left(); x <= b.pulse.right(); ++x) {
          const QColor c = img.pixelColor(x, y);
          traced += c.red() > 200 && c.green() > 200 && c.blue() < 170 ? 1 : 0;
        }
      EXPECT_EQ(traced, 0);
    }
  }
}

// The line the printed page uses: at 25 mm/s and 10 mm/mV on 600 dpi paper a
// 1 mV spike one second after the start stands 236 dots up, 590 dots to the
// right; samples before the lead's start lie on the baseline.
TEST(TracePaint, SampleLineOnPaperKeepsMillimetres) {
  test::qtApp();
  const double dpmm = 600 / 25.4;
  std::vector<std::int16_t> lead(500, 0);
  lead[250] = 100;
  QImage img(1000, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::black, 1));
  const SamplePlacement at = paperPlacement(10, -5, 300, 25, 10, dpmm, dpmm);
  EXPECT_NEAR(at.pixelsPerSample * 250, 25 * dpmm, 1e-9);
  EXPECT_NEAR(at.pixelsPerUnit * 100, 10 * dpmm, 1e-9);
  drawSampleLine(p, lead, -5, 400, at);
  p.end();
  int top = -1, topX = -1;
  for (int y = 0; y < img.height() && top < 0; ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        top = y;
        topX = x;
        break;
      }
  EXPECT_NEAR(300 - top, std::lrint(10 * dpmm), 1);
  EXPECT_NEAR(topX, 10 + std::lrint(255 * 25 * dpmm / 250), 1);
  EXPECT_LT(qGray(img.pixel(12, 300)), 128);  // the samples before the start, drawn as 0
}

TEST(TracePaint, GridLinesHaveTheirStrength) {
  test::qtApp();
  TraceModel m;
  TraceSettings s;
  s.GridSize = 1, s.PixelPerCentimetr = 40;  // 4 pixels per millimetre exactly
  m.setSettings(s);
  m.setPictureSize(1200, 800);
  m.ShowLeads(0);
  const TraceColours colours;
  const QImage img = render(m, TracePainter(m, colours));
  auto blend = [&](int alpha) {
    auto mix = [&](int g, int b) { return b + (g - b) * alpha / 255.0; };
    return std::array<double, 3>{mix(colours.grid.red(), colours.background.red()),
                                 mix(colours.grid.green(), colours.background.green()),
                                 mix(colours.grid.blue(), colours.background.blue())};
  };
  struct Case {
    int x, y, alpha;
  } const cases[] = {
      {kBar + 400, 602, 100}, {kBar + 600, 402, 100},  // vertical lines every 10 mm
      {kBar + 422, 600, 100}, {kBar + 422, 400, 100},  // horizontal lines every 10 mm
      {kBar + 420, 602, 60},                            // 5 mm
      {kBar + 404, 602, 20}, {kBar + 408, 602, 20},     // 1 mm
      {kBar + 402, 602, 0},                             // between lines
  };
  for (const auto& c : cases) {
    const QColor got = img.pixelColor(c.x, c.y);
    const auto want = blend(c.alpha);
    EXPECT_NEAR(got.red(), want[0], 2) << c.x << "," << c.y;
    EXPECT_NEAR(got.green(), want[1], 2) << c.x << "," << c.y;
    EXPECT_NEAR(got.blue(), want[2], 2) << c.x << "," << c.y;
  }
}

TEST(TracePaint, RulerLabels) {
  test::qtApp();
  TraceModel m;
  loadEcg(m, ecg(2500));
  m.setPictureSize(1041, 800);  // 40 pixels per centimetre
  m.ShowLeads(masks::kLimb);
  struct Case {
    TScanning scanning;
    TScale scale;
    int mode, d;
    const char* text;
  } const cases[] = {
      {TScanning::vs1, TScale::hs25, 1, 40, "1.00 мв"},   {TScanning::vs2, TScale::hs25, 1, 40, "2.00 мв"},
      {TScanning::vs05, TScale::hs25, 1, 80, "1.000 мв"}, {TScanning::vs1, TScale::hs25, 2, 100, "1.00 сек"},
      {TScanning::vs1, TScale::hs50, 2, 100, "0.500 сек"},
  };
  for (const auto& c : cases) {
    m.setScanning(c.scanning);
    m.setScale(c.scale);
    EXPECT_EQ(meterLabelText(m, c.mode, c.d), QString::fromUtf8(c.text));
  }
  // The same through the view: rulers placed 1 mV apart read "1.00 мв".
  TraceView v;
  v.resize(1041, 815);
  v.model().setGraphMode(TECGGraphMode::gmFull);
  TPacientInfo r;
  loadRecord(r, ecg(2500));
  v.loadPacientECG(r, 1);
  v.showLeads(masks::kLimb);
  v.setScanning(TScanning::vs1);
  v.setActive(true);
  v.setMeterMode(1);
  v.setMeterPositions({200, 200 + static_cast<int>(std::lround(v.model().pixelsPerMillivolt()))});
  EXPECT_EQ(v.meterText(), QStringLiteral("1.00 мв"));
}

TEST(TracePaint, HeartRateLabels) {
  struct Case {
    int rr;
    TShowCSS_RR kind;
    const char* text;
  } const cases[] = {{250, TShowCSS_RR::sCSS, "60"},   {250, TShowCSS_RR::sRR, "1000"}, {250, TShowCSS_RR::sAll, "60/1000"},
                     {200, TShowCSS_RR::sAll, "75/800"}, {0, TShowCSS_RR::sAll, ""},      {250, TShowCSS_RR::sNone, ""}};
  for (const auto& c : cases) EXPECT_EQ(heartRateLabel(c.rr, c.kind), QString::fromUtf8(c.text)) << c.rr;
}

TEST(TraceView, ReleaseOutsideAButtonChangesNothing) {
  test::qtApp();
  TPacientInfo r;
  loadRecord(r, ecg(2500));
  TraceView v;
  v.resize(1041, 815);
  v.loadPacientECG(r, 1);
  v.showLeads(masks::kLimb);
  v.setActive(true);
  QSignalSpy chosen(&v, &TraceView::displayChosen);
  const QPoint plus = v.buttonRects().amplitudePlus.center() + v.pictureRect().topLeft();
  const TScanning before = v.model().Scanning();
  QTest::mousePress(&v, Qt::LeftButton, {}, plus);
  QTest::mouseRelease(&v, Qt::LeftButton, {}, plus + QPoint(0, 300));
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(v.model().Scanning(), before);
  QTest::mousePress(&v, Qt::LeftButton, {}, plus);
  QTest::mouseRelease(&v, Qt::LeftButton, {}, plus);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(v.model().Scanning(), static_cast<TScanning>(static_cast<int>(before) + 1));
  const QPoint speedPlus = v.buttonRects().speedPlus.center() + v.pictureRect().topLeft();
  QTest::mouseClick(&v, Qt::LeftButton, {}, speedPlus);
  EXPECT_EQ(v.model().Scale(), TScale::hs50);
}

TEST(TraceView, ScrollingRendersOnlyThePaperThatCameIntoView) {
  test::qtApp();
  TPacientInfo r;
  loadRecord(r, ecg(15000));  // 60 s
  TraceView v;
  v.resize(1280, 700);
  v.loadPacientECG(r, 1);
  v.setActive(true);
  ASSERT_EQ(v.model().scrollMaximum(), 1250);
  const int first = v.tilesRendered();
  EXPECT_GT(first, 3);
  // 10 mm of paper is about 50 pixels here: at most one new tile.
  v.setScrollPosition(10);
  EXPECT_LE(v.tilesRendered() - first, 1);
  const int afterOne = v.tilesRendered();
  v.setScrollPosition(0);
  EXPECT_EQ(v.tilesRendered(), afterOne);  // back: nothing to render
  // The composed picture equals a view drawn fresh at the same place.
  v.setScrollPosition(300);
  TraceView fresh;
  fresh.resize(1280, 700);
  fresh.loadPacientECG(r, 1);
  fresh.setScrollPosition(300);
  fresh.setActive(true);
  EXPECT_EQ(v.picture(), fresh.picture());
  // A change of amplitude is no scroll: the paper is drawn again.
  const int before = v.tilesRendered();
  v.setScanning(TScanning::vs1);
  EXPECT_GT(v.tilesRendered(), before);
}

TEST(TraceView, Screenshots) {
  test::qtApp();
  const auto e = ecg(2500);
  TPacientInfo r;
  loadRecord(r, e);
  CycleMarks marks;
  for (const auto& b : e.beats) marks.X6[0].push_back(b.rPeak - 1), marks.RR[0].push_back(250);
  marks.RR[0].front() = 0;  // the first cycle has no RR before it

  // Twelve leads over the whole width.
  TraceView twelve;
  twelve.resize(1920, 1080);
  twelve.loadPacientECG(r, 1);
  twelve.setShowComment(true);
  twelve.setCycleMarks(&marks);
  twelve.setShowCSS_RR(TShowCSS_RR::sAll);
  twelve.setScanning(TScanning::vs2);
  twelve.setActive(true);
  EXPECT_TRUE(twelve.picture().save(artefactDir() + "/twelve-leads.png"));

  // One lead enlarged: lead II at 5 mm/mV... 0.5 mV/cm, 25 mm/s.
  TraceView one;
  one.resize(1920, 1080);
  one.loadPacientECG(r, 1);
  one.showLeads(masks::kLeadII);
  one.setScanning(TScanning::vs05);
  one.setShowComment(true);
  one.setActive(true);
  one.setMeterMode(2);
  EXPECT_TRUE(one.picture().save(artefactDir() + "/one-lead.png"));

  // Comparison: the earlier ECG on the left, the current one on the right.
  test::SyntheticEcgSpec spec;
  spec.rr = {200};
  const auto earlier = test::generateSyntheticEcg(spec);
  TPacientInfo r2;
  loadRecord(r2, earlier);
  r2.PacientNum = 1200;
  ComparisonLink link;
  TraceView left, right;
  left.resize(960, 1080), right.resize(960, 1080);
  left.loadPacientECG(r2, 1);
  right.loadPacientECG(r, 1);
  left.setGraphMode(TECGGraphMode::gmHalfLeft);
  right.setGraphMode(TECGGraphMode::gmHalfRight);
  for (TraceView* v : {&left, &right}) v->setShowComment(true), v->setScanning(TScanning::vs2);
  left.setActive(true);
  right.setActive(true);
  QImage both(1920, 1065, QImage::Format_RGB32);
  QPainter p(&both);
  p.drawImage(0, 0, left.picture());
  p.drawImage(960, 0, right.picture());
  p.end();
  EXPECT_TRUE(both.save(artefactDir() + "/comparison.png"));
  (void)link;
}
