// The book protocol's left-half lines, the line wrapping and the title tags.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reports/BookProtocolPage.h"
#include "MeasuresFixture.h"

namespace talvesk::reports {
namespace {

// Baseline for the cases of both left-half tests: a case changes a fresh copy, so its expected
// lines show the effect of that change alone. Editing a value here shifts expected texts in both
// tests.
BookLinesInput Input() {
  BookLinesInput in;
  in.measures = fixture::SampleMeasures(75, 4);
  // The order matters: counted from 0, entry 4 is "нормальная", the class that the expected lines
  // print after the 45° axis.
  in.axisNames = {"не опр.", "резко вправо", "откл.вправо", "вертикальная", "нормальная", "горизонтальная",
                  "откл.влево", "резко влево", "SI-SII-SIII"};
  in.lines.zakl = {"Ритм синусовый", "Норма"};
  in.lines.din = {"Без динамики"};
  in.lines.taktDin = {"Тактика"};
  // The empty second item is deliberate: the doctor cases expect an empty line before the
  // signature, so blank items must not be dropped.
  in.doctorItems = {{"Врач", 1}, {"", 0}};
  return in;
}

// Keeps page order and filters by role, so the measurement checks do not depend on how many
// conclusion or signature lines follow.
std::vector<std::string> Texts(const BookLines& l, BookLine::Role role) {
  std::vector<std::string> out;
  for (const BookLine& b : l.lines)
    if (b.role == role) out.push_back(b.text);
  return out;
}

struct LinesCase {
  std::string name;
  std::function<void(BookLinesInput&)> change;
  std::vector<std::string> measurement;
};

TEST(BookProtocolLeftLines, MeasurementLines) {
  // Compared byte for byte, including the double spaces and the trailing space. The rate cases at
  // 72 and 72.5 reuse this line, so QTд stays at 0.370 there; at rate 0 it disappears together
  // with both QTc values.
  const std::string l2 = "PQ=0.160с P=0.100с  QRS=0.090с  QT=0.380с  QTд=0.370с ";
  // Rate 75: RR 0.8 s, QTc(B) 0.38 / sqrt(0.8) = 0.425, QTc(F) 0.38 / 0.8^(1/3) = 0.409.
  const std::string l3 = "СП=+3%  QTc(B)=0.425с  QTc(F)=0.409с";
  // The expected corrections follow from RR = 60 / rate. At 72, RR is 0.833 s, so QTc(B) = 0.38 /
  // 0.913 = 0.416 and QTc(F) = 0.38 / 0.941 = 0.404. An unrounded 72.5 would give 0.418 and 0.405,
  // which is how the half-to-even case detects a missing rounding step. With QT at 0.36 and rate
  // 75, QTc(B) is 0.36 / 0.894 = 0.402.
  const LinesCase cases[] = {
      {"plain", [](BookLinesInput&) {}, {"ЧСС 75 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4", l2, l3}},
      {"RR with a Latin c", [](BookLinesInput& i) { i.showRR = true; },
       {"ЧСС 75 уд/мин RR=0.800c Эл. ось 45°-нормальная  Инд.Сок.=2.4", l2, l3}},
      {"rate range", [](BookLinesInput& i) { i.measures.rate = 72, i.measures.rateRange = true; },
       {"ЧСС 60-72-90 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4", l2,
        "СП=+3%  QTc(B)=0.416с  QTc(F)=0.404с"}},
      {"axis without its class", [](BookLinesInput& i) { i.printElOsDirect = false; },
       {"ЧСС 75 уд/мин Эл. ось 45°  Инд.Сок.=2.4", l2, l3}},
      {"PQ bounds", [](BookLinesInput& i) { i.measures.pqBound1 = 0.12, i.measures.pqBound2 = 0.2; },
       {"ЧСС 75 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4",
        "PQ=0.160 - 0.120 - 0.200с P=0.100с  QRS=0.090с  QT=0.380с  QTд=0.370с ", l3}},
      {"no PQ: no P either", [](BookLinesInput& i) { i.measures.pq = 0; },
       {"ЧСС 75 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4", " QRS=0.090с  QT=0.380с  QTд=0.370с ", l3}},
      {"rate 0", [](BookLinesInput& i) { i.measures.rate = 0, i.showRR = true; },
       {"ЧСС 0 уд/мин RR=0.000c Эл. ось 45°-нормальная  Инд.Сок.=2.4", "PQ=0.160с P=0.100с  QRS=0.090с  QT=0.380с ",
        "СП=+3%"}},
      // A rate of 72.5 rounds to 72 for both corrected values.
      {"rate rounded half to even", [](BookLinesInput& i) { i.measures.rate = 72.5; },
       {"ЧСС 72 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4", l2, "СП=+3%  QTc(B)=0.416с  QTc(F)=0.404с"}},
      {"deviation of 100 % and QT below", [](BookLinesInput& i) { i.measures.qt = 0.36, i.measures.qtDeviation = -104; },
       {"ЧСС 75 уд/мин Эл. ось 45°-нормальная  Инд.Сок.=2.4", "PQ=0.160с P=0.100с  QRS=0.090с  QT=0.360с  QTд=0.370с ",
        "СП=-104%  QTc(B)=0.402с  QTc(F)=0.388с"}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew on each pass, so one case's change cannot leak into the next.
    BookLinesInput in = Input();
    c.change(in);
    EXPECT_EQ(Texts(BookProtocolLeftLines(in), BookLine::Measurement), c.measurement);
  }
}

TEST(BookProtocolLeftLines, ConclusionAndSignature) {
  const std::string sig = "Подпись врача______________________   ";
  struct Case {
    std::string name;
    std::function<void(BookLinesInput&)> change;
    std::vector<std::string> rest;  // after the measurement lines
  };
  // Switching the computer title off leaves an empty line in its place. The serialAnalis value of
  // 2 swaps the dynamics text for the tactic text instead of adding to it. With zaklPrint 1 the
  // doctor's conclusion gets a fixed heading, overriding the "x" caption, and the computer
  // conclusion is left out; with 2 even the doctor's is left out. The signature depends on none of
  // these, just on podpis.
  const Case cases[] = {
      {"computer", [](BookLinesInput&) {}, {"КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Норма", sig}},
      {"computer without a title", [](BookLinesInput& i) { i.showCompZakl = false; },
       {"", "Ритм синусовый", "Норма", sig}},
      {"dynamics", [](BookLinesInput& i) { i.lines.printDinamika = true; },
       {"КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Норма", "Без динамики", sig}},
      {"serial tactic", [](BookLinesInput& i) { i.lines.printDinamika = true, i.lines.serialAnalis = 2; },
       {"КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Норма", "Тактика", sig}},
      {"doctor", [](BookLinesInput& i) { i.doctor = true, i.doctorCaption = "ЗАКЛЮЧЕНИЕ ВРАЧА"; },
       {"ЗАКЛЮЧЕНИЕ ВРАЧА", "Врач", "", sig}},
      {"ZaklPrint 1, doctor", [](BookLinesInput& i) { i.doctor = true, i.zaklPrint = 1, i.doctorCaption = "x"; },
       {"ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ", "Врач", "", sig}},
      {"ZaklPrint 1, computer", [](BookLinesInput& i) { i.zaklPrint = 1; }, {sig}},
      {"ZaklPrint 2", [](BookLinesInput& i) { i.zaklPrint = 2, i.doctor = true; }, {sig}},
      {"conclusion off keeps the signature", [](BookLinesInput& i) { i.conclusionOff = true; }, {sig}},
      {"no signature", [](BookLinesInput& i) { i.podpis = false; },
       {"КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ", "Ритм синусовый", "Норма"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookLinesInput in = Input();
    c.change(in);
    const BookLines l = BookProtocolLeftLines(in);
    std::vector<std::string> rest;
    // Skips the measurement lines by position, not by role, so it relies on there being exactly
    // three of them. A fourth measurement line would show up here as a mismatch in the conclusion.
    for (std::size_t i = 3; i < l.lines.size(); ++i) rest.push_back(l.lines[i].text);
    EXPECT_EQ(rest, c.rest);
  }
  BookLinesInput in = Input();
  in.doctor = true;
  const BookLines l = BookProtocolLeftLines(in);
  // Index 4 is three measurement lines plus the title line. The trailing 1 is the number given
  // with the item in Input(), which must travel with its text.
  EXPECT_EQ(l.lines[4], (BookLine{BookLine::Conclusion, "Врач", 1}));
  EXPECT_EQ(l.lines.back().role, BookLine::Signature);
  EXPECT_EQ(l.roundedRate, 75);
}

TEST(WrapBookLine, CutsAtSpaces) {
  // Injecting the measure keeps fonts out of the test. The texts are ASCII, so a limit of 8 means
  // eight characters.
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()); };  // one dot a byte
  struct Case {
    std::string text;
    int limit;
    std::vector<std::string> lines;
  };
  // Leading spaces are dropped, while the space at a cut stays on the line it ends: "aaa bbb "
  // takes 8 bytes and still fits the limit of 8. A word wider than the limit is never split, so
  // the 12-letter one overruns.
  const Case cases[] = {
      {"short line ", 20, {"short line "}},
      {"  aaa bbb ccc ddd", 8, {"aaa bbb ", "ccc ddd"}},
      {"aaa bbbbbbbbbbbb cc", 8, {"aaa ", "bbbbbbbbbbbb ", "cc"}},  // the long word alone
      {"bbbbbbbbbbbb cc", 8, {"bbbbbbbbbbbb ", "cc"}},              // no empty line before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapBookLine(c.text, c.limit, width), c.lines);
  }
}

TEST(ReplaceTitleTags, Table) {
  TitleTagValues v;
  v.fio = "Иванов И.И.";
  v.doctor = "";
  // A single space must count as blank: the address line below is suppressed although this value
  // is not empty.
  v.address = " ";
  v.office = "ГБ №1";
  v.medicament = TitleMedicament(10);
  v.dateTime = TitleDateTime(2010, 1, 5, 8, 7);
  v.number = "12.L";
  struct Case {
    std::string line;
    // No value means the line is not printed at all, its literal text included, which differs from
    // printing an empty line.
    std::optional<std::string> printed;
  };
  // A blank value suppresses the line and a later non-blank one restores it, so the result depends
  // on the replacement order. Doctor is handled before fio, and Address after it. One replacement
  // is made per tag, so a repeated tag stays in the text.
  const Case cases[] = {
      {"Без тегов", "Без тегов"},
      {"Адрес: <Address/>", std::nullopt},
      {"<Doctor/> <fio/>", " Иванов И.И."},  // the name revives the line
      {"<fio/> <Doctor/>", "Иванов И.И. "},  // tags go in their fixed order, not the line's
      {"<fio/> <Address/>", std::nullopt},   // the address comes after the name
      {"<fio/> <fio/>", "Иванов И.И. <fio/>"},
      {"<Office/>, № <NumECG/>", "ГБ №1, № 12.L"},
      {"принимает: <Medic/>", std::nullopt},
      {"<DateTime/>", "05 января 2010г  08:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReplaceTitleTags(c.line, v), c.printed);
  }
}

TEST(TitleValues, AgeConstitutionMedicamentPressure) {
  EXPECT_EQ(TitleAge(2010, 5, 19, 1960, 5, 20), "49");
  EXPECT_EQ(TitleAge(2010, 5, 20, 1960, 5, 20), "50");
  // An earlier month with a later day: comparing days alone would take the birthday as passed and
  // give 50.
  EXPECT_EQ(TitleAge(2010, 4, 25, 1960, 5, 20), "49");
  EXPECT_EQ(TitleConstitution(2), "Астеник ");
  EXPECT_EQ(TitleConstitution(3), "");
  EXPECT_EQ(TitleMedicament(1), "сердечные гликозиды");
  EXPECT_EQ(TitleMedicament(0), "");
  EXPECT_EQ(TitlePressure(120, 80), "120/80");
  EXPECT_EQ(TitlePressure(0, 80), "");
  // Four integer digits exceed the 3 passed as the second argument, so the number switches to
  // exponent form with a capital E.
  EXPECT_EQ(FixedDigits(1234.5, 3, 0).find('E') != std::string::npos, true);
  EXPECT_EQ(FixedDigits(0.41627, 5, 3), "0.416");
}

}  // namespace
}  // namespace talvesk::reports

namespace talvesk::reports {
namespace {

TEST(BookTitleX, ByAlignment) {
  // Wh 3307, a line 1000 dots wide.
  EXPECT_EQ(BookTitleX(0, 3307, 1000), 3507);
  // Centred: half of the free width, (3307 - 1000) / 2 = 1153.5, cut to 1153, on top of the right
  // half's start at 3307 + 200.
  EXPECT_EQ(BookTitleX(2, 3307, 1000), 3507 + 1153);
  EXPECT_EQ(BookTitleX(1, 3307, 1000), 6614 - 1000 - 200);
  // An unknown alignment code falls back to the left position.
  EXPECT_EQ(BookTitleX(5, 3307, 1000), 3507);
}

TEST(PlaceBookProbes, Table) {
  struct Case {
    std::string name;
    int form;
    bool placeOnTitul;
    // Block index, x and y. In form 1 both sides start from y 0 although the lines take 1000 dots
    // and the title 2000, so those heights limit the fit without being part of y. Form 2's block
    // beside the title has page coordinates instead.
    std::vector<ProbePlacement> left, right;
    // Counts both halves together. Blocks are taken in order, so this is also the index of the
    // first one left over.
    int placed;
  };
  // H 4961; form 1's left half has 1000 dots of lines, so blocks of 1500
  // fit twice above H - 340; the title ends at 2000, so one more fits
  // above H - 110 on the right.
  const Case cases[] = {
      {"form 1, the rest to probe pages", 1, false, {{0, 0, 0}, {1, 0, 1500}}, {}, 2},
      {"form 1, the rest beside the title", 1, true, {{0, 0, 0}, {1, 0, 1500}}, {{2, 0, 0}}, 3},
      {"form 2 from y 10", 2, false, {{0, 0, 10}, {1, 0, 1510}, {2, 0, 3010}}, {}, 3},
  };
  // Form 1, left: 1000 + 2 x 1500 = 4000 stays under 4621, and a third block would reach 5500.
  // Right: 2000 + 1500 = 3500 stays under 4851, and another would reach 5000. Form 2, left: three
  // blocks end at 4510, and a fourth would reach 6010.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookProbesInput in;
    in.form = c.form;
    in.heights = {1500, 1500, 1500, 1500};
    in.leftUsed = 1000;
    in.titleEnd = 2000;
    in.pageHeight = 4961;
    in.halfWidth = 3307;
    in.placeOnTitul = c.placeOnTitul;
    const BookProbes p = PlaceBookProbes(in);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.right, c.right);
    EXPECT_EQ(p.placed, c.placed);
  }
  BookProbesInput in;
  in.form = 2;
  in.heights = {1500, 1500, 1500, 1500};
  in.titleEnd = 2000;
  in.pageHeight = 4961;
  in.halfWidth = 3307;
  in.placeOnTitul = true;
  // Three fill the left half; the fourth goes beside the title, at its end.
  EXPECT_EQ(PlaceBookProbes(in).right, (std::vector<ProbePlacement>{{3, 3507, 2000}}));
  // The same input is changed step by step from here on, so the order of these checks matters: the
  // earlier form, heights and placeOnTitul still apply.
  in.titleEnd = 3500;  // 3500 + 1500 > H: left for a probe page
  const BookProbes p = PlaceBookProbes(in);
  EXPECT_TRUE(p.right.empty());
  EXPECT_EQ(p.placed, 3);
  // Switching probes off overrides the room available: the same input placed three blocks just
  // before.
  in.printProbes = false;
  EXPECT_EQ(PlaceBookProbes(in).placed, 0);
}

}  // namespace
}  // namespace talvesk::reports
