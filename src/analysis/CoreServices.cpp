/*
 * Copies analysis messages out of a fixed table and passes named errors on to the log.
 */
#include "analysis/CoreServices.h"

#include "core/ErrorLog.h"
#include "core/TextTables.h"

namespace talvesk::analysis {

std::string analysisMessage(int index) {
  // Tested before the cast, which would make -1 huge.
  if (index < 0 || index >= static_cast<int>(AnalysisMessages.size())) return {};
  return std::string(AnalysisMessages[static_cast<std::size_t>(index)]);
}

void logAnalysisError(std::string_view name, std::string_view message) {
  MyExceptionLog().Add("(" + std::string(name) + ") " + std::string(message));
}

}  // namespace talvesk::analysis
