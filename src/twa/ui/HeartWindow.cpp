/*
 * Paints the heart picture, lays the coloured grade layer over it, and shows both beside a list of
 * other studies. One dialog class works in two modes: with a workplace it reads the grades afresh
 * at each showing, and with fixed grades it has no workplace and so neither loads nor opens other
 * studies. build() makes the widgets and the unchanging picture once, and FormShow() then rebuilds
 * the list panel and the layer on top of them. A double click measures the chosen study and hands
 * its grades to a second, independent window in the fixed mode.
 */
#include "twa/ui/HeartWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "twa/ui/OtherStudiesDialog.h"

namespace talvesk::twa {

const std::array<LegendRow, 7> kHeartLegend = {{
    {191, 240, 242, " - Норма"},
    {0, 255, 255, " - Несущественные изменения, обращение к врачу не требуется"},
    {22, 244, 11, " - Несущественная патология. При наличии жалоб обратиться к врачу"},
    {239, 247, 73, " - Обратиться к врачу в ближайшее время"},
    {248, 139, 7, " - Обратиться к врачу в течение 1-2 дней"},
    {245, 56, 10, " - Обратиться к врачу в течение 1-2 дней, но при жалобах срочно"},
    {192, 70, 39, " - Срочно обратиться к врачу"},
}};

// Needs no grades, so one result serves all showings of a window. The region edges come from
// heartTables(), which keeps them matched to those tables and not to the outlines drawn by hand
// here.
QImage heartPicture() {
  QImage img(kHeartWidth, kHeartHeight, QImage::Format_RGB32);
  img.fill(QColor(252, 250, 246));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The two outlines: the heart from the front and its cross-section.
  p.setPen(QPen(QColor(140, 40, 40), 3));
  p.setBrush(QColor(246, 226, 222));
  // The great vessels above the front view: the aortic arch and the pulmonary trunk.
  QPainterPath aorta;
  aorta.moveTo(250, 215);
  aorta.cubicTo(240, 60, 430, 60, 420, 200);
  aorta.lineTo(392, 200);
  aorta.cubicTo(400, 100, 275, 100, 285, 215);
  aorta.closeSubpath();
  p.drawPath(aorta);
  QPainterPath trunk;
  trunk.moveTo(190, 215);
  trunk.cubicTo(180, 150, 120, 140, 90, 160);
  trunk.lineTo(100, 185);
  trunk.cubicTo(130, 170, 160, 185, 160, 215);
  trunk.closeSubpath();
  p.drawPath(trunk);
  p.drawEllipse(QPointF(232, 318), 172, 128);
  p.drawEllipse(QPointF(660, 330), 135, 116);
  // The region edges are single pixels, and smoothing would blur them into their neighbours.
  p.setRenderHint(QPainter::Antialiasing, false);
  // Each region's edge, from its own spans.
  p.setPen(QPen(QColor(110, 30, 30), 1));
  const auto& tables = heartTables();
  // Table 0 is passed over; regions start at index 1.
  for (std::size_t t = 1; t < tables.size(); ++t) {
    const auto& spans = tables[t];
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const Span& s = spans[i];
      // x2 is exclusive, so a span with x1 = 10 and x2 = 14 covers pixels 10 to 13 and gets its
      // edge points at 10 and 13. An empty span has no pixel to mark.
      if (s.x2 <= s.x1) continue;
      // The first and last spans are drawn in full to close the region at top and bottom; those
      // between mark just their two ends.
      if (i == 0 || i + 1 == spans.size()) p.drawLine(s.x1, s.y, s.x2 - 1, s.y);
      p.drawPoint(s.x1, s.y);
      p.drawPoint(s.x2 - 1, s.y);
    }
  }
  return img;
}

// The layer is read row by row: pixel (5, 2) comes from index 2 * kHeartWidth + 5. It must hold at
// least kHeartWidth * kHeartHeight values, as the index is not checked.
QImage heartLayerImage(const std::vector<std::uint32_t>& layer) {
  QImage img(kHeartWidth, kHeartHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeartHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kHeartWidth; ++x) line[x] = layer[static_cast<std::size_t>(y) * kHeartWidth + static_cast<std::size_t>(x)];
  }
  return img;
}

QImage heartPortrait(const QImage& picture, const QImage& layer) {
  QImage out = picture.convertToFormat(QImage::Format_RGB32);
  QPainter p(&out);
  // The opacity multiplies the layer's own alpha. An opaque layer pixel counts for about 75
  // percent, so a channel of 200 over 100 gives about 175, while a fully transparent one leaves
  // the picture as it was.
  p.setOpacity(190.0 / 255.0);
  p.drawImage(0, 0, layer);
  return out;
}

