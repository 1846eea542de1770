// The ini class over any file image, and writes of any text.
//
// Input: a 16-bit length and that many bytes of file image, then operations:
// a kind byte (0 write, 1 delete a key, 2 erase a section), then the section,
// key and value texts, each a length byte and that many bytes.
// Properties: a saved image parses to the same sections, keys and values;
// every name listed is found; every value read and written back reads the
// same; nothing written leaves a line the reader skips, and a name or value
// written is read back as the object holds it.

#include <algorithm>
#include <cctype>

#include "FuzzSupport.h"
#include "core/IniFile.h"

using namespace talvesk;

namespace {

using Content = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Sections in order, each with its keys and the values read through them.
Content contentOf(const IniFile& ini) {
  Content out;
  for (const std::string& s : ini.sections()) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& k : ini.keys(s)) keys.emplace_back(k, ini.readString(s, k));
    out.emplace_back(s, std::move(keys));
  }
  return out;
}

// A name any writer may use: letters, digits, "_", "." and "-", and text
// beyond ASCII (Cyrillic).
bool plainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '.' || c == '-';
  });
}

IniFile reparsed(const IniFile& ini) {
  IniFile again;
  again.parse(ini.serialize());
  FUZZ_CHECK(again.skippedLines().empty(), "no line written is skipped by the reader");
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string image = in.bytes(in.u16());
  IniFile ini;
  ini.setAutoSave(false);
  FUZZ_CHECK(ini.parse(image), "every image parses");
  const Content content = contentOf(ini);

  // Saved as it was read, it reads back the same.
  IniFile again;
  again.parse(ini.serialize());
  FUZZ_CHECK(contentOf(again) == content, "the saved image reads back the same");

  for (const auto& [section, keys] : content) {
    FUZZ_CHECK(ini.sectionExists(section), "listed section found: " + section);
    for (const auto& [key, value] : keys) FUZZ_CHECK(ini.valueExists(section, key), "listed key found: " + key);
  }
  // Every value read, written back, reads the same; so does the saved image.
  for (const auto& [section, keys] : content)
    for (const auto& [key, value] : keys) ini.writeString(section, key, ini.readString(section, key));
  FUZZ_CHECK(contentOf(ini) == content, "values written back read the same");
  FUZZ_CHECK(contentOf(reparsed(ini)) == content, "values written back and saved read the same");

  while (in.left() > 0) {
    const int kind = in.byte() % 3;
    const std::string section = in.bytes(in.byte()), key = in.bytes(in.byte()), value = in.bytes(in.byte());
    if (kind == 0) {
      ini.writeString(section, key, value);
      const std::string read = ini.readString(section, key);
      // A second write of what was read changes nothing.
      const std::string before = ini.serialize();
      ini.writeString(section, key, read);
      FUZZ_CHECK(ini.serialize() == before, "writing the value read again changes nothing");
      // A name the file gave, or a plain one, reads back from the saved image.
      const bool wasRead = std::any_of(content.begin(), content.end(), [&](const auto& s) {
        return s.first == section && std::any_of(s.second.begin(), s.second.end(),
                                                 [&](const auto& k) { return k.first == key; });
      });
      if (wasRead || (plainName(section) && plainName(key))) {
        const IniFile saved = reparsed(ini);
        FUZZ_CHECK(saved.valueExists(section, key), "the key written is found in the saved image: " + key);
        FUZZ_CHECK(saved.readString(section, key) == read, "the value written reads back: " + read);
      }
    } else if (kind == 1) {
      ini.deleteKey(section, key);
    } else {
      ini.eraseSection(section);
    }
    reparsed(ini);
  }
  return 0;
}
