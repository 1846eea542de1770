/*
 * Lays out ECG traces on a bitmap of fixed height and copies it into the page. The print functions
 * choose the rows and the sample source; DrawLeadSheet then loads the samples, sets the baselines,
 * paints traces, labels and scale, and hands rows that did not fit back in cols.next.
 * PrintThermalLeads repeats this until no rows are left, while a probe or a long lead gets a
 * single three-row sheet. SheetHeights carries measured heights from one call to the next.
 * Baselines must be final before painting starts, since traces, labels and the sheet's height are
 * derived from them.
 */
#include "reports/ThermalLeadSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis/RecordLoading.h"
#include "analysis/WorkArea.h"
#include "core/LeadCodeNames.h"
#include "reports/ReportStyles.h"
#include "shell/PrinterMetrics.h"

namespace talvesk::reports {

namespace {

// Indexed by probe kind minus 6, so the order and the count of twenty must hold: kind 7 is the
// second entry, kind 21 the sixteenth.
constexpr const char* kProbeTitles[] = {"На вдохе",
                                        "По Нэбу",
                                        "Высокие грудные",
                                        "Правые грудные",
                                        "До гипервентиляционной пробы",
                                        "До ортостатической пробы",
                                        "",
                                        "На выдохе",
                                        "Гипервентиляционная проба",
                                        "После гипервентиляционной пробы",
                                        "Ортостатическая проба",
                                        "После ортостатической пробы",
                                        "",
                                        "",
                                        "Отведения V7-V9",
                                        "Отведения V1-V6",
                                        "",
                                        "",
                                        "После физ.нагрузки",
                                        "На 2 ребра ниже"};
constexpr int kSheetHeight = 832;

int rnd(double v) { return static_cast<int>(std::lrint(v)); }

// Sheet samples, rows and positions counted from 1 as the layout rules do.
class SheetSamples {
 public:
  SheetSamples() : m_v(static_cast<std::size_t>(kRecordLeads) * kLeadBufferSamples, 0) {}
  std::int16_t operator()(int row, int j) const {
    // Reads outside the buffer give 0, which lets the neighbour test and the label windows run
    // past a row's ends. at() has no such check, so writers must stay in range.
    if (row < 1 || row > kRecordLeads || j < 1 || j > kLeadBufferSamples) return 0;
    return m_v[static_cast<std::size_t>(row - 1) * kLeadBufferSamples + static_cast<std::size_t>(j - 1)];
  }
  std::int16_t& at(int row, int j) {
    return m_v[static_cast<std::size_t>(row - 1) * kLeadBufferSamples + static_cast<std::size_t>(j - 1)];
  }
  // Differs by less than 150 units from both neighbours.
  bool admitted(int row, int j) const {
    // Keeps steep flanks and spikes out of the row extents: in 100, 120, 400 the middle sample is
    // refused, as the step of 280 is over the limit.
    const int s = (*this)(row, j);
    return std::abs(s - (*this)(row, j - 1)) < 150 && std::abs(s - (*this)(row, j + 1)) < 150;
  }

