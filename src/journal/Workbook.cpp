/*
 * Wraps a libxlsxwriter workbook with one worksheet and builds names for export files. Cells are
 * collected through range and richText, which turn the 1-based positions into the library's
 * 0-based ones, and save closes the book. If the book could not be created, the writing calls do
 * nothing and save reports it, so callers need to check only the result of save. Saving comes
 * last, after all cells are written.
 */
#include "journal/Workbook.h"

#include <xlsxwriter.h>

#include <system_error>

namespace talvesk::journal {

XlsxSheet::XlsxSheet(const std::filesystem::path& file) : m_file(file) {
  m_book = workbook_new(file.string().c_str());
  if (m_book) m_sheet = workbook_add_worksheet(m_book, nullptr);
}

XlsxSheet::~XlsxSheet() {
  // An export that failed before its save still frees the workbook; the file
  // it leaves is removed.
  if (m_book && !m_saved) {
    workbook_close(m_book);
    // The error_code form of remove does not throw, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove(m_file, ec);
  }
}

// Equal combinations share one format, because each workbook_add_format call adds another to the
// book. The pointers belong to the workbook and end with it.
lxw_format* XlsxSheet::format(unsigned edges, double size, bool bold) {
  if (!m_book) return nullptr;
  const auto key = std::make_tuple(edges, size, bold);
  if (auto it = m_formats.find(key); it != m_formats.end()) return it->second;
  lxw_format* f = workbook_add_format(m_book);
  if (edges & EdgeLeft) format_set_left(f, LXW_BORDER_THIN);
  if (edges & EdgeRight) format_set_right(f, LXW_BORDER_THIN);
  if (edges & EdgeTop) format_set_top(f, LXW_BORDER_THIN);
  if (edges & EdgeBottom) format_set_bottom(f, LXW_BORDER_THIN);
  if (size > 0) format_set_font_size(f, size);
  if (bold) format_set_bold(f);
  m_formats.emplace(key, f);
  return f;
}

void XlsxSheet::range(int row, int c1, int c2, const QString& text, unsigned edges, int row2) {
  if (!m_sheet) return;
  const QByteArray utf8 = text.toUtf8();
  const int lastRow = row2 > row ? row2 : row;
  lxw_format* f = format(edges);
  // A single cell must take the other branch, since libxlsxwriter refuses to merge a range of one
  // cell. The default row2 of 0 leaves lastRow equal to row.
  if (c2 > c1 || lastRow > row)
    worksheet_merge_range(m_sheet, lxw_row_t(row - 1), lxw_col_t(c1 - 1),
                          lxw_row_t(lastRow - 1), lxw_col_t(c2 - 1), utf8.constData(), f);
  else
    worksheet_write_string(m_sheet, lxw_row_t(row - 1), lxw_col_t(c1 - 1), utf8.constData(), f);
}

void XlsxSheet::mergeAcross(int row, int c1, int c2, const QString& text, unsigned edges) {
  range(row, c1, c2, text, edges);
}

void XlsxSheet::richText(int row, int col, const QString& text, double size, bool bold, unsigned edges) {
  if (!m_sheet) return;
  const QByteArray utf8 = text.toUtf8();
  worksheet_write_string(m_sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), utf8.constData(),
                         format(edges, size, bold));
}

bool XlsxSheet::save(QString* error) {
  if (!m_book) {
    if (error) *error = QStringLiteral("Не удалось создать книгу");
    return false;
  }
  // Set before closing because workbook_close frees the book even when it fails; otherwise the
  // destructor would close it a second time.
  m_saved = true;
  const lxw_error rc = workbook_close(m_book);
  m_book = nullptr;
  if (rc != LXW_NO_ERROR) {
    if (error) *error = QString::fromUtf8(lxw_strerror(rc));
    return false;
  }
  return true;
}

std::string columnName(int column) {
  std::string s;
  // Letters have no zero digit, hence the c - 1. Column 28 gives 'B' (27 % 26 = 1), then c = 1
  // gives 'A', so "AB"; column 0 gives an empty string.
  for (int c = column; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

std::filesystem::path exportFileName(const std::filesystem::path& folder, const std::string& base,
                                     const QDateTime& now, const std::string& extension) {
  // A folder that cannot be created is not reported here; the path is returned all the same.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string stamp = now.toString(QStringLiteral("ddMMyyhhmmss")).toStdString();
  std::filesystem::path file = folder / (base + "_" + stamp + extension);
  for (int n = 2; std::filesystem::exists(file); ++n)
    file = folder / (base + "_" + stamp + "_" + std::to_string(n) + extension);
  return file;
}

}  // namespace talvesk::journal
