// The thermal protocol block drawn on a page: where it goes, how the
// conclusion runs into further columns, the faces of the conclusion lines,
// the doctor's paragraphs and the signature.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <chrono>
#include <memory>

#include "../shell/QtTestApp.h"
#include "reports/ThermalPageRaster.h"
#include "reports/ThermalProtocol.h"

namespace talvesk {
namespace {

using reports::ThermalDrawnText;
using reports::ThermalProtocolContent;
using reports::ThermalProtocolFlags;
using reports::ThermalProtocolPlace;
using reports::ThermalProtocolSettings;

// The dates, the name and the number are fixed so that the drawn text does not depend on the day
// of the run. Number 12 is what the header check looks for as "N12 ".
std::unique_ptr<TPacientInfo> patient() {
  using namespace std::chrono;
  auto r = std::make_unique<TPacientInfo>();
  r->setInputDate(local_days(year{2024} / 3 / 5) + hours(9));
  r->setBirthday(year{1960} / 5 / 17);
  r->setFIO("ИВАНОВ ИВАН ИВАНОВИЧ");
  r->PacientNum = 12;
  return r;
}

ThermalProtocolContent content(int zaklLines = 3) {
  ThermalProtocolContent c;
  c.measurements.rate = 72;
  c.measurements.pq = 0.16;
  c.measurements.qrs = 0.09;
  c.measurements.qt = 0.38;
  c.measurements.expectedQT = 0.36;
  // The number at the end lets a test find a line and check the order. Styles go round 0 to 3, so
  // content(4) has each style once, while up to three lines contain no style 3 and therefore no
  // rule.
  for (int i = 0; i < zaklLines; ++i) c.zaklLines.push_back({"Синусовый ритм " + std::to_string(i), i % 4});
  return c;
}

// Looks for ink in columns x0 up to but not including x1, over the full height. The range is cut
// to the image, so one lying wholly outside gives false; a test that expects ink has to have a
// page wide enough.
bool anyBlack(const QImage& img, int x0, int x1) {
  for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qRed(img.pixel(x, y)) != 255) return true;
  return false;
}

const ThermalDrawnText* find(const reports::ThermalProtocolResult& res, const std::string& prefix) {
  for (const auto& t : res.texts)
    if (t.text.rfind(prefix, 0) == 0) return &t;
  return nullptr;
}

class ThermalProtocol : public ::testing::Test {
 protected:
  // Fonts and their metrics need a running Qt application, so it has to exist before anything is
  // drawn.
  void SetUp() override { test::qtApp(); }
  // Each test starts with these at their defaults, but a loop inside a test has to set anew
  // whatever an earlier pass changed.
  ThermalProtocolSettings st;
  ThermalProtocolPlace place;
  ThermalProtocolFlags flags;
};

// The x is a sum: the width of the probes, that of the lead II rows, 40, and that of the traces.
// Two probes in the fourth row give 2 x 1000 + 40 + 4080 = 6120. The rows of lead II count for 30
// and 60 s, and only with their setting on.
TEST(ThermalProtocolPlace, XOnThePage) {
  struct Case {
    const char* name;
    ThermalProtocolPlace place;
    bool broke, longLeadII;
    int x;
  } cases[] = {
      {"10 s at 25 mm/s", {1, 10, 0, false}, false, true, 40 + 4080},
      {"10 s at 12.5 mm/s", {0, 10, 0, false}, false, true, 40 + 2080},
      {"10 s at 50 mm/s", {2, 10, 0, false}, false, true, 40 + 8080},
      {"two probes at 25 mm/s", {1, 10, 2, false}, false, true, 2000 + 40 + 4080},
      {"a probe at 12.5 mm/s", {0, 10, 1, false}, false, true, 500 + 40 + 2080},
      {"30 s: lead II rows", {1, 30, 0, false}, false, true, 2040 + 40 + 4080},
      {"30 s without the lead II setting", {1, 30, 0, false}, false, false, 40 + 4080},
      {"60 s at 12.5 mm/s", {0, 60, 0, false}, false, true, 2040 + 40 + 2080},
      {"60 s at 50 mm/s", {2, 60, 0, false}, false, true, 8040 + 40 + 8080},
      {"six leads in one column", {1, 10, 0, true}, false, true, 40 + 2080},
      {"six leads in one column at 12.5 mm/s", {0, 10, 0, true}, false, true, 40 + 1080},
      {"six leads, the text broke into columns", {1, 10, 0, true}, true, true, 40 + 4080},
  };
  // The broke flag matters for six leads in one column: they take 2080 at 25 mm/s, but once the
  // text has run into columns the block goes where it would for the full width, 4080.
  for (const auto& c : cases) EXPECT_EQ(reports::thermalProtocolX(c.place, c.broke, c.longLeadII), c.x) << c.name;
}

TEST_F(ThermalProtocol, ProtocolPageGetsTheBlockRightOfTheTraces) {
  auto r = patient();
  QImage page = reports::newThermalPage(reports::protocolPageWidth({1, 10, false, 0, true}));
  // Noted before drawing, because DrawThermalProtocol may widen the page it is given.
  const int width = page.width();
  const auto res = reports::DrawThermalProtocol(page, *r, content(), place, st, flags);
  EXPECT_EQ(res.columns, 1);
  EXPECT_EQ(res.x, 4120);
  EXPECT_EQ(page.width(), width);
  // No traces are drawn in this test, so any ink left of the block would have come from the block
  // itself.
  EXPECT_FALSE(anyBlack(page, 0, res.x));
  EXPECT_TRUE(anyBlack(page, res.x, res.x + 1360));
  // The title at the right of the first column, 80 dots from its edge.
  ASSERT_FALSE(res.texts.empty());
  // Text positions count from the left edge of the block, not of the page: the title's x is below
  // 1360 although the block starts at 4120.
  const auto& title = res.texts.front();
  EXPECT_EQ(title.text, st.titleLine);
  EXPECT_EQ(title.y, 10);
  EXPECT_LT(title.x, 1360 - 80);
  EXPECT_GT(title.x, 600);
}

// The place is the same default that gives x = 4120 on the wide page. On a page of just one
// column's width the block starts at 0 and the page keeps its width.
TEST_F(ThermalProtocol, ConclusionPageIsTheSheetItself) {
  auto r = patient();
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, content(), place, st, flags);
  EXPECT_EQ(res.x, 0);
  EXPECT_EQ(page.width(), 1360);
  EXPECT_TRUE(anyBlack(page, 0, 1360));
}

