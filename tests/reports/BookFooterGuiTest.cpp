// The book protocol 2 footer painted onto an image at 600 dpi: the two boxes
// stand where the layout puts them and the texts fall inside them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../shell/QtTestApp.h"
#include "MeasuresFixture.h"
#include "reports/BookFooter.h"

namespace talvesk::reports {
namespace {

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

int DarkIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Dark(img, x, y);
  return n;
}

TEST(PaintBookFooter, BoxesAndTexts) {
  test::qtApp();
  const FooterGeometry g = fixture::SampleFooterGeometry(2000, 600);
  FooterConclusion c;
  c.shown = true;
  c.title = "КОМПЬЮТЕРНОЕ ЗАКЛЮЧЕНИЕ";
  c.lines = {{"Ритм синусовый", 1}};
  c.signature = std::string("Подпись врача") + kSignatureRule;
  const std::vector<FooterLine> measures{{{"ЧСС ", false}, {"72", true}, {"уд/мин", false}}};
  const BookFooterLayout l = LayoutBookFooter(g, "Иванов И.И., г.р.1960, М", "05.01.2010 № 12  ", measures, c);
  QImage img(6800, 2200, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    PaintBookFooter(p, g, l);
  }
  // The boxes' left edges, half way down.
  const int mid = (l.measureBox.top() + l.measureBox.bottom()) / 2;
  EXPECT_TRUE(Dark(img, l.measureBox.left(), mid));
  EXPECT_TRUE(Dark(img, l.conclusionBox.left(), mid));
  // Nothing between the boxes; text inside each.
  EXPECT_EQ(DarkIn(img, QRect(l.measureBox.right() + 8, l.measureBox.top() + 8, 30, 200)), 0);
  EXPECT_GT(DarkIn(img, QRect(l.measureBox.left() + 8, l.measureBox.top() + 8, 800, 100)), 0);
  EXPECT_GT(DarkIn(img, QRect(l.conclusionBox.left() + 8, l.conclusionBox.top() + 110, 1500, 100)), 0);
  // The patient line above the boxes.
  EXPECT_GT(DarkIn(img, QRect(g.x0, g.T + g.B + 118, 1500, 200)), 0);
}

}  // namespace
}  // namespace talvesk::reports
