// The rule files of the US folder, with any records: loaded, decompiled and
// compiled again.
//
// Input: for every rule file in the loader's order, its records: a 16-bit
// count (taken modulo the table's capacity + 1; the single-record files hold
// one record and ud91.dta four) and that many records' bytes, zeros where the
// input runs out; for ust.dta a 16-bit length and that many bytes. The first
// SmallInt of a record of a numbered file is set to its position, as the
// loader requires.
// Properties: the files load whole; decompiling them refuses exactly when a
// text holds a quote or a line break, and otherwise gives a source that
// compiles without a problem to the bytes the compiler writes for the loaded
// tables (the files' own bytes, but for the bytes no layout names).

#include "FuzzSupport.h"
#include "conclusion/KbSource.h"

using namespace talvesk;
using namespace talvesk::conclusion;

namespace {

bool unholdable(const std::string& text) { return text.find_first_of("\"\r\n") != std::string::npos; }

bool anyUnholdableText(const KnowledgeBase& kb) {
  bool found = false;
  auto check = [&](const std::string& t) { found = found || unholdable(t); };
  for (const auto& c : kb.compounds) check(c.text);
  for (const auto& c : kb.serialCompounds) check(c.text);
  for (const auto& c : kb.countings) check(c.text);
  for (const auto& c : kb.serialCountings) check(c.text);
  for (const auto& a : kb.answers) {
    check(a.phrase);
    check(a.shortName);
  }
  for (const auto& t : kb.textItems)
    for (const auto& s : t.texts) check(s);
  for (const auto& n : kb.notes) check(n);
  for (const auto& g : kb.order.groupNames) check(g);
  for (const auto& c : kb.changeRecords) check(c.text);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const auto dir = fuzz::freshDir("US");
  for (const RuleFileSpec& spec : ruleFileSpecs()) {
    std::string bytes;
    if (spec.read == RuleFileSpec::Lines) {
      bytes = in.bytes(in.u16());
    } else {
      std::size_t count = 1;
      if (spec.read == RuleFileSpec::Exactly) count = static_cast<std::size_t>(spec.capacity);
      else if (spec.read == RuleFileSpec::All) count = in.u16() % static_cast<std::size_t>(spec.capacity + 1);
      const std::size_t recordBytes = static_cast<std::size_t>(spec.recordSize);
      bytes = in.bytes(count * recordBytes);
      bytes.resize(count * recordBytes, '\0');
      if (spec.read != RuleFileSpec::First)
        for (std::size_t i = 0; i < count; ++i) {
          bytes[i * recordBytes] = static_cast<char>((i + 1) & 0xFF);
          bytes[i * recordBytes + 1] = static_cast<char>((i + 1) >> 8);
        }
    }
    fuzz::writeBytes(dir / spec.name, bytes);
  }
  const KnowledgeBase loaded = LoadKnowledgeBase(dir);
  FUZZ_CHECK(loaded.complete(), "the files load: " + (loaded.errors.empty() ? "" : loaded.errors.front()));

  std::vector<std::string> errors;
  const KbSourceText source = formatKnowledgeBase(loaded, errors);
  FUZZ_CHECK(errors.empty() != anyUnholdableText(loaded),
             errors.empty() ? "a text with a quote or a line break is written" : "refused: " + errors.front());
  if (!errors.empty()) return 0;
  const KnowledgeBase compiled = parseKnowledgeBase(source, errors);
  FUZZ_CHECK(errors.empty(), "the decompiled source compiles: " + (errors.empty() ? "" : errors.front()) + "\n" +
                                 source.main + "\n" + source.serial);
  const auto before = ruleFileImages(loaded);
  const auto after = ruleFileImages(compiled);
  for (std::size_t i = 0; i < before.size(); ++i)
    FUZZ_CHECK(before[i].bytes == after[i].bytes, before[i].name + " compiles back to the same bytes");
  return 0;
}
