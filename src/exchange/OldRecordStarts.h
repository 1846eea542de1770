#pragma once
// The command-line starts that import old studies: "-L" reads the old record
// archive of the folder dta beside the program, "-TV" the long-recording
// patient file (of the folder given as the second parameter, else dta). Both
// then open the last study in the ECG work place; "-TV" without a folder
// parameter shows the patients window instead.

namespace talvesk::app {
class TFBase;
struct CommandLine;
}  // namespace talvesk::app

namespace talvesk::exchange {

// False when the switch is neither of the two or the import stopped (its
// reason was shown to the user).
bool RunOldRecordStart(app::TFBase& base, const app::CommandLine& cl);

}  // namespace talvesk::exchange
