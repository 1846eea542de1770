// The protocol saved as RTF carries its drawn pages: each ECG page, strip
// and probe block as a \pict group of PNG data (\pngblip) at its true size in
// twips, which decodes to the drawn page. LibreOffice reads this form; here
// the file's structure is checked and the pictures decoded.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include <fstream>
#include <functional>
#include <memory>

#include "../shell/QtTestApp.h"
#include "../support/TestSupport.h"
#include "core/IniFile.h"
#include "core/PacientInfo.h"
#include "reports/PrintPreview.h"

namespace talvesk::reports {
namespace {

struct RtfPicture {
  int picw = 0, pich = 0, wgoal = 0, hgoal = 0;
  QImage image;
  bool inTable = false;
};

// The \pict groups of an RTF text, their sizes and decoded data.
std::vector<RtfPicture> picturesOf(const std::string& rtf) {
  std::vector<RtfPicture> out;
  static const QRegularExpression head(
      QStringLiteral("\\{\\\\pict\\\\pngblip\\\\picw(\\d+)\\\\pich(\\d+)\\\\picwgoal(\\d+)\\\\pichgoal(\\d+)\\s*([0-9a-f\\s]*)\\}"));
  const QString text = QString::fromLatin1(rtf.data(), static_cast<qsizetype>(rtf.size()));
  for (auto it = head.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    RtfPicture p;
    p.picw = m.captured(1).toInt();
    p.pich = m.captured(2).toInt();
    p.wgoal = m.captured(3).toInt();
    p.hgoal = m.captured(4).toInt();
    QString hex = m.captured(5);
    hex.remove(QRegularExpression(QStringLiteral("\\s")));
    p.image.loadFromData(QByteArray::fromHex(hex.toLatin1()), "PNG");
    // Inside a table cell: the paragraph holding it is \intbl.
    const qsizetype par = text.lastIndexOf(QStringLiteral("\\pard"), m.capturedStart());
    p.inTable = par >= 0 && text.mid(par, m.capturedStart() - par).contains(QStringLiteral("\\intbl"));
    out.push_back(std::move(p));
  }
  return out;
}

int darkDots(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 64;
  return n;
}

std::unique_ptr<TPacientInfo> record() {
  auto r = std::make_unique<TPacientInfo>();
  r->LeadList[0] = 12;
  for (int i = 1; i <= 12; ++i) r->LeadList[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  r->LeadList[15] = 1;
  r->setSamplesPerLead(2500);
  r->PacientNum = 34;
  r->setFIO("Иванова Анна Сергеевна");
  for (int lead = 1; lead <= 12; ++lead)
    for (int j = 0; j < 2500; ++j) r->WorkSamples().at(lead, j) = static_cast<std::int16_t>(j % 200 < 8 ? 120 : 0);
  return r;
}

// The preview over record() with the settings `ini`, its study as `study`
// leaves it.
struct Preview {
  test::TempDir dir;
  std::unique_ptr<TPacientInfo> r = record();
  std::unique_ptr<PrintPreviewModel> model;
  Preview(const char* ini, const std::function<void(PreviewStudy&)>& study) {
    test::qtApp();
    std::ofstream(dir / "ecg.ini") << ini;
    model = std::make_unique<PrintPreviewModel>(dir / "ecg.ini");
    PreviewStudy s;
    s.record = r.get();
    study(s);
    model->setStudy(s);
  }
};

TEST(RtfPictures, TheProtocolsPagesStandInTheFileAtTheirTrueSize) {
  Preview p("", [](PreviewStudy& s) {
    s.protocol.zakl = {{"Синусовый ритм", 1}};
    s.facts.modeCode = 1;
  });
  PrintPreviewModel& model = *p.model;
  model.PreparePrint(1, 1, 4, false);
  std::vector<const ReportItem*> drawn;
  for (const ReportItem& it : model.document().items())
    if (it.isPicture) drawn.push_back(&it);
  ASSERT_EQ(drawn.size(), 2u);  // the 12-lead page and the lead II strip

  const std::string rtf = WriteRtf(model.document(), model.landscape());
  // Groups open and close in pairs (escaped braces aside), the document's
  // own last.
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
    ASSERT_TRUE(depth > 0 || i + 1 == rtf.size()) << "at " << i;
  }
  EXPECT_EQ(depth, 0);
  const std::vector<RtfPicture> pictures = picturesOf(rtf);
  ASSERT_EQ(pictures.size(), drawn.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    const RtfPicture& pic = pictures[i];
    const QSize dots = drawn[i]->size;
    EXPECT_EQ(pic.wgoal, std::lrint(dots.width() * 1440.0 / drawn[i]->dpi));
    EXPECT_EQ(pic.hgoal, std::lrint(dots.height() * 1440.0 / drawn[i]->dpi));
    ASSERT_FALSE(pic.image.isNull()) << "the PNG data decode";
    EXPECT_EQ(pic.image.size(), QSize(pic.picw, pic.pich));
    // 300 dots to the inch.
    EXPECT_NEAR(pic.picw, pic.wgoal / 1440.0 * 300, 1.0);
    EXPECT_GT(darkDots(pic.image), 1000) << "the traces and labels";
    EXPECT_FALSE(pic.inTable);
  }
  // Portrait: the page is 196 mm wide.
  EXPECT_EQ(pictures[0].wgoal, std::lrint(196 / 25.4 * 1440));
  // The text is still there, after the pictures.
  EXPECT_GT(rtf.find("\\'d1\\'e8\\'ed\\'f3\\'f1\\'ee\\'e2\\'fb\\'e9"), rtf.rfind("\\pict"));  // "Синусовый"
}

TEST(RtfPictures, TheBookProtocolsProbesStandInItsTable) {
  Preview p("[options]\nBookProtocol=1\n", [](PreviewStudy& s) {
    ThermalProbe probe;
    probe.kind = 7;
    probe.leadCodes = {1, 2, 3};
    for (int i = 0; i < 3; ++i) probe.rows[static_cast<std::size_t>(i)].assign(1250, 0);
    for (int j = 500; j < 750; ++j) probe.rows[0][static_cast<std::size_t>(j)] = 100;
    s.probes = {probe};
    s.facts.probeCount = 1;
  });
  p.model->PreparePrint(8, 1, 4, false);
  const std::vector<RtfPicture> pictures = picturesOf(WriteRtf(p.model->document(), p.model->landscape()));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(pictures[0].inTable);
  ASSERT_FALSE(pictures[0].image.isNull());
  EXPECT_GT(darkDots(pictures[0].image), 500);
}

}  // namespace
}  // namespace talvesk::reports
