/*
 * Feeds the printer conversions made-up PrinterReports through SetPrinterSource and checks dots
 * per inch, millimetres to dots and back, and the page height. The source is shared by the whole
 * process, so a test either sets its own with use() or, to ask this machine's real printer, relies
 * on TearDown having cleared the last one.
 */
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include "QtTestApp.h"
#include "shell/PrinterMetrics.h"

using namespace talvesk;

namespace {

class PrinterMetrics : public ::testing::Test {
 protected:
  void TearDown() override { SetPrinterSource({}); }
  static void use(std::optional<PrinterReport> report) {
    SetPrinterSource([report] { return report; });
  }
};

}  // namespace

TEST_F(PrinterMetrics, WithoutAPrinterTheFallbacksHold) {
  use(std::nullopt);
  EXPECT_EQ(PrinterDpiX(), 600);
  EXPECT_EQ(PrinterDpiY(), 600);
  EXPECT_EQ(MmToPrinterDotsX(25.4), 600);
  // 297 / 25.4 * 600 = 7015.75, which rounds to 7016 dots.
  EXPECT_EQ(MmToPrinterDotsY(297), 7016);
  EXPECT_DOUBLE_EQ(PrinterPageHeightMm(), 297.0);
}

TEST_F(PrinterMetrics, ThisMachineWithNoPrinterInstalled) {
  test::qtApp();
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed here";
  EXPECT_EQ(MmToPrinterDotsX(25.4), 600);
  EXPECT_DOUBLE_EQ(PrinterPageHeightMm(), 297.0);
}

TEST_F(PrinterMetrics, APrinterReportingZeroDotsPerInchCountsAs600) {
  use(PrinterReport{0, 0, 7016});
  EXPECT_EQ(PrinterDpiX(), 600);
  EXPECT_EQ(PrinterDpiY(), 600);
  // 7016 dots at the assumed 600 per inch are 297.01 mm, so the tolerance has to cover the page
  // height's rounding to whole dots.
  EXPECT_NEAR(PrinterPageHeightMm(), 297.0, 0.05);
}

TEST_F(PrinterMetrics, ConversionsFollowThePrinter) {
  use(PrinterReport{300, 600, 3300 * 2});
  EXPECT_EQ(MmToPrinterDotsX(25.4), 300);
  EXPECT_EQ(MmToPrinterDotsX(10), 118);  // 118.11
  EXPECT_EQ(MmToPrinterDotsY(10), 236);  // 236.22
  EXPECT_DOUBLE_EQ(PrinterDotsYToMm(600), 25.4);
  EXPECT_NEAR(PrinterPageHeightMm(), 279.4, 1e-9);  // US letter, 11 inches
}

TEST_F(PrinterMetrics, APrinterWithoutAPageHeightKeepsTheA4Height) {
  use(PrinterReport{600, 600, 0});
  EXPECT_DOUBLE_EQ(PrinterPageHeightMm(), 297.0);
}