 private:
  std::vector<std::int16_t> m_v;
};

std::string shortest(double v) {
  char buf[32];
  // %g drops trailing zeros: 12.5 prints as 12.5 and 25.0 as 25.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

int fontPixels(double points) { return rnd(points * 600.0 / 72.0); }

QFont sheetFont(const char* family, double points, bool bold) {
  QFont f(QString::fromLatin1(family));
  f.setPixelSize(fontPixels(points));
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

bool sixtySeconds(SheetSource source, const TPacientInfo& r) {
  return source == SheetSource::LeadIIRows && recordSeconds(r) == 60;
}

int mmToDots(double mm, int dpi) { return rnd(mm * dpi / 25.4); }

std::string headerLine(const LeadSheetOptions& o, const TPacientInfo& r, double divisor, const std::string& prefix) {
  std::string number, separator = "  ";
  // The global number is used when global numbering is on and the number is above 0. Otherwise the
  // record's own number stands in, followed by .L if fromCentre is set under global numbering.
  if (o.globalNumeration && o.globalStudyNumber > 0) {
    number = std::to_string(o.globalStudyNumber);
  } else {
    number = std::to_string(r.PacientNum);
    if (o.globalNumeration && o.fromCentre) separator = ".L  ";
  }
  std::string s = "N " + number + separator + shortest(divisor) + "mV/см " + shortest(o.speed) + "мм/с";
  if (!o.album) s += " " + r.FIO();
  s += ", г.р." + std::to_string(r.BirthYear());
  // At 12.5 mm/s the bitmap is half as wide as at 25 mm/s, and the line ends here without date,
  // time or prefix.
  if (o.speed > 13) {
    char date[32];
    std::snprintf(date, sizeof date, "  %02d.%02d.%04d", r.InputDay(), r.InputMonth(), r.InputYear());
    s += date;
    const int h = r.InputTime().value(InputTimeBlock::Hour), m = r.InputTime().value(InputTimeBlock::Minute),
              sec = r.InputTime().value(InputTimeBlock::Second);
    // A time of 00:00:00 counts as not given and is left out, while 00:00:05 prints as 0:00.
    if (h != 0 || m != 0 || sec != 0) {
      std::snprintf(date, sizeof date, "  %d:%02d", h, m);
      s += date;
    }
    s += prefix;
  }
  return s;
}

// The heart-rate labels of one column, right-aligned to their beats along
// the sheet's top: the beats of the column's lead group (every lead of a
// 12-channel record); a column mixing both groups of a record taken in two
// electrode groups gets none, as its beats would not be one table's.
void rateLabels(QPainter& painter, QFont& font, const LeadSheetOptions& o, const TPacientInfo& record,
                const std::vector<int>& rows, std::size_t drawn, int x0, int N, double dx, int TH, LeadSheetResult& res) {
  const int table = beatTableOfColumn(channelCount(record) == 12, o.grRight,
                                      std::vector<int>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(drawn)));
  if (table < 0) return;
  // The font belongs to the caller and stays Arial after the return, so DrawLeadSheet sets its own
  // face again for the next column.
  font = sheetFont("Arial", 2, true);
  painter.setFont(font);
  const QFontMetrics fm(font);
  auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); };
  for (const SheetBeat& beat : o.beats[static_cast<std::size_t>(table)]) {
    const BeatLabelText text = beatLabelText(o.heartRateMode, beat.rr);
    const int p = beat.position;
    // A label ends at its beat, so a beat too near the left edge for its text is dropped. As p
    // must also be below N, a sheet of lead II rows gets labels for its first row alone.
    if (!(p - width(text.text) / dx > 0 && p < N)) continue;
    for (const BeatLabelLine& l :
         beatLabelLines(text, o.heartRateMode, rnd((p + x0) * dx) + 2, TH, width, fm.height())) {
      painter.drawText(QPoint(l.x, l.y + fm.ascent()), QString::fromStdString(l.text));
      res.beatLabels.push_back({l.text, l.x, l.y});
    }
  }
}

// The long lead's beat labels (RR in ms and/or the heart rate) and rhythm
// marks, above the row each beat falls in.
void longLeadLabels(QPainter& painter, QFont& font, const LeadSheetOptions& o, const SheetSamples& S,
                    const std::vector<int>& base, int N, double dx, double ky, int TH, LeadSheetResult& res) {
  const auto& beats = o.longLeadBeats;
  if (beats.size() < 2) return;
  font = sheetFont("Arial", 3, false);
  painter.setFont(font);
  const QFontMetrics fm(font);
  const int x0 = 29;
  auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); };
  // Folds a position in the record into its row, 1 to N: with N = 2000, position 2000 stays 2000
  // and 2001 becomes 1.
  auto wrap = [N](int j) { return j % N == 0 ? N : j % N; };
  auto highest = [&](int row, int from, int to) {
    int m = S(row, wrap(from));
    for (int j = from; j <= to; ++j) m = std::max<int>(m, S(row, wrap(j)));
    return m;
  };
  auto put = [&](const std::string& text, int x, int y) {
    painter.drawText(QPoint(x, y + fm.ascent()), QString::fromStdString(text));
    res.beatLabels.push_back({text, x, y});
  };
  const int rows = static_cast<int>(base.size());
  for (const LongLeadBeat& b : beats) {
    // RR at 200 samples per second; a beat without an RR has no rate to print.
    const std::string text = beatLabelText(o.heartRateMode, b.rr, 200).text;
    std::string rhythm;
    if (b.kind != 0) RhythmLabel(b.kind, b.code, b.origin, b.number, rhythm);
    // Positions come from the QRS file: rows are counted in 64 bits.
    const int p = b.position;
    // Division rounded up: with N = 2000, position 2000 is in row 1 and 2001 in row 2. Beats that
    // fall below the last drawn row are skipped further down.
    const long long row = (static_cast<long long>(p) + N - 1) / N;
    if (p >= 1 && row <= rows && !text.empty()) {
      const int tw = width(text);
      int y = TH;
      // In row 1 the label sits just under the header line. A lower row looks for its highest
      // sample around the text and puts the label above that, so that it does not cross the trace.
      if (row > 1) {
        const int from = std::max(p - rnd(tw / dx), 1);
        y = rnd(base[static_cast<std::size_t>(row - 1)] - (2.0 * fm.height() + highest(static_cast<int>(row), from, p)) * ky);
      }
      put(text, rnd((x0 + wrap(p)) * dx) - tw + 2, y);
    }
    if (rhythm.empty() || !o.qrsMarks) continue;
    // Kind 7 is marked at the beat itself, moved left by two digits; other kinds have a rhythm
    // position of their own.
    const int p2 = b.kind == 7 ? p : b.rhythmPosition;
    const int shift = b.kind == 7 ? width("00") : 0;
    const long long row2 = (static_cast<long long>(p2) + N - 1) / N;
    if (p2 < 1 || row2 > rows) continue;
    int y = TH;
    if (row2 > 1) {
      // The window stops at the row's last sample. Beyond it, wrap would go back to the row's
      // start and measure a stretch the text does not cover.
      const int e = std::min(rnd(width(rhythm) / dx) + p2, N * static_cast<int>(row2));
      y = rnd(base[static_cast<std::size_t>(row2 - 1)] - highest(static_cast<int>(row2), p2, e) * ky - TH / 2);
    }
    put(rhythm, rnd((x0 + wrap(p2)) * dx) - shift + 2, y);
  }
}

}  // namespace

