// The print preview on the thermal path: every print kind's request builds the
// thermal page with the document, of the kind's width and with the study's
// parts (amplitude table, beats) and the preview's options on it, and
// "Печать" prints that page, closing the preview only when it printed.

#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>
#include <memory>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/PrintPreview.h"
#include "shell/AppMessages.h"

namespace talvesk::reports {
namespace {

std::unique_ptr<TPacientInfo> record() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->setSamplesPerLead(2500);
  r->PacientNum = 34;
  r->setFIO("Иванова Анна Сергеевна");
  r->setLongLeadType(0);
  return r;
}

struct ThermalPreview {
  test::TempDir dir;
  std::unique_ptr<TPacientInfo> r = record();
  PrintPreviewModel model{dir / "ecg.ini"};
  int tablesDrawn = 0;
  explicit ThermalPreview(bool thermal = true) {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << "";
    PreviewStudy s;
    s.record = r.get();
    s.facts.thermal = thermal;
    s.text.thermalPrinter = thermal;
    s.thermal.drawAmplitudeTable = [this](QImage&) { ++tablesDrawn; };
    model.setStudy(s);
  }
};

TEST(PrintPreviewThermal, EveryKindBuildsItsPage) {
  // Speed 25 mm/s: one column of traces is 2040 dots.
  const struct Case {
    int kind;
    std::uint16_t leads;
    int width;
    ThermalPlacement::What first;
  } cases[] = {
      {0, 0, 4080, ThermalPlacement::Leads},        // all twelve leads in two groups
      {1, 0, 5440, ThermalPlacement::Leads},        // traces and the protocol block
      {2, 4, 2040, ThermalPlacement::Leads},        // lead II alone
      {3, 0, 1360, ThermalPlacement::Protocol},
      {4, 0, 1600, ThermalPlacement::AmplitudeTable},
      {6, 0, 2040, ThermalPlacement::LongLead},
  };
  for (const Case& c : cases) {
    ThermalPreview p;
    p.model.PreparePrint(c.kind, 1, c.leads, false);
    ASSERT_TRUE(p.model.thermalPage().has_value()) << c.kind;
    const ThermalPage& page = *p.model.thermalPage();
    EXPECT_EQ(page.plannedWidth, c.width) << c.kind;
    EXPECT_EQ(page.image.height(), kThermalPageHeight) << c.kind;
    ASSERT_FALSE(page.placed.empty()) << c.kind;
    EXPECT_EQ(page.placed.front().what, c.first) << c.kind;
    EXPECT_EQ(p.tablesDrawn, c.kind == 4 ? 1 : 0) << c.kind;
  }
  // The office path builds no thermal page; a kind without pages drops the last one.
  ThermalPreview office(false);
  office.model.PreparePrint(1, 1, 0, false);
  EXPECT_FALSE(office.model.thermalPage().has_value());
  ThermalPreview p;
  p.model.PreparePrint(1, 1, 0, false);
  p.model.PreparePrint(8, 1, 0, false);
  EXPECT_FALSE(p.model.thermalPage().has_value());
}

// Ink in the band above the traces where the heart-rate labels stand.
int labelInk(const ThermalPage& page) {
  int n = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 100; x < 2000; ++x) n += qRed(page.image.pixel(x, y)) != 255;
  return n;
}

TEST(PrintPreviewThermal, TheWorkPlacesLabelsAndTheStudysBeatsReachThePage) {
  ThermalPreview plain;
  plain.model.PreparePrint(2, 1, 4, false);
  ThermalPreview labelled;
  PreviewStudy s = labelled.model.study();
  s.labelMode = 2;
  s.thermal.sheet.beats[0] = {{600, 250}, {1200, 250}, {1800, 250}};
  labelled.model.setStudy(s);
  labelled.model.PreparePrint(2, 1, 4, false);
  ASSERT_TRUE(plain.model.thermalPage() && labelled.model.thermalPage());
  EXPECT_GT(labelInk(*labelled.model.thermalPage()), labelInk(*plain.model.thermalPage()));
}

// The study's stored probes are one list for the office and thermal pages:
// the protocol page makes room for them.
TEST(PrintPreviewThermal, TheStudysProbesReachTheProtocolPage) {
  ThermalPreview without;
  without.model.PreparePrint(1, 1, 0, false);
  ThermalPreview with;
  PreviewStudy s = with.model.study();
  ThermalProbe probe;
  probe.kind = 1;
  for (int k = 0; k < 12; ++k) {
    probe.leadCodes[static_cast<std::size_t>(k)] = k + 1;
    probe.rows[static_cast<std::size_t>(k)].assign(1000, 0);
  }
  s.probes = {probe};
  with.model.setStudy(s);
  with.model.PreparePrint(1, 1, 0, false);
  ASSERT_TRUE(without.model.thermalPage() && with.model.thermalPage());
  EXPECT_GT(with.model.thermalPage()->plannedWidth, without.model.thermalPage()->plannedWidth);
}

TEST(PrintPreviewThermal, PrintSendsThePageAndClosesOnlyWhenPrinted) {
  for (const bool printed : {false, true}) {
    ThermalPreview p;
    app::RecordingMessages msgs;
    TFPrintPreview w(p.model, msgs, p.dir.path());
    p.model.PreparePrint(3, 1, 0, false);
    int calls = 0, width = 0;
    w.printThermal = [&](const ThermalPage& page) {
      ++calls;
      width = page.image.width();
      return printed;
    };
    w.show();
    w.BtnPrint->click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(width, 1360);
    EXPECT_EQ(w.isVisible(), !printed) << "a page that did not print keeps the preview open";
    EXPECT_EQ(w.result(), printed ? QDialog::Accepted : QDialog::Rejected);
    w.close();
  }
}

}  // namespace
}  // namespace talvesk::reports
