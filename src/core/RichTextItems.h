#pragma once
// The rich-text item list: the form in which consultation answers and older
// studies' conclusions travel, an XML document whose /ROOT/Items element has
// one child per paragraph, with the text style in StyleNo, the paragraph style
// in ParaNo and the paragraph's text as content. Read through XmlDocument, so
// Windows-1251 and UTF-8 lists are both understood.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Xml1251.h"

namespace talvesk {

inline constexpr int kMaxItemTextStyle = 14;

struct RichTextItem {
  int style = 0;      // 0..14: a larger StyleNo is lowered to 14
  int paragraph = 0;  // ParaNo as stored
  std::string text;   // UTF-8
  bool operator==(const RichTextItem&) const = default;
};

// The items of a list in order. Nothing (and `error` set) when the bytes are
// not a document, have no /ROOT/Items, or a StyleNo or ParaNo is present but
// not a whole number; a missing attribute counts as 0.
std::optional<std::vector<RichTextItem>> ReadRichTextItems(std::string_view bytes, std::string* error = nullptr);

}  // namespace talvesk
