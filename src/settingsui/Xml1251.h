#pragma once
// XML files of the settings windows (Templates.xml, the device's DATA.XML) are
// Windows-1251 documents declared as such. The parser reads UTF-8, so the text
// is converted on the way in and out; the declaration on disk stays
// "<?xml version='1.0' encoding='windows-1251'?>".

#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace talvesk::settingsui {

// Parses Windows-1251 bytes (a UTF-8 document without such a declaration is
// taken as it is). False for bytes that are not a document.
bool parseXml1251(pugi::xml_document& doc, std::string_view bytes);
bool loadXml1251(pugi::xml_document& doc, const std::filesystem::path& file);
// The document as Windows-1251 bytes with its declaration.
std::string xml1251Bytes(const pugi::xml_document& doc);

}  // namespace talvesk::settingsui
