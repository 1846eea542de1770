/*
 * Builds the book protocol into the print document and returns how many probes it placed. Form 1
 * fills a table of two cells while counting the dots its lines take; form 2 fixes the places on
 * one page first and then adds a single picture. Both get their title from BookTitleLines and hand
 * the height reached to PlaceBookProbes, so text comes before probes. The pictures are painted
 * later and only refer to the caller's probes.
 */
#include "reports/BookProtocolPages.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/PacientInfo.h"

namespace talvesk::reports {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Widths are measured with "0" in place of an empty or blank line, as the
// heights are.
int lineHeight(const QFont& f) { return QFontMetrics(f).boundingRect(QStringLiteral("0")).height(); }

struct Geometry {
  // W must stay declared first, because Wh and L are initialised from it. L, the width lines are
  // wrapped to, is 200 dots less than half the page: W 3300 gives Wh 1650 and L 1450.
  int W = 0, H = 0, Wh = 0, L = 0;
  explicit Geometry(const PageMetrics& m)
      : W(m.dotsX(280)), H(m.dotsY(m.pageHeightMm)), Wh(W / 2), L(W / 2 - 200) {}
};

// The places of the probe blocks of a form; `leftUsed` is form 1's.
BookProbesInput bookProbes(const BookProtocolInput& in, const Geometry& g, int leftUsed, int titleEnd) {
  BookProbesInput pin;
  pin.form = in.form == 2 ? 2 : 1;
  // One height for each probe, in the order of in.probes, because a placement's index is used for
  // both lists.
  for (const ThermalProbe& p : in.probes) pin.heights.push_back(MeasureProbeBlock(p, in.probeOptions));
  pin.leftUsed = leftUsed;
  pin.titleEnd = titleEnd;
  pin.pageHeight = g.H;
  pin.halfWidth = g.Wh;
  pin.printProbes = in.printProbes;
  pin.placeOnTitul = in.placeOnTitul;
  return pin;
}

// The blocks of `placed` drawn from their own places, shifted by (dx, dy).
void drawProbes(QPainter& p, std::span<const ThermalProbe> probes, const std::vector<ProbePlacement>& placed,
                const ProbePageOptions& o, int dx, int dy) {
  for (const ProbePlacement& b : placed) {
    std::vector<std::vector<std::int16_t>> rows;
    const ProbeBlockInput in = ProbeBlockInputOf(probes[static_cast<std::size_t>(b.probe)], o, rows);
    DrawProbeBlock(p, in, b.x + dx, b.y + dy);
  }
}

ReportItem paragraph(const std::string& text, int style, int para) {
  ReportItem it;
  it.runs.push_back({text, style});
  it.paraStyle = para;
  return it;
}

ReportItem probePicture(const BookProtocolInput& in, std::vector<ProbePlacement> placed, int width, int height) {
  ReportItem it;
  it.isPicture = true;
  it.size = QSize(width, std::max(0, height));
  it.dpi = in.probeOptions.metrics.dpiX;
  const std::span<const ThermalProbe> probes = in.probes;
  const ProbePageOptions o = in.probeOptions;
  // Runs after this function has returned, so it holds its own places and options; the span is
  // copied too, but not the probe data behind it.
  it.paint = [probes, placed = std::move(placed), o](QPainter& p) { drawProbes(p, probes, placed, o, 0, 0); };
  return it;
}

int form1(ReportDocument& doc, const BookProtocolInput& in) {
  const PageMetrics& M = in.probeOptions.metrics;
  const Geometry g(M);
  const int dpi = M.dpiX;
  const int S = FindOrAddTextStyle(doc.sheet(), in.conclusionStyle);
  const int P = LayoutParaNo(in.conclusionStyle);
  ReportTableItem table(1, 2);
  ReportTableCell& left = table.at(0, 0);
  ReportTableCell& right = table.at(0, 1);
  if (in.printProbes && !in.probes.empty() && in.form == 1) left.preferredWidth = 200;

  // The left half's lines; h counts the dots they take.
  int h = 0;
  const BookLines lines = BookProtocolLeftLines(in.lines);
  int measurement = 0;
  for (const BookLine& l : lines.lines) {
    const settings::MaketLine& look = in.conclusionStyle;
    switch (l.role) {
      case BookLine::Measurement: {
        left.items.push_back(paragraph(l.text, S, P));
        // The third measurement line gets the wider gap: at a line height of 40 the three take 50,
        // 50 and 55 dots.
        h += lineHeight(BookLineFont(look, dpi)) + (++measurement == 3 ? 15 : 10);
        break;
      }
      case BookLine::Title:
        left.items.push_back(paragraph(l.text, S, kParaCentred));
        h += lineHeight(BookLineFont(look, dpi)) + 20;
        break;
      case BookLine::Conclusion: {
        // The line's own emphasis (1 bold, 2 bold italic, 3 italic) is used
        // for measuring only; the paragraph keeps the conclusion's style.
        QFont f = BookLineFont(look, dpi);
        if (l.style == 1 || l.style == 2) f.setBold(true);
        if (l.style == 2 || l.style == 3) f.setItalic(true);
        const QFontMetrics fm(f);
        // Each cut part becomes a paragraph of its own and adds to `h`; otherwise the probes below
        // would be given room that the text takes.
        for (const std::string& part :
             WrapBookLine(l.text, g.L, [&fm](const std::string& s) { return fm.horizontalAdvance(qs(s)); })) {
          left.items.push_back(paragraph(part, S, P));
          h += lineHeight(f) + 5;
        }
        break;
      }
      case BookLine::Signature:
        left.items.push_back(paragraph(l.text, S, kParaRight));
        h += lineHeight(BookLineFont(look, dpi));
        break;
    }
  }

  // The title on the right.
  int titleEnd = 40;
  for (const settings::MaketLine& line : in.title) {
    const int style = FindOrAddTextStyle(doc.sheet(), line);
    const int para = LayoutParaNo(line);
    const int height = lineHeight(BookLineFont(line, dpi));
    // A line dropped for an empty optional tag yields no parts and takes no height. Two lines of
    // height 45 bring titleEnd from 40 to 200.
    for (const std::string& part : BookTitleLines(line, in.tags, g.L, dpi)) {
      right.items.push_back(paragraph(part, style, para));
      titleEnd += height + 35;
    }
  }

  // The probe blocks: under the left half's lines, then after the title.
  const BookProbesInput pin = bookProbes(in, g, h, titleEnd);
  const BookProbes probes = PlaceBookProbes(pin);
  if (in.printProbes && !in.probes.empty()) {
    // The left blocks are stacked from y 0 without gaps, so the sum of their heights is the
    // picture's height.
    int total = 0;
    for (const ProbePlacement& b : probes.left) total += pin.heights[static_cast<std::size_t>(b.probe)];
    left.items.push_back(probePicture(in, probes.left, g.Wh, total));
    // The right picture takes all the room left under the title, less the same 110 dots that
    // PlaceBookProbes keeps free.
    if (!probes.right.empty()) right.items.push_back(probePicture(in, probes.right, g.Wh, g.H - titleEnd - 110));
  }
  // The table is moved from here, so `left` and `right` must not be used below. The page break
  // applies to the last item, hence after the table is added.
  doc.addTable(std::move(table));
  doc.pageBreakBeforeLast();
  return probes.placed;
}

int form2(ReportDocument& doc, const BookProtocolInput& in) {
  const PageMetrics& M = in.probeOptions.metrics;
  const Geometry g(M);
  const int dpi = M.dpiX;
  struct Placed {
    std::string text;
    settings::MaketLine look;
    int x, y;
  };
  std::vector<Placed> title;
  // The title is placed before the probes because the y it ends at is where their right column
  // starts.
  int y = 40;
  for (const settings::MaketLine& line : in.title) {
    const QFont f = BookLineFont(line, dpi);
    const QFontMetrics fm(f);
    for (const std::string& part : BookTitleLines(line, in.tags, g.L, dpi)) {
      title.push_back({part, line, BookTitleX(line.alignment, g.Wh, fm.horizontalAdvance(qs(part))), y});
      y += lineHeight(f) + 35;
    }
  }
  const BookProbes probes = PlaceBookProbes(bookProbes(in, g, 0, y));
  const std::span<const ThermalProbe> all = in.probes;
  const ProbePageOptions o = in.probeOptions;
  doc.addPicture(
      [all, probes, o, title, dpi](QPainter& p) {
        drawProbes(p, all, probes.left, o, 0, 0);
        drawProbes(p, all, probes.right, o, 0, 0);
        p.save();
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::TransparentMode);
        for (const Placed& t : title) {
          const QFont f = BookLineFont(t.look, dpi);
          p.setFont(f);
          // t.y is the top of the line while drawText takes the baseline, hence the ascent.
          p.drawText(t.x, t.y + QFontMetrics(f).ascent(), qs(t.text));
        }
        p.restore();
      },
      QSize(g.W, g.H), dpi);
  return probes.placed;
}

}  // namespace

