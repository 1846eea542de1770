/*
 * Finds, reads and edits elements of a pugixml tree by slash-separated paths, and serialises trees
 * so that carriage returns in texts survive. A path is split into names and followed by one
 * recursive search; the plain and the HL7 lookups differ in the match test they hand it.
 * Namespaces are worked out on demand, by climbing from an element to the nearest fitting xmlns
 * declaration. The two writing functions alter the tree while they write and then put its texts
 * back.
 */
#include "exchange/XmlPaths.h"

#include <sstream>

#include "core/Xml1251.h"

namespace talvesk::exchange {

namespace {

// Calls `f` for every text and CDATA node below `top`, in document order.
template <class F>
void forEachText(pugi::xml_node top, const F& f) {
  // Walks without recursion: down to the first child, else to the next sibling, else up until an
  // ancestor has one. Coming back to `top` ends the walk, so the siblings of `top` stay out. `f`
  // may change a node's value but must not remove the node, because the next step starts from it.
  for (pugi::xml_node n = top.first_child(); n;) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) f(n);
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != top && !n.next_sibling()) n = n.parent();
    if (!n || n == top) break;
    n = n.next_sibling();
  }
}

// Empty names are dropped: "a//b/" gives a and b, and an empty path gives no parts. The views
// point into the caller's characters, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

template <class Match>
void walk(pugi::xml_node node, const std::vector<std::string_view>& parts, std::size_t at, const Match& match,
          std::vector<pugi::xml_node>& out) {
  // With no names left `node` itself is the result, so an empty plain path yields its starting
  // node.
  if (at == parts.size()) {
    out.push_back(node);
    return;
  }
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && match(c, parts[at])) walk(c, parts, at + 1, match, out);
}

std::string_view prefixOf(pugi::xml_node element) {
  const std::string_view name = element.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string namespaceOf(pugi::xml_node element) {
  const std::string_view prefix = prefixOf(element);
  const std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
  // The nearest declaration wins over outer ones. The climb ends at the document node, which is no
  // element; an undeclared prefix gives an empty string.
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
    if (const pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  return {};
}

std::string hl7Name(pugi::xml_node parent, std::string_view local) {
  const std::string_view prefix = prefixOf(parent);
  return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

// A private-use character stands for a carriage return in the tree while it
// is written; the written bytes then carry it as UTF-8 or, in a Windows-1251
// document, as its character reference.
constexpr std::string_view kCarriageMark = "\xEE\x80\x8D";  // U+E00D
// The same character in decimal: 0xE00D is 57357.
constexpr std::string_view kCarriageMarkReference = "&#57357;";

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so a replacement is not scanned again. `what`
  // must not be empty, or the loop would not end.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Marks the carriage returns of the texts below `top`; false when there are none.
bool markCarriageReturns(pugi::xml_node top) {
  bool any = false;
  forEachText(top, [&](pugi::xml_node n) {
    if (isLayoutText(n)) return;
    std::string v = n.value();
    if (v.find('\r') == std::string::npos) return;
    replaceAll(v, "\r", kCarriageMark);
    n.set_value(v.c_str());
    any = true;
  });
  return any;
}

void unmark(pugi::xml_node top, std::string& bytes) {
  replaceAll(bytes, kCarriageMark, "&#13;");
  replaceAll(bytes, kCarriageMarkReference, "&#13;");
  // The tree is the caller's again as it was.
  forEachText(top, [](pugi::xml_node n) {
    std::string v = n.value();
    if (v.find(kCarriageMark) == std::string::npos) return;
    replaceAll(v, kCarriageMark, "\r");
    n.set_value(v.c_str());
  });
}

}  // namespace

std::string bytesKeepingCarriageReturns(XmlDocument& doc) {
  // The marks must be in the tree before it is serialised and taken out afterwards; without any
  // mark the second pass over tree and bytes is skipped.
  const bool marked = markCarriageReturns(doc.tree());
  std::string bytes = doc.bytes();
  if (marked) unmark(doc.tree(), bytes);
  return bytes;
}

std::string printKeepingCarriageReturns(pugi::xml_node element) {
  const bool marked = markCarriageReturns(element);
  std::ostringstream out;
  element.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  std::string bytes = out.str();
  if (marked) unmark(element, bytes);
  return bytes;
}

std::vector<pugi::xml_node> childPaths(pugi::xml_node from, std::string_view path) {
  std::vector<pugi::xml_node> out;
  walk(from, splitPath(path), 0, [](pugi::xml_node c, std::string_view n) { return std::string_view(c.name()) == n; },
       out);
  return out;
}

pugi::xml_node childPath(pugi::xml_node from, std::string_view path) {
  // The front of the full list is not simply the first child at each step: for "a/b", when the
  // first a has no b, the b of a later a is found.
  const std::vector<pugi::xml_node> all = childPaths(from, path);
  return all.empty() ? pugi::xml_node() : all.front();
}

std::string elementText(pugi::xml_node element) {
  std::string text;
  forEachText(element, [&](pugi::xml_node n) { text += n.value(); });
  return text;
}

pugi::xml_node putElement(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node e = parent.child(name);
  if (e) {
    while (e.first_attribute()) e.remove_attribute(e.first_attribute());
    while (e.first_child()) e.remove_child(e.first_child());
  } else {
    e = insertXmlElement(parent, name);
  }
  // An empty value leaves the element without a text node.
  if (!value.empty()) e.append_child(pugi::node_pcdata).set_value(value.c_str());
  return e;
}

std::string_view localName(pugi::xml_node element) {
  const std::string_view name = element.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isHl7(pugi::xml_node element, std::string_view local) {
  // The name is compared first, so the climb for the namespace is made just for elements whose
  // local name already fits.
  return element.type() == pugi::node_element && localName(element) == local && namespaceOf(element) == kHl7Namespace;
}

std::vector<pugi::xml_node> hl7Paths(pugi::xml_node from, std::string_view path) {
  std::vector<std::string_view> parts = splitPath(path);
  std::vector<pugi::xml_node> out;
  // `from` uses up the first name, so a path of one name returns `from` itself, while an empty
  // path returns nothing, unlike childPaths.
  if (parts.empty() || !isHl7(from, parts.front())) return out;
  parts.erase(parts.begin());
  walk(from, parts, 0, [](pugi::xml_node c, std::string_view n) { return isHl7(c, n); }, out);
  return out;
}

pugi::xml_node hl7Path(pugi::xml_node from, std::string_view path) {
  const std::vector<pugi::xml_node> all = hl7Paths(from, path);
  return all.empty() ? pugi::xml_node() : all.front();
}

pugi::xml_node hl7Child(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (isHl7(c, local)) return c;
  return {};
}

pugi::xml_node appendHl7(pugi::xml_node parent, std::string_view local) {
  return insertXmlElement(parent, hl7Name(parent, local).c_str());
}

pugi::xml_node replaceHl7(pugi::xml_node replaced) {
  pugi::xml_node parent = replaced.parent();
  const std::string name = replaced.name();
  // The new element goes in first because `replaced` marks the place. It takes the full name,
  // prefix included, but no attributes or children; handles to `replaced` are invalid afterwards.
  pugi::xml_node e = parent.insert_child_before(name.c_str(), replaced);
  parent.remove_child(replaced);
  return e;
}

}  // namespace talvesk::exchange
