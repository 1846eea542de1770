#pragma once
// Stand-ins for two services of the application core that the measurement
// uses, kept behind one function each so that switching to the core's own
// implementation touches only CoreServices.cpp.
//
// LEAD: switch analysisMessage() to the message table of core/TextTables.h
// (AnalysisMessages) and logAnalysisError() to TMyExceptionLog of
// core/ErrorLog.h once those are merged.

#include <string>
#include <string_view>

namespace talvesk::analysis {

// Entry `index` (0..99) of the analysis message table, UTF-8, blanks kept.
// Only the entries the measurement itself writes are held here; others are empty.
std::string analysisMessage(int index);

// Adds the line "(name) message" to Errors.log beside the program, the way the
// program's exception log does. Never throws.
void logAnalysisError(std::string_view name, std::string_view message);

}  // namespace talvesk::analysis
