/*
 * Collects the chosen studies into an in-memory sheet and saves it as one .xlsx workbook.
 * ExportToExcel asks the source for each study in turn, writeStudyBlock lays out its header and
 * cycle rows, and the running row R moves down by exportBlockRows. Cell values come from
 * exportRowValue, which reads the tables copied by exportMeasures. Nothing reaches the disk before
 * SheetModel::save, so a study that fails midway leaves no workbook behind. Rows, columns, leads
 * and cycles count from 1 here and are shifted to 0 only when an array or the xlsx library is
 * addressed.
 */
#include "workplace/WorkbookExport.h"

#include <xlsxwriter.h>

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "analysis/WorkArea.h"
#include "core/CodePage.h"
#include "core/ErrorLog.h"
#include "core/PacientInfo.h"
#include "database/store/TalveskEcgDb.h"
#include "journal/Journal.h"
#include "journal/Workbook.h"
#include "workplace/WorkplaceModel.h"

namespace talvesk::workplace {

namespace {

// Label parts of one row, stored as UTF-8 and decoded by exportRowLabel. The position in kRows is
// the row number less 1 and must agree with the case numbers in exportRowValue.
struct RowName {
  const char* name;
  const char* unit;
};
// The 45 rows of a cycle block.
constexpr std::array<RowName, kExportRowsPerCycle> kRows{{
    {"дл PQ", "[мс]"},     {"дл P", "[мс]"},     {"сегм. PQ", "[мс]"}, {"дл P`", "[мс]"},    {"дл P\"", "[мс]"},
    {"ампл P", "[мВ]"},    {"ампл P`", "[мВ]"},  {"ампл P\"", "[мВ]"}, {"P`-P\"", "[мс]"},   {"дл RR", "[мс]"},
    {"дл QRS", "[мс]"},    {"дл Q", "[мс]"},     {"ампл Q", "[мВ]"},   {"откл QRS", "[мс]"}, {"ампл R", "[мВ]"},
    {"ампл R\"", "[мВ]"},  {"ампл S", "[мВ]"},   {"ампл S\"", "[мВ]"}, {"дл R", "[мс]"},     {"дл R\"", "[мс]"},
    {"дл S", "[мс]"},      {"дл S\"", "[мс]"},   {"дл T", "[мс]"},     {"дл T1", "[мс]"},    {"дл T2", "[мс]"},
    {"ампл T", "[мВ]"},    {"ампл T1", "[мВ]"},  {"ампл T2", "[мВ]"},  {"ампл J", "[мВ]"},   {"ST", "[мВ]"},
    {"QT", "[мс]"},        {"QTc", "[мс]"},      {"JT", "[мс]"},       {"JTc", "[мс]"},      {"ампл U", "[мВ]"},
    {"СП", "[]"},          {"остр.P", "[°]"},    {"двухг.P", "[]"},    {"дл.R-S", "[мс]"},   {"остр.T", "[°]"},
    {"симм.T", "[°]"},     {"инд.Макруз", "[]"}, {"RRi-1", "[мс]"},    {"RRi", "[мс]"},      {"RRi+1", "[мс]"},
}};

constexpr std::array<const char*, 12> kLeadNames{"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// Columns by letter, 1-based as the layout names them.
constexpr int colB = 2, colC = 3, colD = 4, colF = 6, colG = 7, colH = 8, colR = 18, colS = 19;

// Seconds to whole milliseconds, rounded by the current rounding mode. In the default mode halves
// go to the even number: 0.0625 s is 62.5 and gives 62.
double ms(float x) { return std::nearbyint(double(x) * 1000.0); }

// Integers are left empty when 0.
std::optional<double> integer(double v) {
  if (v == 0) return std::nullopt;
  return v;
}

// An amplitude: empty when it rounds to 0 mV x 1000; else x / 10 in the
// general format of 15 significant digits.
std::optional<double> amplitude(float tested, float x) {
  // `tested` decides whether the cell is empty and `x` is what gets written, so a caller can flip
  // the sign of the output alone. A tested value of 0.0004 rounds to 0 and leaves the cell empty;
  // an x of 1.5 is written as 0.15.
  if (ms(tested) == 0) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", double(x) / 10.0);
  return std::strtod(text, nullptr);
}

// Four significant digits, written with two decimals.
double fixed(double v) {
  // Rounds twice, first to four digits and then to two decimals: 447.2136 becomes 447.2, 1234.56
  // becomes 1235, and 0.43216 goes through 0.4322 to 0.43. Printing and parsing both follow the C
  // locale settings in force, so the decimal separator agrees.
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", v);
  std::snprintf(text, sizeof text, "%.2f", std::strtod(text, nullptr));
  return std::strtod(text, nullptr);
}

}  // namespace

ExportMeasures exportMeasures(const analysis::WorkArea& wa) {
  ExportMeasures m;
  // Without a column of leads the cycle count is 0 and both per-cycle tables stay empty; the study
  // then gets only its header rows.
  m.cycles = analysis::columnCount(wa) >= 1 ? analysis::cycleCount(wa, 1) : 0;
  m.c3.resize(static_cast<std::size_t>(m.cycles));
  m.p3.resize(static_cast<std::size_t>(m.cycles));
  for (int k = 1; k <= m.cycles; ++k)
    for (int L = 1; L <= 12; ++L) {
      for (int i = 1; i <= 30; ++i) m.c3[std::size_t(k - 1)][std::size_t(L - 1)][std::size_t(i - 1)] = wa.C3(L, k, i);
      m.p3[std::size_t(k - 1)][std::size_t(L - 1)] = wa.P3(L, k, 1);
    }
  // All 241 entries are copied whatever the cycle count, since the rows for cycle k also read the
  // intervals at k - 1 and k + 1.
  for (int j = 0; j <= kExportMaxCycles; ++j) m.rr[std::size_t(j)] = wa.RR(1, j);
  return m;
}

QString exportRowLabel(int n) {
  // at() throws for n outside 1..45. Row 3, for instance, gives "[3] сегм. PQ [мс]".
  const RowName& r = kRows.at(static_cast<std::size_t>(n - 1));
  return QStringLiteral("[%1] %2 %3").arg(n).arg(QString::fromUtf8(r.name), QString::fromUtf8(r.unit));
}

std::optional<double> exportRowValue(const ExportMeasures& m, int lead, int k, int n) {
  // The cycle and lead are range-checked and throw when wrong, while p(i) below is unchecked and
  // relies on i staying within 1..30.
  const auto& c = m.c3.at(static_cast<std::size_t>(k - 1)).at(static_cast<std::size_t>(lead - 1));
  auto p = [&](int i) { return c[static_cast<std::size_t>(i - 1)]; };
  // RR(j) in ms; entries outside 0..240 do not exist.
  auto RR = [&](int j) { return j >= 0 && j <= kExportMaxCycles ? double(m.rr[static_cast<std::size_t>(j)]) * 4 : 0.0; };
  // The first cycle has no interval before it; the 0 leaves rows 32, 34 and 43 empty there.
  const double rrBefore = k > 1 ? RR(k - 1) : 0;
  switch (n) {
    case 1: return integer(ms(p(25)));
    case 2: return integer(ms(p(24)));
    // Subtracts the rounded values, so the row equals row 1 minus row 2 as shown: 160 and 100 give
    // 60. A difference of 0 or less leaves the cell empty.
    case 3: return ms(p(25)) - ms(p(24)) > 0 ? std::optional<double>(ms(p(25)) - ms(p(24))) : std::nullopt;
    case 7: return amplitude(p(1), p(1));
    // The value is written with its sign reversed; the emptiness test is unaffected, as rounding
    // to 0 is the same for both signs. Row 28 does likewise.
    case 8: return amplitude(p(2), -p(2));
    case 11: return integer(ms(p(28)));
    case 12: return integer(ms(p(26)));
    case 13: return amplitude(p(4), p(4));
    case 15: return amplitude(p(5), p(5));
    case 16: return amplitude(p(6), p(6));
    case 17: return amplitude(p(8), p(8));
    case 18: return amplitude(p(9), p(9));
    case 21: return integer(ms(p(30)));
    case 27: return amplitude(p(13), p(13));
    case 28: return amplitude(p(14), -p(14));
    case 30: return amplitude(p(12), p(12));
    case 31: return integer(ms(p(29)));
    case 32: {
      // QT divided by the square root of the preceding RR in seconds (Bazett). With QT 0.4 s and
      // an RR entry of 200 samples, RR is 800 ms and 400 / sqrt(0.8) gives 447.2. Both must be
      // positive, which also keeps the division defined.
      const double qt = double(p(29)) * 1000;
      if (qt > 0 && rrBefore > 0 && k > 1) return fixed(qt / std::sqrt(rrBefore / 1000));
      return std::nullopt;
    }
    // Here the difference is taken in seconds and rounded once, unlike row 3, so it can differ by
    // 1 from row 31 minus row 11. Only a result of 0 leaves the cell empty.
    case 33: return integer(std::nearbyint((double(p(29)) - double(p(28))) * 1000));
    case 34:
      // The same correction as row 32, applied to QT less QRS; it needs both durations measured,
      // not just a positive difference.
      if (p(29) > 0 && p(28) > 0 && rrBefore > 0 && k > 1)
        return fixed((double(p(29)) - double(p(28))) * 1000 / std::sqrt(rrBefore / 1000));
      return std::nullopt;
    case 36: {
      // The interval after the last entry (k = 240) does not exist.
      const double after = k < kExportMaxCycles ? RR(k + 1) : 0;
      // A ratio of QT to the interval at k + 1, not a percentage: 400 ms over 800 ms is written as
      // 0.5.
      if (p(29) > 0 && after > 0) return fixed(double(p(29)) * 1000 / after);
      return std::nullopt;
    }
    case 37: return integer(std::nearbyint(double(p(17))));
    case 38: return integer(m.p3.at(static_cast<std::size_t>(k - 1)).at(static_cast<std::size_t>(lead - 1)));
    case 39: return ms(p(22)) > 0 ? std::optional<double>(ms(p(22))) : std::nullopt;
    case 40: return integer(std::nearbyint(double(p(18))));
    case 41: return integer(std::nearbyint(double(p(21))));
    case 42: {
      // P relative to the rest of PQ: 100 and 160 give 100 / 60, written as 1.67. The divisor is
      // checked after rounding, because two different durations may round to the same millisecond
      // and would then divide by zero.
      const double P = ms(p(24)), PQ = ms(p(25));
      if (p(24) > 0 && p(25) > 0 && PQ - P != 0) return fixed(P / (PQ - P));
      return std::nullopt;
    }
    case 43: return k > 1 ? integer(rrBefore) : std::nullopt;
    case 44: return integer(RR(k));
    // The interval at k itself; rows 43 and 45 show its neighbours and are empty at the first
    // cycle and at cycle 240 respectively.
    case 45: return k < kExportMaxCycles ? integer(RR(k + 1)) : std::nullopt;
    // Rows 4, 5, 6, 9, 10, 14, 19, 20, 22 to 26, 29 and 35 end here: they keep their label in the
    // sheet but have no values.
    default: return std::nullopt;
  }
}

QString constitutionName(int code) {
  switch (code) {
    case 0: return QStringLiteral("Нормостеник");
    case 1: return QStringLiteral("Гиперстеник");
    case 2: return QStringLiteral("Астеник");
    default: return {};
  }
}

QString medicationName(int code) {
  static const std::array<const char*, 9> names{"сердечные гликозиды", "хинидин", "кордарон",
                                                "пр. антиритмические", "нитропрепараты", "Антогонисты Ca",
                                                "Б-блокаторы", "антигипертензионные", "диуретики"};
  return code >= 1 && code <= 9 ? QString::fromUtf8(names[static_cast<std::size_t>(code - 1)]) : QString();
}

// nullopt means a name could not be read and stops the export; a study with no diagnosis still
// yields text.
std::optional<QString> exportDiagnosisText(const ExportStudy& s, IExportSource& source, QString* error) {
  // The name of one code, with the days after an infarction for codes 7 and 12.
  auto named = [&](int code) -> std::optional<QString> {
    auto name = source.diagnosisName(code, error);
    if (!name) return std::nullopt;
    if ((code == 7 || code == 12) && s.daysAfterInfarct > 0)
      *name += QStringLiteral(" (%1 дней)").arg(s.daysAfterInfarct);
    return name;
  };
  QString text;
  if (s.diagnosis1 > 0) {
    const auto first = named(s.diagnosis1);
    if (!first) return std::nullopt;
    text += *first;
  }
  if (s.diagnosis2 > 0) {
    const auto second = named(s.diagnosis2);
    if (!second) return std::nullopt;
    if (!text.trimmed().isEmpty() && !second->trimmed().isEmpty()) text += QStringLiteral(", ") + *second;
  }
  if (s.diagnosis1 == 0 && s.diagnosis2 == 0) text += QStringLiteral(" обследование");
  // Catches names that were read but are blank, so the returned text is never empty.
  if (text.trimmed().isEmpty()) text = QStringLiteral("обследование");
  return text;
}

// A study without cycles still keeps its header rows (R..R+6) and one empty
// row, so the next block never lands on them.
int exportBlockRows(int cycles) { return std::max(3 + kExportRowsPerCycle * cycles, 8); }

namespace {

// The sheet as the spreadsheet program builds it: cells with values, border
// weights per edge (2 thin, 3 medium), bold, alignment; ranges set all their
// cells' edges or one edge of the range, as the spreadsheet's range borders do.
class SheetModel {
 public:
  // The order is that of Cell::border, which the enumerators index directly; formatOf also builds
  // its key from those positions.
  enum Edge { Left, Right, Top, Bottom };
  enum Align { General, AlignLeft, Centre };
  // A cell holding both a number and a text is saved as the number; one with neither is saved as a
  // formatted blank.
  struct Cell {
    std::optional<QString> text;
    std::optional<double> number;
    std::array<int, 4> border{};
    bool bold = false;
    Align horizontal = General;
    bool top = false, vcentre = false;
  };

