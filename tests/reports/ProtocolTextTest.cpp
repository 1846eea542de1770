// The protocol text: the measurement line for the scenarios a study meets
// (regular rate, irregular range with RR, flutter under verification, PQ of 0
// in the compact form, rate of 0), the verification windows at their bounds,
// the number format, the word wrap and the conclusion fillers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/PacientInfo.h"
#include "core/SystemHelpers.h"
#include "reports/ProtocolText.h"

namespace talvesk::reports {
namespace {

// A paragraph as "[style]text" runs, so a whole stream compares at once.
std::vector<std::string> stream(const ReportDocument& doc) {
  // Each paragraph becomes "p<paragraph style>:" followed by its runs. An empty run still shows as
  // "[0]", so a blank paragraph is visible in a comparison. The page-break flag is not part of the
  // string, and tests that care about it read pageBreakBefore from the item.
  std::vector<std::string> out;
  for (const auto& it : doc.items()) {
    std::string s = "p" + std::to_string(it.paraStyle) + ":";
    for (const auto& r : it.runs) s += "[" + std::to_string(r.style) + "]" + r.text;
    out.push_back(s);
  }
  return out;
}

// Base measurements of a regular rhythm. The corrected QT values expected from them come from the
// cycle length 60/72 = 0.833 s: Bazett divides by its square root, 0.38/0.913 = 0.416, and
// Fridericia by its cube root, 0.38/0.941 = 0.404.
EcgMeasurements regular() {
  EcgMeasurements m;
  m.rate = m.rateMin = m.rateMax = 72;
  m.axis = 45;
  m.axisClass = 1;
  m.axisName = "Нормальное положение";
  m.sokolov = 25.25;  // halves away from zero: 25.3
  m.pq = 0.16;
  m.p = 0.1;
  m.qrs = 0.09;
  m.qt = 0.38;
  m.expectedQT = 0.37;
  m.systolicDeviation = 3.4;
  return m;
}

// In the full form every value is a paragraph of its own: the label in style 0, the number in
// style 1, then the unit in style 0 where there is one. Order and trailing blanks are compared
// too.
TEST(ProtocolText, RegularRateFullForm) {
  ReportDocument doc;
  ProtocolText t(doc, {});
  t.FillECGInfo(regular(), false, false, false);
  const std::vector<std::string> want = {
      "p0:[0]ЧСС= [1]72[0] уд/мин ", "p0:[0]Эл.ось [1]45[0]°",  "p0:[0]Инд.Сок.=[1]25.3",
      "p0:[0]PQ=[1]0.160[0]с ",       "p0:[0]P=[1]0.100[0]с ",    "p0:[0]QRS=[1]0.090[0]с ",
      "p0:[0]QT=[1]0.380[0]с ",       "p0:[0]QTд=[1]0.370[0]с ",  "p0:[0]СП=[1]+3[0]%",
      "p0:[0]QTc(B)=[1]0.416[0]с ",   "p0:[0]QTc(F)=[1]0.404[0]с "};
  EXPECT_EQ(stream(doc), want);
  // Equals the number of paragraphs only in this form; the compact test below counts 10 with three
  // paragraphs, so the counter cannot be replaced by the size of the document.
  EXPECT_EQ(t.paramLineCount(), 11);
  EXPECT_EQ(t.css(), 72);
  // The same numbers are also kept without labels and units. The systolic deviation 3.4 is rounded
  // to a whole percent and carries an explicit plus; the axis direction stays empty because
  // printing it was not asked for.
  const auto& x = t.texts();
  EXPECT_EQ(x.CSS, "72");
  EXPECT_EQ(x.ElOs, "45");
  EXPECT_EQ(x.ElOsDirect, "");
  EXPECT_EQ(x.Sokolov, "25.3");
  EXPECT_EQ(x.SP, "+3");
  EXPECT_EQ(x.QTcB, "0.416");
  EXPECT_EQ(x.QTcF, "0.404");
}

// Irregular rate 60-80 with RR on the thermal printer (labels in style 1),
// compact: PQ of 0 sends QRS to a new paragraph; QT 0.400 at 60 gives QTc(B)
// 0.400; no QTc(F) in the compact form.
TEST(ProtocolText, IrregularRangeCompactWithoutPQ) {
  // RR is 60 divided by the rate, so the slower end gives the longer cycle and comes first: 60/60
  // = 1.000, 60/80 = 0.750. In the compact form the values are joined as further runs of one
  // paragraph, each later label starting with a blank.
  ReportDocument doc;
  ProtocolTextSettings s;
  s.thermalPrinter = true;
  s.showRR = true;
  ProtocolText t(doc, s);
  EcgMeasurements m;
  m.irregular = true;
  m.rate = m.rateMin = 60;
  m.rateMax = 80;
  m.sokolov = 20;
  m.qrs = 0.1;
  m.qt = 0.4;
  m.expectedQT = 0.42;
  m.systolicDeviation = -5;
  t.FillECGInfo(m, true, false, false);
  const std::vector<std::string> want = {
      "p0:[1]ЧСС= [1]60-80[1] уд/мин ",
      "p0:[1]RR= [1]1.000-0.750[1]c [1] Эл.ось [1]0[1]°[1]  Инд.Сок.=[1]20.0",
      "p0:[1]QRS=[1]0.100[1]с [1] QT=[1]0.400[1]с [1] QTд=[1]0.420[1]с [1] СП=[1]-5[1]%[1] QTc(B)=[1]0.400[1]с "};
  EXPECT_EQ(stream(doc), want);
  EXPECT_EQ(t.paramLineCount(), 10);
  EXPECT_EQ(t.texts().CSS, "60-80");
  EXPECT_EQ(t.texts().PQ, "");
}

// The middle value is printed only when it differs from both ends, so 60/80/80 gives "60-80" and
// 60/70/80 gives all three. Equal ends collapse to one number even though the rhythm is marked
// irregular.
TEST(ProtocolText, HeartRateRangeRules) {
  struct Case {
    double min, mean, max;
    const char* text;
  };
  for (const Case c : {Case{60, 60, 80, "60-80"}, Case{72, 72, 72, "72"}, Case{60, 70, 80, "60-70-80"},
                       Case{60, 80, 80, "60-80"}}) {
    ReportDocument doc;
    ProtocolText t(doc, {});
    EcgMeasurements m;
    m.irregular = true;
    m.rateMin = c.min;
    m.rate = c.mean;
    m.rateMax = c.max;
    t.FillECGInfo(m, false, false, true);
    EXPECT_EQ(t.texts().CSS, c.text) << c.min << " " << c.mean << " " << c.max;
  }
}

// Flutter under verification: the rate stays in style 1 and its units lose
// the blank; axis, Sokolov, P and the systolic index are left out.
TEST(ProtocolText, FlutterUnderVerification) {
  // The cycle is 60/150 = 0.400 s, hence QTc(B) = 0.3/0.632 = 0.474 and QTc(F) = 0.3/0.737 =
  // 0.407. QT 0.300 is below its verification window and takes style 8, while QRS 0.090 is inside
  // and keeps style 1. PQ was left unset and gets no line.
  ReportDocument doc;
  ProtocolTextSettings s;
  s.showRR = true;
  ProtocolText t(doc, s);
  EcgMeasurements m;
  m.flutter = true;
  m.rate = m.rateMin = m.rateMax = 150;
  m.p = 0.1;
  m.qrs = 0.09;
  m.qt = 0.3;
  m.expectedQT = 0.28;
  m.sokolov = 30;
  t.FillECGInfo(m, false, false, true);
  const std::vector<std::string> want = {
      "p0:[0]ЧСС= [1]150[0] уд/мин", "p0:[0]RR= [1]0.400[0]с",      "p0:[0]QRS=[1]0.090[0]с ",
      "p0:[0]QT=[8]0.300[0]с ",      "p0:[0]QTд=[1]0.280[0]с ",     "p0:[0]QTc(B)=[1]0.474[0]с ",
      "p0:[0]QTc(F)=[1]0.407[0]с "};
  EXPECT_EQ(stream(doc), want);
  // A Sokolov value of 30 was supplied, so the empty text shows that flutter suppresses it, not
  // that the measurement was absent.
  EXPECT_EQ(t.texts().Sokolov, "");
  EXPECT_EQ(t.texts().SP, "");
}

// The verification windows are inclusive at both ends; for a range the
// maximum decides.
TEST(ProtocolText, VerificationWindows) {
  // Style 1 marks a value inside its window and style 8 one outside. The cases sit on each bound
  // and one small step beyond it: the rate is accepted from 43 to 47, PQ from 0.1537 to 0.177, QRS
  // from 0.0881 to 0.10131 and QT from 0.4799 to 0.5521.
  enum Field { Rate, RangeMax, PQ, QRS, QT };
  struct Case {
    Field f;
    double v;
    int style;
  };
  const Case cases[] = {{Rate, 47, 1},       {Rate, 48, 8},       {Rate, 43, 1},       {Rate, 42, 8},
                        {RangeMax, 47, 1},   {RangeMax, 48, 8},   {PQ, 0.1537, 1},     {PQ, 0.177, 1},
                        {PQ, 0.1536, 8},     {PQ, 0.1771, 8},     {QRS, 0.0881, 1},    {QRS, 0.10131, 1},
                        {QRS, 0.088, 8},     {QRS, 0.1014, 8},    {QT, 0.4799, 1},     {QT, 0.5521, 1},
                        {QT, 0.4798, 8},     {QT, 0.5522, 8}};
  for (const Case& c : cases) {
    EcgMeasurements m;
    // These defaults all lie inside their windows; each case then replaces one quantity and checks
    // only the paragraph of that quantity.
    m.rate = m.rateMin = m.rateMax = 45;
    m.pq = 0.16;
    m.qrs = 0.09;
    m.qt = 0.5;
    std::string want;
    // The comma operator keeps the assignments in a single statement, so the condition governs all
    // of them, the expected label included.
    if (c.f == Rate) m.rate = m.rateMin = m.rateMax = c.v, want = "ЧСС= ";
    // The minimum of 40 is itself below the window, yet a maximum of 47 must still give style 1;
    // this separates "the maximum decides" from a check of both ends.
    if (c.f == RangeMax) m.irregular = true, m.rateMin = 40, m.rate = 44, m.rateMax = c.v, want = "ЧСС= ";
    if (c.f == PQ) m.pq = c.v, want = "PQ=";
    if (c.f == QRS) m.qrs = c.v, want = "QRS=";
    if (c.f == QT) m.qt = c.v, want = "QT=";
    ReportDocument doc;
    ProtocolText t(doc, {});
    t.FillECGInfo(m, false, false, true);
    // The style check runs only in a paragraph whose first run is exactly the label. Without this
    // flag a changed label would match nothing and the case would pass unchecked.
    bool found = false;
    for (const auto& it : doc.items())
      if (it.runs.size() >= 2 && it.runs[0].text == want) {
        found = true;
        EXPECT_EQ(it.runs[1].style, c.style) << want << c.v;
      }
    EXPECT_TRUE(found) << want;
  }
}

// A rate of 0: no expected or corrected QT, the line count keeps only the
// PQ and P increments, the rounded rate is not touched.
TEST(ProtocolText, RateZeroWritesNoCorrectedQT) {
  ReportDocument doc;
  ProtocolText t(doc, {});
  // Starting from the full set keeps the expected QT at 0.37, so its empty text below is caused by
  // the rate of 0 and not by a missing value. With no rate there is no cycle length 60/rate to
  // correct by.
  EcgMeasurements m = regular();
  m.rate = m.rateMin = m.rateMax = 0;
  t.FillECGInfo(m, false, false, false);
  EXPECT_EQ(t.paramLineCount(), 9);
  EXPECT_EQ(t.css(), 0);
  EXPECT_EQ(t.texts().QTd, "");
  EXPECT_EQ(t.texts().QTcB, "");
  EXPECT_EQ(t.texts().QTcF, "");
  for (const auto& line : stream(doc)) EXPECT_EQ(line.find("QTc"), std::string::npos) << line;
}

// The PQ range line, and the axis direction cut to 14 characters.
TEST(ProtocolText, PQRangeAndAxisDirection) {
  // The optional lines shift the indexes: the direction takes paragraph 2, Sokolov moves to 3, PQ
  // to 4, and the range follows PQ at 5. The angle line also gains a "-" that leads over to the
  // direction.
  ReportDocument doc;
  ProtocolTextSettings s;
  s.printElOsDirect = true;
  ProtocolText t(doc, s);
  EcgMeasurements m = regular();
  m.pqFrom = 0.14;
  m.pqTo = 0.18;
  m.axisClass = 3;
  m.axisName = "Отклонение влево резко";
  t.FillECGInfo(m, false, false, false);
  const auto got = stream(doc);
  EXPECT_EQ(got[1], "p0:[0]Эл.ось [1]45[0]°-");
  // The cut counts characters: 13 Cyrillic letters and a blank are 14 characters but 27 bytes in
  // UTF-8, so cutting by bytes would give a shorter text.
  EXPECT_EQ(got[2], "p0:[1]Отклонение вле");
  EXPECT_EQ(got[5], "p0:[1]   0.140[0]-[1]0.180");
  EXPECT_EQ(t.texts().ElOsDirect, "Отклонение вле");
  // Class 8 has no angle.
  ReportDocument doc8;
  // The axis is still 45 here; the class alone suppresses the number and the degree sign, and the
  // label paragraph stays in its place.
  ProtocolText t8(doc8, s);
  m.axisClass = 8;
  t8.FillECGInfo(m, false, false, false);
  EXPECT_EQ(stream(doc8)[1], "p0:[0]Эл.ось ");
  EXPECT_EQ(t8.texts().ElOs, "");
}

// The arguments are the value, the number of significant digits, the number of decimals and the
// separator. 25.25 and -2.5 are exact in binary, so they are true halves: rounding to even would
// give 25.2 and -2, while the expected results are 25.3 and -3.
TEST(ProtocolText, FormatFixed) {
  struct Case {
    double v;
    int p, d;
    char sep;
    const char* text;
  };
  for (const Case c : {Case{25.25, 4, 1, '.', "25.3"}, Case{-2.5, 3, 0, '.', "-3"}, Case{0.4005, 5, 3, '.', "0.401"},
                       Case{1.5, 5, 3, ',', "1,500"}, Case{0.0004, 5, 3, '.', "0.000"}, Case{72, 3, 0, '.', "72"},
                       Case{0, 2, 0, '.', "0"}}) {
    EXPECT_EQ(FormatFixed(c.v, c.p, c.d, c.sep), c.text) << c.v;
  }
  // More integer digits than the precision: exponent form.
  EXPECT_NE(FormatFixed(12345, 3, 0).find('E'), std::string::npos);
}

// A return of false means the text fits and the output list is left alone. On true the list is
// replaced, not extended, and the source string is emptied, so the caller must take the text from
// the list.
TEST(ProtocolText, WrapWords) {
  const std::string w84(84, 'a');
  std::vector<std::string> lines{"untouched"};
  std::string s = w84 + " ";  // 85 characters fit
  EXPECT_FALSE(WrapWords(85, s, lines));
  EXPECT_EQ(lines, std::vector<std::string>{"untouched"});
  // The break comes after the blank, which stays with the first piece and fills it to exactly 85
  // characters; joining the pieces gives the source text back.
  s = w84 + " b";  // 86 characters
  ASSERT_TRUE(WrapWords(85, s, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{w84 + " ", "b"}));
  EXPECT_TRUE(s.empty());
  // A word is not split: the first piece comes out empty and the whole 90-character word follows,
  // longer than the limit. Callers must cope with both.
  s = std::string(90, 'x');  // one word longer than the line
  ASSERT_TRUE(WrapWords(85, s, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"", std::string(90, 'x')}));
  // Cyrillic counts by characters, not bytes: 50 letters fit in 85.
  std::string cyr;
  // The 50 letters take 100 bytes in UTF-8, which a byte count would wrap.
  for (int i = 0; i < 50; ++i) cyr += "ж";
  EXPECT_FALSE(WrapWords(85, cyr, lines));
}

// One ProtocolText serves all three fillers and writes to the document it was given, so clearing
// that document between the steps is enough to start over.
TEST(ProtocolText, ConclusionFillers) {
  ReportDocument doc;
  ProtocolTextSettings s;
  s.screen = true;
  ProtocolText t(doc, s);
  t.FillCompDecision({}, "Норма", false);
  EXPECT_EQ(stream(doc), (std::vector<std::string>{"p0:[0]  ", "p0:[2]", "p0:[2]Скрининг: [1]Норма"}));
  doc.clear();
  std::string longLine;
  for (int i = 0; i < 20; ++i) longLine += "слово ";  // 120 characters
  // A line of exactly 85 characters stays one paragraph and the longer one becomes two, giving
  // three in all. The first line keeps its own style 3, and the wrapped one starts in style 2.
  t.FillTaktikaDin({{std::string(85, 'a'), 3}, {longLine, 2}});
  const auto got = stream(doc);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "p0:[3]" + std::string(85, 'a'));
  EXPECT_EQ(doc.item(1).runs[0].style, 2);
  // The line is trimmed before wrapping; the pieces keep their word blanks.
  EXPECT_EQ(doc.item(1).runs[0].text + doc.item(2).runs[0].text, longLine.substr(0, longLine.size() - 1));
  // Three paragraphs are still in the document at this point and only the new one is expected
  // afterwards, so the true flag makes the filler empty the document before writing.
  t.FillDinamika({{"Динамика", 4}}, true);
  EXPECT_EQ(stream(doc), std::vector<std::string>{"p0:[4]Динамика"});
}

}  // namespace
}  // namespace talvesk::reports

