#pragma once
// "Портрет сердца": the heart picture with its regions painted in colours of
// urgency, a legend of the colours, and the patient's other studies, each of
// which opens its own portrait in a further window.

#include <QDialog>
#include <QImage>

#include <optional>
#include <vector>

#include "twa/OtherStudyPortrait.h"

class QLabel;
class QTreeWidget;
class QWidget;

namespace talvesk::twa {

// The picture the regions are painted over (kHeartWidth x kHeartHeight).
QImage heartPicture();
// The colour layer as an image (transparent where nothing is painted).
QImage heartLayerImage(const std::vector<std::uint32_t>& layer);
// The picture with the layer drawn over it at alpha 190 of 255.
QImage heartPortrait(const QImage& picture, const QImage& layer);

// The legend's colours (red, green, blue) and texts.
struct LegendRow {
  int r, g, b;
  const char* text;
};
extern const std::array<LegendRow, 7> kHeartLegend;

class TFHeart : public QDialog {
  Q_OBJECT
 public:
  // The portrait of the open study: the grades as they are at each showing.
  TFHeart(IAlternansWorkplace& workplace, AlternansSession& session, QWidget* parent = nullptr);
  // The portrait of another study: fixed grades, no list.
  TFHeart(const PortraitGrades& grades, const QString& caption, QWidget* parent = nullptr);

  // The next showing loads the list of other studies (and clears the flag).
  bool LoadHeartStudyList = false;
  const QImage& layer() const { return m_layer; }
  QLabel* imgHeart;
  QWidget* pnlStudies = nullptr;
  QTreeWidget* lvIDStudies = nullptr;
  // Opens the portrait of the study of `row` in a further window that
  // deletes itself when closed; nothing when that study has no cycles (the
  // open study is opened again in every case).
  TFHeart* lvIDStudiesDblClick(int row);
  std::function<void(const QString&)> showError;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void build();
  void FormShow();
  IAlternansWorkplace* m_workplace = nullptr;
  AlternansSession* m_session = nullptr;
  std::optional<PortraitGrades> m_fixed;
  std::vector<OtherStudy> m_studies;
  QImage m_picture, m_layer;
  QWidget* m_listHost = nullptr;
};

}  // namespace talvesk::twa
