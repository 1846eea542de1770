/*
 * Keeps a list of templates in memory and treats the XML file as the master copy. A change reads
 * the file afresh, finds the selected element by name and occurrence, alters the document and
 * replaces the file. The list is then reloaded where names or elements may have changed. The
 * selection is an index into that list, so code that reloads it must also keep the index in range.
 */
#include "settingsui/ConclusionTemplates.h"

#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "core/ErrorLogSupport.h"
#include "core/Xml1251.h"

namespace talvesk::settingsui {
namespace {

constexpr std::string_view kPrefix = "Template";
// One level of the file's layout, as it has always been written.
constexpr std::string_view kIndent = "  ";
constexpr std::string_view kNewFile = "<?xml version='1.0' encoding='windows-1251'?>\r\n<Templates/>\r\n";

// The number of a template element: Template and decimal digits.
std::optional<int> numberOf(std::string_view elementName) {
  // The size test rejects the bare word Template, which has no number.
  if (elementName.size() <= kPrefix.size() || elementName.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = elementName.substr(kPrefix.size());
  // Needed besides from_chars, which would accept a minus sign: Template-1 is no template.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Digits too large for an int fail here, so such an element is not listed and does not occupy a
  // number.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Gives a null node for any other root, which callers use as the sign that this is no templates
// file.
pugi::xml_node templatesOf(const XmlDocument& doc) {
  const pugi::xml_node root = doc.root();
  return std::string_view(root.name()) == "Templates" ? root : pugi::xml_node();
}

// The template's element: the occurrence-th element of its exact name.
pugi::xml_node elementOf(const pugi::xml_node& root, const TemplateItem& item) {
  // Counts exact names only. With Template3, Template03, Template3 in the file, the last is
  // element Template3 with occurrence 1. load() must count in the same way, or an item would lead
  // to the wrong element.
  int seen = 0;
  for (pugi::xml_node n = firstXmlElement(root); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || item.element != n.name()) continue;
    if (seen++ == item.occurrence) return n;
  }
  return {};
}

bool isName(const pugi::xml_node& n) { return std::string_view(n.name()) == "Name"; }

// Loads the file for a change: a missing or empty file is a new one. False
// (message shown) when it is no templates file.
bool loadForChange(XmlDocument& doc, const std::filesystem::path& file, app::IMessages& messages) {
  std::string why;
  switch (readXmlFile(doc, file, &why)) {
    case XmlFileState::Missing:
    // The skeleton exists only in memory until save() writes it, so a change that stops early
    // creates no file.
    case XmlFileState::Empty: doc.read(kNewFile); return true;
    case XmlFileState::Read:
      if (templatesOf(doc)) return true;
      why = "the root element is not Templates";
      break;
    case XmlFileState::Unreadable: break;
  }
  messages.error("Не удалось прочитать " + file.string() + ": " + why);
  return false;
}

}  // namespace

ConclusionTemplates::ConclusionTemplates(std::filesystem::path dataDir, app::IMessages& messages)
    : m_messages(messages), m_dataDir(std::move(dataDir)) {}

void ConclusionTemplates::load() {
  m_items.clear();
  XmlDocument doc;
  if (readXmlFile(doc, file()) != XmlFileState::Read) return;
  std::map<std::string, int, std::less<>> seen;
  for (pugi::xml_node t = firstXmlElement(templatesOf(doc)); t; t = t.next_sibling()) {
    if (t.type() != pugi::node_element) continue;
    // Counted before the number check and for elements only, to agree with elementOf().
    const int occurrence = seen[t.name()]++;
    if (auto n = numberOf(t.name())) m_items.push_back({xmlText(t.child("Name")), *n, t.name(), occurrence});
  }
}

void ConclusionTemplates::select(int index) {
  // Cleared before any return, so lines of the previous template never remain under a new
  // selection.
  lines.clear();
  m_selected = index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
  if (m_selected < 0) return;
  XmlDocument doc;
  if (readXmlFile(doc, file()) != XmlFileState::Read) return;
  const pugi::xml_node t = elementOf(templatesOf(doc), m_items[static_cast<std::size_t>(m_selected)]);
  // Any child element except Name is a line, whatever it is called, in the order of the file.
  for (pugi::xml_node c = firstXmlElement(t); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && !isName(c)) lines.push_back(xmlText(c));
}

// The returned node is a handle into doc, so the caller must keep doc alive while using it and
// pass the same doc to save().
pugi::xml_node ConclusionTemplates::selectedTemplate(XmlDocument& doc) {
  if (m_selected < 0 || !loadForChange(doc, file(), m_messages)) return {};
  const TemplateItem& item = m_items[static_cast<std::size_t>(m_selected)];
  if (pugi::xml_node t = elementOf(templatesOf(doc), item)) return t;
  // Changed by someone else since it was listed: nothing is changed.
  m_messages.error("Шаблон \"" + item.name + "\" не найден в " + file().string());
  return {};
}

bool ConclusionTemplates::save(const XmlDocument& doc) {
  if (logs::replaceFile(file(), doc.bytes())) return true;
  m_messages.error("Unable to write to " + file().string());
  return false;
}

bool ConclusionTemplates::add(const std::string& name) {
  XmlDocument doc;
  if (!loadForChange(doc, file(), m_messages)) return false;
  const pugi::xml_node root = templatesOf(doc);
  // Template03 holds number 3 as well as Template3 does.
  std::set<int> taken;
  // With Template1 and Template03 present the set is 1 and 3, and the new element becomes
  // Template2.
  for (pugi::xml_node t = firstXmlElement(root); t; t = t.next_sibling())
    if (auto n = numberOf(t.name()); n && t.type() == pugi::node_element) taken.insert(*n);
  int n = 1;
  while (taken.count(n)) ++n;
  pugi::xml_node t = insertXmlElement(root, (std::string(kPrefix) + std::to_string(n)).c_str(), {}, kIndent);
  setXmlText(insertXmlElement(t, "Name", {}, kIndent), name);
  if (!save(doc)) return false;
  // Reloading leaves m_selected alone; the new item stands last, so the indexes before it still
  // fit.
  load();
  return true;
}

bool ConclusionTemplates::rename(const std::string& name) {
  XmlDocument doc;
  pugi::xml_node t = selectedTemplate(doc);
  if (!t) return false;
  pugi::xml_node n = t.child("Name");
  if (!n) n = insertXmlElement(t, "Name", firstXmlElement(t), kIndent);
  setXmlText(n, name);
  if (!save(doc)) return false;
  // Only the list is reloaded, not the lines, so edits not yet stored survive a rename. The index
  // is checked again because the file may hold fewer templates than the old list.
  const int keep = m_selected;
  load();
  m_selected = keep < static_cast<int>(m_items.size()) ? keep : -1;
  return true;
}

bool ConclusionTemplates::remove() {
  // Saved first because select(-1) overwrites m_selected. Removing index 2 of three items selects
  // min(2, 1) = 1; removing the only item leaves no selection and no lines.
  const int position = m_selected;
  XmlDocument doc;
  pugi::xml_node t = selectedTemplate(doc);
  if (!t) return false;
  removeXmlElement(t);
  if (!save(doc)) return false;
  load();
  select(-1);
  if (!m_items.empty()) select(std::min(position, static_cast<int>(m_items.size()) - 1));
  return true;
}

bool ConclusionTemplates::storeLines() {
  XmlDocument doc;
  pugi::xml_node t = selectedTemplate(doc);
  if (!t) return false;
  for (pugi::xml_node c = t.first_child(); c;) {
    // The next sibling is taken before the removal, since a removed node can no longer lead to it.
    const pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_element && !isName(c)) removeXmlElement(c);
    c = next;
  }
  // Lines are numbered anew from 0, so two lines become Line0 and Line1 whatever the old elements
  // were called. The list needs no reload, as neither the template's name nor its element changes.
  for (std::size_t k = 0; k < lines.size(); ++k)
    setXmlText(insertXmlElement(t, ("Line" + std::to_string(k)).c_str(), {}, kIndent), lines[k]);
  return save(doc);
}

}  // namespace talvesk::settingsui
