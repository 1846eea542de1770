#pragma once
// The genitive of an answer phrase, for the lines that report a statement's
// appearance ("появление" takes the genitive). The table lives with the rule
// source (kb/genitive.inc) because it follows the phrases authored there.

#include <string>
#include <string_view>

namespace talvesk::conclusion {

// The genitive of `phrase` (UTF-8) from the table; the phrase itself when the
// table has no line for it.
std::string genitivePhrase(std::string_view phrase);

// Whether the table has a line for `phrase`.
bool hasGenitive(std::string_view phrase);

}  // namespace talvesk::conclusion