  // Creates the cell on first access, so merely setting a border or alignment is enough for it to
  // be written.
  Cell& at(int row, int col) { return m_cells[{row, col}]; }
  void text(int row, int col, const QString& t) { at(row, col).text = t; }
  void number(int row, int col, double v) { at(row, col).number = v; }
  void merge(int r1, int c1, int r2, int c2) { m_merges.push_back({r1, c1, r2, c2}); }
  template <class F>
  void each(int r1, int c1, int r2, int c2, F f) {
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c) f(at(r, c));
  }
  // Every edge of every cell of the range (the range's Borders).
  void borders(int r1, int c1, int r2, int c2, int weight) {
    each(r1, c1, r2, c2, [&](Cell& x) { x.border.fill(weight); });
  }
  // Touches only the last column of the range, as bottomEdge touches only its last row. A later
  // call overwrites the weight set by an earlier one, so broad borders must be set before the
  // edges that differ.
  void rightEdge(int r1, int c1, int r2, int c2, int weight) { each(r1, c2, r2, c2, [&](Cell& x) { x.border[Right] = weight; }); }
  void bottomEdge(int r1, int c1, int r2, int c2, int weight) { each(r2, c1, r2, c2, [&](Cell& x) { x.border[Bottom] = weight; }); }
  // Sets both sides of each inner line, the bottom of the upper cell and the top of the lower one,
  // and leaves the range's outer top and bottom alone.
  void insideHorizontal(int r1, int c1, int r2, int c2, int weight) {
    each(r1, c1, r2 - 1, c2, [&](Cell& x) { x.border[Bottom] = weight; });
    each(r1 + 1, c1, r2, c2, [&](Cell& x) { x.border[Top] = weight; });
  }