namespace talvesk::reports {
namespace {

using namespace std::chrono;

// Each call builds a new record, so codes set by one test do not reach another. The examination
// date is one day before the 50th birthday, which makes the age sensitive to an error of a single
// day. Codes 1 and 7 are the ones expected as "Гиперстеник" and "Б-блокаторы".
std::unique_ptr<TPacientInfo> patient() {
  auto r = std::make_unique<TPacientInfo>();
  r->PacientNum = 42;
  r->setFIO("Иванова Анна Сергеевна");
  r->setSex(TSex::sFemale);
  r->setBirthday(year_month_day{year{1970}, month{6}, day{15}});
  r->setInputDate(local_days{year{2020} / 6 / 14} + hours{9});
  r->setConstitution(1);
  r->setADS(130);
  r->setADD(85);
  r->setMedicamentCode(7);
  r->setArea("5");
  r->setDoctor("Смирнов");
  r->setAddress("ул. Ленина, 1");
  r->setPolicyNum("123");
  return r;
}

// Minimal facts for a protocol: no doctor's items, no recommendations and no diagnosis request.
// Tests add what they need, and the blocks left empty here must not show up in the output.
ProtocolFacts facts() {
  ProtocolFacts f;
  f.ownerOrganization = "ГБ №1";
  f.cardNumber = "77";
  f.measurements.rate = f.measurements.rateMin = f.measurements.rateMax = 60;
  f.measurements.qrs = 0.09;
  f.measurements.qt = 0.4;
  f.zakl = {{"Синусовый ритм", 1}};
  return f;
}

TEST(ProtocolText, FullFormPatientLines) {
  auto r = patient();
  ReportDocument doc;
  ProtocolText t(doc, {});
  t.FillProtocolText(*r, facts(), true, true, false, false, false);
  const auto got = stream(doc);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], "p0:[1]ГБ №1  № карты: 77   участок:5   направил:" + r->Doctor() + "[0]   14.06.2020");
  EXPECT_TRUE(doc.item(0).pageBreakBefore);
  // Born 15 June, examined 14 June: 49, not 50.
  EXPECT_EQ(got[1], "p0:[1]№42 " + r->FIO() + "[0], год рожд.[1]1970[0], возр.[1]49[0], пол: [1]" + r->SexS());
  EXPECT_EQ(got[2], "p0:[0][0]Адрес: [1]" + r->Address() + "[0]   № полиса: [1]123");
  EXPECT_EQ(got[3], "p0:[0]конституция: [1]Гиперстеник[0]   АД:[1]130/85[0]   принимает: [1]Б-блокаторы");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the measurement line is not compared.
  EXPECT_EQ(got[4].rfind("p0:[0]ЧСС= [1]60[0] уд/мин [0] Эл.ось ", 0), 0u) << "the compact measurement line";
  // The conclusion is addressed from the end, so the test does not depend on how many paragraphs
  // the measurements take.
  EXPECT_EQ(got[got.size() - 3], "p0:[0]");
  EXPECT_EQ(got[got.size() - 2], "p2:[0]" + std::string(25, ' ') + "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ");
  EXPECT_EQ(got.back(), "p0:[1]Синусовый ритм");
}