// 25 lines do not fit under the measurements, so the page grows by one column of 1360 dots and the
// rest goes there.
TEST_F(ThermalProtocol, LongConclusionContinuesInANewColumn) {
  auto r = patient();
  QImage page = reports::newThermalPage(reports::protocolPageWidth({1, 10, false, 0, true}));
  const int width = page.width();
  const auto res = reports::DrawThermalProtocol(page, *r, content(25), place, st, flags);
  EXPECT_EQ(res.columns, 2);
  EXPECT_EQ(page.width(), width + 1360);
  EXPECT_EQ(res.x, reports::thermalProtocolX(place, true, true));
  // No line of the first column starts below the foot; the second column
  // starts at y = 40 and holds the rest of the lines in order.
  int last = -1;
  // After the loop, last is the index of the last text in the first column. The text after it must
  // therefore be the one that opens the second column.
  for (std::size_t i = 0; i < res.texts.size(); ++i) {
    const auto& t = res.texts[i];
    if (t.x < 1360) {
      EXPECT_LE(t.y, 815) << t.text;
      last = static_cast<int>(i);
    }
  }
  // Makes sure that both columns hold text before last + 1 is used as an index.
  ASSERT_GE(last, 0);
  ASSERT_LT(last + 1, static_cast<int>(res.texts.size()));
  const auto& first2 = res.texts[static_cast<std::size_t>(last) + 1];
  EXPECT_EQ(first2.x, 1360);
  EXPECT_EQ(first2.y, 40);
  EXPECT_EQ(res.texts.back().text, "Синусовый ритм 24");
  EXPECT_TRUE(anyBlack(page, res.x + 1360, res.x + 2720));
}

