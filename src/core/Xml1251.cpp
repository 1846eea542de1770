#include "core/Xml1251.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "core/CodePage.h"

namespace talvesk {
namespace {

// Whitespace text is kept (it is the file's layout, and a text of blanks is a
// text), line ends stay as they are and attribute values keep their line
// ends, so what is read is written back. The fragment form keeps the blanks
// around the root element; that there is exactly one root is checked below.
constexpr unsigned kParseOptions = (pugi::parse_full | pugi::parse_ws_pcdata | pugi::parse_fragment) &
                                   ~pugi::parse_eol & ~pugi::parse_wconv_attribute;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool allBlank(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    char32_t c = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Windows-1251 leaves one byte, 0x98, undefined; it stands for the code point
// of the same number, so that every byte read is written back as it was.
std::string cp1251Text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    const char16_t u = cp::cp1251ToUnicode(b);
    cp::appendUtf8(out, u == 0xFFFF ? char32_t(b) : char32_t(u));
  }
  return out;
}

std::string cp1251Bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : cp::decodeUtf8(utf8)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (const int b = cp::unicodeToCp1251(c); b >= 0) {
      out.push_back(static_cast<char>(b));
    } else if (c <= 0xFF && cp::cp1251ToUnicode(static_cast<std::uint8_t>(c)) == 0xFFFF) {
      out.push_back(static_cast<char>(c));
    } else {
      // Only texts can hold such a character here (names, comments and the
      // like come from Windows-1251 bytes), and in a text a reference is it.
      out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
  }
  return out;
}

// The encoding a declaration names. A declaration that is not quite right
// (an unquoted version, say) is still read for it, and is written back as it
// stands, so a file is never refused for less than what it holds.
std::optional<std::string> declaredEncoding(std::string_view declaration) {
  pugi::xml_document d;
  if (d.load_buffer(declaration.data(), declaration.size(), pugi::parse_declaration, pugi::encoding_utf8) &&
      d.first_child().type() == pugi::node_declaration) {
    if (const pugi::xml_attribute e = d.first_child().attribute("encoding")) return std::string(e.value());
    return std::nullopt;
  }
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  auto skipBlanks = [&] {
    while (at < declaration.size() && isBlank(declaration[at])) ++at;
  };
  skipBlanks();
  if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  skipBlanks();
  const char quote = at < declaration.size() && (declaration[at] == '"' || declaration[at] == '\'') ? declaration[at++] : 0;
  std::string name;
  while (at < declaration.size() && declaration[at] != quote && !isBlank(declaration[at]) && declaration[at] != '?')
    name += declaration[at++];
  return name;
}

std::optional<XmlEncoding> namedEncoding(std::string_view name) {
  const std::string n = lower(name);
  if (n == "utf-8" || n == "utf8") return XmlEncoding::Utf8;
  if (n == "windows-1251" || n == "cp1251" || n == "cp-1251" || n == "x-cp1251") return XmlEncoding::Windows1251;
  return std::nullopt;
}

