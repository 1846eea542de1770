#pragma once
// What the fuzz targets of the XML files share: the round trip of any
// document through the one reader and writer, and the bytes of its parts to
// compare before and after a change.

#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/CodePage.h"
#include "core/Xml1251.h"

namespace talvesk::fuzz {

// A node as written, in UTF-8, whatever the document's encoding.
inline std::string nodeBytes(const pugi::xml_node& n) {
  std::ostringstream out;
  n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// The tree itself, node by node: what "the same document" means.
inline void dumpTree(const pugi::xml_node& n, std::string& out) {
  out += std::to_string(static_cast<int>(n.type())) + "<" + n.name() + "|" + n.value();
  for (const pugi::xml_attribute& a : n.attributes()) out += std::string(" ") + a.name() + "=" + a.value();
  out += "[";
  for (const pugi::xml_node& c : n.children()) dumpTree(c, out);
  out += "]";
}
inline std::string treeOf(const XmlDocument& doc) {
  std::string out;
  dumpTree(doc.tree(), out);
  return out;
}

// The children of a node that are not text, as written. Texts are compared
// by textOf: blanks a change lays out next to a text join it when read again.
inline std::vector<std::string> partsOf(const pugi::xml_node& parent) {
  std::vector<std::string> out;
  for (const pugi::xml_node& c : parent.children())
    if (c.type() != pugi::node_pcdata) out.push_back(nodeBytes(c));
  return out;
}

// The texts among the children of a node, one after the other, without blanks.
inline std::string textOf(const pugi::xml_node& parent) {
  std::string out;
  for (const pugi::xml_node& c : parent.children())
    if (c.type() == pugi::node_pcdata)
      for (const char* p = c.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') out += *p;
  return out;
}

// `after` is `before` with one part more (anywhere): its index, or -1.
inline int addedPart(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (after.size() != before.size() + 1) return -1;
  std::size_t i = 0;
  while (i < before.size() && before[i] == after[i]) ++i;
  for (std::size_t k = i; k < before.size(); ++k)
    if (before[k] != after[k + 1]) return -1;
  return static_cast<int>(i);
}

// Parse, write, parse: the same document, and written again the same bytes.
// True when the bytes are a document.
inline bool checkXmlRoundTrip(std::string_view bytes) {
  XmlDocument doc;
  if (!doc.read(bytes)) return false;
  const std::string written = doc.bytes();
  XmlDocument again;
  std::string error;
  FUZZ_CHECK(again.read(written, &error), "what is written reads back: " + error);
  FUZZ_CHECK(treeOf(again) == treeOf(doc), "what is written reads back as the same document");
  FUZZ_CHECK(again.bytes() == written, "written again it gives the same bytes");
  return true;
}

// A text as the program's windows hand it over: valid UTF-8.
inline std::string windowText(std::string_view bytes) {
  std::u32string text = cp::decodeUtf8(bytes);
  for (char32_t& c : text)
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  return cp::encodeUtf8(text);
}

}  // namespace talvesk::fuzz
