// The conclusion templates of Templates.xml as the settings window changes them.
//
// Input: the change (0 "Создать", 1 "Переименовать", 2 "Удалить",
// 3 "Сохранить" the lines), the number of the listed template it is made on,
// a name up to a zero byte, the lines up to a zero byte (split at line
// feeds), then the file.
// Properties: the file, read and written, reads back as the same document and
// written again gives the same bytes; a change either leaves the file as it
// was or is stored: the new name, the new lines, the new template (with a
// number no template had), or the template gone, while every other part of
// Templates and of the document is written as before.

#include <set>

#include "FuzzSupport.h"
#include "XmlFuzzSupport.h"
#include "settingsui/ConclusionTemplates.h"

using namespace talvesk;
using talvesk::settingsui::ConclusionTemplates;
using talvesk::settingsui::TemplateItem;

namespace {

struct NullMessages final : app::IMessages {
  int errors = 0;
  void information(const std::string&) override {}
  void warning(const std::string&) override {}
  void error(const std::string&) override { ++errors; }
  std::optional<int> choose(const std::string&, const std::vector<std::string>&) override { return std::nullopt; }
};

// The position of a template's element among the parts of Templates.
int partIndex(const pugi::xml_node& root, const TemplateItem& item) {
  int part = 0, seen = 0;
  for (const pugi::xml_node& c : root.children()) {
    if (c.type() == pugi::node_pcdata) continue;
    if (c.type() == pugi::node_element && item.element == c.name() && seen++ == item.occurrence) return part;
    ++part;
  }
  return -1;
}

std::vector<std::string> topLevel(const XmlDocument& doc) {
  std::vector<std::string> out;
  for (const pugi::xml_node& c : doc.tree().children())
    if (c.type() != pugi::node_pcdata && c != doc.root()) out.push_back(fuzz::nodeBytes(c));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int change = in.byte() % 4;
  const int index = in.byte();
  const std::string name = fuzz::windowText(in.text(64));
  std::vector<std::string> lines;
  {
    const std::string text = fuzz::windowText(in.text(256));
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(text.substr(from, at - from));
    if (!text.empty()) lines.push_back(text.substr(from));
  }
  const auto rest = in.rest();
  const std::string file(rest.begin(), rest.end());
  const bool isDocument = fuzz::checkXmlRoundTrip(file);

  const std::filesystem::path dir = fuzz::freshDir("templates");
  fuzz::writeBytes(dir / "Templates.xml", file);
  NullMessages messages;
  ConclusionTemplates t(dir, messages);
  t.load();
  const std::vector<TemplateItem> items = t.items();
  if (!items.empty()) t.select(index % static_cast<int>(items.size()));
  const int chosen = t.selected();
  t.lines = lines;
  bool stored = false;
  switch (change) {
    case 0: stored = t.add(name); break;
    case 1: stored = t.rename(name); break;
    case 2: stored = t.remove(); break;
    default: stored = t.storeLines(); break;
  }
  if (!stored) {
    FUZZ_CHECK(fuzz::readBytes(dir / "Templates.xml") == file, "a change not made leaves the file as it was");
    return 0;
  }
  FUZZ_CHECK(messages.errors == 0, "a stored change shows no error");
  const std::string written = fuzz::readBytes(dir / "Templates.xml");
  FUZZ_CHECK(fuzz::checkXmlRoundTrip(written), "the file written is a document");
  ConclusionTemplates again(dir, messages);
  again.load();
  const std::vector<TemplateItem>& now = again.items();

  XmlDocument oldDoc, newDoc;
  const bool hadTemplates = isDocument && oldDoc.read(file);
  newDoc.read(written);
  const std::vector<std::string> oldParts = hadTemplates ? fuzz::partsOf(oldDoc.root()) : std::vector<std::string>();
  const std::vector<std::string> newParts = fuzz::partsOf(newDoc.root());
  if (hadTemplates) {
    FUZZ_CHECK(topLevel(oldDoc) == topLevel(newDoc), "what is outside Templates stays");
    FUZZ_CHECK(fuzz::textOf(oldDoc.root()) == fuzz::textOf(newDoc.root()), "the texts of Templates stay");
  }

  if (change == 0) {
    FUZZ_CHECK(now.size() == items.size() + 1, "one template more");
    std::set<int> numbers;
    for (const TemplateItem& i : items) numbers.insert(i.number);
    FUZZ_CHECK(now.back().name == name && !numbers.count(now.back().number), "the new template, by a number of its own");
    if (hadTemplates) FUZZ_CHECK(fuzz::addedPart(oldParts, newParts) >= 0, "every other part of Templates stays");
    return 0;
  }
  FUZZ_CHECK(chosen >= 0, "a change of a template has one chosen");
  const TemplateItem& target = items[static_cast<std::size_t>(chosen)];
  const int part = partIndex(oldDoc.root(), target);
  FUZZ_CHECK(part >= 0, "the changed template was in the file");
  if (change == 2) {
    FUZZ_CHECK(now.size() == items.size() - 1, "one template less");
    std::vector<std::string> expected = oldParts;
    expected.erase(expected.begin() + part);
    FUZZ_CHECK(newParts == expected, "every other part of Templates stays");
    return 0;
  }
  FUZZ_CHECK(now.size() == items.size(), "as many templates");
  FUZZ_CHECK(now[static_cast<std::size_t>(chosen)].number == target.number, "the number stays");
  if (change == 1) {
    FUZZ_CHECK(now[static_cast<std::size_t>(chosen)].name == name, "the new name is stored");
  } else {
    again.select(chosen);
    FUZZ_CHECK(again.lines == lines, "the new lines are stored");
    FUZZ_CHECK(now[static_cast<std::size_t>(chosen)].name == target.name, "the name stays");
  }
  FUZZ_CHECK(newParts.size() == oldParts.size(), "as many parts of Templates");
  for (std::size_t k = 0; k < oldParts.size(); ++k)
    if (static_cast<int>(k) != part) FUZZ_CHECK(newParts[k] == oldParts[k], "every other part of Templates stays");
  return 0;
}
