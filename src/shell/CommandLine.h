#pragma once
// The workstation's command line. Switches are compared trimmed and
// upper-cased:
//   -L [-P]          import from the old record files; "-L -P" alone measures
//                    in verification mode (CmdLinePFlag)
//   -A [password]    open the archive; a second parameter is the expert
//                    password, a leading "-" dropped
//   -PARUS file      a referral of the hospital system
//   -STARTXML file   a patient file to register
//   -TV              import from the old record folder
//   -PRINTRTF        handled by the ECG work place
//   -S / -SINGLE     (any position) single-record mode: the plain parameter is
//                    the record folder
//   plain parameter  the data folder (the last one wins), except after -PARUS,
//                    -PRINTRTF, -STARTXML and -TV

#include <filesystem>
#include <string>
#include <vector>

namespace talvesk::app {

struct CommandLine {
  std::vector<std::string> params;  // as given, program name excluded
  std::string firstSwitch;          // parameter 1, trimmed and upper-cased
  // The one-shot command-line timer must run (-L, -A, -PARUS, -STARTXML, -TV).
  bool armTimer1 = false;
  int CmdLinePFlag = 0;
  std::string ExpertPassword;
  // -PARUS and -STARTXML: the file given as parameter 2, trimmed.
  std::string CmdLineStartFile;
  bool SingleRecordMode = false;
  // The last plain parameter (trimmed, case kept), when the data-folder rule applies.
  std::string dataFolderParam;
  // With SingleRecordMode: the record folder (the data-folder parameter).
  std::string RecordFolderParam;
};

CommandLine parseCommandLine(const std::vector<std::string>& params);

// Where the data lies. Without a data-folder parameter (and, in a release
// build, in single-record mode) it is <program>/DTAFB and WorkBase and
// ExportCatalog are read from ecg.ini; else it is the parameter and those two
// keys stay empty.
struct DataFolderChoice {
  std::filesystem::path DataPath;
  bool readWorkBaseKeys = true;
};
DataFolderChoice chooseDataFolder(const CommandLine& cl, const std::filesystem::path& programDir,
                                  bool isDebugBuild);

// Blanks and control characters removed from both ends.
std::string trimBlanks(const std::string& s);

}  // namespace talvesk::app