TEST(ProtocolText, AlbumFormAndCommentCaption) {
  auto r = patient();
  ReportDocument doc;
  ProtocolText t(doc, {});
  ProtocolFacts f = facts();
  // The item made only of blanks must vanish: in the expected tail the two real items follow each
  // other directly, each in its own style.
  f.doctorItems = {{"Ритм синусовый", 1}, {"   ", 0}, {"Норма", 3}};
  t.FillProtocolText(*r, f, true, false, true, false, true);
  const auto got = stream(doc);
  // This form puts the patient into one paragraph without the name, the organization or the
  // address. The page break belongs to the description caption after it, whereas the full form
  // breaks before its first line.
  EXPECT_EQ(got[0], "p0:[1]№42[0], год рожд. [1]1970[0], возр. [1]49[0], пол: [1]" + r->SexS() +
                        "[0] Конституция: [1]Гиперстеник[0]   АД:[1]130/85");
  EXPECT_EQ(got[1], "p2:[2]  ОПИСАНИЕ");
  EXPECT_TRUE(doc.item(1).pageBreakBefore);
  const std::vector<std::string> tail(got.end() - 6, got.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"p0:[0]", "p2:[2]  ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ", "p0:[1]Ритм синусовый",
                                            "p0:[3]Норма", "p0:[0]", "p2:[2]  КОММЕНТАРИЙ"}));
}