  bool save(const std::filesystem::path& file, const std::map<int, double>& widths, QString* error) const;

 private:
  std::map<std::pair<int, int>, Cell> m_cells;
  std::vector<std::array<int, 4>> m_merges;
};

lxw_format* formatOf(lxw_workbook* book, const SheetModel::Cell& c,
                     std::map<std::tuple<int, int, int, int, bool, int, bool, bool>, lxw_format*>& cache) {
  // The key must contain every style field of Cell. A field left out would make cells that differ
  // only in it share the first one's format.
  const auto key = std::make_tuple(c.border[0], c.border[1], c.border[2], c.border[3], c.bold, int(c.horizontal), c.top, c.vcentre);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The workbook owns the format and frees it on closing, so the cache may serve only this one
  // book.
  lxw_format* f = workbook_add_format(book);
  auto weight = [](int w) -> std::uint8_t { return w >= 3 ? LXW_BORDER_MEDIUM : w == 2 ? LXW_BORDER_THIN : LXW_BORDER_NONE; };
  format_set_left(f, weight(c.border[SheetModel::Left]));
  format_set_right(f, weight(c.border[SheetModel::Right]));
  format_set_top(f, weight(c.border[SheetModel::Top]));
  format_set_bottom(f, weight(c.border[SheetModel::Bottom]));
  if (c.bold) format_set_bold(f);
  if (c.horizontal == SheetModel::AlignLeft) format_set_align(f, LXW_ALIGN_LEFT);
  if (c.horizontal == SheetModel::Centre) format_set_align(f, LXW_ALIGN_CENTER);
  if (c.top) format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
  if (c.vcentre) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  cache.emplace(key, f);
  return f;
}

bool SheetModel::save(const std::filesystem::path& file, const std::map<int, double>& widths, QString* error) const {
  lxw_workbook* book = workbook_new(file.string().c_str());
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
  if (!sheet) {
    // Closing is what releases the book, and it can also leave a file on disk, hence the removal
    // after it. The error-code overload keeps a missing file from throwing.
    if (book) workbook_close(book);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    *error = QStringLiteral("Не удалось создать книгу %1").arg(QString::fromStdString(file.string()));
    return false;
  }
  for (const auto& [col, width] : widths) worksheet_set_column(sheet, lxw_col_t(col - 1), lxw_col_t(col - 1), width, nullptr);
  std::map<std::tuple<int, int, int, int, bool, int, bool, bool>, lxw_format*> cache;
  std::map<std::pair<int, int>, bool> merged;
  auto write = [&](int row, int col, const Cell& c) {
    lxw_format* f = formatOf(book, c, cache);
    const auto r = lxw_row_t(row - 1);
    const auto k = lxw_col_t(col - 1);
    if (c.number) {
      worksheet_write_number(sheet, r, k, *c.number, f);
    } else if (c.text) {
      const QByteArray utf8 = c.text->toUtf8();
      worksheet_write_string(sheet, r, k, utf8.constData(), f);
    } else {
      worksheet_write_blank(sheet, r, k, f);
    }
  };
  for (const auto& m : m_merges) {
    // The top left cell gives the whole merged range its format and value; texts or styles set on
    // the other cells of the range are not written.
    const auto first = m_cells.find({m[0], m[1]});
    const Cell c = first != m_cells.end() ? first->second : Cell{};
    worksheet_merge_range(sheet, lxw_row_t(m[0] - 1), lxw_col_t(m[1] - 1), lxw_row_t(m[2] - 1), lxw_col_t(m[3] - 1), "",
                          formatOf(book, c, cache));
    // The merge call has put an empty string in the first cell, so the real value must be written
    // after it, with the same format.
    write(m[0], m[1], c);
    // Marks the covered cells so the general pass below skips them; writing them again would
    // replace the formatted blanks the merge laid down.
    for (int r = m[0]; r <= m[2]; ++r)
      for (int k = m[1]; k <= m[3]; ++k) merged[{r, k}] = true;
  }
  for (const auto& [place, cell] : m_cells)
    if (!merged.count(place)) write(place.first, place.second, cell);
  // The library assembles the file on closing, so disk errors surface here. The book is freed in
  // either case and must not be used afterwards; a partly written file is removed.
  const lxw_error rc = workbook_close(book);
  if (rc != LXW_NO_ERROR) {
    *error = QString::fromUtf8(lxw_strerror(rc));
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return false;
  }
  return true;
}

// R is the block's top row. The header takes R to R + 6 in columns B to D, with R + 5 left empty,
// while the lead headings and cycle rows start beside it in columns F to S. Alignment may be set
// after a merge, since the sheet only records merges until save.
void writeStudyBlock(SheetModel& s, int R, const ExportStudy& st, const QString& diagnosis) {
  s.number(R, colB, st.studyNumber);
  s.text(R, colC, st.inputDate.toString(QStringLiteral("dd.MM.yyyy h:mm:ss")));
  s.text(R, colD, st.area);
  s.borders(R, colB, R + 1, colD, 3);
  s.text(R + 1, colB, st.fio);
  s.merge(R + 1, colB, R + 1, colD);
  s.at(R + 1, colB).top = true;
  s.text(R + 2, colB, st.birthday.isValid() ? st.birthday.toString(QStringLiteral("dd.MM.yyyy")) : QString());
  s.text(R + 2, colC, st.sex);
  s.text(R + 2, colD, constitutionName(st.constitution));
  s.borders(R + 2, colB, R + 2, colD, 2);
  s.text(R + 3, colB, diagnosis);
  s.merge(R + 3, colB, R + 3, colD);
  s.borders(R + 3, colB, R + 3, colD, 2);
  s.text(R + 4, colB, medicationName(st.medicament));
  s.borders(R + 4, colB, R + 4, colB, 2);
  s.text(R + 6, colB, st.card);
  s.borders(R + 6, colB, R + 6, colB, 2);

  s.text(R, colF, QStringLiteral("No QRST"));
  s.merge(R, colF, R + 1, colG);
  s.at(R, colF).bold = true;
  s.borders(R, colF, R + 1, colG, 3);
  s.text(R, colH, QStringLiteral("отведение"));
  s.merge(R, colH, R, colS);
  s.at(R, colH).bold = true;
  s.at(R, colH).horizontal = SheetModel::Centre;
  s.borders(R, colH, R, colS, 3);
  for (int L = 1; L <= 12; ++L) s.text(R + 1, colH + L - 1, QString::fromLatin1(kLeadNames[static_cast<std::size_t>(L - 1)]));
  s.borders(R + 1, colH, R + 1, colS, 3);
  // Thins the lines between the lead names after the medium frame is drawn; stopping at column R
  // keeps the medium right edge of the last lead.
  for (int col = colH; col <= colR; ++col) s.rightEdge(R + 1, col, R + 1, col, 2);

  const ExportMeasures& m = st.measures;
  for (int k = 1; k <= m.cycles; ++k) {
    // First and last row of the cycle. With R = 3, cycle 1 takes rows 5 to 49 and cycle 2 rows 50
    // to 94.
    const int C = R + 2 + kExportRowsPerCycle * (k - 1), E = C + kExportRowsPerCycle - 1;
    s.number(C, colF, k);
    s.merge(C, colF, E, colF);
    s.at(C, colF).bold = true;
    s.at(C, colF).horizontal = SheetModel::Centre;
    s.at(C, colF).vcentre = true;
    s.borders(C, colF, E, colF, 3);
    for (int n = 1; n <= kExportRowsPerCycle; ++n) {
      s.text(C + n - 1, colG, exportRowLabel(n));
      for (int L = 1; L <= 12; ++L)
        if (const auto v = exportRowValue(m, L, k, n)) s.number(C + n - 1, colH + L - 1, *v);
    }
    s.rightEdge(C, colG, E, colG, 3);
    s.bottomEdge(C, colG, E, colG, 3);
    s.insideHorizontal(C, colG, E, colG, 2);
    s.at(C, colG).horizontal = SheetModel::AlignLeft;
    // The thin grid goes first, because it sets all four edges of each cell; the medium right and
    // bottom edges then replace it along the frame.
    s.borders(C, colH, E, colS, 2);
    s.rightEdge(C, colS, E, colS, 3);
    s.bottomEdge(E, colH, E, colS, 3);
  }
}

}  // namespace

WorkbookExport::WorkbookExport(IExportSource& source, std::filesystem::path programDir, std::function<QDateTime()> now)
    : m_source(source), m_programDir(std::move(programDir)), m_now(std::move(now)) {
  // An empty function means the system clock; a caller can supply its own to fix the dates in the
  // sheet and the file name.
  if (!m_now) m_now = [] { return QDateTime::currentDateTime(); };
}

ExportResult WorkbookExport::ExportToExcel(const std::vector<int>& studies) {
  ExportResult result;
  // An empty list succeeds before the source is asked or the sheet built, and leaves `file` empty.
  if (studies.empty()) {
    result.ok = true;
    return result;
  }
  const std::filesystem::path folder = m_programDir / "xls";
  SheetModel sheet;
  sheet.text(1, colC, m_now().date().toString(QStringLiteral("dd.MM.yyyy")));
  sheet.borders(1, colC, 1, colC, 2);
  sheet.number(1, colD, double(studies.size()));
  sheet.borders(1, colD, 1, colD, 2);
  if (progress) progress(QString::fromUtf8(journal::kExportProgress));

  // Row 1 holds the export date and the number of studies, and row 2 stays empty above the first
  // block.
  int R = 3;
  QString lastName;
  const int n = static_cast<int>(studies.size());
  for (int i = 1; i <= n; ++i) {
    if (progress) progress(QStringLiteral(" Выгрузка %1 из %2  ...").arg(i).arg(n));
    ExportStudy st;
    try {
      // A failure in any study ends the whole export with `ok` still false, and the blocks already
      // built are dropped with the sheet.
      st = m_source.select(studies[static_cast<std::size_t>(i - 1)]);
    } catch (const std::exception& e) {
      result.error = QString::fromUtf8(e.what());
      return result;
    }
    const auto diagnosis = exportDiagnosisText(st, m_source, &result.error);
    if (!diagnosis) return result;
    writeStudyBlock(sheet, R, st, *diagnosis);
    // Leaves an empty row between blocks: from R = 3 a study with one cycle moves to 51, and one
    // with none moves to 11.
    R += exportBlockRows(st.measures.cycles);
    lastName = st.fio;
  }

  // One study: its patient's name with blanks as "_" (and nothing a file
  // name cannot hold); several: their number.
  QString base = n == 1 ? lastName : QString::number(n);
  base.replace(QLatin1Char(' '), QLatin1Char('_'));
  // Path separators, wildcards and control characters each become "_", so a name cannot point into
  // another folder: "A B/C" ends as "A_B_C".
  base.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f/\\\\:*?\"<>|]")), QStringLiteral("_"));
  const std::filesystem::path file = journal::exportFileName(folder, base.toStdString(), m_now());
  // Keys are 1-based columns. The lead columns from 8 on are not listed and keep the default
  // width.
  const std::map<int, double> widths{{1, 3.3}, {2, 15}, {3, 15}, {4, 15}, {5, 3.43}, {6, 2.27}, {7, 16.71}};
  if (!sheet.save(file, widths, &result.error)) return result;
  result.ok = true;
  result.file = file;
  return result;
}

