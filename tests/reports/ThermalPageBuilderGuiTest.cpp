// The thermal page of every print kind, built from small records with a 1 mV
// step at a known sample, then printed on the simulated printer: the page's
// width, where each sheet went, the protocol block, and the step found again
// in the dot lines the printer received.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include <QSignalSpy>

#include "../shell/QtTestApp.h"
#include "ThermalPrinterFixture.h"
#include "reports/ThermalPageBuilder.h"
#include "reports/ThermalPrintWorker.h"

namespace talvesk {
namespace {

using reports::ThermalKind;
using reports::ThermalPlacement;
using P = ThermalPlacement;

// 12 flat leads of `seconds`; lead I steps up by 1 mV from sample 500 on
// (x 423 at 25 mm/s; sample 499 lies at x 422).
std::unique_ptr<TPacientInfo> leadRecord(int seconds) {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  r->setSamplesPerLead(seconds * 250);
  r->PacientNum = 12;
  for (int k = 499; k < seconds * 250; ++k) r->WorkSamples().at(1, k) = 100;
  return r;
}

// A long-lead recording (three rows of 2000 samples at 200 per second) whose
// first row steps up from its sample 401 on (x 430; sample 400 at x 429).
std::unique_ptr<TPacientInfo> longLeadRecord() {
  auto r = leadRecord(10);
  r->setLongLeadType(0);
  r->setLongLeadReg(2);
  auto& area = r->LongLeads(1);
  for (std::size_t k = 400; k < area.Processed.size(); ++k) area.Processed[k] = 100;
  return r;
}

// A probe whose row 2 steps up from sample 625 on (x 523; sample 624 at x 522).
reports::ThermalProbe stepProbe() {
  reports::ThermalProbe p;
  p.kind = 6;
  p.leadCodes = {7, 8, 9};
  for (auto& row : p.rows) row.assign(reports::kProbeSamples, 0);
  for (int j = 625; j <= reports::kProbeSamples; ++j) p.rows[1][static_cast<std::size_t>(j - 1)] = 100;
  return p;
}

// The dot lines as the printer got them: packet byte 2 + k is line byte 103 - k.
std::vector<reports::DotLine> received(const std::vector<std::vector<std::uint8_t>>& packets, std::size_t count) {
  std::vector<reports::DotLine> lines;
  for (std::size_t i = 0; i < count && i < packets.size(); ++i) {
    reports::DotLine line{};
    for (std::size_t k = 0; k < reports::kDotLineBytes; ++k) line[103 - k] = packets[i][2 + k];
    lines.push_back(line);
  }
  return lines;
}

std::set<int> blackDots(const reports::DotLine& line, int from) {
  std::set<int> ys;
  for (int y = from; y < reports::kThermalPageHeight; ++y)
    if (line[static_cast<std::size_t>(y / 8)] & (1u << (y % 8))) ys.insert(y);
  return ys;
}

// How far the trace that differs between two raster lines moved up: the
// topmost dot only before the step minus the topmost dot only after it. Rows
// that stay flat are black at the same dots in both lines and drop out; the
// header text above dot 40 is left out.
int stepRise(const std::vector<reports::DotLine>& lines, int before, int after) {
  const std::set<int> a = blackDots(lines[static_cast<std::size_t>(before)], 40);
  const std::set<int> b = blackDots(lines[static_cast<std::size_t>(after)], 40);
  std::vector<int> onlyA, onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  if (onlyA.empty() || onlyB.empty()) return 0;
  return onlyA.front() - onlyB.front();
}

class ThermalPageBuilder : public ::testing::Test {
 protected:
  void SetUp() override { test::qtApp(); }
};

TEST_F(ThermalPageBuilder, EveryKindsPageSheetsAndDotsAtThePrinter) {
  const reports::ThermalProbe probe = stepProbe();
  struct Case {
    const char* name;
    ThermalKind kind;
    int s;
    std::uint16_t mask;
    int seconds;  // 0: the long-lead record
    int probes;
    int width;
    std::vector<P> placed;  // a lead II strip's y is checked apart (-1 here)
    int stepBefore, stepAfter;  // raster lines either side of the step, or -1
  };
  const std::vector<Case> cases = {
      {"12-lead ECG", ThermalKind::Ecg12, 1, 0, 10, 0, 4080,
       {{P::Leads, 14, 112, 810, 0, 0, true}, {P::Leads, 896, 7168, 810, 2040, 0, false}}, 410, 440},
      {"12-lead ECG at 12.5 mm/s", ThermalKind::Ecg12, 0, 0, 10, 0, 2080,
       {{P::Leads, 14, 112, 810, 0, 0, true}, {P::Leads, 896, 7168, 792, 1040, 0, false}}, 200, 225},
      {"five chosen leads", ThermalKind::ChosenLeads, 1, 2 | 4 | 128 | 256 | 512, 10, 0, 2040,
       {{P::Leads, 2 | 4 | 128, 256 | 512, 792, 0, 0, true}}, 410, 440},
      {"eight chosen leads", ThermalKind::ChosenLeads, 1, 0x1FE, 10, 0, 3080,
       {{P::Leads, 14, 112, 792, 0, 0, true}, {P::Leads, 128 | 256, 0, 832, 2040, 0, false}}, 410, 440},
      {"protocol of 10 s with two probes", ThermalKind::Protocol, 1, 0, 10, 2, 7520,
       {{P::Leads, 4, 0, 0, 0, -1, false},
        {P::Leads, 14, 112, -1, 0, 0, true},
        {P::Leads, 4, 0, 0, 0, -1, false},
        {P::Leads, 896, 7168, 810, 2040, 0, false},
        {P::Probes, 0, 0, 810, 4080, 0, false},
        {P::Protocol, 0, 0, 0, 6120, 0, false}},
       410, 440},
      {"protocol of 30 s with lead II rows", ThermalKind::Protocol, 1, 0, 30, 0, 7480,
       {{P::Leads, 14, 112, 810, 0, 0, true},
        {P::Leads, 896, 7168, 810, 2040, 0, false},
        {P::Leads, 4, 0, 810, 4080, 0, false},
        {P::Protocol, 0, 0, 0, 6160, 0, false}},
       410, 440},
      {"parameter table", ThermalKind::ParameterTable, 1, 0, 10, 0, 1600, {{P::AmplitudeTable, 0, 0, 0, 0, 0, false}},
       -1, -1},
      {"probe", ThermalKind::Probe, 1, 0, 10, 0, 1040, {{P::Probe, 0, 0, 832, 0, 0, true}}, 510, 540},
      {"probe at 50 mm/s", ThermalKind::Probe, 2, 0, 10, 0, 2040, {{P::Probe, 0, 0, 832, 0, 0, true}}, 1030, 1080},
      {"long lead", ThermalKind::LongLead, 1, 0, 0, 0, 2040, {{P::LongLead, 0, 0, 832, 0, 0, true}}, 415, 445},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = c.seconds == 0 ? longLeadRecord() : leadRecord(c.seconds);
    reports::ThermalPageInput in;
    in.kind = c.kind;
    in.s = c.s;
    in.mask = c.mask;
    in.record = record.get();
    in.probe = &probe;
    for (int i = 0; i < c.probes; ++i) in.probes.push_back(probe);
    bool tableDrawn = false;
    in.drawAmplitudeTable = [&](QImage& page) {
      tableDrawn = page.width() == 1600;
      for (int y = 100; y < 108; ++y) page.setPixel(700, y, qRgb(0, 0, 0));
    };
    const reports::ThermalPage page = reports::BuildThermalPage(in);
    EXPECT_EQ(page.plannedWidth, c.width);
    EXPECT_EQ(page.image.width(), c.width);
    EXPECT_EQ(page.image.height(), reports::kThermalPageHeight);
    EXPECT_EQ(tableDrawn, c.kind == ThermalKind::ParameterTable);

    // The lead II strip of a 10-second protocol is measured, then placed at
    // the foot; the limb block keeps the strip's height free.
    std::vector<P> expected = c.placed;
    ASSERT_EQ(page.placed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      P& p = expected[i];
      if (p.y == -1) {
        // Measured with nothing drawn yet (y 0), placed after the limb block
        // at that block's height.
        p.y = page.placed[i].y;
        EXPECT_EQ(p.y > 0, i > 0) << i;
      }
      if (p.budget == -1) {
        const int strip = page.heights.StripHeight;
        ASSERT_GT(strip, 0);
        p.budget = strip > 250 ? 560 : 810 - strip;
      }
    }
    EXPECT_EQ(page.placed, expected);

    test::ThermalPrinterFixture f;
    f.printer.setFeedUnits(0);
    ASSERT_EQ(reports::PrintThermalPage(f.printer, page, 12), reports::PagePrintOutcome::Printed);
    const auto& packets = f.bus.printer.rasterPackets;
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(c.width));
    const auto lines = received(packets, packets.size());
    // The page, dot for dot: the first raster line that differs, if any.
    const auto sent = reports::toDotLines(page.image).lines;
    const auto diff = std::mismatch(lines.begin(), lines.end(), sent.begin(), sent.end());
    EXPECT_EQ(diff.first - lines.begin(), static_cast<std::ptrdiff_t>(sent.size()));
    if (c.kind == ThermalKind::ParameterTable) {
      EXPECT_EQ(blackDots(lines[700], 0), (std::set<int>{100, 101, 102, 103, 104, 105, 106, 107}));
    }
    if (c.stepBefore >= 0) {
      // One millivolt is 80 dots across the paper.
      EXPECT_EQ(stepRise(lines, c.stepBefore, c.stepAfter), 80);
      EXPECT_EQ(stepRise(lines, c.stepBefore - 20, c.stepBefore), 0);  // nothing moves before the step
    }
  }
}

TEST_F(ThermalPageBuilder, ProtocolBlockOnlyOnProtocolAndConclusionPages) {
  auto record = leadRecord(10);
  for (ThermalKind kind : {ThermalKind::Ecg12, ThermalKind::Protocol, ThermalKind::ChosenLeads, ThermalKind::Conclusion,
                           ThermalKind::ParameterTable, ThermalKind::LongLead}) {
    reports::ThermalPageInput in;
    in.kind = kind;
    in.mask = 2;
    in.record = record.get();
    const reports::ThermalPage page = reports::BuildThermalPage(in);
    const auto protocol = std::find_if(page.placed.begin(), page.placed.end(),
                                       [](const P& p) { return p.what == P::Protocol; });
    const bool expected = kind == ThermalKind::Protocol || kind == ThermalKind::Conclusion;
    EXPECT_EQ(protocol != page.placed.end(), expected) << static_cast<int>(kind);
    if (kind == ThermalKind::Conclusion) {
      EXPECT_EQ(page.plannedWidth, 1360);
      EXPECT_EQ(protocol->x, 0);
    }
    if (expected) {
      // The block's title line is on the page, right of where it was copied.
      bool ink = false;
      for (int x = protocol->x; x < page.image.width() && !ink; ++x)
        for (int y = 0; y < 60 && !ink; ++y) ink = qRed(page.image.pixel(x, y)) != 255;
      EXPECT_TRUE(ink) << static_cast<int>(kind);
    }
  }
}

TEST_F(ThermalPageBuilder, SixLeadsInOneColumnLeaveOutTheChestColumn) {
  auto record = leadRecord(30);
  reports::ThermalPageInput in;
  in.kind = ThermalKind::Protocol;
  in.s = 1;
  in.record = record.get();
  in.sixLeadsOneColumn = true;
  const reports::ThermalPage page = reports::BuildThermalPage(in);
  EXPECT_EQ(page.plannedWidth, 3400 + 2040);
  const std::vector<P> expected = {{P::Leads, 14, 112, 810, 0, 0, true},
                                   {P::Leads, 4, 0, 810, 2040, 0, false},
                                   {P::Protocol, 0, 0, 0, 2040 + 40 + 2080, 0, false}};
  EXPECT_EQ(page.placed, expected);
}

TEST_F(ThermalPageBuilder, ThePrintWorkerSendsThePageOffTheGuiThread) {
  auto record = longLeadRecord();
  reports::ThermalPageInput in;
  in.kind = ThermalKind::LongLead;
  in.record = record.get();
  const reports::ThermalPage page = reports::BuildThermalPage(in);
  test::ThermalPrinterFixture f;
  f.printer.setFeedUnits(0);
  app::RecordingMessages messages;
  reports::ThermalPrintWorker worker(f.printer, messages);
  QSignalSpy done(&worker, &reports::ThermalPrintWorker::finished);
  ASSERT_TRUE(reports::StartThermalPage(worker, page, 12));
  ASSERT_TRUE(done.wait(5000));
  EXPECT_EQ(done.at(0).at(0).value<reports::PagePrintOutcome>(), reports::PagePrintOutcome::Printed);
  const auto lines = received(f.bus.printer.rasterPackets, f.bus.printer.rasterPackets.size());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(page.image.width()));
  EXPECT_EQ(stepRise(lines, 415, 445), 80);
}

}  // namespace
}  // namespace talvesk