std::array<std::vector<SheetBeat>, 2> sheetBeats(const analysis::WorkArea& wa) {
  std::array<std::vector<SheetBeat>, 2> beats;
  // The analysis tables count from 1 and the array from 0, hence t - 1.
  for (int t = 1; t <= 2; ++t)
    for (int k = 1; k <= analysis::cycleCount(wa, t); ++k)
      beats[static_cast<std::size_t>(t - 1)].push_back({wa.X6(t, k), static_cast<double>(wa.RR(t, k))});
  return beats;
}

LongLeadBeat longLeadBeat(const std::array<std::uint8_t, 56>& r) {
  auto i32 = [&r](std::size_t at) {
    // Little-endian bytes joined by shifts, so the result does not depend on the machine's byte
    // order: D0 07 00 00 gives 2000.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(r[at + 2]) << 16 |
                                     static_cast<std::uint32_t>(r[at + 3]) << 24);
  };
  LongLeadBeat b;
  b.position = i32(0);
  b.rhythmPosition = i32(4);
  // The last cast restores the sign: FF FF becomes -1, not 65535.
  b.rr = static_cast<std::int16_t>(static_cast<std::uint16_t>(r[16] | r[17] << 8));
  b.kind = r[18];
  b.number = r[19];
  b.code = r[20];
  b.origin = r[21];
  return b;
}

std::string LeadNameTable(int code) { return std::string(LeadCodeName(code)); }
// The range test must come before the lookup, since kinds outside 6 to 25 have no entry in the
// table.
std::string ProbeTitle(int kind) { return kind >= 6 && kind <= 25 ? kProbeTitles[kind - 6] : ""; }

PrinterGeometry PrinterGeometry::current() {
  return {PrinterDpiX(), PrinterDpiY(), PrinterPageHeightMm()};
}

int channelCount(const TPacientInfo& record) { return record.LeadList[0] > 0 ? record.LeadList[0] : 12; }
// At 250 samples per second the integer division drops an unfinished second: 2600 samples count as
// 10 s.
int recordSeconds(const TPacientInfo& record) { return record.SamplesPerLead() / 250; }

// A row holds 2500 samples, ten seconds, but a 60 s record uses rows of 5000 and so needs three.
// Other lengths round up: 25 s is 6250 samples, and (6250 + 2499) / 2500 = 3.
int leadIIRowCount(int seconds) {
  switch (seconds) {
    case 20: return 2;
    case 30: return 3;
    case 40: return 4;
    case 60: return 3;
    default: return std::max(1, (seconds * 250 + 2499) / 2500);
  }
}