// Without the header: no patient lines and no description, but the
// recommendations; no conclusion when asked for none.
TEST(ProtocolText, WithoutHeaderWritesRecommendations) {
  auto r = patient();
  ReportDocument doc;
  ProtocolText t(doc, {});
  ProtocolFacts f = facts();
  // The facts still hold a rate, intervals and a computed conclusion; the exact comparison with
  // three paragraphs shows that none of them is written in this mode.
  f.takt = {{"Контроль ЭКГ", 0}};
  t.FillProtocolText(*r, f, false, false, false, true, false);
  EXPECT_EQ(stream(doc), (std::vector<std::string>{"p0:[0]", "p2:[2]" + std::string(25, ' ') + "Рекомендации ",
                                                   "p0:[0]Контроль ЭКГ"}));
}

// Without codes the line says "обследование", equal codes are printed once, different ones are
// joined by a comma, and a nonzero day count is added in brackets.
TEST(ProtocolText, ReferralDiagnoses) {
  struct Case {
    int c1, c2, days;
    bool failing;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0, false, "Диагноз(ы): [1] обследование"},
      {3, 0, 0, false, "Диагноз(ы): [1]Д3"},
      {3, 3, 0, false, "Диагноз(ы): [1]Д3"},
      {3, 25, 0, false, "Диагноз(ы): [1]Д3, Д25"},
      {7, 0, 10, false, "Диагноз(ы): [1]Д7 (10 дней)"},
      {30, 0, 0, true, "Диагноз(ы): "},
  };
  for (const Case& c : cases) {
    auto r = patient();
    r->setDiagnosCode1(c.c1);
    r->setDiagnosCode2(c.c2);
    r->setDaysAfterInfarct(c.days);
    ProtocolFacts f = facts();
    f.vvDiagnos = true;
    // The names come back with leading blanks, which must be gone from the printed line. When the
    // lookup throws, the exception must not leave FillProtocolText: the label remains without a
    // name.
    f.diagnosisName = [&](int code) -> std::string {
      if (c.failing) throw std::runtime_error("no database");
      return "  Д" + std::to_string(code);
    };
    ReportDocument doc;
    ProtocolText t(doc, {});
    t.FillProtocolText(*r, f, true, false, false, false, false);
    const auto got = stream(doc);
    // The diagnosis follows the four patient lines, so it has index 4 and pushes the measurements
    // to index 5.
    EXPECT_EQ(got[4], std::string("p0:[0]") + c.text) << c.c1 << " " << c.c2;
    EXPECT_EQ(got[5].rfind("p0:[0]ЧСС= ", 0), 0u) << "the protocol goes on";
  }
}

