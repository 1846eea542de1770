/*
 * Opens a workbook with libzip and parses three of its parts with pugixml: the first sheet, the
 * shared strings and the styles. The sheet refers to strings and formats by index, so those tables
 * are built first, in file order. Each cell is then resolved from its format number to a font and
 * a border and stored under its reference. An index outside a table makes at() throw
 * std::out_of_range, so a damaged reference fails the test instead of giving wrong values.
 */
#include "XlsxReader.h"

#include <zip.h>

#include <pugixml.hpp>

#include <stdexcept>
#include <vector>

#include "journal/Workbook.h"

namespace talvesk::test {

namespace {

std::string entry(zip_t* z, const char* name) {
  zip_stat_t st;
  // A part that is not in the archive yields an empty string. Parsed, that gives a document
  // without nodes, so a workbook with no shared strings simply ends up with an empty table.
  if (zip_stat(z, name, 0, &st) != 0) return {};
  zip_file_t* f = zip_fopen(z, name, 0);
  // st.size is the uncompressed size, so the buffer is made large enough for the whole part before
  // reading.
  std::string data(st.size, '\0');
  zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  return data;
}

std::string runText(const pugi::xml_node& si) {
  std::string s;
  // Formatted text is split into several runs with a t element each; searching at any depth joins
  // them, and works for shared and inline strings alike.
  for (pugi::xpath_node t : si.select_nodes(".//t")) s += t.node().text().get();
  // The file format's escape of a carriage return.
  for (std::size_t at; (at = s.find("_x000D_")) != std::string::npos;) s.replace(at, 7, "\r");
  return s;
}

}  // namespace

XlsxContent readXlsx(const std::filesystem::path& file) {
  int err = 0;
  zip_t* z = zip_open(file.string().c_str(), ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("not a zip: " + file.string());
  pugi::xml_document sheet, strings, styles;
  sheet.load_string(entry(z, "xl/worksheets/sheet1.xml").c_str());
  strings.load_string(entry(z, "xl/sharedStrings.xml").c_str());
  styles.load_string(entry(z, "xl/styles.xml").c_str());
  // The archive can be closed here because the three documents hold their own copies of the text.
  zip_close(z);

  std::vector<std::string> shared;
  for (pugi::xml_node si : strings.child("sst").children("si")) shared.push_back(runText(si));
  struct Font {
    double size;
    bool bold;
  };
  std::vector<Font> fonts;
  // A font without a size counts as 11, and the mere presence of a b element makes it bold.
  for (pugi::xml_node f : styles.child("styleSheet").child("fonts").children("font"))
    fonts.push_back({f.child("sz").attribute("val").as_double(11), bool(f.child("b"))});
  std::vector<unsigned> borders;
  // Filled in step with borders, so one border index serves both. The bits record thin lines only;
  // a medium line sets no bit and can be seen just in sides.
  std::vector<std::array<std::string, 4>> sides;
  for (pugi::xml_node b : styles.child("styleSheet").child("borders").children("border")) {
    sides.push_back({b.child("left").attribute("style").value(), b.child("right").attribute("style").value(),
                     b.child("top").attribute("style").value(), b.child("bottom").attribute("style").value()});
    unsigned e = 0;
    auto thin = [&](const char* side) { return std::string(b.child(side).attribute("style").value()) == "thin"; };
    if (thin("left")) e |= journal::EdgeLeft;
    if (thin("right")) e |= journal::EdgeRight;
    if (thin("top")) e |= journal::EdgeTop;
    if (thin("bottom")) e |= journal::EdgeBottom;
    borders.push_back(e);
  }
  struct Xf {
    unsigned font, border;
    std::string horizontal, vertical;
  };
  std::vector<Xf> xfs;
  for (pugi::xml_node x : styles.child("styleSheet").child("cellXfs").children("xf"))
    xfs.push_back({x.attribute("fontId").as_uint(), x.attribute("borderId").as_uint(),
                   x.child("alignment").attribute("horizontal").value(), x.child("alignment").attribute("vertical").value()});

  XlsxContent out;
  for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
    for (pugi::xml_node c : row.children("c")) {
      XlsxCell cell;
      cell.type = c.attribute("t").value();
      // For a shared string the v element holds an index into the table, not the text itself.
      if (cell.type == "s")
        cell.text = shared.at(c.child("v").text().as_uint());
      else if (cell.type == "inlineStr")
        cell.text = runText(c.child("is"));
      else
        cell.text = c.child("v").text().get();
      // A cell without an s attribute uses format 0.
      const Xf& xf = xfs.at(c.attribute("s").as_uint(0));
      cell.edges = borders.at(xf.border);
      cell.sides = sides.at(xf.border);
      cell.horizontal = xf.horizontal;
      cell.vertical = xf.vertical;
      cell.fontSize = fonts.at(xf.font).size;
      cell.bold = fonts.at(xf.font).bold;
      out.cells[c.attribute("r").value()] = cell;
    }
  for (pugi::xml_node m : sheet.child("worksheet").child("mergeCells").children("mergeCell"))
    out.merges.insert(m.attribute("ref").value());
  return out;
}

}  // namespace talvesk::test