// ---- the work place as the source ----

WorkplaceExportSource::WorkplaceExportSource(WorkplaceModel& model) : m_model(model) {}

ExportStudy WorkplaceExportSource::select(int studyId) {
  // Selection must come first: the record and the work area read below are the ones it leaves in
  // the model.
  m_model.SelectPacient(studyId, false);
  const TPacientInfo& r = m_model.current();
  ExportStudy s;
  s.studyNumber = studyId;
  const auto t = r.InputDate();
  // Rounding down to the day, not towards zero, keeps the time of day non-negative for dates
  // before 1970 too. Date and time are then carried over as read, without a time zone shift.
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  s.inputDate = QDateTime(QDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))),
                          QTime(int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())));
  const auto b = r.Birthday();
  // An invalid date leaves the QDate null, which writeStudyBlock turns into an empty cell.
  if (b.ok()) s.birthday = QDate(int(b.year()), int(unsigned(b.month())), int(unsigned(b.day())));
  s.area = QString::fromStdString(r.Area());
  s.fio = QString::fromStdString(r.FIO());
  s.sex = QString::fromStdString(r.SexS());
  s.card = QString::fromStdString(r.Card);
  s.constitution = r.Constitution();
  s.medicament = r.MedicamentCode();
  s.diagnosis1 = r.DiagnosCode1();
  s.diagnosis2 = r.DiagnosCode2();
  s.daysAfterInfarct = r.DaysAfterInfarct();
  // With no work area the measures stay at 0 cycles, and the study is exported as a header alone.
  if (const analysis::WorkArea* wa = m_model.lastWorkArea()) s.measures = exportMeasures(*wa);
  return s;
}

std::optional<QString> WorkplaceExportSource::diagnosisName(int code, QString* error) {
  const auto& builtIn = m_model.context().talvDb.ReferralDiagnoses;
  // The lookup passed in reads the built-in list, whose names are in code page 866 and whose codes
  // start at 1; a code outside the list gives an empty name. It refers to `builtIn` by reference,
  // which holds as `names` lives only within this call.
  journal::DiagnosisNames names(m_model.connection(), [&](int c) {
    return c >= 1 && c <= int(builtIn.size()) ? QString::fromStdString(cp::cp866ToUtf8(builtIn[std::size_t(c - 1)].name))
                                              : QString();
  });
  return names.forCode(code, error);
}

}  // namespace talvesk::workplace