// cols.columns is input and output: it shrinks to the rows drawn, and cols.next receives the rest,
// so a caller can go on by assigning one to the other. The numbers in it are leads for
// RecordLeads; for the other sources they are rows of the sample buffer filled in step 1.
LeadSheetResult DrawLeadSheet(QImage& sheet, SheetColumns& cols, SheetSource source, const LeadSheetOptions& o,
                              const TPacientInfo& record, SheetHeights& heights) {
  LeadSheetResult res;
  const bool long60 = sixtySeconds(source, record);
  const bool twoColumns = !cols.columns[1].empty();
  cols.next[0].clear();
  cols.next[1].clear();

  // 1. Samples.
  SheetSamples S;
  const LeadSamples& work = record.WorkSamples();
  const LeadSamples& recorded = record.MainSamples();
  if (source == SheetSource::RecordLeads) {
    for (int L = 1; L <= kRecordLeads; ++L) {
      // Without the filter the recorded samples are used up to the record's length, and the work
      // samples fill the buffer after it.
      const bool fromRecorded = !o.filter;
      for (int j = 1; j <= kLeadBufferSamples; ++j)
        S.at(L, j) = (fromRecorded && j <= record.SamplesPerLead()) ? recorded.at(L, j - 1) : work.at(L, j - 1);
    }
  } else if (source == SheetSource::LongLead) {
    // Consecutive pieces of the long lead, one per row.
    const LongLeadArea& area = record.LongLeads(record.LongLeadType() == 1 ? 0 : 1);
    const std::vector<std::int16_t>& src = o.filter ? area.Processed : area.Recorded;
    // At 200 samples per second the three rows of type 1 cover 3 x 4000 = 12000 samples, one
    // minute; a row of 2000 is ten seconds.
    const int rowLength = record.LongLeadType() == 1 ? 4000 : 2000;
    const int rows = record.LongLeadType() == 2 ? 9 : 3;
    for (int r = 1; r <= rows; ++r)
      for (int j = 1; j <= rowLength; ++j) {
        const std::size_t k = static_cast<std::size_t>((r - 1) * rowLength + j - 1);
        // A source that is too short leaves zeros, so the trace runs flat there instead of reading
        // past the vector's end.
        if (k < src.size()) S.at(r, j) = src[k];
      }
  } else if (source == SheetSource::Probe) {
    const int rows = record.LongLeadType() == 2 ? 9 : 3;
    if (o.probe)
      for (int r = 1; r <= rows; ++r) {
        const auto& row = o.probe->rows[static_cast<std::size_t>(r - 1)];
        for (int j = 1; j <= kProbeSamples && j <= static_cast<int>(row.size()); ++j) S.at(r, j) = row[static_cast<std::size_t>(j - 1)];
      }
  } else {
    const LeadSamples& src = o.filter ? work : recorded;
    const int rowLength = long60 ? 5000 : 2500;
    // Counts whole seconds and is capped by the buffer; what the last row lacks is filled with
    // zeros.
    const int available = std::min(recordSeconds(record) * 250, kLeadBufferSamples);
    for (std::size_t r = 0; r < cols.columns[0].size() && r < 12; ++r)
      for (int j = 1; j <= rowLength; ++j) {
        // Sheet rows are consecutive stretches of lead 2: with 2500 samples a row, the second
        // starts at sample 2500, counted from 0.
        const int k = static_cast<int>(r) * rowLength + j - 1;
        S.at(static_cast<int>(r) + 1, j) = k < available ? src.at(2, k) : 0;
      }
  }

  // 2. Geometry.
  const bool longLead = source == SheetSource::LongLead, probe = source == SheetSource::Probe;
  const int longRow = record.LongLeadType() == 1 ? 4000 : 2000;
  // Two columns halve the row to 1250 samples, five seconds each, so that together they take the
  // width of one row of 2500.
  const int N = long60 ? 5000 : longLead ? longRow : probe ? kProbeSamples : twoColumns ? 1250 : 2500;
  const int T10 = long60 ? 5000 : longLead ? 2000 : 2500;
  // Dots per sample. At 25 mm/s this is 0.8 for 250 samples per second and 1.0 for the long lead's
  // 200; both give 200 dots a second, or 8 dots per millimetre.
  const double dx = o.speed * 80.0 / (longLead ? 2000.0 : 2500.0);
  const double divisor = o.scale == 1 ? 2.0 : o.scale == 2 ? 0.5 : 1.0;
  // Dots per sample unit, where 100 units are one millivolt and 80 dots one centimetre: 0.8 at 1
  // mV/cm and 0.4 at 2 mV/cm.
  const double ky = 80.0 / (divisor * 100.0);
  const PrinterGeometry& p = o.printer;
  const double dpmmX = p.dpiX / 25.4, dpmmY = p.dpiY / 25.4;
  bool header = o.header;
  const auto& left = cols.columns[0];
  // A left column of three rows ending at lead 9 goes without a header, but the probe test below
  // comes later and wins.
  if (left.size() == 3 && left[2] == 9) header = false;
  if (probe) header = true;
  const int pageLimit = mmToDots(p.pageHeightMm - (header ? 8.5 : 4.5) - 30, p.dpiY);
  int topMin = mmToDots(header ? 5 : 1, p.dpiX);
  int labelGap = rnd(4.5 * dpmmY);
  // Below 600 dpi the distances just computed are brought back to 600 dpi dots: 5 mm at 300 dpi is
  // 59 dots and becomes 118.
  if (p.dpiX < 600) {
    topMin = rnd(600.0 / p.dpiX * topMin);
    labelGap = rnd(600.0 / p.dpiX * labelGap);
  }
  const int scaleWidthMm = probe ? 125 : 250;
  // The flag governs two things: the least distance of the first row from the top, and whether
  // step 13 draws the seconds scale. A change for one affects the other.
  bool firstRowMin = !(left.size() == 3 && left[2] == 3 && o.budget < 792);
  if (probe) firstRowMin = true;
  if (long60) firstRowMin = false;

  // 3. Label positions: after the steepest early downstroke of lead II (and
  // of V1 for a record taken in two electrode groups).
  if (source == SheetSource::RecordLeads) {
    const int passes = channelCount(record) == 12 ? 1 : 2;
    std::array<int, 2> pos{0, 0};
    for (int pass = 0; pass < passes; ++pass) {
      const int L = pass == 0 ? 2 : 6;
      int best = 0;
      for (int j = 50; j <= 400; ++j) {
        // The fall over four samples; samples at -900 or lower are passed over. If the steepest
        // fall ends at j = 120, the position is 116, and the shift after the loop puts the first
        // group's label at 126.
        const int d = S(L, j - 4) - S(L, j);
        if (S(L, j) > -900 && d > best) {
          best = d;
          pos[static_cast<std::size_t>(pass)] = j - 4;
        }
      }
    }
    pos[0] += 10;
    // With no fall found pos[0] is 10 here and becomes 150. The second group then borrows the
    // first one's position, which also covers a 12-channel record, where the second pass is not
    // run.
    if (pos[0] < 50) pos[0] = 150;
    if (pos[1] < 50) pos[1] = pos[0];
    res.labelPosition = pos;
  }

  // 4. Row layout per column.
  std::array<int, 2> columnHeight{0, 0};
  const int columnsUsed = twoColumns ? 2 : 1;
  for (int c = 0; c < columnsUsed; ++c) {
    auto& rows = cols.columns[static_cast<std::size_t>(c)];
    auto& base = res.baselines[static_cast<std::size_t>(c)];
    double y = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int L = rows[i];
      int lowest = 0;
      if (i == 0) {
        int high = S(L, 5), low = S(L, 5);
        // Five samples at each end of the row are left out of the extents.
        for (int j = 6; j <= N - 5; ++j)
          if (S.admitted(L, j)) {
            high = std::max<int>(high, S(L, j));
            low = std::min<int>(low, S(L, j));
          }
        // y is the baseline, so the highest sample decides the room above it: 100 units at 0.8
        // dots plus 3 mm at 600 dpi give 151 dots.
        y += rnd(high * ky + (header ? 3 : 2) * dpmmY);
        if (left.size() == 1) y = rnd(high * ky);
        if (firstRowMin) y = std::max<double>(y, topMin);
        lowest = low;
      } else {
        const int prev = rows[i - 1];
        int d = S(L, 5) - S(prev, 5);
        int high = S(L, 5), low = S(prev, 5);
        lowest = S(L, 5);
        int count = 0;
        for (int j = 6; j <= N - 5; ++j) {
          if (S.admitted(L, j)) {
            high = std::max<int>(high, S(L, j));
            lowest = std::min<int>(lowest, S(L, j));
          }
          if (S.admitted(prev, j)) low = std::min<int>(low, S(prev, j));
          // Rows are compared in pieces of 20 samples, so a peak costs extra space where the row
          // above dips at about the same place, not for a dip elsewhere. A high of 80 over a low
          // of -40 gives d = 120; at 0.8 dots a unit, with 2 mm at 600 dpi, the rows stand 143
          // dots apart.
          if (++count == 20) {
            d = std::max(d, high - low);
            high = S(L, j);
            low = S(prev, j);
            count = 0;
          }
        }
        y += rnd(d * ky + 2 * dpmmY);
      }
      const double lowPoint = y - lowest * ky;
      // The test on i keeps the first row on the sheet however deep it reaches; without it a
      // caller looping on cols.next might not end.
      if (i > 0 && lowPoint > pageLimit + 100) {
        cols.next[static_cast<std::size_t>(c)].assign(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
        // Cut to the length of base, because the later steps use one index for both.
        rows.resize(i);
        break;
      }
      base.push_back(static_cast<int>(y));
      columnHeight[static_cast<std::size_t>(c)] = rnd(lowPoint);
    }
  }

  // 5. Sheet height.
  int H = twoColumns ? std::max(columnHeight[0], columnHeight[1]) : columnHeight[0];
  // Leaves room for a pulse of one millivolt, and also keeps H above zero for the division in step
  // 6.
  if (H < rnd(100 * ky)) H = rnd(100 * ky) + 20;

  // 6. Compress a tall three-row block.
  auto& b0 = res.baselines[0];
  if (left.size() == 3 && left[2] == 3 && b0.size() >= 2 &&
      mmToDots(header ? 8.5 : 4.5, p.dpiX) + H + (b0[1] - b0[0]) > mmToDots(90, p.dpiX)) {
    const std::size_t taller = twoColumns && columnHeight[1] > columnHeight[0] ? 1 : 0;
    const auto& tb = res.baselines[taller];
    // Half of the first row spacing is taken off, and both columns are scaled by the same ratio so
    // that they stay in proportion: H = 900 with a spacing of 200 gives 800, and a baseline at 450
    // moves to 400.
    const int Hc = tb.size() >= 2 ? H - (tb[1] - tb[0]) / 2 : H;
    for (auto& column : res.baselines)
      for (int& v : column) v = rnd(static_cast<double>(v) * Hc / H);
  }

  // 7. Stretch a column of three rows so its low point lands on the budget.
  if (left.size() == 3) {
    for (int c = 0; c < columnsUsed; ++c) {
      auto& base = res.baselines[static_cast<std::size_t>(c)];
      const auto& rows = cols.columns[static_cast<std::size_t>(c)];
      if (base.size() < 2) continue;
      const std::size_t last = base.size() - 1;
      // The height of a row's first sample on the sheet. It reads base by reference, so it follows
      // the baselines as they move below.
      auto P = [&](std::size_t k) { return base[k] - rnd(S(rows[k], 1) * ky); };
      const int span = P(last) - P(0);
      // First samples steep enough to cancel the row spacing leave no span to
      // share out; the rows then keep their places.
      if (span <= 0) continue;
      std::vector<double> r(base.size(), 0.0);
      // The shares must be taken before the last row moves, since they describe the old spacing.
      for (std::size_t i = 1; i <= last; ++i) r[i] = static_cast<double>(P(i) - P(i - 1)) / span;
      base[last] += o.budget - columnHeight[static_cast<std::size_t>(c)];
      const int newSpan = P(last) - P(0);
      // Works downwards because P(i - 1) has to be the new place already. First samples at 100,
      // 300 and 500 with the last row moved by 40 give a new span of 440, and the middle one lands
      // at 100 + 220 = 320.
      for (std::size_t i = 1; i < last; ++i) base[i] = rnd(newSpan * r[i] + P(i - 1) + rnd(S(rows[i], 1) * ky));
    }
  }

  // 8. Bitmap and header.
  int width = static_cast<int>(o.speed) == 25 ? 2000 : static_cast<int>(o.speed) == 50 ? 4000 : 1000;
  if (long60 || (longLead && record.LongLeadType() == 1)) width *= 2;
  if (probe) width /= 2;
  // The margin on the left that holds the calibration pulse of step 14.
  width += 30;
  sheet = QImage(width, kSheetHeight, QImage::Format_RGB888);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  QFont font = sheetFont("Courier New", 4, true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // The header font's line height; the lead labels, the beat labels and the pulse are all placed
  // by it, even where another font is set by then.
  const int TH = QFontMetrics(font).height();
  res.topMargin = TH;
  std::string prefix;
  if (longLead) {
    const int type = record.LongLeadType();
    prefix = " Длит. " + LeadNameTable(type == 1 ? record.LongLeadReg60 : record.LongLeadReg()) +
             (type == 1 ? " 1 мин" : type == 2 ? " 3 мин" : " 30 сек");
  } else if (probe && o.probe) {
    prefix = " " + ProbeTitle(o.probe->kind);
  }
  if (probe) {
    res.headerText = prefix;
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QString::fromStdString(res.headerText));
  } else if (header) {
    res.headerText = headerLine(o, record, divisor, prefix);
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QString::fromStdString(res.headerText));
  }

  // 9, 10. Traces and lead labels.
  QPen pen(Qt::black);
  pen.setWidth(2);
  painter.setPen(pen);
  int sheetBottom = 0;
  for (int c = 0; c < columnsUsed; ++c) {
    const auto& rows = cols.columns[static_cast<std::size_t>(c)];
    const auto& base = res.baselines[static_cast<std::size_t>(c)];
    // The offset is in samples and j starts at 1. With 1250 samples a column, the left trace runs
    // from 30 to 1279 and the right one starts at 1281.
    const int x0 = c == 0 ? 29 : N + 30;
    // The lead labels are in the header's face, also after the heart-rate
    // labels of the left column.
    font = sheetFont("Courier New", 4, true);
    painter.setFont(font);
    for (std::size_t i = 0; i < base.size(); ++i) {
      const int L = rows[i];
      QPolygon line;
      line.reserve(N);
      for (int j = 1; j <= N; ++j) line << QPoint(rnd((x0 + j) * dx), base[i] - rnd(S(L, j) * ky));
      // A vertical stroke of 60 dots marks where the right column's trace begins.
      if (c == 1) painter.drawLine(line[0].x(), line[0].y() - 30, line[0].x(), line[0].y() + 30);
      painter.drawPolyline(line);
      // The last row alone sets the sheet's bottom, and refused samples do not count, so a
      // downward spike does not lengthen the sheet.
      if (i + 1 == base.size())
        for (int j = 1; j <= N; ++j)
          if (S.admitted(L, j)) sheetBottom = std::max(sheetBottom, base[i] - rnd(S(L, j) * ky));
      if (probe) {
        // Probe rows are labelled at their first sample: the Nehb leads by
        // their own names, other probes by the channel's lead code.
        const bool nehb = (o.probe && o.probe->kind == 7) || record.TestNeb() >= 1;
        // Nehb rows take the codes 16, 17 and 18 in their order. Without a probe the code is 0.
        const int code = nehb ? 16 + static_cast<int>(i) : o.probe ? o.probe->leadCodes[static_cast<std::size_t>(L - 1)] : 0;
        const QString text = QString::fromStdString(LeadNameTable(code));
        const int pos = 1;
        // Turns the text's width into samples: 60 dots at 600 dpi and 25 mm/s are 60 x 250 /
        // 590.6, about 25. The highest sample in that stretch then decides how high the label must
        // stand.
        int w = rnd(QFontMetrics(font).horizontalAdvance(text) * (T10 / 10.0) / (o.speed * dpmmX));
        w = std::min(w, T10 - pos);
        int m = S(L, pos);
        for (int j = pos; j <= pos + w; ++j) m = std::max<int>(m, S(L, j));
        const int y = base[i] + TH - labelGap - rnd(m * ky);
        painter.drawText(QPoint(rnd((x0 + pos) * dx), y + QFontMetrics(font).ascent()), text);
        res.labels.push_back(text.toStdString());
        continue;
      }
      if (source != SheetSource::RecordLeads || L < 1 || L > 12) continue;
      int pos = res.labelPosition[static_cast<std::size_t>(c)];
      if (channelCount(record) != 12) {
        // Bit L stands for lead L: 126 holds leads 1 to 6, and 910 holds 1 to 3 and 7 to 9. A lead
        // outside the first group uses the position found for the second, whichever column it is
        // in.
        const std::uint16_t group1 = o.grRight ? 126 : 910;
        pos = (group1 & (1u << L)) ? res.labelPosition[0] : res.labelPosition[1];
      }
      pos = std::max(pos, 1);
      const QString text = QString::fromLatin1(LeadCodeName(L).data(), static_cast<qsizetype>(LeadCodeName(L).size()));
      res.labels.push_back(text.toStdString());
      const int textWidth = QFontMetrics(font).horizontalAdvance(text);
      int w = rnd(textWidth * (T10 / 10.0) / (o.speed * dpmmX));
      w = std::min(w, T10 - pos);
      int m = S(L, pos);
      for (int j = pos; j <= pos + w; ++j) m = std::max<int>(m, S(L, j));
      int y = base[i] + TH - rnd(m * ky) - labelGap;
      // A tall peak would push the label into the header line or off the sheet, so it is held
      // below them.
      y = std::max(y, header ? TH : 0);
      painter.drawText(QPoint(rnd((x0 + pos) * dx), y + QFontMetrics(font).ascent()), text);
    }
    // Comes after the column's lead labels, because it changes the font they use.
    if (o.heartRateMode != 0 && (source == SheetSource::RecordLeads || source == SheetSource::LeadIIRows))
      rateLabels(painter, font, o, record, rows, base.size(), x0, N, dx, TH, res);
  }
  if (longLead) longLeadLabels(painter, font, o, S, res.baselines[0], N, dx, ky, TH, res);

  // 13. Seconds scale, aligned with the traces (which start 30 samples in).
  int height = sheetBottom;
  if (firstRowMin) {
    font.setPixelSize(fontPixels(3));
    painter.setFont(font);
    const QFontMetrics fm(font);
    // The pulse reaches down to TH plus one millivolt, so the scale goes below that and below the
    // traces.
    const int y = std::max(sheetBottom, rnd(100 * ky) + TH);
    painter.drawText(QPoint(1, y + fm.ascent()), QStringLiteral("сек"));
    height = y + fm.height();
    // One mark per second: ten for a full row, five for each of two columns and five for a probe.
    const int marks = twoColumns ? scaleWidthMm / 50 : scaleWidthMm / 25;
    for (int s = 1; s <= marks; ++s) {
      const QString n = QString::number(s);
      const int tw = fm.horizontalAdvance(n);
      // The number ends one dot before its second: at 25 mm/s second 1 is at (29 + 250) x 0.8 =
      // 223.
      painter.drawText(QPoint(rnd((29 + s * T10 / 10.0) * dx) - tw - 1, y + fm.ascent()), n);
      if (twoColumns) painter.drawText(QPoint(rnd((s * T10 / 10.0 + N + 30) * dx) - tw - 1, y + fm.ascent()), n);
    }
  }

  // 14. Calibration pulse: one millivolt in the left margin.
  const int mv = rnd(100 * ky);
  painter.setPen(pen);
  const QPoint pulse[] = {{0, TH + mv}, {10, TH + mv}, {10, TH}, {20, TH}, {20, TH + mv}, {30, TH + mv}};
  painter.drawPolyline(pulse, 6);
  painter.end();

  res.height = height;
  heights.LastSheetHeight = height;
  return res;
}