TEST_F(ThermalProtocol, ConclusionLineStylesPickTheFace) {
  auto r = patient();
  // On a page of one column the block starts at 0, so text and rule positions are also pixel
  // positions, which the check at the end relies on.
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, content(4), place, st, flags);
  const struct {
    const char* text;
    ThermalDrawnText::Face face;
  } cases[] = {{"Синусовый ритм 0", ThermalDrawnText::CalibriItalic},
               {"Синусовый ритм 1", ThermalDrawnText::CourierBold},
               {"Синусовый ритм 2", ThermalDrawnText::CalibriItalic},
               {"Синусовый ритм 3", ThermalDrawnText::CalibriRegular}};
  for (const auto& c : cases) {
    const auto* t = find(res, c.text);
    ASSERT_NE(t, nullptr) << c.text;
    EXPECT_EQ(t->face, c.face) << c.text;
  }
  // Style 3 opens with a rule 600 dots long just above the line.
  const auto* styled = find(res, "Синусовый ритм 3");
  // One rule for four lines: style 3 alone draws one.
  ASSERT_EQ(res.rules.size(), 1u);
  EXPECT_EQ(res.rules[0].x1, styled->x);
  EXPECT_EQ(res.rules[0].x2, styled->x + 600);
  EXPECT_EQ(res.rules[0].y, styled->y - 1);
  EXPECT_NE(qRed(page.pixel(styled->x + 300, styled->y - 1)), 255);
}

TEST_F(ThermalProtocol, FlutterLeavesOnlyTheRateLine) {
  auto r = patient();
  auto c = content();
  // content() still supplies PQ, QRS and QT values, so their absence from the sheet is due to the
  // flutter flag and not to missing data.
  c.measurements.flutter = true;
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, c, place, st, flags);
  ASSERT_NE(find(res, "ЧСС= 72 уд/мин"), nullptr);
  // These captions may stand in the middle of a line, so each text is searched through rather than
  // compared by its start.
  for (const auto& t : res.texts) {
    EXPECT_EQ(t.text.find("Эл.ось"), std::string::npos) << t.text;
    EXPECT_EQ(t.text.find("QT="), std::string::npos) << t.text;
  }
}

TEST_F(ThermalProtocol, CaptionAndWhatIsLeftOut) {
  auto r = patient();
  auto c = content(2);
  // The dynamics line is present in every case, so whether it appears depends on the setting
  // alone. It is printed even when the conclusion is left out.
  c.dinLines = {{"Без динамики", 0}};
  struct Case {
    const char* name;
    bool showComp, noConclusion, dinamika, withHeader;
    bool caption, zakl, din, header;
  } cases[] = {
      {"computer conclusion", true, false, false, true, true, true, false, true},
      {"caption switched off", false, false, false, true, false, true, false, true},
      {"no conclusion, dynamics on", true, true, true, true, false, false, true, true},
      {"without header", true, false, true, false, true, true, true, false},
  };
  for (const auto& k : cases) {
    // All four switches are set in each pass, since st and flags outlive the pass.
    st.showCompZakl = k.showComp;
    st.printDinamika = k.dinamika;
    flags.noConclusion = k.noConclusion;
    flags.withHeader = k.withHeader;
    QImage page = reports::newThermalPage(1360);
    const auto res = reports::DrawThermalProtocol(page, *r, c, place, st, flags);
    // The caption may be indented, as the doctor's one is by 25 spaces, so it is looked for
    // anywhere in the text.
    const bool hasCaption = std::any_of(res.texts.begin(), res.texts.end(), [](const auto& t) {
      return t.text.find("КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ") != std::string::npos;
    });
    EXPECT_EQ(hasCaption, k.caption) << k.name;
    EXPECT_EQ(find(res, "Синусовый ритм 0") != nullptr, k.zakl) << k.name;
    EXPECT_EQ(find(res, "Без динамики") != nullptr, k.din) << k.name;
    EXPECT_EQ(find(res, "N12 ") != nullptr, k.header) << k.name;
  }
}

