#include "conclusion/AnswerGenitive.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace talvesk::conclusion {

namespace {

struct Inflection {
  std::string_view nominative;
  std::string_view genitive;
};

constexpr Inflection kGenitive[] = {
#include "conclusion/kb/genitive.inc"
};

const Inflection* find(std::string_view phrase) {
  const auto it = std::find_if(std::begin(kGenitive), std::end(kGenitive),
                               [&](const Inflection& i) { return i.nominative == phrase; });
  return it == std::end(kGenitive) ? nullptr : it;
}

}  // namespace

std::string genitivePhrase(std::string_view phrase) {
  const Inflection* i = find(phrase);
  return std::string(i ? i->genitive : phrase);
}

bool hasGenitive(std::string_view phrase) { return find(phrase) != nullptr; }

}  // namespace talvesk::conclusion
