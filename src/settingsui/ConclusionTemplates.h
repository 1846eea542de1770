#pragma once
// The doctor's conclusion templates of Templates.xml in the data folder: named
// lists of lines that the conclusion editor offers. Root Templates, one child
// Template<n> per template (n from 1, a number freed by a deletion is given
// again), holding Name and then Line0, Line1, ... Every change loads the whole
// file, changes it and writes it back whole, in the encoding it was read in,
// with everything it did not change as it was (core/Xml1251.h).
//
// A template is addressed by its element, never by the number in its name:
// Template03 and a second Template3 are templates of their own.

#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "shell/AppMessages.h"

namespace talvesk {
class XmlDocument;
}

namespace talvesk::settingsui {

struct TemplateItem {
  std::string name;
  int number = 0;
  // The element that holds the template: its exact name, and how many
  // elements of that name stand before it.
  std::string element;
  int occurrence = 0;
  bool operator==(const TemplateItem&) const = default;
};

class ConclusionTemplates {
 public:
  ConclusionTemplates(std::filesystem::path dataDir, app::IMessages& messages);

  // Refills the list from the file (an element whose name is not Template and
  // digits is left out); an empty list without the file.
  void load();
  const std::vector<TemplateItem>& items() const { return m_items; }
  int selected() const { return m_selected; }
  // Shows the template's lines and makes them editable; -1 selects none.
  void select(int index);
  std::vector<std::string> lines;
  bool linesReadOnly() const { return m_selected < 0; }

  // "Создать": the smallest number no template has; the new template stands last.
  bool add(const std::string& name);
  // "Переименовать": keeps the lines and the number; a template without a
  // name gets its Name element.
  bool rename(const std::string& name);
  // "Удалить": then the item at the same place (or the last) is selected.
  bool remove();
  // "Сохранить": the lines become the template's lines.
  bool storeLines();

 private:
  std::filesystem::path file() const { return m_dataDir / "Templates.xml"; }
  // Loads the file and finds the selected template's element; null without a
  // selection, a readable file or the element (the message is shown).
  pugi::xml_node selectedTemplate(XmlDocument& doc);
  bool save(const XmlDocument& doc);
  app::IMessages& m_messages;
  std::filesystem::path m_dataDir;
  std::vector<TemplateItem> m_items;
  int m_selected = -1;
};

}  // namespace talvesk::settingsui
