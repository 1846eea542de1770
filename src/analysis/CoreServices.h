#pragma once
// The two services of the application core the measurement writes through.

#include <string>
#include <string_view>

namespace talvesk::analysis {

// Entry `index` (0..99) of the analysis message table, UTF-8, blanks kept;
// empty outside the table.
std::string analysisMessage(int index);

// Adds "(name) message" to Errors.log. Never throws.
void logAnalysisError(std::string_view name, std::string_view message);

}  // namespace talvesk::analysis
