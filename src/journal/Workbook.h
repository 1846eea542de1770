#pragma once
// The small part of a spreadsheet the exports need, written with libxlsxwriter:
// one worksheet of text cells, merged ranges, thin borders on chosen edges and
// runs of text in a font of their own. Every value is written as text.
//
// Rows and columns count from 1 here, as the exports address them ("A1" is 1, 1).

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace talvesk::journal {

// Edges of a cell or range that get a thin border.
enum Edge : unsigned { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8, EdgesAll = 15 };

class XlsxSheet {
 public:
  // Creates the workbook file (written on save()).
  explicit XlsxSheet(const std::filesystem::path& file);
  ~XlsxSheet();
  XlsxSheet(const XlsxSheet&) = delete;
  XlsxSheet& operator=(const XlsxSheet&) = delete;

  // Writes `text` into the first cell of the range row, c1..c2 (merged into
  // one cell when it spans several columns; rows r..r2 when r2 > r), with
  // thin borders on `edges`.
  void range(int row, int c1, int c2, const QString& text, unsigned edges, int row2 = 0);
  // A cell whose whole text is in a font of `size` points, or bold.
  void richText(int row, int col, const QString& text, double size, bool bold, unsigned edges = 0);
  void text(int row, int col, const QString& text) { range(row, col, col, text, 0); }
  // A range merged row by row (one merged cell per row of the range).
  void mergeAcross(int row, int c1, int c2, const QString& text, unsigned edges);

  // Writes the file; false with the reason.
  bool save(QString* error);

 private:
  lxw_format* format(unsigned edges, double size = 0, bool bold = false);
  std::filesystem::path m_file;
  lxw_workbook* m_book = nullptr;
  lxw_worksheet* m_sheet = nullptr;
  std::map<std::tuple<unsigned, double, bool>, lxw_format*> m_formats;
  bool m_saved = false;
};

// The column letters of a 1-based column number ("A", "P", "X").
std::string columnName(int column);

// <folder>/<base>_DDMMYYhhmmss.xlsx (or another extension) of the time
// `now`; the folder is created when missing, and a name already taken gets
// "_2", "_3" ... before the extension, so a file never overwrites an earlier
// one.
std::filesystem::path exportFileName(const std::filesystem::path& folder, const std::string& base,
                                     const QDateTime& now, const std::string& extension = ".xlsx");

inline constexpr const char* kExportProgress = "     Выгрузка данных...   ";
inline constexpr const char* kExportDone = "Выгрузка завершена";

}  // namespace talvesk::journal