bool failWith(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

std::string saved(const pugi::xml_document& tree, const char* indent, unsigned flags) {
  std::ostringstream out;
  tree.save(out, indent, flags | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

// The blanks that lay a node out: the text of blanks just before it.
std::optional<std::string> blanksBefore(const pugi::xml_node& node) {
  const pugi::xml_node prev = node.previous_sibling();
  if (prev && isLayoutText(prev) && *prev.value()) return std::string(prev.value());
  return std::nullopt;
}

pugi::xml_node lastElementChild(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.last_child(); n; n = n.previous_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

void insertBlanksBefore(pugi::xml_node parent, const pugi::xml_node& node, const std::string& blanks) {
  parent.insert_child_before(pugi::node_pcdata, node).set_value(blanks.c_str());
}

// What makes a parsed tree one that cannot be written back as it was read:
// a comment that holds "--" or ends in "-" (XML forbids both, and the writer
// would change it), or, unless the bytes are kept as they came, a reference
// to no character (a surrogate, beyond U+10FFFF), which gives bytes that are
// not UTF-8. Empty when there is none.
std::string treeFault(const pugi::xml_document& tree, bool checkText) {
  struct Walker : pugi::xml_tree_walker {
    bool checkText = true;
    std::string fault;
    bool for_each(pugi::xml_node& n) override {
      const std::string_view value = n.value();
      if (n.type() == pugi::node_comment &&
          (value.find("--") != std::string_view::npos || (!value.empty() && value.back() == '-')))
        fault = "a comment holding \"--\" or ending in \"-\"";
      bool text = validUtf8(n.name()) && validUtf8(value);
      for (const pugi::xml_attribute& a : n.attributes()) text = text && validUtf8(a.name()) && validUtf8(a.value());
      if (checkText && !text) fault = "a character reference to no character";
      return fault.empty();
    }
  } walker;
  walker.checkText = checkText;
  const_cast<pugi::xml_document&>(tree).traverse(walker);
  return walker.fault;
}

// Whether the start tag of an element (at its name's offset in `text`) is an
// empty-element tag <a/>; quoted attribute values may hold '>' and '/'.
bool selfClosed(std::string_view text, std::ptrdiff_t at) {
  if (at < 0) return true;
  char quote = 0;
  for (auto i = static_cast<std::size_t>(at); i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i > 0 && text[i - 1] == '/';
    }
  }
  return true;
}

// pugixml writes every element without children as <a/>. One written as
// <a></a> gets an empty text, which is written so, and reads as no text.
void keepEmptyElementForms(pugi::xml_document& tree, std::string_view text) {
  struct Walker : pugi::xml_tree_walker {
    std::string_view text;
    std::vector<pugi::xml_node> open;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_element && !n.first_child() && !selfClosed(text, n.offset_debug())) open.push_back(n);
      return true;
    }
  } walker;
  walker.text = text;
  tree.traverse(walker);
  for (pugi::xml_node& n : walker.open) n.append_child(pugi::node_pcdata);
}

}  // namespace

bool XmlDocument::read(std::string_view bytes, std::string* error) {
  m_tree.reset();
  m_prefix.clear();
  m_encoding = XmlEncoding::Utf8;
  if (bytes.find('\0') != std::string_view::npos) return failWith(error, "a zero byte");

  std::size_t start = 0;
  const bool bom = startsWith(bytes, "\xEF\xBB\xBF");
  if (bom) start = 3;
  std::size_t at = start;
  while (at < bytes.size() && isBlank(bytes[at])) ++at;
  std::optional<std::string> declared;
  const std::string_view rest = bytes.substr(at);
  if (startsWith(rest, "<?xml") && rest.size() > 5 && (isBlank(rest[5]) || rest[5] == '?')) {
    const std::size_t end = rest.find("?>");
    if (end == std::string_view::npos) return failWith(error, "the declaration does not end");
    declared = declaredEncoding(rest.substr(0, end + 2));
    start = at + end + 2;
  }
  const std::string_view body = bytes.substr(start);

  XmlEncoding encoding = XmlEncoding::Utf8;
  if (declared) {
    const auto named = namedEncoding(*declared);
    if (!named) return failWith(error, "the encoding \"" + *declared + "\" is not read");
    if (bom && *named != XmlEncoding::Utf8) return failWith(error, "a UTF-8 byte order mark in a " + *declared + " document");
    encoding = *named;
  } else if (!bom && !validUtf8(body)) {
    encoding = XmlEncoding::Windows1251;
  }

  const std::string text = encoding == XmlEncoding::Windows1251 ? cp1251Text(body) : std::string(body);
  const pugi::xml_parse_result parsed = m_tree.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  auto refuse = [&](std::string why) {
    m_tree.reset();
    return failWith(error, std::move(why));
  };
  if (!parsed) return refuse(std::string(parsed.description()) + " at " + std::to_string(parsed.offset));
  int elements = 0, doctypes = 0;
  for (const pugi::xml_node& n : m_tree.children()) {
    switch (n.type()) {
      case pugi::node_element: ++elements; break;
      case pugi::node_pcdata:
        if (!isLayoutText(n)) return refuse("text outside the root element");
        break;
      case pugi::node_doctype:
        if (elements > 0 || ++doctypes > 1) return refuse("a document type after the root element or twice");
        break;
      case pugi::node_comment:
      case pugi::node_pi: break;
      default: return refuse("markup outside the root element");
    }
  }
  if (elements != 1) return refuse(elements == 0 ? "no root element" : "more than one root element");
  if (m_tree.find_node([](const pugi::xml_node& n) { return n.type() == pugi::node_declaration; }))
    return refuse("a declaration inside the document");
  // Only a declared UTF-8 document's bytes are written back as they came.
  if (std::string fault = treeFault(m_tree, encoding == XmlEncoding::Windows1251 || !declared); !fault.empty())
    return refuse(fault);
  keepEmptyElementForms(m_tree, text);
  m_encoding = encoding;
  m_declared = declared.has_value() || bom;
  m_prefix = std::string(bytes.substr(0, start));
  return true;
}