TEST_F(ThermalProtocol, EmptyCaptionStillTakesItsLine) {
  auto r = patient();
  st.showCompZakl = false;
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, content(1), place, st, flags);
  const auto* line2 = find(res, "PQ=");
  const auto* first = find(res, "Синусовый ритм 0");
  ASSERT_TRUE(line2 && first);
  // A caption that is switched off stays in the list as an empty text, which is how it can be
  // found here.
  const auto caption = std::find_if(res.texts.begin(), res.texts.end(), [](const auto& t) { return t.text.empty(); });
  ASSERT_NE(caption, res.texts.end());
  EXPECT_GT(caption->y, line2->y);
  EXPECT_GT(first->y, caption->y);
  // Equal steps from the PQ line to the caption and on to the first conclusion line: the empty
  // caption takes exactly one line, so the lines below do not move up.
  EXPECT_EQ(first->y - caption->y, caption->y - line2->y);
}

TEST_F(ThermalProtocol, DoctorParagraphsAreGatheredAndWrapped) {
  auto r = patient();
  auto c = content();
  const std::string longText =
      "Ритм синусовый правильный, горизонтальное положение электрической оси сердца, признаки гипертрофии "
      "левого желудочка с перегрузкой, неполная блокада правой ножки пучка Гиса";
  // The flag marks the start of a paragraph. "синусовый" has it false and is joined to "Ритм ".
  // Bold goes to the first item, to one that starts with a dash and to item n - 2, where n counts
  // items before joining: here 8, so item 6.
  c.doctor = {{"Заключение", true},   {"Ритм ", true},  {"синусовый", false},
              {"- без динамики", true}, {"обычный текст", true}, {longText, true},
              {"предпоследний", true},  {"последний", true}};
  flags.doctor = true;
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, c, place, st, flags);
  ASSERT_NE(find(res, std::string(25, ' ') + "ВРАЧЕБНОЕ ЗАКЛЮЧЕНИЕ"), nullptr);
  EXPECT_EQ(find(res, "Синусовый ритм"), nullptr);  // the computer's lines stay out
  const struct {
    const char* text;
    ThermalDrawnText::Face face;
  } cases[] = {{"Заключение", ThermalDrawnText::CourierBold},    // the first item
               {"Ритм синусовый", ThermalDrawnText::CalibriItalic},  // two items of one paragraph
               {"- без динамики", ThermalDrawnText::CourierBold},
               {"обычный текст", ThermalDrawnText::CalibriItalic},
               {"предпоследний", ThermalDrawnText::CourierBold},  // item n - 2
               {"последний", ThermalDrawnText::CalibriItalic}};
  for (const auto& k : cases) {
    const auto* t = find(res, k.text);
    ASSERT_NE(t, nullptr) << k.text;
    // find matches only the start, so the whole text is compared too; otherwise a joined or
    // unwrapped longer line would pass.
    EXPECT_EQ(t->text, k.text);
    EXPECT_EQ(t->face, k.face) << k.text;
  }
  // The long paragraph is wrapped into lines that fit the column, word by word.
  QFont calibri(QStringLiteral("Calibri"));
  // The size and slant have to agree with those the conclusion is drawn in, or the width check
  // below would measure a different font.
  calibri.setPixelSize(33);
  calibri.setItalic(true);
  std::string joined;
  int pieces = 0;
  const auto from = std::find_if(res.texts.begin(), res.texts.end(), [](const auto& t) { return t.text == "обычный текст"; });
  const auto to = std::find_if(from, res.texts.end(), [](const auto& t) { return t.text == "предпоследний"; });
  // The pieces of the long paragraph are the texts strictly between its two neighbours. Both
  // neighbours were found by the loop above, so from + 1 is valid.
  for (const auto& t : std::vector<ThermalDrawnText>(from + 1, to)) {
    ++pieces;
    joined += t.text;
    EXPECT_EQ(t.face, ThermalDrawnText::CalibriItalic);
    EXPECT_LE(QFontMetrics(calibri).horizontalAdvance(QString::fromStdString(t.text)), 1360) << t.text;
  }
  EXPECT_GE(pieces, 2);
  // Joining the pieces with nothing between them gives the paragraph back, so the space at each
  // break stays in a piece and no word is lost or cut out.
  EXPECT_EQ(joined, longText);
}

