#include "tele/OperatorPhones.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "core/CodePage.h"
#include "core/Xml1251.h"

namespace talvesk::tele {
namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string entryOf(const pugi::xml_node& item) {
  std::string entry;
  bool first = true;
  for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (!first) entry += ';';
    first = false;
    const std::string_view name = child.name();
    if (name == "OperatorFIO" || name == "PhoneNumber") entry += xmlText(child);
  }
  return entry;
}

bool save(const fs::path& file, const std::string& bytes, std::string* error) {
  fs::path part = file;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
      if (error) *error = "Cannot write " + file.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec && error) *error = "Cannot write " + file.string() + ": " + ec.message();
  return !ec;
}

void appendItem(pugi::xml_node items, int k, const std::string& fio, const std::string& number) {
  const std::string name = "Item" + std::to_string(k);
  pugi::xml_node item = items.append_child(name.c_str());
  item.append_child("OperatorFIO").text().set(fio.c_str());
  item.append_child("PhoneNumber").text().set(number.c_str());
}

}  // namespace

bool ReadOperatorPhones(const fs::path& dataPath, std::vector<std::string>& entries, std::string* error) {
  entries.clear();
  XmlDocument doc;
  switch (readXmlFile(doc, dataPath / kPhoneListFile, error)) {
    case XmlFileState::Missing:
      return true;
    case XmlFileState::Read:
      break;
    default:
      if (error && error->empty()) *error = "tel.xml is no XML document";
      return false;
  }
  const pugi::xml_node items = doc.tree().child("Root").child("Items");
  if (!items) {
    if (error) *error = "tel.xml has no /Root/Items";
    return false;
  }
  for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling())
    if (item.type() == pugi::node_element && firstXmlElement(item)) entries.push_back(entryOf(item));
  return true;
}

const char* AddPhoneMessage(AddPhoneResult r) {
  switch (r) {
    case AddPhoneResult::BadNumber: return "Номер введен неправильно!";
    case AddPhoneResult::NoName: return "Введите ФИО!";
    default: return "";
  }
}

AddPhoneResult AddOperatorPhone(const fs::path& dataPath, const std::string& fio, const std::string& number,
                                std::string* error) {
  const std::string n = trimmed(number);
  if (n.rfind("+7", 0) != 0 || cp::utf8Length(n) != 12) return AddPhoneResult::BadNumber;
  if (trimmed(fio).empty()) return AddPhoneResult::NoName;
  const fs::path file = dataPath / kPhoneListFile;
  XmlDocument doc;
  switch (readXmlFile(doc, file, error)) {
    case XmlFileState::Missing: {
      pugi::xml_document fresh;
      pugi::xml_node pi = fresh.append_child(pugi::node_pi);
      pi.set_name("xml");
      pi.set_value("version='1.0'");
      pugi::xml_node root = fresh.append_child("Root");
      root.append_child("Count").text().set("1");
      appendItem(root.append_child("Items"), 0, fio, number);
      std::ostringstream out;
      fresh.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
      return save(file, out.str(), error) ? AddPhoneResult::Added : AddPhoneResult::FileError;
    }
    case XmlFileState::Read:
      break;
    default:
      if (error && error->empty()) *error = "tel.xml is no XML document";
      return AddPhoneResult::FileError;
  }
  pugi::xml_node root = doc.tree().child("Root");
  pugi::xml_node items = root.child("Items");
  if (!items) {
    if (error) *error = "tel.xml has no /Root/Items";
    return AddPhoneResult::FileError;
  }
  int count = 1;
  pugi::xml_node countNode = root.child("Count");
  if (countNode) {
    const std::string text = trimmed(xmlText(countNode));
    int v = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || at != text.data() + text.size()) {
      if (error) *error = "tel.xml: Count \"" + text + "\" is no number";
      return AddPhoneResult::FileError;
    }
    count = v;
  } else {
    countNode = root.prepend_child("Count");
  }
  setXmlText(countNode, std::to_string(count + 1));
  appendItem(items, count, fio, number);
  return save(file, doc.bytes(), error) ? AddPhoneResult::Added : AddPhoneResult::FileError;
}

}  // namespace talvesk::tele
