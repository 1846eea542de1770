#pragma once
// Fixed texts of the conclusion engine (UTF-8; blanks belong to the texts).

#include <array>
#include <string>
#include <string_view>

namespace talvesk::conclusion {

// Genitive names of the localisation regions [1..8]; entry 0 is empty.
extern const std::array<std::string_view, 9> RegionNames;
// Lead names by lead number [1..12]; entry 0 is empty.
extern const std::array<std::string_view, 13> LeadNames;
// Fixed phrases of the answer text [0..9].
extern const std::array<std::string_view, 10> AnswerPhrases;
// Order in which an answer's evidence is explained, by region.
extern const std::array<int, 9> RegionPrintOrder;
// Screening texts of the urgency grades 0..8.
extern const std::array<std::string_view, 9> ScreeningGradeTexts;

// Names of the measurement parameters [1..46] (the columns of TC).
extern const std::array<std::string_view, 47> ParameterNames;
// Names of the code indices [1..49] as the explanation writes them (blanks included).
std::string codeName(int code);
// Name of value `v` of code index `code`; empty when the table has none.
std::string codeValueName(int code, int v);
// Texts of the explanation lines.
extern const std::array<std::string_view, 22> LongParameterNames;  // [15..21]
extern const std::array<std::string_view, 6> OperatorTexts;         // [1..5]
extern const std::array<std::string_view, 11> LeadModeTexts;        // [1..10]

// x right-aligned in `width` characters with `decimals` decimals (the
// engine's number format in texts).
std::string fixed(double x, int width, int decimals);

}  // namespace talvesk::conclusion
