#include "workplace/ui/TraceFrames.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/PacientInfo.h"

namespace talvesk::workplace {

namespace {
const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
}

PlainTraceFrame::PlainTraceFrame(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void PlainTraceFrame::LoadPacientECG(const TPacientInfo* record) {
  m_record = record;
  update();
}

void PlainTraceFrame::paintEvent(QPaintEvent*) {
  QPainter g(this);
  const double pxPerMm = std::max(1.0, logicalDpiX() / 25.4);
  g.setPen(QColor(255, 210, 210));
  for (double x = 0; x < width(); x += 5 * pxPerMm) g.drawLine(QPointF(x, 0), QPointF(x, height()));
  for (double y = 0; y < height(); y += 5 * pxPerMm) g.drawLine(QPointF(0, y), QPointF(width(), y));
  if (!m_record) return;
  const double row = height() / 12.0;
  const double pxPerSample = 25.0 * pxPerMm / 250.0;  // 25 mm/s
  const double pxPerUnit = 10.0 * pxPerMm / 100.0;    // 10 mm/mV, 100 units = 1 mV
  const int n = std::min<int>(m_record->SamplesPerLead(), static_cast<int>((width() - 40) / pxPerSample));
  g.setRenderHint(QPainter::Antialiasing);
  for (int lead = 1; lead <= 12; ++lead) {
    const double base = row * (lead - 0.5);
    g.setPen(Qt::black);
    g.drawText(QPointF(4, base - 4), QString::fromLatin1(kLeadNames[lead - 1]));
    const auto s = m_record->MainSamples().lead(lead);
    QPainterPath path;
    for (int i = 0; i < n; ++i) {
      const QPointF pt(40 + i * pxPerSample, base - s[static_cast<std::size_t>(i)] * pxPerUnit);
      if (i == 0) path.moveTo(pt);
      else path.lineTo(pt);
    }
    g.setPen(QPen(Qt::black, 1));
    g.drawPath(path);
  }
}

}  // namespace talvesk::workplace