void PrintThermalLeads(QImage& page, std::uint16_t leftMask, std::uint16_t rightMask, const LeadSheetOptions& o,
                       const TPacientInfo& record, int x, int y, SheetHeights& heights) {
  if (leftMask == 0 && rightMask == 0) {
    // Bit L selects lead L. The defaults split the twelve leads into 1 to 6 and 7 to 12 when
    // grRight is set, otherwise into 1 to 3 with 7 to 9, and 4 to 6 with 10 to 12.
    leftMask = o.grRight ? 126 : 910;
    rightMask = o.grRight ? 8064 : 7280;
  }
  SheetColumns cols;
  for (int L = 1; L <= 12; ++L) {
    if (leftMask & (1u << L)) cols.columns[0].push_back(L);
    if (rightMask & (1u << L)) cols.columns[1].push_back(L);
  }
  SheetSource source = SheetSource::RecordLeads;
  const int channels = channelCount(record);
  // Mask 4 is lead 2 alone. With more than ten seconds recorded, the lead is spread over several
  // rows instead of being cut to one.
  if (leftMask == 4 && rightMask == 0 && (channels == 12 || channels == 6) && recordSeconds(record) > 10) {
    source = SheetSource::LeadIIRows;
    const int n = std::min(leadIIRowCount(recordSeconds(record)), kRecordLeads);
    cols.columns[0].clear();
    // From here the column holds row numbers, not leads, which is why the source must change along
    // with it.
    for (int r = 1; r <= n; ++r) cols.columns[0].push_back(r);
  }
  const bool long60 = sixtySeconds(source, record);
  const int traceWidth = rnd(o.speed * 80);
  QPainter painter(&page);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  while (!cols.columns[0].empty() || !cols.columns[1].empty()) {
    QImage sheet;
    const int h = DrawLeadSheet(sheet, cols, source, o, record, heights).height;
    heights.SheetHeight = h;
    // Checked after DrawLeadSheet, so it counts the rows that stayed on this sheet.
    if (o.pageKind == 1 && cols.columns[0].size() == 1 && cols.columns[1].empty() &&
        source == SheetSource::RecordLeads) {
      // The lead II strip: measured first, placed at the page's foot once the
      // block above it is drawn.
      if (heights.BlockHeight > 0) {
        // Until a block has set BlockHeight, the strip is measured into SheetHeight and not
        // copied.
        heights.StripHeight = h;
        // The strip may not reach above y: with y = 0 and h = 150 it is copied to row 832 - 150 =
        // 682, at full height.
        const int hh = std::min(h, kSheetHeight - y);
        painter.drawImage(QPoint(0, kSheetHeight - hh), sheet, QRect(0, 0, traceWidth, hh));
      }
    } else {
      // Later calls with the same SheetHeights read this to know that the block is on the page.
      if (o.pageKind == 1) heights.BlockHeight = h;
      const int w = (long60 ? 2 * traceWidth : traceWidth) + 30;
      painter.drawImage(QPoint(x, y), sheet, QRect(0, 0, w, h));
    }
    // Each sheet keeps at least its first row, so the loop ends.
    cols.columns = cols.next;
  }
}

