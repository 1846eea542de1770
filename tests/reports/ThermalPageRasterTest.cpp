// The thermal page geometry per print kind and the conversion of the page
// bitmap into dot lines.

#include <gtest/gtest.h>

#include "reports/ThermalPageRaster.h"

namespace talvesk {
namespace {

using reports::LeadGroupCall;

TEST(ThermalPageWidth, ProtocolPages) {
  struct Case {
    const char* name;
    reports::ProtocolPageShape shape;
    int width;
  } cases[] = {
      {"10 s at 25 mm/s", {1, 10, false, 0, true}, 5440},
      {"10 s at 25 mm/s with two probes", {1, 10, false, 2, true}, 7520},
      {"10 s at 12.5 mm/s with a probe", {0, 10, false, 1, true}, 3980},
      {"10 s at 50 mm/s with a probe", {2, 10, false, 1, true}, 11480},
      {"30 s at 25 mm/s: lead II rows", {1, 30, false, 0, true}, 5440 + 2040},
      {"30 s without the lead II setting", {1, 30, false, 0, false}, 5440},
      {"60 s at 12.5 mm/s", {0, 60, false, 0, true}, 3440 + 2040},
      {"60 s at 25 mm/s", {1, 60, false, 0, true}, 5440 + 4040},
      {"15 s: no rows", {1, 15, false, 0, true}, 5440},
      {"six leads in one column", {1, 10, true, 0, true}, 3400},
      {"six leads in one column at 12.5 mm/s", {0, 10, true, 0, true}, 2400},
  };
  for (const auto& c : cases) EXPECT_EQ(reports::protocolPageWidth(c.shape), c.width) << c.name;
}

TEST(ThermalPageWidth, ChosenLeadGroups) {
  constexpr std::uint16_t I = 2, II = 4, III = 8, aVR = 16, aVL = 32, aVF = 64, V1 = 128, V2 = 256, V3 = 512;
  struct Case {
    const char* name;
    std::uint16_t mask;
    int s;
    int width;
    std::vector<LeadGroupCall> calls;
  } cases[] = {
      {"two leads", I | II, 1, 2040, {{I | II, 0, 792, 0, true}}},
      {"five leads", I | II | III | aVR | aVL, 1, 2040, {{I | II | III, aVR | aVL, 792, 0, true}}},
      {"six leads", I | II | III | aVR | aVL | aVF, 1, 2040, {{I | II | III, aVR | aVL | aVF, 792, 0, true}}},
      {"eight leads",
       I | II | III | aVR | aVL | aVF | V1 | V2,
       1,
       3080,
       {{I | II | III, aVR | aVL | aVF, 792, 0, true}, {V1 | V2, 0, 832, 2040, false}}},
      {"nine leads at 12.5",
       I | II | III | aVR | aVL | aVF | V1 | V2 | V3,
       0,
       1580,
       {{I | II | III, aVR | aVL | aVF, 792, 0, true}, {V1 | V2 | V3, 0, 832, 1040, false}}},
      {"twelve leads", 8190, 1, 4080, {{14, 112, 810, 0, true}, {896, 7168, 810, 2040, false}}},
      {"twelve leads at 12.5", 8190, 0, 2080, {{14, 112, 810, 0, true}, {896, 7168, 792, 1040, false}}},
  };
  for (const auto& c : cases) {
    const auto plan = reports::chosenLeadsPlan(c.mask, c.s);
    EXPECT_EQ(plan.width, c.width) << c.name;
    EXPECT_EQ(plan.calls, c.calls) << c.name;
  }
}

// A page of three columns whose dots are known: column 0 black at rows 0 and
// 831, column 1 "almost white" (red 254) at row 9, column 2 a pixel that is
// red 255 but not white at row 8 (white for the printer).
TEST(ThermalDotLineConversion, ByteForByte) {
  QImage page = reports::newThermalPage(3);
  page.setPixel(0, 0, qRgb(0, 0, 0));
  page.setPixel(0, 831, qRgb(0, 0, 0));
  page.setPixel(1, 9, qRgb(254, 255, 255));
  page.setPixel(2, 8, qRgb(255, 0, 0));
  const auto d = reports::toDotLines(page);
  ASSERT_EQ(d.lines.size(), 3u);
  EXPECT_EQ(d.blackDots, 3);
  reports::DotLine l0{}, l1{}, l2{};
  l0[0] = 0x01;
  l0[103] = 0x80;
  l1[1] = 0x02;
  EXPECT_EQ(d.lines[0], l0);
  EXPECT_EQ(d.lines[1], l1);
  EXPECT_EQ(d.lines[2], l2);
  // On the wire the line goes last byte first: dot 831 leads the packet.
  const auto packet = reports::rasterPacket(d.lines[0]);
  EXPECT_EQ(packet[2], 0x80);
  EXPECT_EQ(packet[105], 0x01);
}

TEST(ThermalDotLineConversion, OtherPixelFormatsConvertTheSame) {
  QImage page(2, 832, QImage::Format_ARGB32);
  page.fill(Qt::white);
  page.setPixel(1, 17, qRgb(10, 10, 10));
  const auto d = reports::toDotLines(page);
  EXPECT_EQ(d.blackDots, 1);
  EXPECT_EQ(d.lines[1][2], 0x02);
}

}  // namespace
}  // namespace talvesk
