#pragma once
// The layout of the printed book protocol: maket.dta (the title part, one
// record per line, with field tags the report replaces) and zakl.dta (one
// record: the style of the conclusion part) in the data folder. Both are
// typed files of 211-byte records: text (length byte and 100 Windows-1251
// characters), font style (int32: 0 regular, 1 bold, 2 italic, 3 underline),
// font size (int32, points), font name (like the text), alignment (byte: 0
// left, 1 right, 2 centre).

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvesk::settings {

struct MaketLine {
  std::string text;
  int style = 0;
  int size = 10;
  std::string font = "Arial";
  int alignment = 0;
  bool operator==(const MaketLine&) const = default;
};

inline constexpr std::size_t kMaketRecordSize = 211;
inline constexpr std::size_t kMaketTextLength = 100;

// The records of a layout file; a missing file gives none, a partial last
// record is left out.
std::vector<MaketLine> readMaketFile(const std::filesystem::path& file);
// Texts and font names longer than 100 characters are cut.
bool writeMaketFile(const std::filesystem::path& file, std::span<const MaketLine> lines, std::string* error = nullptr);

// The style a record stores for a font with these attributes: the last of
// bold, italic, underline that it has; 0 with none.
int maketStyleOf(bool bold, bool italic, bool underline);

// A first maket.dta when the data folder has none: the first record of
// caption.dta (else bold 15-point Arial, centred) with the text "<Office/>",
// then the records of header.dta, then those of pass.dta or, without it,
// sixteen passport lines in bold 11-point Courier New.
void makeFirstMaket(const std::filesystem::path& dataDir);

struct BookProtocolLayout {
  std::vector<MaketLine> title;
  MaketLine conclusion;  // text "Заключение" in the style of zakl.dta
};
BookProtocolLayout loadBookProtocol(const std::filesystem::path& dataDir);
// zakl.dta: one record with an empty text in the conclusion's style; maket.dta:
// one record per title line.
bool saveBookProtocol(const std::filesystem::path& dataDir, const BookProtocolLayout& layout,
                      std::string* error = nullptr);

// The style controls of the layout page, in list order, with the items they
// start with.
std::span<const std::string_view> maketSizeItems();   // "6" ... "40"; "15" first shown
std::span<const std::string_view> maketFontItems();   // "Times New Roman" first shown
std::span<const std::string_view> maketAlignItems();  // "По правому краю" first shown
inline constexpr std::string_view kInitialMaketSize = "15";
inline constexpr std::string_view kInitialMaketFont = "Times New Roman";
inline constexpr int kInitialAlignItem = 2;
// The alignment a record stores for an item of the alignment list (left 0,
// centre 2, right 1), and the item that shows a stored alignment.
int alignmentOfItem(int item);
int alignItemOf(int alignment);
// The style button pressed for a text with these attributes: the one whose
// style is exactly this, plain for none or for several together.
int styleButtonOf(bool bold, bool italic, bool underline);
// The list item equal to a size or font name; -1 when the list has none.
int maketSizeItem(int size);
int maketFontItem(std::string_view font);

// The field tags the title lines may carry, in the order of the tag list.
struct FieldTag {
  std::string_view caption, tag;
};
std::span<const FieldTag> fieldTags();

}  // namespace talvesk::settings
