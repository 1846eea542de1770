/*
 * Turns the bytes of an item list into a vector of items, all or nothing: the first bad number
 * drops the items already read. The parsed tree is walked once, in document order. Each failure
 * goes through one helper that fills the caller's error text, if given, and returns nullopt.
 */
#include "core/RichTextItems.h"

#include <algorithm>
#include <charconv>


namespace talvesk {

namespace {

// A whole number with optional surrounding blanks; a missing attribute is 0.
bool attributeNumber(const pugi::xml_node& n, const char* name, int* out) {
  const pugi::xml_attribute a = n.attribute(name);
  *out = 0;
  if (!a) return true;
  std::string_view s = a.value();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars takes a leading minus but not a plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // The whole text must be used up, so "12a", an attribute with only blanks and a number too large
  // for int are all refused.
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::optional<std::vector<RichTextItem>> ReadRichTextItems(std::string_view bytes, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<std::vector<RichTextItem>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  XmlDocument xml;
  std::string why;
  if (!xml.read(bytes, &why)) return fail("not an XML document: " + why);
  const pugi::xml_node items = xml.tree().child("ROOT").child("Items");
  if (!items) return fail("no /ROOT/Items");
  std::vector<RichTextItem> out;
  for (const pugi::xml_node& n : items.children()) {
    // Text and comment nodes between the elements are passed over and do not count in the item
    // number of the error message.
    if (n.type() != pugi::node_element) continue;
    RichTextItem item;
    if (!attributeNumber(n, "StyleNo", &item.style) || !attributeNumber(n, "ParaNo", &item.paragraph))
      return fail("item " + std::to_string(out.size() + 1) + ": StyleNo or ParaNo is not a number");
    item.style = std::min(item.style, kMaxItemTextStyle);
    item.text = xmlText(n);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace talvesk