// The doctor's text turns to a new column at 810, a little earlier than the computer's lines,
// which may start as low as 815.
TEST_F(ThermalProtocol, DoctorConclusionBreaksAt810) {
  auto r = patient();
  auto c = content();
  for (int i = 0; i < 25; ++i) c.doctor.push_back({"строка " + std::to_string(i), true});
  flags.doctor = true;
  QImage page = reports::newThermalPage(1360);
  const auto res = reports::DrawThermalProtocol(page, *r, c, place, st, flags);
  EXPECT_EQ(res.columns, 2);
  // One column of 1360 was given and one was added. The block stays at x = 0 because the page was
  // a single column to begin with.
  EXPECT_EQ(page.width(), 2720);
  EXPECT_EQ(res.x, 0);
  for (const auto& t : res.texts)
    if (t.x == 0) {
      EXPECT_LE(t.y, 810) << t.text;
    }
  const auto second = std::find_if(res.texts.begin(), res.texts.end(), [](const auto& t) { return t.x == 1360; });
  ASSERT_NE(second, res.texts.end());
  EXPECT_EQ(second->y, 40);
  EXPECT_EQ(res.texts.back().text, "строка 24");
}

TEST_F(ThermalProtocol, SignatureRightAlignedOrABareRule) {
  auto r = patient();
  st.podpis = true;
  st.doctorPodpis = "Врач";
  const std::string sign = "Врач" + std::string(22, '_');
  {
    QImage page = reports::newThermalPage(1360);
    const auto res = reports::DrawThermalProtocol(page, *r, content(2), place, st, flags);
    const auto* s = find(res, sign);
    ASSERT_NE(s, nullptr);
    // The signature is the last text, so the one before it is the last conclusion line.
    const auto& before = res.texts[res.texts.size() - 2];
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(s->pixelSize);
    courier.setBold(true);
    // The signature ends exactly at the right edge of the column. Its width is measured in the
    // size reported with the text, so the check holds whatever size was chosen.
    EXPECT_EQ(s->x + QFontMetrics(courier).horizontalAdvance(QString::fromStdString(sign)), 1360);
    EXPECT_GT(s->y, before.y + 40);
    EXPECT_TRUE(res.rules.empty());
  }
  {
    // Lines down to the foot of the column: the signature would leave the
    // paper, so only a rule at the foot's right end remains.
    auto c = content(0);
    int lines = 0;
    QImage probe = reports::newThermalPage(1360);
    // A trial run without signature or conclusion lines shows where the text ends and, from its
    // last two texts, how high a line is. This keeps the test independent of the font metrics of
    // the machine.
    st.podpis = false;
    auto res0 = reports::DrawThermalProtocol(probe, *r, c, place, st, flags);
    const int lineHeight = res0.texts.back().y - res0.texts[res0.texts.size() - 2].y;
    int y = res0.texts.back().y + lineHeight;
    // Fills the column to its foot, with y as the place of the next line. If y began at 200 and a
    // line took 36, 17 lines would be added and y would end at 812, leaving no room for a
    // signature.
    while (y + lineHeight <= 815) {
      // Style 1 draws no rule of its own; a style 3 line would add one and upset the count of
      // rules below.
      c.zaklLines.push_back({"строка", 1});
      y += lineHeight;
      ++lines;
    }
    st.podpis = true;
    QImage page = reports::newThermalPage(1360);
    const auto res = reports::DrawThermalProtocol(page, *r, c, place, st, flags);
    // The lines themselves still fit, so the missing signature does not come from a break into a
    // second column.
    EXPECT_EQ(res.columns, 1);
    EXPECT_EQ(find(res, sign), nullptr);
    ASSERT_EQ(res.rules.size(), 1u);
    EXPECT_EQ(res.rules[0].x1, 1360 - 600);
    EXPECT_EQ(res.rules[0].x2, 1360);
    EXPECT_EQ(res.rules[0].y, 815);
    EXPECT_NE(qRed(page.pixel(1000, 815)), 255);
    // Shows that the loop did add lines and that the column was really filled.
    EXPECT_GT(lines, 0);
  }
}

}  // namespace
}  // namespace talvesk
