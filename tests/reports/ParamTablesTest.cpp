// The amplitude and protocol parameter tables: cell texts and styles, the
// verification windows and the position line.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "reports/ParamTables.h"

namespace talvesk::reports {
namespace {

// A sparse TC of single-precision values, as the analysis keeps them.
LeadParameter Tc(std::map<std::pair<int, int>, float> values) {
  // The map moves into the closure, so the lookup owns its values after this function returns. A
  // lead and parameter pair that is not listed reads as 0, just like a stored 0.
  return [values = std::move(values)](int n, int i) -> double {
    const auto it = values.find({n, i});
    return it == values.end() ? 0.0 : it->second;
  };
}

TEST(AmplitudeTable, CaptionsAndCells) {
  const ReportTable t = AmplitudeTable(Tc({{{1, 5}, 15.04f}, {{1, 26}, 0.012f}, {{12, 2}, -0.25f}, {{2, 5}, 0.f}}));
  // Two caption rows and twelve leads make 14 rows, so lead n stands in row n + 1: lead 1 in row
  // 2, lead 12 in row 13. Parameter 26 comes in seconds and is shown in milliseconds, 0.012 as 12.
  EXPECT_EQ(t.rows, 14);
  EXPECT_EQ(t.columns, 11);
  // Each span gives row, column, rows covered and columns covered: the amplitude caption lies over
  // columns 1 to 9, and the corner cell takes both caption rows.
  EXPECT_EQ(t.merged, (std::vector<CellSpan>{{0, 1, 1, 9}, {0, 0, 2, 1}}));
  EXPECT_EQ(t.at(0, 1), (TableCell{"АМПЛИТУДЫ (мм 10 мм/мВ )", 0, 1}));
  EXPECT_EQ(t.at(0, 10), (TableCell{"ДЛИТ(мс)", 0, 1}));
  std::string captions;
  for (int k = 1; k <= 10; ++k) captions += t.at(1, k).text + " ";
  EXPECT_EQ(captions, "P+ P- Q R^ R\" S ST T+ T- Q ");
  EXPECT_EQ(t.at(2, 0), (TableCell{"I", 0, 4}));
  EXPECT_EQ(t.at(13, 0).text, "V6");
  EXPECT_EQ(t.at(2, 4), (TableCell{"  15.0", 0, 4}));
  EXPECT_EQ(t.at(2, 10), (TableCell{"    12", 0, 4}));
  EXPECT_EQ(t.at(13, 2).text, "  -0.2");  // -0.25 to even
  EXPECT_EQ(t.at(3, 4), TableCell{});      // a 0 stays empty
}

TEST(ProtocolParamTable, CellsWithoutVerification) {
  const ReportTable t = ProtocolParamTable(Tc({{{1, 5}, 15.04f}, {{1, 26}, 0.012f}, {{3, 1}, 1.f}, {{7, 13}, 3.5f}}),
                                           false, false, false);
  // The right half repeats the left one 11 columns further on: the Q span goes from column 3 to
  // 14, R^ from 5 to 16. Lead 7 therefore starts again at row 1. Cell (0, 4) lies under the first
  // span and stays empty.
  EXPECT_EQ(t.merged, (std::vector<CellSpan>{{0, 3, 1, 2}, {0, 14, 1, 2}}));
  EXPECT_EQ(t.at(0, 3), (TableCell{"Q  мс", 4, 5}));
  EXPECT_EQ(t.at(0, 4), TableCell{});
  EXPECT_EQ(t.at(0, 16), (TableCell{"R^", 4, 5}));
  EXPECT_EQ(t.at(1, 5), (TableCell{"15.04", 5, 6}));
  EXPECT_EQ(t.at(1, 4), (TableCell{"12.0", 5, 6}));
  EXPECT_EQ(t.at(3, 1), (TableCell{"1.00", 5, 6}));   // lead III is shown
  EXPECT_EQ(t.at(1, 11), (TableCell{"V1", 6, 6}));
  EXPECT_EQ(t.at(1, 20), (TableCell{"3.50", 5, 6}));  // V1's T+ in the right half
}

TEST(ProtocolParamTable, VerificationWindows) {
  struct Case {
    std::string name;
    int lead, parameter;
    float value;
    bool fewLeads;
    int row, column, style;  // style -1: the cell stays empty
  };
  const Case cases[] = {
      {"R of I at the lower bound", 1, 5, 14.45f, false, 1, 5, 5},
      {"R of I below it", 1, 5, 14.44f, false, 1, 5, 7},
      {"R of I at the upper bound", 1, 5, 17.7f, false, 1, 5, 5},
      {"negative value by its size", 1, 5, -14.5f, false, 1, 5, 5},
      {"P- never checked", 1, 2, 99.f, false, 1, 2, 5},
      {"lead III stays empty", 3, 5, 14.44f, false, 3, 5, -1},
      {"aVR Q ms unchecked in set 1", 4, 26, 0.030f, false, 4, 4, 5},
      {"aVR Q ms checked with few leads", 4, 26, 0.030f, true, 4, 4, 7},
      {"aVR Q ms inside with few leads", 4, 26, 0.020f, true, 4, 4, 5},
      {"chest T+ of set 1", 12, 13, 1.7f, false, 6, 20, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportTable t = ProtocolParamTable(Tc({{{c.lead, c.parameter}, c.value}}), true, c.fewLeads, false);
    if (c.style < 0) {
      EXPECT_EQ(t.at(c.row, c.column), TableCell{});
    } else {
      EXPECT_EQ(t.at(c.row, c.column).style, c.style);
      EXPECT_FALSE(t.at(c.row, c.column).text.empty());
    }
  }
  // "-L" empties aVR's P+ under verification only.
  const LeadParameter avrP = Tc({{{4, 1}, 2.f}});
  EXPECT_EQ(ProtocolParamTable(avrP, true, false, true).at(4, 1), TableCell{});
  EXPECT_EQ(ProtocolParamTable(avrP, false, false, true).at(4, 1).text, "2.00");
}

TEST(PositionLine, Runs) {
  EXPECT_EQ(PositionLine(2, 3, false), (std::vector<PositionRun>{
                                           {"Э.позиц:", 0}, {"вертикальн.", 1}, {"        Перех.Зона:V", 0}, {"3", 1}}));
  // Position 0 drops the caption but keeps an empty run in style 1, the style of the values, so
  // the zone caption is still not the first run.
  EXPECT_EQ(PositionLine(0, 4, false),
            (std::vector<PositionRun>{{"", 1}, {"        Перех.Зона:V", 0}, {"4", 1}}));
  EXPECT_TRUE(PositionLine(2, 3, true).empty());
}

}  // namespace
}  // namespace talvesk::reports