// Keeps plain pointers to both objects, so they have to outlive the window.
TFHeart::TFHeart(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent)
    : QDialog(parent), m_workplace(&workplace), m_session(&session) {
  setWindowTitle(QStringLiteral("Портрет сердца"));
  build();
}

// Leaves m_workplace and m_session null; m_fixed is what keeps FormShow from reaching for them.
TFHeart::TFHeart(const PortraitGrades& grades, const QString& caption, QWidget* parent) : QDialog(parent), m_fixed(grades) {
  setWindowTitle(caption);
  build();
}

// Both constructors end here, because FormShow relies on m_listHost with its layout and on
// m_picture being ready.
void TFHeart::build() {
  setObjectName(QStringLiteral("TFHeart"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  imgHeart = new QLabel(this);
  imgHeart->setObjectName(QStringLiteral("imgHeart"));
  imgHeart->setFixedSize(kHeartWidth, 452);
  imgHeart->setScaledContents(true);
  top->addWidget(imgHeart);
  m_listHost = new QWidget(this);
  new QVBoxLayout(m_listHost);
  top->addWidget(m_listHost);
  layout->addLayout(top);
  auto* legend = new QGridLayout;
  int row = 0;
  for (const LegendRow& l : kHeartLegend) {
    auto* box = new QLabel(this);
    box->setFixedSize(30, 14);
    box->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3); border: 1px solid black").arg(l.r).arg(l.g).arg(l.b));
    legend->addWidget(box, row, 0);
    legend->addWidget(new QLabel(QString::fromUtf8(l.text), this), row, 1);
    ++row;
  }
  legend->setColumnStretch(1, 1);
  layout->addLayout(legend);
  m_picture = heartPicture();
}

void TFHeart::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Runs at each show event. Without the load flag the study list is emptied and its panel stays
// hidden, but the portrait is painted in either case, also after a failed load.
void TFHeart::FormShow() {
  m_studies.clear();
  if (LoadHeartStudyList && m_workplace) {
    // Cleared before the call, so a failed load is reported once and not tried again at the next
    // showing.
    LoadHeartStudyList = false;
    try {
      m_studies = m_workplace->otherStudies();
    } catch (const std::exception& e) {
      if (showError) showError(QString::fromStdString(e.what()));
      else QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
  }
  // Deleting the panel also deletes the old tree inside it and that tree's connection, so the
  // double click below is connected once per tree. On the first showing the pointer is null, which
  // delete accepts.
  delete pnlStudies;
  pnlStudies = makeOtherStudiesPanel(m_studies, lvIDStudies, m_listHost);
  m_listHost->layout()->addWidget(pnlStudies);
  connect(lvIDStudies, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { lvIDStudiesDblClick(lvIDStudies->indexOfTopLevelItem(item)); });
  // The layer anew from the grades as they are now.
  const PortraitGrades g = m_fixed ? *m_fixed : PortraitGrades{m_workplace->heartRegionGrades(), m_session->grades};
  m_layer = heartLayerImage(paintHeartLayer(g.heart, g.alternans));
  imgHeart->setPixmap(QPixmap::fromImage(heartPortrait(m_picture, m_layer)));
}

// Returns the new window, or null when there is no workplace, the row is out of range, the
// measuring failed or the study gave no grades.
TFHeart* TFHeart::lvIDStudiesDblClick(int row) {
  if (!m_workplace || row < 0 || row >= static_cast<int>(m_studies.size())) return nullptr;
  // A copy, because FormShow clears m_studies and a reference into it would then dangle.
  const OtherStudy study = m_studies[static_cast<std::size_t>(row)];
  move(0, 20);
  std::optional<PortraitGrades> grades;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    grades = otherStudyGrades(*m_workplace, *m_session, study);
    QApplication::restoreOverrideCursor();
  } catch (const std::exception& e) {
    // Override cursors stack, so each path takes back the one it set, here before the message box
    // opens so that it does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (showError) showError(QString::fromStdString(e.what()));
    else QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    return nullptr;
  }
  if (!grades) return nullptr;
  // Without a parent the new window survives the closing of this one. It deletes itself on close,
  // so a caller must not keep the pointer beyond that.
  auto* other = new TFHeart(*grades, QStringLiteral("Портрет сердца от ") + QString::fromStdString(study.dateText), nullptr);
  other->setAttribute(Qt::WA_DeleteOnClose);
  other->show();
  return other;
}

}  // namespace talvesk::twa