namespace {

// One sheet of rows 1 to 3 copied whole into the page at (x, y) (a long lead
// at 50 mm/s is wider than 2030 dots and keeps all of its trace). Returns the
// sheet's width.
int drawThreeRowSheet(QImage& page, SheetSource source, const LeadSheetOptions& o, const TPacientInfo& record, int x,
                      int y, SheetHeights& heights) {
  SheetColumns cols;
  // Three rows ending in 3 also meet the tests of DrawLeadSheet for a three-row block, so the
  // compression and the stretch to the budget apply to probes and long leads as well.
  cols.columns[0] = {1, 2, 3};
  QImage sheet;
  const int h = DrawLeadSheet(sheet, cols, source, o, record, heights).height;
  heights.SheetHeight = h;
  QPainter painter(&page);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), sheet, QRect(0, 0, sheet.width(), h));
  return sheet.width();
}

}  // namespace

ThermalProbe AveragedProbe(const ThermalProbe& probe, const TPacientInfo& record) {
  // The printed second and a quarter of each row is smoothed as the record's
  // leads are: six rows for the probe of kind 21, which has six, else three.
  constexpr int kExcerpt = 1250;
  const int leads = probe.kind == 21 ? 6 : 3;
  // The copy keeps the probe's other fields, and its samples after the excerpt stay as they were.
  ThermalProbe out = probe;
  auto wa = analysis::makeWorkArea();
  const auto& header = record.Header().bytes();
  // Both sizes are respected, so a header longer than the work area's is cut and not written past
  // its end.
  std::copy_n(header.begin(), std::min(header.size(), wa->RecordHeader.size()), wa->RecordHeader.begin());
  for (int k = 1; k <= leads; ++k) {
    const auto& row = probe.rows[static_cast<std::size_t>(k - 1)];
    std::copy_n(row.begin(), std::min<std::size_t>(row.size(), kExcerpt), wa->EcgSamples.at(k, 1));
  }
  // Set before the averaging call, together with the samples and the header in the work area.
  wa->FilterSampleCount = kExcerpt;
  analysis::AverageLeadSamples4(*wa, leads);
  for (int k = 1; k <= leads; ++k) {
    auto& row = out.rows[static_cast<std::size_t>(k - 1)];
    std::copy_n(wa->EcgSamples.at(k, 1), std::min<std::size_t>(row.size(), kExcerpt), row.begin());
  }
  return out;
}

