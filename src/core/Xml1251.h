#pragma once
// The one reader and writer of the program's XML documents, in Windows-1251 or
// UTF-8: Templates.xml, DoctorsList.xml, the questionnaire, rich-text item
// lists, the centre's documents and the device's DATA.XML, and the messages
// the program builds. pugixml works in UTF-8, so Windows-1251 text is
// converted on the way in and out.
//
// The encoding: a declared encoding is honoured (windows-1251 or UTF-8; any
// other is refused rather than misread). Without one — no declaration, or one
// without an encoding — the bytes are UTF-8 when they are valid UTF-8 (as XML
// has it) and Windows-1251 otherwise, since Cyrillic Windows-1251 text is
// almost never valid UTF-8. A document is written back in the encoding it was
// read in, behind its declaration as it was written; only an undeclared one
// whose Windows-1251 bytes would read as UTF-8 is written in UTF-8, so that it
// reads back as it was.
//
// A document read here keeps what it holds: comments, processing
// instructions, the doctype, the blanks between elements and outside the root
// element. Written back unchanged it gives its bytes again (but for attribute
// quotes, character references and empty-element tags, which are written in
// one form), and a change rewrites only the nodes it changed.

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace talvesk {

enum class XmlEncoding { Utf8, Windows1251 };

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Reads a document. False (and `error`) for bytes that are not one
  // well-formed document: no root element or more than one, text outside it,
  // a declaration anywhere but at the start, a zero byte, an encoding other
  // than the two, a byte order mark against the declared encoding.
  bool read(std::string_view bytes, std::string* error = nullptr);

  // The document element; empty before a successful read.
  pugi::xml_node root() const;
  // The whole tree; its top level also holds the blanks around the root.
  pugi::xml_document& tree() { return m_tree; }
  const pugi::xml_document& tree() const { return m_tree; }
  XmlEncoding encoding() const { return m_encoding; }
  // The document's bytes in its encoding. Characters Windows-1251 lacks are
  // written as character references.
  std::string bytes() const;

 private:
  pugi::xml_document m_tree;
  XmlEncoding m_encoding = XmlEncoding::Utf8;
  bool m_declared = false;  // by a declaration's encoding or a byte order mark
  std::string m_prefix;     // byte order mark, blanks before and the declaration, as read
};

enum class XmlFileState { Read, Missing, Empty, Unreadable };
// Reads a file: Missing without it, Empty when it holds blanks only (nothing
// that a new document would lose), Unreadable (and `error`) when it cannot be
// read or is no document.
XmlFileState readXmlFile(XmlDocument& doc, const std::filesystem::path& file, std::string* error = nullptr);

// An element's text as the readers take it: its first text child that is not
// blanks only, else its first text child, else empty.
std::string xmlText(const pugi::xml_node& element);
// Makes `text` the element's text; its other text children go, its elements,
// comments and attributes stay. Nothing changes when the text is already so.
void setXmlText(pugi::xml_node element, std::string_view text);
// A text node of blanks only (spaces, tabs, line ends): the layout of a file.
bool isLayoutText(const pugi::xml_node& node);

// The first element child of a node; empty when it has none.
pugi::xml_node firstXmlElement(const pugi::xml_node& parent);

// Inserts a new element into `parent` before its element child `before`, or
// after its last element child when `before` is empty, laid out as the file
// lays out its elements: with the blanks its siblings have before them, or
// one `unit` deeper than `parent` itself when it has no element children yet.
// A file without line breaks between its elements gets none.
pugi::xml_node insertXmlElement(pugi::xml_node parent, const char* name, pugi::xml_node before = {},
                                std::string_view unit = "\t");
// Removes an element and the blanks that lay it out before it.
void removeXmlElement(pugi::xml_node element);

// A message the program builds: the document without indentation as
// Windows-1251 bytes behind <?xml version="1.0" encoding="windows-1251"?>.
std::string compactXml1251Bytes(const pugi::xml_document& doc);
// The same indented by two blanks, behind
// <?xml version='1.0' encoding='windows-1251'?> and a line end.
std::string indentedXml1251Bytes(const pugi::xml_document& doc);

}  // namespace talvesk
