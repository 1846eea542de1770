#include "holter/HeartRateTrend.h"

#include <QFontMetricsF>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>

namespace talvesk::holter {

std::optional<double> heartRateOf(std::span<const std::uint8_t> tpr) {
  if (tpr.size() < 128) return std::nullopt;
  std::uint32_t bits = static_cast<std::uint32_t>(tpr[124]) | static_cast<std::uint32_t>(tpr[125]) << 8 |
                       static_cast<std::uint32_t>(tpr[126]) << 16 | static_cast<std::uint32_t>(tpr[127]) << 24;
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  if (!std::isfinite(v) || v == -32000.0f) return std::nullopt;
  return v;
}

namespace {

const std::array<const char*, 12> kMonths = {"Янв", "Фев", "Мар", "Апр", "Май", "Июн",
                                             "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};

// Position of a month in the span, 1 for the first month.
int monthPosition(const QDate& d, const QDate& first) {
  return (d.year() - first.year()) * 12 + d.month() - first.month() + 1;
}

}  // namespace

TrendPicture trendPicture(const std::vector<TrendStudy>& studies, int width, int height, const TextSize& size) {
  TrendPicture pic;
  pic.width = width;
  pic.height = height;
  const double W = width, H = height;
  const QSizeF label = size(QStringLiteral("ЧСС"));
  const double tw = label.width(), th = label.height();
  const double x0 = tw + 2, base = H - th - 2;
  pic.lines.emplace_back(x0, 0, x0, H);
  pic.texts.push_back({QPointF(0, 0), QStringLiteral("ЧСС")});
  for (int v : {60, 90, 120, 150, 180}) {
    const double y = base - std::round(base * (v - 30) / 180.0);
    pic.lines.emplace_back(x0, y, tw, y);
    const QString t = QString::number(v);
    const QSizeF s = size(t);
    pic.texts.push_back({QPointF(tw - s.width(), y - static_cast<int>(s.height()) / 2), t});
  }
  if (studies.empty()) return pic;

  pic.lines.emplace_back(0, base, W, base);
  const QDate first = studies.front().input.date(), last = studies.back().input.date();
  const int months = monthPosition(last, first);
  pic.months = months;
  const double unit = (W - x0) / months;
  for (int i = 1; i < months; ++i) {
    const double x = x0 + unit * i;
    pic.lines.emplace_back(x, base, x, H - th);
    if (months <= 12) {
      const int k = (first.month() + i - 1) % 12;
      if (k == 0) continue;  // the end of December carries the year instead
      const QString t = QString::fromUtf8(kMonths[static_cast<std::size_t>(k - 1)]);
      pic.texts.push_back({QPointF(x - std::round(size(t).width() / 2), H - th), t});
    }
  }
  if (last.year() > first.year()) {
    // Month counts of the years spanned: the first, the full ones between, the last.
    int w = 13 - first.month();
    for (int year = first.year(); year < last.year(); ++year) {
      const double x = x0 + unit * w;
      pic.lines.emplace_back(x, base, x, H - th + 2);
      const QString t = QString::number(year + 1);
      pic.texts.push_back({QPointF(x - std::round(size(t).width() / 2), H - th), t});
      w += 12;
    }
  }
  std::optional<QPointF> previous;
  for (const TrendStudy& s : studies) {
    const QDate d = s.input.date();
    const double x = x0 + unit * monthPosition(d, first) - (31 - d.day()) * (W - x0) / (months * 31.0);
    const double y = base - (base / 180.0) * (s.rate - 30);
    pic.lines.emplace_back(x, base, x, y);
    if (previous) pic.lines.emplace_back(QPointF(x, y), *previous);
    previous = QPointF(x, y);
  }
  return pic;
}

QFont trendFont() {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  return f;
}

TextSize fontTextSize(const QFont& font) {
  return [metrics = QFontMetricsF(font)](const QString& t) {
    return QSizeF(metrics.horizontalAdvance(t), metrics.height());
  };
}

void paintTrend(QPainter& p, const TrendPicture& picture, const QFont& font) {
  p.fillRect(QRectF(0, 0, picture.width, picture.height), QColor(0, 64, 128));
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor yellow(255, 255, 0);
  p.setPen(QPen(yellow, 1));
  p.drawLines(picture.lines.data(), static_cast<int>(picture.lines.size()));
  p.setFont(font);
  const QFontMetricsF m(font);
  for (const TrendText& t : picture.texts) p.drawText(t.topLeft + QPointF(0, m.ascent()), t.text);
}

std::vector<TrendStudy> lastYear(const std::vector<TrendStudy>& all, const QDateTime& now) {
  std::vector<TrendStudy> out;
  const QDateTime from = now.addDays(-366);
  for (const TrendStudy& s : all)
    if (s.input > from) out.push_back(s);
  return out;
}

std::vector<TrendStudy> inPeriod(const std::vector<TrendStudy>& all, std::optional<QDate> start,
                                 std::optional<QDate> end) {
  std::vector<TrendStudy> out;
  if (!start && !end) return out;
  for (const TrendStudy& s : all) {
    if (start && s.input < QDateTime(*start, QTime(0, 0))) continue;
    if (end && s.input >= QDateTime(end->addDays(1), QTime(0, 0))) continue;
    out.push_back(s);
  }
  return out;
}

}  // namespace talvesk::holter