void PrintThermalProbes(QImage& page, const std::vector<ThermalProbe>& probes, const LeadSheetOptions& o,
                        const TPacientInfo& record, int x, int y, SheetHeights& heights) {
  int at = x;
  for (const ThermalProbe& stored : probes) {
    // A copy that lives for one pass of the loop; po points to it, so po must not be kept after
    // the sheet is drawn.
    const ThermalProbe probe = o.filter ? AveragedProbe(stored, record) : stored;
    LeadSheetOptions po = o;
    po.probe = &probe;
    // Probes stand side by side, each starting where the last sheet ended: at 25 mm/s a sheet is
    // 2000 / 2 + 30 = 1030 dots wide.
    at += drawThreeRowSheet(page, SheetSource::Probe, po, record, at, y, heights);
  }
}

void PrintThermalProbe(QImage& page, const ThermalProbe& probe, const LeadSheetOptions& o, const TPacientInfo& record,
                       int x, int y, SheetHeights& heights) {
  // The options are copied so that the caller's probe pointer stays untouched. The samples are
  // drawn as given: o.filter does not smooth them here, unlike in PrintThermalProbes.
  LeadSheetOptions po = o;
  po.probe = &probe;
  drawThreeRowSheet(page, SheetSource::Probe, po, record, x, y, heights);
}

void PrintThermalLongLead(QImage& page, const LeadSheetOptions& o, const TPacientInfo& record, int x, int y,
                          SheetHeights& heights) {
  // At 25 mm/s the sheet is 4030 dots wide for a type 1 lead and 2030 for the others, so the page
  // needs that much room right of x.
  drawThreeRowSheet(page, SheetSource::LongLead, o, record, x, y, heights);
}

}  // namespace talvesk::reports
