/*
 * Turns the parameter list into a CommandLine record and then into the data folder. The first
 * parameter picks the mode, while a second pass over all parameters finds the single-record switch
 * and the plain folder parameter, so these do not depend on position.
 */
#include "shell/CommandLine.h"

#include "core/CodePage.h"

namespace talvesk::app {

// The unsigned cast matters: UTF-8 bytes above 127 would be negative as signed char and be cut off
// as blanks. An all-blank text gives "".
std::string trimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

CommandLine parseCommandLine(const std::vector<std::string>& params) {
  CommandLine cl;
  cl.params = params;
  auto upper = [](const std::string& s) { return cp::upperUtf8(trimBlanks(s)); };
  if (!params.empty()) cl.firstSwitch = upper(params[0]);
  const std::string& p1 = cl.firstSwitch;

  if (p1 == "-L" || p1 == "-A" || p1 == "-PARUS" || p1 == "-STARTXML" || p1 == "-TV") {
    cl.armTimer1 = true;
    if (p1 == "-L" && params.size() == 2 && upper(params[1]) == "-P") cl.CmdLinePFlag = 1;
    if (p1 == "-A" && params.size() == 2) {
      std::string pw = trimBlanks(params[1]);
      if (!pw.empty() && pw[0] == '-') pw.erase(0, 1);
      cl.ExpertPassword = pw;
    }
  }
  if ((p1 == "-PARUS" || p1 == "-STARTXML") && params.size() >= 2) cl.CmdLineStartFile = trimBlanks(params[1]);

  const bool dataFolderRule = !(p1 == "-PARUS" || p1 == "-PRINTRTF" || p1 == "-STARTXML" || p1 == "-TV");
  for (const std::string& raw : params) {
    const std::string p = upper(raw);
    if (!p.empty() && p[0] == '-') {
      if (p == "-S" || p == "-SINGLE") cl.SingleRecordMode = true;
    } else if (dataFolderRule) {
      cl.dataFolderParam = trimBlanks(raw);
    }
  }
  // Copied after the loop because the switch may follow the folder: "D:\Rec -S" and "-S D:\Rec"
  // give the same result.
  if (cl.SingleRecordMode) cl.RecordFolderParam = cl.dataFolderParam;
  return cl;
}

DataFolderChoice chooseDataFolder(const CommandLine& cl, const std::filesystem::path& programDir,
                                  bool isDebugBuild) {
  if (cl.dataFolderParam.empty() || (cl.SingleRecordMode && !isDebugBuild))
    return {programDir / "DTAFB", true};
  return {std::filesystem::path(cl.dataFolderParam), false};
}

}  // namespace talvesk::app
