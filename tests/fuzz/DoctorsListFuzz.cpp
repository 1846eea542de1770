// The doctors' list DoctorsList.xml as the doctor chooser reads and changes it.
//
// Input: the name of a doctor up to a zero byte, then the file.
// Properties: the file, read and written, reads back as the same document and
// written again gives the same bytes; "Добавить" either leaves the file as it
// was (and says why) or stores a file that lists the doctors listed before and
// then the new one, in which every element it did not change (outside Root,
// in Root but Count and Items, the doctors already in Items) is written as
// before.

#include "FuzzSupport.h"
#include "XmlFuzzSupport.h"
#include "conclusion/ui/DoctorWindows.h"

using namespace talvesk;

namespace {

// Every part of `parent` but its texts as written, but the first element of
// each name given.
std::vector<std::string> partsBut(const pugi::xml_node& parent, std::vector<std::string> skipped) {
  std::vector<std::string> out;
  for (const pugi::xml_node& c : parent.children()) {
    if (c.type() == pugi::node_pcdata) continue;
    if (c.type() == pugi::node_element) {
      auto it = std::find(skipped.begin(), skipped.end(), c.name());
      if (it != skipped.end()) {
        skipped.erase(it);
        continue;
      }
    }
    out.push_back(fuzz::nodeBytes(c));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string name = in.text(64);
  const auto rest = in.rest();
  const std::string file(rest.begin(), rest.end());
  const bool isDocument = fuzz::checkXmlRoundTrip(file);

  const std::filesystem::path path = fuzz::freshDir("doctors") / "DoctorsList.xml";
  fuzz::writeBytes(path, file);
  const std::vector<std::string> before = conclusionui::readDoctorsList(path);
  std::string error;
  if (!conclusionui::addToDoctorsList(path, name, &error)) {
    FUZZ_CHECK(!error.empty(), "a refusal says why");
    FUZZ_CHECK(fuzz::readBytes(path) == file, "a refused addition leaves the file as it was");
    return 0;
  }
  const std::string written = fuzz::readBytes(path);
  FUZZ_CHECK(fuzz::checkXmlRoundTrip(written), "the list written is a document");
  std::vector<std::string> expected = before;
  expected.push_back(name);
  FUZZ_CHECK(conclusionui::readDoctorsList(path) == expected, "the doctors listed before and the new one");
  if (!isDocument) return 0;  // a new list

  XmlDocument old, now;
  old.read(file);
  now.read(written);
  FUZZ_CHECK(partsBut(old.tree(), {"Root"}) == partsBut(now.tree(), {"Root"}), "what is outside Root stays");
  FUZZ_CHECK(partsBut(old.root(), {"Count", "Items"}) == partsBut(now.root(), {"Count", "Items"}),
             "the rest of Root stays");
  FUZZ_CHECK(fuzz::textOf(old.root()) == fuzz::textOf(now.root()), "the texts of Root stay");
  FUZZ_CHECK(fuzz::addedPart(fuzz::partsOf(old.root().child("Items")), fuzz::partsOf(now.root().child("Items"))) >= 0,
             "the doctors already listed stay as they were, with one element more");
  FUZZ_CHECK(fuzz::textOf(old.root().child("Items")) == fuzz::textOf(now.root().child("Items")),
             "the texts of Items stay");
  return 0;
}
