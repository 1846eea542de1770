#pragma once
// XML documents that travel as Windows-1251 (consultation messages, the
// questionnaire, the centre's requests, rich-text item lists). pugixml works
// in UTF-8, so the text is converted on the way in and out.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace talvesk {

// Parses XML bytes, decoding a Windows-1251 declared document to UTF-8 first.
// False for bytes that are not a document.
bool parseXml1251(pugi::xml_document& doc, std::string_view bytes);

// The document without indentation as Windows-1251 bytes behind the
// declaration <?xml version="1.0" encoding="windows-1251"?>.
std::string compactXml1251Bytes(const pugi::xml_document& doc);

}  // namespace talvesk
