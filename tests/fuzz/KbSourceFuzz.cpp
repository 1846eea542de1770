// The readable source of the knowledge base, with any text: compiled,
// decompiled and compiled again.
//
// Input: main.kb, a zero byte, then serial.kb.
// Properties: a source that compiles without a problem decompiles without
// one; the decompiled source compiles without a problem to the same rule-file
// bytes; and decompiling that again gives the same text (the canonical form
// is stable).

#include "FuzzSupport.h"
#include "conclusion/KbSource.h"

using namespace talvesk;
using namespace talvesk::conclusion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  KbSourceText source;
  source.main = in.text(size);
  const auto rest = in.rest();
  source.serial.assign(rest.begin(), rest.end());

  std::vector<std::string> errors;
  const KnowledgeBase first = parseKnowledgeBase(source, errors);
  if (!errors.empty()) return 0;
  const KbSourceText canonical = formatKnowledgeBase(first, errors);
  FUZZ_CHECK(errors.empty(), "a compiled source decompiles: " + (errors.empty() ? "" : errors.front()));
  const KnowledgeBase second = parseKnowledgeBase(canonical, errors);
  FUZZ_CHECK(errors.empty(), "the decompiled source compiles: " + (errors.empty() ? "" : errors.front()) + "\n" +
                                 canonical.main + "\n" + canonical.serial);
  const auto before = ruleFileImages(first);
  const auto after = ruleFileImages(second);
  for (std::size_t i = 0; i < before.size(); ++i)
    FUZZ_CHECK(before[i].bytes == after[i].bytes, before[i].name + " compiles to the same bytes again");
  const KbSourceText again = formatKnowledgeBase(second, errors);
  FUZZ_CHECK(again.main == canonical.main && again.serial == canonical.serial, "the canonical source is stable");
  return 0;
}
