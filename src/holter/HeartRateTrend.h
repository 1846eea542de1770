#pragma once
// The heart-rate trend of the selected patient's short studies: one stem per
// study on a month axis, the tops joined, 30 beats per minute on the baseline
// and 210 at the top. The picture is worked out as lines and texts from the
// size and the text metrics, then painted with QPainter, so its geometry is
// tested without a screen.

#include <QDateTime>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace talvesk::holter {

struct TrendStudy {
  QDateTime input;
  double rate = 0;  // beats per minute
};

// The heart rate kept in a study's parameter table (single precision at byte
// 124); none for a short table or the missing value -32000.
std::optional<double> heartRateOf(std::span<const std::uint8_t> tpr);

struct TrendText {
  QPointF topLeft;
  QString text;
};
struct TrendPicture {
  int width = 0, height = 0;
  std::vector<QLineF> lines;
  std::vector<TrendText> texts;
  int months = 0;  // the span in months; 0 with no study
};

// Width and height of a text in the chart font.
using TextSize = std::function<QSizeF(const QString&)>;

TrendPicture trendPicture(const std::vector<TrendStudy>& studies, int width, int height, const TextSize& size);

// The chart font ("Tahoma", 8 points) and its painting in yellow on RGB 0, 64, 128.
QFont trendFont();
TextSize fontTextSize(const QFont& font);
void paintTrend(QPainter& p, const TrendPicture& picture, const QFont& font);

// The periods: the studies later than `now` less 366 days; those within
// start (from midnight) and end (through the whole day), either may be none.
std::vector<TrendStudy> lastYear(const std::vector<TrendStudy>& all, const QDateTime& now);
std::vector<TrendStudy> inPeriod(const std::vector<TrendStudy>& all, std::optional<QDate> start,
                                 std::optional<QDate> end);

}  // namespace talvesk::holter
