/*
 * Carries settings XML between Windows-1251 bytes and a pugixml tree holding UTF-8, leaving the
 * parsing to the core function of the same name.
 */
#include "settingsui/Xml1251.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/CodePage.h"
#include "core/RichTextItems.h"

namespace talvesk::settingsui {

bool parseXml1251(pugi::xml_document& doc, std::string_view bytes) { return talvesk::parseXml1251(doc, bytes); }

bool loadXml1251(pugi::xml_document& doc, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseXml1251(doc, bytes);
}

std::string xml1251Bytes(const pugi::xml_document& doc) {
  std::ostringstream body;
  // pugixml's automatic declaration is switched off because the next line puts the Windows-1251
  // one in front.
  doc.save(body, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
  return "<?xml version='1.0' encoding='windows-1251'?>\r\n" + cp::utf8ToCp1251(body.str());
}

}  // namespace talvesk::settingsui