// Fields the record cannot give stay empty here. An empty optional one, such as the card, makes
// ReplaceTitleTags drop its line unless a later always-tag keeps it, so they have to be filled
// before the title is laid out.
TitleTagValues RecordTitleTags(const TPacientInfo& r) {
  TitleTagValues v;
  v.fio = r.FIO();
  v.number = std::to_string(r.PacientNum);
  const auto b = r.Birthday();
  const int by = static_cast<int>(b.year()), bm = static_cast<int>(static_cast<unsigned>(b.month())),
            bd = static_cast<int>(static_cast<unsigned>(b.day()));
  v.birthYear = std::to_string(r.BirthYear());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", bd, bm, by);
  v.birthday = buf;
  v.age = TitleAge(r.InputYear(), r.InputMonth(), r.InputDay(), r.BirthYear(), bm, bd);
  v.sex = r.SexS();
  v.address = r.Address();
  v.workplace = r.WorkPlace();
  v.policy = r.PolicyNum();
  v.constitution = TitleConstitution(r.Constitution());
  v.pressure = TitlePressure(r.ADS(), r.ADD());
  v.medicament = TitleMedicament(r.MedicamentCode());
  v.doctor = r.Doctor();
  v.area = r.Area();
  v.dateTime = TitleDateTime(r.InputYear(), r.InputMonth(), r.InputDay(), r.InputTime().value(InputTimeBlock::Hour),
                             r.InputTime().value(InputTimeBlock::Minute));
  return v;
}

// The size is turned from points into pixels at `dpi`: 12 points at 300 give 50. The style codes
// differ from those of a conclusion line: here 2 is italic alone and 3 is underline.
QFont BookLineFont(const settings::MaketLine& line, int dpi) {
  QFont f(qs(line.font));
  f.setPixelSize(std::max(1, static_cast<int>(std::lrint(line.size * dpi / 72.0))));
  f.setBold(line.style == 1);
  f.setItalic(line.style == 2);
  f.setUnderline(line.style == 3);
  return f;
}

// An empty result means the line is not printed, while a blank line without tags still comes back
// as one part and takes its height.
std::vector<std::string> BookTitleLines(const settings::MaketLine& line, const TitleTagValues& tags, int limit,
                                        int dpi) {
  const std::optional<std::string> text = ReplaceTitleTags(line.text, tags);
  if (!text) return {};
  const QFontMetrics fm(BookLineFont(line, dpi));
  return WrapBookLine(*text, limit, [&fm](const std::string& s) { return fm.horizontalAdvance(qs(s)); });
}

int AddBookProtocol(ReportDocument& doc, const BookProtocolInput& in) {
  return in.form == 2 ? form2(doc, in) : form1(doc, in);
}

}  // namespace talvesk::reports
