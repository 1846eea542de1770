/*
 * Recognises the switches of an unattended report start, settles which study and folder are meant,
 * and writes the protocol as an RTF file. Both Run functions end in writeReport, and the refusals
 * they detect go through one helper that logs the reason and gives exit code 0. Stored data is
 * reached only through the callbacks in ReportModeServices, and a callback that is not set counts
 * as one that failed.
 */
#include "workplace/ReportMode.h"

#include <fstream>
#include <limits>

#include "core/ErrorLog.h"
#include "shell/CommandLine.h"
#include "workplace/WorkplaceRules.h"

namespace talvesk::workplace {

namespace {

// An index past the end gives an empty string, which equals no switch, so callers need not check
// the count first. Only a to z are raised; other bytes stay as they are.
std::string upperSwitch(const std::vector<std::string>& params, std::size_t i) {
  if (i >= params.size()) return {};
  std::string s = app::trimBlanks(params[i]);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

int refused(const std::string& message) {
  MyExceptionLog().Add(message);
  return 0;
}

// Writes the study's report into a folder that exists.
int writeReport(int study, const std::filesystem::path& folder, const ReportModeServices& s) {
  std::string error;
  const std::optional<std::string> rtf = s.protocolRtf ? s.protocolRtf(study, &error) : std::nullopt;
  if (!rtf) return refused("Отчёт исследования №" + std::to_string(study) + " не построен: " + error);
  const std::filesystem::path file = folder / ("report_" + std::to_string(study) + ".rtf");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(rtf->data(), static_cast<std::streamsize>(rtf->size()));
  // Closing flushes the buffered bytes, so the test after it also catches a write that fails only
  // then, for example on a full disk.
  out.close();
  if (!out) return refused("Отчёт " + file.string() + " не записан");
  return study;
}

}  // namespace

bool isPrintRtfStart(const std::vector<std::string>& params) { return upperSwitch(params, 0) == "-PRINTRTF"; }

bool isStartXmlReport(const std::vector<std::string>& params) {
  return upperSwitch(params, 0) == "-STARTXML" && upperSwitch(params, 2) == "-PRINTRTF";
}

int RunPrintRtfReport(const std::vector<std::string>& params, const ReportModeServices& s) {
  std::string error, message;
  // The generator is asked only when the command line names no study.
  constexpr int kAskGenerator = std::numeric_limits<int>::min();
  std::optional<ReportTarget> target = printRtfTarget(params, kAskGenerator, s.programDir, &message);
  if (!target) return refused(message);
  if (target->study == kAskGenerator) {
    const std::optional<int> g = s.generatorValue ? s.generatorValue(&error) : std::nullopt;
    if (!g) return refused("Номер последнего исследования не прочитан: " + error);
    target->study = *g;
  }
  const std::optional<bool> exists = s.studyExists ? s.studyExists(target->study, &error) : std::nullopt;
  if (!exists) return refused("Исследование №" + std::to_string(target->study) + " не найдено: " + error);
  if (!*exists) return refused(missingStudyMessage(target->study));
  if (!makeReportFolder(target->folder, &message)) return refused(message);
  return writeReport(target->study, target->folder, s);
}

int RunStartXmlReport(const std::vector<std::string>& params, int study, const ReportModeServices& s) {
  // Needs parameters that passed isStartXmlReport, so there are at least three. Exactly three
  // means that no folder was named; otherwise the fourth is the folder. With fewer than three,
  // at(3) would throw.
  std::filesystem::path folder = params.size() == 3 ? s.programDir / "rtf" : std::filesystem::path(params.at(3));
  std::string message;
  if (!makeReportFolder(folder, &message)) return refused(message);
  return writeReport(study, folder, s);
}

}  // namespace talvesk::workplace
