#include "settingsui/ConclusionTemplates.h"

#include <charconv>
#include <optional>

#include "core/ErrorLogSupport.h"
#include "settingsui/Xml1251.h"

namespace talvesk::settingsui {
namespace {

constexpr std::string_view kPrefix = "Template";

std::optional<int> numberOf(std::string_view elementName) {
  if (elementName.size() <= kPrefix.size() || elementName.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = elementName.substr(kPrefix.size());
  int n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string elementName(int number) { return std::string(kPrefix) + std::to_string(number); }

}  // namespace

ConclusionTemplates::ConclusionTemplates(std::filesystem::path dataDir, app::IMessages& messages)
    : m_messages(messages), m_dataDir(std::move(dataDir)) {}

void ConclusionTemplates::load() {
  m_items.clear();
  pugi::xml_document doc;
  if (!loadXml1251(doc, file())) return;
  for (const pugi::xml_node& t : doc.child("Templates").children())
    if (auto n = numberOf(t.name())) m_items.push_back({t.child("Name").child_value(), *n});
}

void ConclusionTemplates::select(int index) {
  lines.clear();
  m_selected = index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
  if (m_selected < 0) return;
  pugi::xml_document doc;
  if (!loadXml1251(doc, file())) return;
  for (const pugi::xml_node& c :
       doc.child("Templates").child(elementName(m_items[static_cast<std::size_t>(m_selected)].number).c_str()).children())
    if (std::string_view(c.name()) != "Name") lines.push_back(c.child_value());
}

namespace {

// Loads the file for a change; false (message shown) when it exists but is
// no document.
bool loadForChange(pugi::xml_document& doc, const std::filesystem::path& file, app::IMessages& messages) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  if (loadXml1251(doc, file) && doc.child("Templates")) return true;
  messages.error("Не удалось прочитать " + file.string());
  return false;
}

bool saveDocument(const pugi::xml_document& doc, const std::filesystem::path& file, app::IMessages& messages) {
  if (logs::replaceFile(file, xml1251Bytes(doc))) return true;
  messages.error("Unable to write to " + file.string());
  return false;
}

}  // namespace

pugi::xml_node ConclusionTemplates::selectedTemplate(pugi::xml_document& doc) {
  if (m_selected < 0 || !loadForChange(doc, file(), m_messages)) return {};
  return doc.child("Templates").child(elementName(m_items[static_cast<std::size_t>(m_selected)].number).c_str());
}

bool ConclusionTemplates::add(const std::string& name) {
  pugi::xml_document doc;
  if (!loadForChange(doc, file(), m_messages)) return false;
  pugi::xml_node root = doc.child("Templates");
  if (!root) root = doc.append_child("Templates");
  int n = 1;
  while (root.child(elementName(n).c_str())) ++n;
  root.append_child(elementName(n).c_str()).append_child("Name").text().set(name.c_str());
  if (!saveDocument(doc, file(), m_messages)) return false;
  load();
  return true;
}

bool ConclusionTemplates::rename(const std::string& name) {
  pugi::xml_document doc;
  pugi::xml_node t = selectedTemplate(doc);
  if (!t) return false;
  t.child("Name").text().set(name.c_str());
  if (!saveDocument(doc, file(), m_messages)) return false;
  const int keep = m_selected;
  load();
  m_selected = keep < static_cast<int>(m_items.size()) ? keep : -1;
  return true;
}

bool ConclusionTemplates::remove() {
  if (m_selected < 0) return false;
  const int position = m_selected;
  pugi::xml_document doc;
  if (!loadForChange(doc, file(), m_messages)) return false;
  pugi::xml_node root = doc.child("Templates");
  root.remove_child(elementName(m_items[static_cast<std::size_t>(position)].number).c_str());
  if (!saveDocument(doc, file(), m_messages)) return false;
  load();
  select(-1);
  if (!m_items.empty()) select(std::min(position, static_cast<int>(m_items.size()) - 1));
  return true;
}

bool ConclusionTemplates::storeLines() {
  pugi::xml_document doc;
  pugi::xml_node t = selectedTemplate(doc);
  if (!t) return false;
  for (pugi::xml_node c = t.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (std::string_view(c.name()) != "Name") t.remove_child(c);
    c = next;
  }
  for (std::size_t k = 0; k < lines.size(); ++k)
    t.append_child(("Line" + std::to_string(k)).c_str()).text().set(lines[k].c_str());
  return saveDocument(doc, file(), m_messages);
}

}  // namespace talvesk::settingsui
