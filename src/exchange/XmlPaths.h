#pragma once
// Element paths of the hospital-system documents over pugixml, which has no
// namespaces: plain paths match names as they stand in the file; the HL7 paths
// match the local name of elements whose namespace (by their prefix or the
// default in scope) is HL7's, whatever prefix a document uses.

#include <pugixml.hpp>

#include "core/Xml1251.h"

#include <string>
#include <string_view>
#include <vector>

namespace talvesk::exchange {

inline constexpr std::string_view kHl7Namespace = "urn:hl7-org:v3";

// The first element reached from `from` by the names of `path` ("a/b/c"),
// each the first child of that name in document order that leads on.
pugi::xml_node childPath(pugi::xml_node from, std::string_view path);
// Every element reached so, in document order.
std::vector<pugi::xml_node> childPaths(pugi::xml_node from, std::string_view path);

// The whole text content of an element: its texts and those of its
// descendants, in document order, run together.
std::string elementText(pugi::xml_node element);

// Makes `name` below `parent` hold `value` alone: an existing child of that
// name keeps its place and loses its attributes and content; a missing one is
// appended after the last element child, laid out as its siblings.
pugi::xml_node putElement(pugi::xml_node parent, const char* name, const std::string& value);

// HL7 elements.
std::string_view localName(pugi::xml_node element);
bool isHl7(pugi::xml_node element, std::string_view local);
// As childPath/childPaths with local names of HL7 elements; `from` is matched
// by the path's first name.
std::vector<pugi::xml_node> hl7Paths(pugi::xml_node from, std::string_view path);
pugi::xml_node hl7Path(pugi::xml_node from, std::string_view path);
pugi::xml_node hl7Child(pugi::xml_node parent, std::string_view local);

// A new HL7 element named with the prefix `parent` itself carries, so it
// belongs to the HL7 namespace in every document that keeps it: appended
// after the last element child of `parent`, or put in the place of `replaced`
// (which goes).
pugi::xml_node appendHl7(pugi::xml_node parent, std::string_view local);
pugi::xml_node replaceHl7(pugi::xml_node replaced);

// Carriage returns inside texts (the conclusion's lines are parted by them)
// become line feeds in any parser that reads them raw, and pugixml writes them
// raw; these write them as character references. The blanks that lay a file
// out keep their own line ends.
std::string bytesKeepingCarriageReturns(XmlDocument& doc);
std::string printKeepingCarriageReturns(pugi::xml_node element);

}  // namespace talvesk::exchange