pugi::xml_node XmlDocument::root() const { return m_tree.document_element(); }

std::string XmlDocument::bytes() const {
  const std::string body = saved(m_tree, "", pugi::format_raw);
  if (m_encoding != XmlEncoding::Windows1251) return m_prefix + body;
  const std::string cp1251 = cp1251Bytes(body);
  // Undeclared Windows-1251 that happens to be valid UTF-8 would be read back
  // as UTF-8 and say something else; in UTF-8 it reads back as it is.
  const bool ascii = std::all_of(cp1251.begin(), cp1251.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!m_declared && !ascii && validUtf8(cp1251)) return m_prefix + body;
  return m_prefix + cp1251;
}

XmlFileState readXmlFile(XmlDocument& doc, const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return XmlFileState::Missing;
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    failWith(error, "the file cannot be read");
    return XmlFileState::Unreadable;
  }
  if (allBlank(bytes)) return XmlFileState::Empty;
  return doc.read(bytes, error) ? XmlFileState::Read : XmlFileState::Unreadable;
}

pugi::xml_node firstXmlElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

bool isLayoutText(const pugi::xml_node& node) { return node.type() == pugi::node_pcdata && allBlank(node.value()); }

std::string xmlText(const pugi::xml_node& element) {
  pugi::xml_node first;
  for (const pugi::xml_node& n : element.children()) {
    if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) continue;
    if (!allBlank(n.value())) return n.value();
    if (!first) first = n;
  }
  return first ? first.value() : "";
}

void setXmlText(pugi::xml_node element, std::string_view text) {
  if (xmlText(element) == text) return;
  pugi::xml_node chosen, first;
  for (const pugi::xml_node& n : element.children()) {
    if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) continue;
    if (!first) first = n;
    if (!chosen && !allBlank(n.value())) chosen = n;
  }
  if (!chosen) chosen = first;
  if (!chosen) chosen = element.append_child(pugi::node_pcdata);
  chosen.set_value(std::string(text).c_str());
  for (pugi::xml_node n = element.first_child(); n;) {
    const pugi::xml_node next = n.next_sibling();
    if (n != chosen && (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)) element.remove_child(n);
    n = next;
  }
}

