#pragma once
// Reads back what the exports wrote: the first worksheet's cell texts, merged
// ranges, and per cell the border edges and their styles, alignment, font
// size and boldness.

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace talvesk::test {

struct XlsxCell {
  std::string text;
  std::string type;  // the cell's t attribute: "s" shared string, "inlineStr" ...
  unsigned edges = 0;  // journal::Edge bits
  std::array<std::string, 4> sides;  // border styles left, right, top, bottom ("thin", "medium", "")
  std::string horizontal, vertical;  // alignment
  double fontSize = 11;
  bool bold = false;
};

struct XlsxContent {
  std::map<std::string, XlsxCell> cells;  // by reference ("A1")
  std::set<std::string> merges;           // "B6:D6"
  const XlsxCell* at(const std::string& ref) const {
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
  }
  std::string text(const std::string& ref) const {
    const XlsxCell* c = at(ref);
    return c ? c->text : std::string();
  }
};

XlsxContent readXlsx(const std::filesystem::path& file);

}  // namespace talvesk::test
