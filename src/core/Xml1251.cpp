#include "core/Xml1251.h"

#include <sstream>

#include "core/CodePage.h"

namespace talvesk {

bool parseXml1251(pugi::xml_document& doc, std::string_view bytes) {
  std::string text(bytes);
  if (text.rfind("<?xml", 0) == 0) {
    const std::size_t end = text.find("?>");
    if (end != std::string::npos && cp::upperUtf8(text.substr(0, end)).find("WINDOWS-1251") != std::string::npos)
      text = cp::cp1251ToUtf8(std::string_view(text).substr(end + 2));
  }
  return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

std::string compactXml1251Bytes(const pugi::xml_document& doc) {
  std::ostringstream utf8;
  doc.save(utf8, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp::utf8ToCp1251(utf8.str());
}

}  // namespace talvesk