namespace {

// Puts a first element child into `parent` laid out by `leading` before it
// and `closing` before the parent's end tag. Blanks never go next to a text,
// which they would join.
pugi::xml_node placeFirstElement(pugi::xml_node parent, const char* name, const std::string& leading,
                                 const std::string& closing) {
  const pugi::xml_node tail = parent.last_child();
  const bool tailCloses = tail && isLayoutText(tail) && *tail.value();
  pugi::xml_node e = tailCloses ? parent.insert_child_before(name, tail) : parent.append_child(name);
  const pugi::xml_node prev = e.previous_sibling();
  if (!leading.empty() && (!prev || prev.type() != pugi::node_pcdata)) insertBlanksBefore(parent, e, leading);
  if (!tailCloses && !closing.empty()) parent.append_child(pugi::node_pcdata).set_value(closing.c_str());
  return e;
}

}  // namespace

pugi::xml_node insertXmlElement(pugi::xml_node parent, const char* name, pugi::xml_node before, std::string_view unit) {
  // The empty text that kept <a></a> so is not wanted once <a> has children.
  if (const pugi::xml_node only = parent.first_child(); only && !only.next_sibling() &&
                                                         only.type() == pugi::node_pcdata && !*only.value())
    parent.remove_child(only);
  const pugi::xml_node last = lastElementChild(parent);
  if (last) {
    // Laid out like the siblings: the blanks of the element it goes before
    // (or follows), else of any sibling that has them.
    std::optional<std::string> blanks = blanksBefore(before ? before : last);
    for (pugi::xml_node n = parent.first_child(); n && !blanks; n = n.next_sibling())
      if (n.type() == pugi::node_element) blanks = blanksBefore(n);
    if (before) {
      pugi::xml_node e = parent.insert_child_before(name, before);
      if (blanks) insertBlanksBefore(parent, before, *blanks);
      return e;
    }
    pugi::xml_node e = parent.insert_child_after(name, last);
    if (blanks) insertBlanksBefore(parent, e, *blanks);
    return e;
  }
  // The first element child: laid out as the children of the parent's
  // nearest sibling that has children are, else one unit deeper than the
  // parent, where the file breaks lines before the parent.
  for (pugi::xml_node model = parent.previous_sibling(); model; model = model.previous_sibling()) {
    const pugi::xml_node first = firstXmlElement(model);
    if (model.type() != pugi::node_element || !first) continue;
    const std::optional<std::string> blanks = blanksBefore(first);
    const pugi::xml_node closing = model.last_child();
    return placeFirstElement(parent, name, blanks.value_or(""),
                             blanks && isLayoutText(closing) ? closing.value() : "");
  }
  const std::optional<std::string> own = blanksBefore(parent);
  const std::size_t lineEnd = own ? own->rfind('\n') : std::string::npos;
  if (lineEnd == std::string::npos) return placeFirstElement(parent, name, "", "");
  const std::string breakText = own->substr(0, lineEnd + 1), indent = own->substr(lineEnd + 1);
  std::string step(unit);
  const pugi::xml_node grand = parent.parent();
  if (grand.type() == pugi::node_element) {
    // The root element stands at the margin whatever precedes it.
    std::optional<std::string> outer;
    if (const auto g = blanksBefore(grand); g && g->rfind('\n') != std::string::npos)
      outer = g->substr(g->rfind('\n') + 1);
    else if (grand.parent().type() == pugi::node_document)
      outer = "";
    if (outer && indent.size() > outer->size() && startsWith(indent, *outer)) step = indent.substr(outer->size());
  }
  return placeFirstElement(parent, name, breakText + indent + step, breakText + indent);
}

void removeXmlElement(pugi::xml_node element) {
  pugi::xml_node parent = element.parent();
  if (!parent) return;
  const pugi::xml_node prev = element.previous_sibling();
  if (prev && isLayoutText(prev)) parent.remove_child(prev);
  parent.remove_child(element);
}

std::string compactXml1251Bytes(const pugi::xml_document& doc) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp1251Bytes(saved(doc, "", pugi::format_raw));
}

std::string indentedXml1251Bytes(const pugi::xml_document& doc) {
  return "<?xml version='1.0' encoding='windows-1251'?>\r\n" + cp1251Bytes(saved(doc, "  ", pugi::format_default));
}

}  // namespace talvesk
