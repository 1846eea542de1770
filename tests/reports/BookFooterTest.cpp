// The footer of book protocol 2: the measurement box's items, the conclusion
// block's choice of lines and the places of boxes and texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reports/BookFooter.h"
#include "MeasuresFixture.h"

namespace talvesk::reports {
namespace {

// A line as text with its bold pieces in brackets.
std::vector<std::string> Flat(const std::vector<FooterLine>& lines) {
  std::vector<std::string> out;
  for (const FooterLine& l : lines) {
    std::string s;
    // The pieces are joined without a separator, so the spaces in the expected texts belong to the
    // pieces themselves.
    for (const FooterPiece& p : l) s += p.bold ? "[" + p.text + "]" : p.text;
    out.push_back(s);
  }
  return out;
}

// The rate is 72 and the axis class 1; the cases below change single fields from there.
FooterMeasures Measures() { return fixture::SampleMeasures(72, 1); }

// Indexed by the axis class: 1 and 8 have names, and class 0 has none, which leaves a line ending
// in a dash.
const std::vector<std::string> kAxisNames{"", "нормальная", "", "", "", "", "", "", "неопределённая"};

TEST(FooterMeasurementLines, AllItems) {
  // Neither the RR line nor the axis class is switched on, which leaves eleven lines. The
  // corrected QT follows from the rate: 60 / 72 = 0.833 s, and 0.380 divided by its square root is
  // 0.416, by its cube root 0.404.
  const FooterMeasureOptions o{false, false, kAxisNames};
  EXPECT_EQ(Flat(FooterMeasurementLines(Measures(), o)),
            (std::vector<std::string>{"ЧСС [72]уд/мин", "Эл.ось [45]°", "Инд.Сок.= [2.4]", "PQ=[0.160]с ",
                                      "P=[0.100]с ", "QRS=[0.090]с ", "QT=[0.380]с ", "QTд=[0.370]с ", "СП=[+3]%",
                                      "QTc(B)=[0.416]с ", "QTc(F)=[0.404]с "}));
}

// One change to the sample measures and the line it should produce. A count of 0 leaves the number
// of lines unchecked.
struct LineCase {
  std::string name;
  std::function<void(FooterMeasures&, FooterMeasureOptions&)> change;
  std::size_t index;         // the line looked at
  std::string expected;      // empty: compare the count instead
  std::size_t count = 0;
};

// A line that is left out moves the later ones up, which the indexes rely on. Without PQ and P,
// QRS goes from 5 to 3. At rate 0 the expected QT and both corrected ones are missing, so 8 of the
// 11 lines remain and the deviation moves from 8 to 7.
TEST(FooterMeasurementLines, Cases) {
  // RR is 60 divided by the rate, so rates of 60, 72 and 90 give 1.000, 0.833 and 0.667, falling
  // as the rates rise. A rate of 0 is written as 0.000 and not divided by.
  const LineCase cases[] = {
      {"range", [](FooterMeasures& m, FooterMeasureOptions&) { m.rateRange = true; }, 0, "ЧСС [60-72-90]уд/мин"},
      {"range of equal values is one number",
       [](FooterMeasures& m, FooterMeasureOptions&) { m.rateRange = true, m.rateLow = m.rateHigh = 72; }, 0,
       "ЧСС [72]уд/мин"},
      {"equal low neighbour written once",
       [](FooterMeasures& m, FooterMeasureOptions&) { m.rateRange = true, m.rateLow = 72; }, 0, "ЧСС [72-90]уд/мин"},
      {"equal high neighbour written once",
       [](FooterMeasures& m, FooterMeasureOptions&) { m.rateRange = true, m.rateHigh = 72; }, 0, "ЧСС [60-72]уд/мин"},
      {"RR of a range", [](FooterMeasures& m, FooterMeasureOptions& o) { m.rateRange = true, o.showRR = true; }, 1,
       "RR= [1.000-0.833-0.667]с"},
      {"RR of a rate of 0", [](FooterMeasures& m, FooterMeasureOptions& o) { m.rate = 0, o.showRR = true; }, 1,
       "RR= [0.000]с"},
      {"axis moves up without RR", [](FooterMeasures&, FooterMeasureOptions&) {}, 1, "Эл.ось [45]°"},
      {"axis with its class", [](FooterMeasures&, FooterMeasureOptions& o) { o.printElOsDirect = true; }, 1,
       "Эл.ось [45]°-нормальная"},
      {"axis of class 0 without a name",
       [](FooterMeasures& m, FooterMeasureOptions& o) { m.axisClass = 0, o.printElOsDirect = true; }, 1,
       "Эл.ось [45]°-"},
      {"class 8 is the name alone",
       [](FooterMeasures& m, FooterMeasureOptions& o) { m.axisClass = 8, o.printElOsDirect = true; }, 1,
       "Эл.ось неопределённая"},
      {"class 8 without the class setting: no axis line",
       [](FooterMeasures& m, FooterMeasureOptions&) { m.axisClass = 8; }, 1, "Инд.Сок.= [2.4]"},
      {"no PQ and no P", [](FooterMeasures& m, FooterMeasureOptions&) { m.pq = 0, m.p = 0; }, 3, "QRS=[0.090]с "},
      {"QT below the expected", [](FooterMeasures& m, FooterMeasureOptions&) { m.qt = 0.36, m.qtDeviation = -2.7; },
       8, "СП=[-3]%"},
      {"QT equal to the expected", [](FooterMeasures& m, FooterMeasureOptions&) { m.qt = 0.37, m.qtDeviation = 0; },
       8, "СП=[0]%"},
      // Without a heart rate neither QTд nor the corrected QT: nothing divides by 0.
      {"rate 0", [](FooterMeasures& m, FooterMeasureOptions&) { m.rate = 0; }, 7, "СП=[+3]%", 8},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    FooterMeasures m = Measures();
    FooterMeasureOptions o{false, false, kAxisNames};
    c.change(m, o);
    const auto lines = Flat(FooterMeasurementLines(m, o));
    // Stops the test here if the line is missing, as the next check would read past the end.
    ASSERT_GT(lines.size(), c.index);
    EXPECT_EQ(lines[c.index], c.expected);
    if (c.count) {
      EXPECT_EQ(lines.size(), c.count);
    }
  }
}

TEST(BookFooterConclusion, WhichBlockAndLines) {
  // The starting point is the computer's conclusion with a signature line. Each case changes a
  // copy of it, so the cases do not depend on their order.
  FooterConclusionInput in;
  in.lines.zakl = {"Ритм синусовый", "", "Норма"};
  in.lines.din = {"Без динамики"};
  in.lines.taktDin = {"Тактика"};
  // The second item is blank and is expected to vanish, while the leading space of the third
  // stays. In the computer's conclusion a blank line is kept instead.
  in.doctorItems = {{"Врач", 1}, {"  ", 0}, {" итог", 3}};
  in.podpis = true;
  const std::string sig = "Подпись врача______________________";
  struct Case {
    std::string name;
    std::function<void(FooterConclusionInput&)> change;
    bool shown;
    std::string title;
    std::vector<FooterText> lines;
    std::string signature;
  };
  // The dynamics add one line at the end. Which one depends on serialAnalis: 2 takes the line from
  // taktDin, the default the one from din.
  const std::vector<FooterText> comp{{"Ритм синусовый", 0}, {"", 0}, {"Норма", 0}};
  // Takes the list by value, so comp stays unchanged for the cases after it.
  auto plus = [](std::vector<FooterText> v, FooterText t) { return v.push_back(t), v; };
  const Case cases[] = {
      {"computer, blank line kept, signature", [](FooterConclusionInput&) {}, true, "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", comp,
       sig},
      {"dynamics", [](FooterConclusionInput& i) { i.lines.printDinamika = true; }, true, "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ",
       plus(comp, {"Без динамики", 0}), sig},
      {"tactic dynamics",
       [](FooterConclusionInput& i) { i.lines.printDinamika = true, i.lines.serialAnalis = 2; }, true,
       "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", plus(comp, {"Тактика", 0}), sig},
      {"doctor: blank items dropped, no signature", [](FooterConclusionInput& i) { i.doctor = true; }, true,
       "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ", {{"Врач", 1}, {" итог", 3}}, ""},
      {"DecisionPos 2", [](FooterConclusionInput& i) { i.decisionPos = 2, i.doctor = true; }, false, "", {}, ""},
      {"ZaklPrint 1 with the computer's", [](FooterConclusionInput& i) { i.zaklPrint = 1; }, false, "", {}, ""},
      {"ZaklPrint 1 with the doctor's", [](FooterConclusionInput& i) { i.zaklPrint = 1, i.doctor = true; }, true,
       "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ", {{"Врач", 1}, {" итог", 3}}, ""},
      {"ZaklPrint 2", [](FooterConclusionInput& i) { i.zaklPrint = 2, i.doctor = true; }, false, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FooterConclusionInput x = in;
    c.change(x);
    const FooterConclusion r = BookFooterConclusion(x);
    EXPECT_EQ(r.shown, c.shown);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.signature, c.signature);
  }
}

TEST(BookFooterText, PatientLineAndNumber) {
  EXPECT_EQ(FooterPatientLine("Иванов И.И.", 1960, "М", ""), "Иванов И.И., г.р.1960, М");
  // The card number is added with its label when there is one; otherwise the line ends after the
  // sex.
  EXPECT_EQ(FooterPatientLine("Иванов И.И.", 1960, "М", "A-12"), "Иванов И.И., г.р.1960, М, КАРТА: A-12");
  EXPECT_EQ(FooterDateAndNumber("05.01.2010", 8, 7, "№ 12  "), "05.01.2010   08:07 № 12  ");
  // A time of 0:00 is left out together with the gap before it, while 8 and 7 are padded to 08:07.
  EXPECT_EQ(FooterDateAndNumber("05.01.2010", 0, 0, "№ 12  "), "05.01.2010 № 12  ");
}

TEST(LayoutBookFooter, BoxesAndLinesAtTheirMillimetres) {
  // 600 dpi: 1 mm 24 dots, 2 mm 47, 2.2 mm 52, 5 mm 118, 50 mm 1181.
  const FooterGeometry g = fixture::SampleFooterGeometry(4000);
  FooterConclusion c;
  c.shown = true;
  c.title = "T";
  c.lines = {{"a", 0}, {"b", 2}};
  c.signature = "S";
  const std::vector<FooterLine> measures{{{"ЧСС ", false}, {"72", true}, {"уд/мин", false}}, {{"x", false}}};
  const BookFooterLayout l = LayoutBookFooter(g, "P", "D", measures, c);
  // The upper edge of both boxes, 3656; the lower edge is 1 mm above 4000, at 3976.
  const int top = 71 + 4000 - 533 + 118;
  EXPECT_EQ(l.measureBox, QRect(QPoint(71, top), QPoint(71 + 1181, 4000 - 24)));
  // The second box starts 1181 + 47 = 1228 dots from the left edge, which is the width of the
  // first box and a gap of 2 mm.
  EXPECT_EQ(l.conclusionBox, QRect(QPoint(71 + 1228, top), QPoint(6614, 4000 - 24)));
  ASSERT_EQ(l.measureLines.size(), 2u);
  // The second piece has the x of the line's start and not one moved past the first piece, so the
  // layout does not include the widths of the pieces. Bold shows as style 1.
  EXPECT_EQ(l.measureLines[0][1], (PlacedText{71 + 24, top + 24, "72", 1, false}));
  EXPECT_EQ(l.measureLines[1][0].y, top + 24 + 99);
  // The lines follow the title in steps of 99 dots, and the signature comes one step after the
  // last of them, here 3 * 99 = 297 below the title. A line's own style number is passed on, as
  // with the 2 of the second line.
  EXPECT_EQ(l.texts, (std::vector<PlacedText>{{71 + 2362, top + 24, "T", 0, false},
                                              {71 + 1252, top + 24 + 99, "a", 0, false},
                                              {71 + 1252, top + 24 + 198, "b", 2, false},
                                              {6614 - 236, top + 24 + 297, "S", 0, true}}));
  EXPECT_EQ(l.patientLine, "P");
}

}  // namespace
}  // namespace talvesk::reports
