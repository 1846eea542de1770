#pragma once
// The work place's report modes: "-PRINTRTF [study] [folder]" writes one
// study's protocol as <folder>/report_<study>.rtf and ends the program;
// "-STARTXML <file> -PRINTRTF [folder]" does the same for the study just
// registered. The program's exit code is the study number when the report was
// written and 0 when it was not (each refusal is written to Errors.log); a
// caller that reads only the low byte of an exit code gets the number's.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::workplace {

struct ReportModeServices {
  std::filesystem::path programDir;    // rtf/ below it is the default folder
  std::function<std::optional<int>(std::string* error)> generatorValue;  // gen_study_id now
  std::function<std::optional<bool>(int study, std::string* error)> studyExists;
  // The study selected without interaction, its protocol (print kind 1,
  // 25 mm/s, lead II) with the doctor's conclusion when it has one, as RTF.
  std::function<std::optional<std::string>(int study, std::string* error)> protocolRtf;
};

// "-PRINTRTF" as the first parameter (trimmed, upper case).
bool isPrintRtfStart(const std::vector<std::string>& params);
// "-STARTXML" first and "-PRINTRTF" third.
bool isStartXmlReport(const std::vector<std::string>& params);

// The report of "-PRINTRTF"; `params` are the parameters after the program
// name. Returns the exit code.
int RunPrintRtfReport(const std::vector<std::string>& params, const ReportModeServices& services);
// The report of "-STARTXML … -PRINTRTF" for `study`. Returns the exit code.
int RunStartXmlReport(const std::vector<std::string>& params, int study, const ReportModeServices& services);

}  // namespace talvesk::workplace