TEST(ProtocolText, ReportHeader) {
  ReportDocument doc;
  ProtocolText t(doc, {});
  // Each call adds an empty paragraph and then the title, hence four paragraphs for two calls. A
  // non-empty first argument changes the title, and the version appears when the second argument
  // is 1.
  t.FillReportHeader(ReportTitleLine(" -l ", 0, "5.1", "Заголовок"));
  t.FillReportHeader(ReportTitleLine("", 0, "5.1", "Заголовок"));
  const auto got = stream(doc);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "p4:[5]");
  EXPECT_NE(got[1], "p4:[5]\"Заголовок\"" + std::string(16, ' '));
  EXPECT_EQ(got[3], "p4:[5]\"Заголовок\"" + std::string(16, ' '));
  EXPECT_NE(ReportTitleLine("", 1, "5.1", "Заголовок").find("5.1"), std::string::npos);
}

// The month is compared before the day: on 30 May the day number is past 15, but the June birthday
// is still ahead and the age stays 49. Codes outside the name tables give an empty string instead
// of an error.
TEST(ProtocolText, AgeAndNameTables) {
  EXPECT_EQ(AgeAt(1970, 6, 15, 2020, 6, 14), 49);
  EXPECT_EQ(AgeAt(1970, 6, 15, 2020, 6, 15), 50);
  EXPECT_EQ(AgeAt(1970, 6, 15, 2020, 5, 30), 49);
  EXPECT_EQ(ConstitutionName(2), "Астеник ");
  EXPECT_EQ(ConstitutionName(3), "");
  EXPECT_EQ(MedicationName(1), "сердечные гликозиды");
  EXPECT_EQ(MedicationName(9), "диуретики");
  EXPECT_EQ(MedicationName(0), "");
  EXPECT_EQ(MedicationName(10), "");
}

}  // namespace
}  // namespace talvesk::reports
